/*
 * Builds the intro's objects from simple meshes, a directional lamp and a camera. buildIntroScene
 * puts up the still set, then the camera with its fade quad and tracks, then the phone, and last
 * the object that carries ZarvexPhoneStart. The builders share nothing but the world. Top-level
 * shapes are placed in world space, while the headset's padding and strap and the fade quad are
 * placed relative to their parents.
 */
#include "content/scenes/intro_scene.h"

#include <memory>

#include "content/scenes/scene_parts.h"
#include "content/scenes/scene_resources.h"
#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/render/lamp.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture_2d.h"
#include "experience/baked_tracks.h"
#include "experience/game_display_script.h"
#include "experience/zarvex_phone_start.h"

namespace content {
namespace {

using engine::Object;
using engine::Vec3;
using engine::World;
using engine::render::Mesh;
namespace render = engine::render;

// A phone standing upright in portrait (its screen, +y, faces the camera after the first
// keyframe's quarter turn), turned to landscape as it goes into the headset.
constexpr Vec3 kPhoneSize{0.76f, 0.08f, 1.55f};
constexpr engine::Color kPhoneColour{0.08f, 0.08f, 0.1f, 1.0f};
constexpr engine::Color kHeadsetColour{0.82f, 0.83f, 0.86f, 1.0f};
constexpr engine::Color kPaddingColour{0.2f, 0.2f, 0.22f, 1.0f};
constexpr engine::Color kTableColour{0.55f, 0.4f, 0.28f, 1.0f};
constexpr engine::Color kFloorColour{0.3f, 0.32f, 0.36f, 1.0f};
constexpr engine::Color kPropColour{0.62f, 0.5f, 0.42f, 1.0f};

void buildSet(World& world) {
  Object& sun = world.createObject("Sun");
  // A directional lamp lights everything from the same direction, so its rotation is set and its
  // position is left alone.
  sun.transform().setLocalEulerAngles({50.0f, -30.0f, 0.0f});
  auto& lamp = sun.addComponent<render::Lamp>();
  lamp.kind = render::LampKind::Directional;
  lamp.intensity = 1.0f;

  parts::shape(world, nullptr, "Floor", Mesh::box({40.0f, 0.1f, 40.0f}), parts::lit(kFloorColour),
               {-4.0f, -1.6f, 4.0f});
  parts::shape(world, nullptr, "Table", Mesh::box({4.0f, 0.12f, 2.4f}), parts::lit(kTableColour),
               {-0.2f, -0.86f, 0.5f});
  // What the camera looks at on its way round: the headset's box and a shelf with the viewer's
  // manual.
  parts::shape(world, nullptr, "HeadsetBox", Mesh::box({1.6f, 0.7f, 1.1f}), parts::lit(kPropColour),
               {-5.8f, -1.2f, -2.0f});
  parts::shape(world, nullptr, "Shelf", Mesh::box({2.6f, 0.1f, 1.0f}), parts::lit(kTableColour),
               {-8.5f, -0.75f, 0.4f});
  // The manual rests exactly on the shelf: the shelf's top is -0.75 + 0.05 = -0.70 and the
  // manual's underside is -0.67 - 0.03 = -0.70. Changing either thickness means moving the manual
  // too.
  parts::shape(world, nullptr, "Manual", Mesh::box({0.9f, 0.06f, 0.6f}), parts::lit(kHeadsetColour),
               {-8.5f, -0.67f, 0.4f});

  Object& headset = parts::shape(world, nullptr, "Headset", Mesh::box({1.9f, 1.0f, 0.9f}),
                                 parts::lit(kHeadsetColour), {0.0f, 0.0f, 0.5f});
  // The headset is 0.9 deep, so its far face is at local z 0.45. The padding spans 0.44 to 0.56,
  // sinking in by 0.01 so that no gap shows.
  parts::shape(world, &headset, "Padding", Mesh::box({1.7f, 0.8f, 0.12f}),
               parts::lit(kPaddingColour), {0.0f, 0.0f, 0.5f});
  parts::shape(world, &headset, "Strap", Mesh::box({2.0f, 0.25f, 0.1f}), parts::lit(kPaddingColour),
               {0.0f, 0.0f, 0.7f});
}

// The calibration size in the settings is not read here; it took effect when the picture was
// registered.
void buildCamera(World& world, const IntroSettings& s) {
  Object& object = world.createObject("Main Camera");
  object.setTag("MainCamera");
  auto& camera = object.addComponent<render::Camera>();
  camera.fieldOfView = s.cameraFieldOfView;
  camera.clearMode = render::ClearMode::SolidColor;
  camera.backgroundColor = s.skyColor;

  auto fade = render::Material::create(kFadeShader);
  fade->setColor(s.color1);
  // Wider than the view at any screen shape, just past the near plane.
  parts::shape(world, &object, "Fade", Mesh::quad({4.0f, 2.0f}), fade,
               {0.0f, 0.0f, s.fadeDistance});

  auto& display = object.addComponent<GameDisplayScript>();
  // This is the same material the quad was given, not a copy, so a colour the script sets on it
  // shows on the quad.
  display.mat = fade;
  display.color1 = s.color1;
  display.color2 = s.color2;
  // The picture must already be registered under this path, which registerSceneResources does.
  display.calibratingTex = world.resources().load<render::Texture2D>(kCalibrationPictureResource);

  object.addComponent<Main_Camera_Transform_localPosition>();
  object.addComponent<Main_Camera_Transform_localRotation>();
  object.addComponent<Main_Camera_GameDisplayScript_t>();
  object.addComponent<Main_Camera_GameDisplayScript_texT>();
}

// The phone is a top-level object, not a child of the headset, so its local position is also its
// world position.
void buildPhone(World& world) {
  Object& phone = parts::shape(world, nullptr, "phone", Mesh::box(kPhoneSize),
                               parts::lit(kPhoneColour), {0.872f, 0.0f, 0.0f});
  phone.addComponent<phone_Transform_localPosition>();
  phone.addComponent<phone_Transform_localRotation>();
  phone.addComponent<phone_Renderer_enabled>();
}

}  // namespace

void buildIntroScene(World& world, const ContentOptions& options) {
  buildSet(world);
  buildCamera(world, options.intro);
  buildPhone(world);
  world.createObject("PhoneStart").addComponent<ZarvexPhoneStart>();
}

}  // namespace content
