/*
 * Assembles the cabin from the settings in ContentOptions and wires its components together. The
 * film runs from the video player into one texture that both screens share; a small camera looks
 * at the front screen, its filter writes to a render target, and the film lamps take their colour
 * from that target, with CabinFear watching one of them. The switch is handed the room light, both
 * screens and the ads sign, so these are built before it. The gaze marker is likewise built before
 * the rig, whose pointer moves it.
 */
#include "content/scenes/cabin_scene.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bindings/video/video_player.h"
#include "content/scenes/film_texture.h"
#include "content/scenes/scene_parts.h"
#include "content/scenes/scene_resources.h"
#include "engine/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/sound_source.h"
#include "engine/collider.h"
#include "engine/layers.h"
#include "engine/log.h"
#include "engine/render/camera.h"
#include "engine/render/lamp.h"
#include "engine/render/mesh.h"
#include "engine/render/render_target.h"
#include "engine/render/texture_2d.h"
#include "experience/ad_quit.h"
#include "experience/atr_cam.h"
#include "experience/cabin_fear.h"
#include "experience/dynamic_light_script.h"
#include "experience/l_dyna_cam.h"
#include "experience/light_sinus.h"
#include "experience/platform_screen_switcher.h"
#include "experience/raycaster_pointer.h"
#include "experience/start_switch_script.h"
#include "experience/start_tumbler_control.h"
#include "interaction/interaction_resources.h"
#include "interaction/vr_canvas_ui_controller.h"
#include "vr/rig_resources.h"

namespace content {
namespace {

using engine::Object;
using engine::Vec3;
using engine::World;
using engine::render::Lamp;
using engine::render::Mesh;
namespace render = engine::render;

constexpr engine::Color kWallColour{0.72f, 0.72f, 0.74f, 1.0f};
constexpr engine::Color kFloorColour{0.36f, 0.34f, 0.33f, 1.0f};
constexpr engine::Color kTrimColour{0.9f, 0.9f, 0.88f, 1.0f};
constexpr engine::Color kLeverColour{0.12f, 0.12f, 0.13f, 1.0f};
constexpr engine::Color kMarkerColour{0.3f, 0.95f, 1.0f, 1.0f};

// The lamp gets a child object of its own, placed relative to the parent. The returned reference
// lets the caller collect the film lamps.
Lamp& addLamp(Object& parent, std::string name, const LampSetting& setting) {
  Object& object = parent.addChild(std::move(name));
  object.transform().setLocalPosition(setting.position);
  Lamp& lamp = object.addComponent<Lamp>();
  lamp.kind = render::LampKind::Point;
  lamp.color = setting.color;
  lamp.intensity = setting.intensity;
  lamp.range = setting.range;
  return lamp;
}

// Lays six slabs around the inner size, each pushed outwards by half its thickness, so that
// roomSize is the free space inside. With the default settings the ceiling is at -1.3 + 2.5 = 1.2,
// the walls are centred at -0.05 and the front wall's inner face is at z = 3, just behind the
// screen at 2.94.
void buildRoom(World& world, Object& cabin, const CabinSettings& s) {
  const Vec3 half = s.roomSize * 0.5f;
  const float t = s.wallThickness;
  const float ceiling = s.floorHeight + s.roomSize.y;
  const float middle = (s.floorHeight + ceiling) * 0.5f;
  auto walls = parts::lit(kWallColour);
  auto floor = parts::lit(kFloorColour);
  struct Slab {
    const char* name;
    Vec3 size;
    Vec3 position;
    // Points at the local material handles, so a Slab must not outlive buildRoom.
    const std::shared_ptr<render::Material>* material;
  };
  const Slab slabs[] = {
      {"Floor", {s.roomSize.x, t, s.roomSize.z}, {0.0f, s.floorHeight - t * 0.5f, 0.0f}, &floor},
      {"Ceiling", {s.roomSize.x, t, s.roomSize.z}, {0.0f, ceiling + t * 0.5f, 0.0f}, &walls},
      {"WallFront", {s.roomSize.x, s.roomSize.y, t}, {0.0f, middle, half.z + t * 0.5f}, &walls},
      {"WallBack", {s.roomSize.x, s.roomSize.y, t}, {0.0f, middle, -half.z - t * 0.5f}, &walls},
      {"WallLeft", {t, s.roomSize.y, s.roomSize.z}, {-half.x - t * 0.5f, middle, 0.0f}, &walls},
      {"WallRight", {t, s.roomSize.y, s.roomSize.z}, {half.x + t * 0.5f, middle, 0.0f}, &walls},
  };
  // Every slab carries the tag that the rig's pointer checks, so the marker can land on the floor,
  // the ceiling and all four walls.
  for (const Slab& slab : slabs)
    parts::solidBox(world, &cabin, slab.name, slab.size, *slab.material, slab.position)
        .setTag(kGazeSurfaceTag);
}

// The yaw turns the quad towards the room: 0 for the front screen, 180 for the one behind the
// viewer. Both screens go on the screen layer, the only one the film camera draws.
Object& addScreen(World& world, Object& cabin, std::string name, Vec3 position, float yaw,
                  const CabinSettings& s, const std::shared_ptr<render::Material>& film) {
  Object& screen =
      parts::shape(world, &cabin, std::move(name), Mesh::quad(s.screenSize), film, position);
  screen.transform().setLocalEulerAngles({0.0f, yaw, 0.0f});
  screen.setLayer(s.screenLayer);
  return screen;
}

Object& addSwitch(World& world, Object& cabin, const CabinSettings& s, Object& roomLight,
                  Object& ekran, Object& ekran2, Object* ads) {
  // With the default position the plate is centred at x = 2.47, between the lever at 2.42 and the
  // wall's face at 2.5.
  parts::solidBox(world, &cabin, "SwitchPlate", {0.04f, 0.3f, 0.22f}, parts::lit(kTrimColour),
                  s.switchPosition + Vec3(0.05f, 0.0f, 0.0f));
  Object& lever = parts::shape(world, &cabin, "Switch", Mesh::box({0.05f, 0.16f, 0.06f}),
                               parts::lit(kLeverColour), s.switchPosition);
  // The collider is larger than the visible lever (0.12 x 0.32 x 0.26 against 0.05 x 0.16 x 0.06),
  // which makes a steady look easier to hold.
  lever.addComponent<engine::BoxCollider>().size = s.switchTargetSize;
  auto& hum = lever.addComponent<engine::SoundSource>();
  hum.clip = world.resources().load<engine::AudioClip>(kHoldSoundResource);
  hum.loop = true;
  auto& sw = lever.addComponent<StartSwitchScript>();
  sw.timeToAction = s.timeToAction;
  sw.timeToPauseAction = s.timeToPauseAction;
  sw.onAngle = s.onAngle;
  sw.offAngle = s.offAngle;
  // The click is an object template, unlike the hum, which is a clip on the lever's own source.
  sw.startSwitchSound = world.resources().load<Object>(kSwitchClickResource);
  sw.lightSwitch = roomLight;
  sw.ekran = ekran;
  sw.ekran2 = ekran2;
  sw.ads = ads;
  return lever;
}

// Builds a fixed panel and, beside it, a turning object that holds the trigger, the animator and
// the lever. The panel is a child of the cabin, so it stays still when the tumbler turns.
void addTumbler(World& world, Object& cabin, const CabinSettings& s) {
  // By default the panel's front face is 0.065 from the trigger's centre, well within the radius
  // of 0.3, so a marker landing on the middle of the panel is inside the trigger.
  parts::solidBox(world, &cabin, "TumblerPanel", {0.05f, 0.55f, 0.55f}, parts::lit(kTrimColour),
                  s.tumblerPosition + Vec3(-0.09f, 0.0f, 0.0f))
      .setTag(kGazeSurfaceTag);
  Object& tumbler = cabin.addChild("Tumbler");
  tumbler.transform().setLocalPosition(s.tumblerPosition);
  auto& trigger = tumbler.addComponent<engine::SphereCollider>();
  trigger.radius = s.tumblerRadius;
  trigger.isTrigger = true;
  auto& animator = tumbler.addComponent<engine::Animator>();
  using engine::AnimatedProperty;
  // No start value is given for these motions, only the target: upright for Idle and Exit,
  // tumblerPressedAngle about z for Enter.
  animator.addState({"Idle", engine::StateMotion{AnimatedProperty::LocalEulerAngles, std::nullopt,
                                                 Vec3(0.0f), s.tumblerMotionSeconds}});
  animator.addState({"Enter", engine::StateMotion{AnimatedProperty::LocalEulerAngles, std::nullopt,
                                                  Vec3(0.0f, 0.0f, s.tumblerPressedAngle),
                                                  s.tumblerMotionSeconds}});
  animator.addState({"Exit", engine::StateMotion{AnimatedProperty::LocalEulerAngles, std::nullopt,
                                                 Vec3(0.0f), s.tumblerMotionSeconds}});
  // The empty source state lets a trigger act from whichever state is current. Trigger names are
  // lower case; the targets must match the state names added above.
  animator.addTransition({std::nullopt, "idle", "Idle"});
  animator.addTransition({std::nullopt, "enter", "Enter"});
  animator.addTransition({std::nullopt, "exit", "Exit"});
  tumbler.addComponent<StartTumbler_control>();
  // A child of the tumbler, so it turns with the animated angles.
  parts::shape(world, &tumbler, "TumblerLever", Mesh::box({0.08f, 0.26f, 0.07f}),
               parts::lit(kLeverColour), {0.0f, 0.06f, 0.0f});
}

void addFilmCamera(Object& cabin, const CabinSettings& s,
                   const std::shared_ptr<render::RenderTarget>& rt) {
  // Far enough in front of the screen that the field of view takes in exactly its height.
  const float halfAngle = s.filmCameraFieldOfView * 0.5f * engine::kDegToRad;
  // Half the screen's height over the tangent of half the angle: 0.9 / tan(30 degrees) is about
  // 1.56, which puts the camera at z = 1.38. The second screen shares the layer but lies behind
  // the camera, so it is not drawn.
  const float distance = s.screenSize.y * 0.5f / std::tan(halfAngle);
  Object& object = cabin.addChild("FilmCamera");
  object.transform().setLocalPosition(s.screenPosition - Vec3(0.0f, 0.0f, distance));
  auto& camera = object.addComponent<render::Camera>();
  // The 64 x 36 target has the screen's 16:9 shape; with another ratio the picture would be
  // cropped or show background at the sides.
  camera.targetTexture = render::RenderTarget::create(s.filmCameraWidth, s.filmCameraHeight, true);
  camera.clearMode = render::ClearMode::SolidColor;
  camera.backgroundColor = s.filmCameraBackground;
  camera.cullingMask = engine::layerBit(s.screenLayer);
  camera.fieldOfView = s.filmCameraFieldOfView;
  camera.nearPlane = 0.05f;
  // Twice the distance keeps the screen well within the far plane, whatever the field of view.
  camera.farPlane = distance * 2.0f;
  // Before the eyes, so the lamps' sample is never later than what the eyes see.
  camera.depth = -200.0f;
  auto& dyna = object.addComponent<L_DynaCam>();
  dyna.dynaShader = kFilmFilterShader;
  // This is the filter's output, separate from the camera's own target above, and the same object
  // that DynamicLightScript reads.
  dyna.rt = rt;
}

// Without the rig template the scene is left with no rig. Without the head pivot the rig stays,
// but gets neither pointer, listener nor canvas controller.
void addRig(World& world, Object& marker) {
  Object* rig = world.instantiate(kVRCameraRigResource);
  if (!rig) return;
  engine::Transform* pivot = rig->transform().find("VRCamera");
  if (!pivot) {
    engine::log::error("Cabin: the rig has no head pivot \"VRCamera\"");
    return;
  }
  auto& pointer = pivot->object().addComponent<RaycasterPointer>();
  pointer.rayObj = marker.transform();
  // Must be the tag given to the room's slabs and the tumbler's panel; surfaces without it are not
  // landing places for the marker.
  pointer.tagCheck = kGazeSurfaceTag;
  pivot->object().addComponent<AtrCam>();
  // The ears turn with the head, so each sound stays where its source is.
  pivot->object().addComponent<engine::AudioListener>();
  // The cabin's event system: gaze for world canvases, and touch while the platform menu is
  // open (the menu finds this controller and switches it).
  auto& controller = rig->addComponent<VR_canvasUIcontroller>();
  controller.defaultProgressBarTex = progressRingSprite(world);
  controller.defaultPointerTex =
      world.resources().load<engine::render::Texture2D>(kGazePointerResource);
}

}  // namespace

void buildCabinScene(World& world, const ContentOptions& options) {
  const CabinSettings& s = options.cabin;

  Object& player = world.createObject("FilmPlayer");
  auto& video = player.addComponent<bindings::VideoPlayer>();
  video.path = options.filmPath;
  // The player's FilmTexture and the screens' material hold this same texture, so a picture
  // written to it shows on both screens. It starts as a single texel because no film picture
  // exists yet.
  auto film = render::Texture2D::create(1, 1);
  auto& feed = player.addComponent<FilmTexture>();
  feed.player = video;
  feed.texture = film;
  const auto filmMaterial = parts::unlit(engine::Color(1.0f), film);

  Object& cabin = world.createObject("Cabin");
  buildRoom(world, cabin, s);
  Object& ekran = addScreen(world, cabin, "Ekran", s.screenPosition, 0.0f, s, filmMaterial);
  Object& ekran2 =
      addScreen(world, cabin, "Ekran2", s.secondScreenPosition, 180.0f, s, filmMaterial);
  // The film is heard from the front screen, whether or not the screens are shown.
  Object& speaker = cabin.addChild("FilmSpeaker");
  speaker.transform().setLocalPosition(s.screenPosition);
  auto& filmSound = speaker.addComponent<engine::SoundSource>();
  filmSound.minDistance = s.filmSoundDistance;
  video.audioOutput = filmSound;

  Object& roomLight = cabin.addChild("RoomLight");
  roomLight.transform().setLocalPosition(s.roomLight.position);
  // The bulb's offset is zero because the parent already stands at the light's position; passing
  // that position again would put the bulb at 2.1, above the ceiling at 1.2. Bulb and shade share
  // the parent, so the switch can act on both through one object.
  addLamp(roomLight, "Bulb",
          {Vec3(0.0f), s.roomLight.color, s.roomLight.intensity, s.roomLight.range});
  parts::shape(world, &roomLight, "Shade", Mesh::sphere(0.12f), parts::unlit(s.roomLight.color),
               Vec3(0.0f));

  std::vector<engine::Ref<Lamp>> filmLamps;
  for (std::size_t i = 0; i < s.filmLamps.size(); ++i)
    filmLamps.emplace_back(addLamp(cabin, "FilmLamp" + std::to_string(i + 1), s.filmLamps[i]));

  Object& pulse = cabin.addChild("PulseLamp");
  pulse.transform().setLocalPosition(s.pulseLamp.position);
  // Not made with addLamp, which would put the lamp on a child object, apart from LightSinus.
  Lamp& pulseLamp = pulse.addComponent<Lamp>();
  pulseLamp.color = s.pulseLamp.color;
  pulseLamp.intensity = s.pulseLamp.intensity;
  pulseLamp.range = s.pulseLamp.range;
  pulse.addComponent<LightSinus>();
  parts::shape(world, &pulse, "PulseGlass", Mesh::sphere(0.06f), parts::unlit(s.pulseLamp.color),
               Vec3(0.0f));

  // By default the sign spans -1.2 to -0.8 in height, just under the front screen's lower edge at
  // -0.7.
  Object& ads = parts::shape(world, &cabin, "AdsSign", Mesh::quad({1.6f, 0.4f}),
                             parts::unlit(engine::Color(1.0f)),
                             {s.screenPosition.x, s.floorHeight + 0.3f, s.screenPosition.z});
  auto& switcher = ads.addComponent<PlatformScreenSwitcher>();
  switcher.texture_Android = world.resources().load<render::Texture2D>(kAdsPictureAndroidResource);
  switcher.texture_ios = world.resources().load<render::Texture2D>(kAdsPictureIosResource);
  // Chimes each time the sign appears.
  auto& chime = ads.addComponent<engine::SoundSource>();
  chime.clip = world.resources().load<engine::AudioClip>(kAdsChimeResource);
  chime.playOnAwake = true;
  // Hidden at the start; the switch holds a pointer to the sign.
  ads.setActive(false);

  addSwitch(world, cabin, s, roomLight, ekran, ekran2, &ads);
  addTumbler(world, cabin, s);

  // The link between film and lamps: the film camera's filter writes it and DynamicLightScript
  // reads it, so both must get the same target.
  auto rt = render::RenderTarget::create(s.sampleTextureSize, s.sampleTextureSize, false);
  addFilmCamera(cabin, s, rt);
  // Sits on the cabin's root, so moving the root carries the room, the screens and the film camera
  // together, and the camera keeps its framing. The rig and the marker are outside it.
  auto& fear = cabin.addComponent<CabinFear>();
  // The index must be within the lamp list, 0 to 3; the compile-time check covers the default
  // settings, so changed options have to keep to it themselves.
  fear.l = filmLamps[static_cast<std::size_t>(s.fearLamp)];

  auto& light = world.createObject("FilmLight").addComponent<DynamicLightScript>();
  light.rt = rt;
  light.lamps = filmLamps;

  // Has no parent, so its position is in world space and a shaking cabin does not carry it along.
  // It starts resting on the floor, its centre one radius above it.
  Object& marker =
      parts::shape(world, nullptr, "rayOBJ", Mesh::sphere(s.markerRadius, 12, 8),
                   parts::unlit(kMarkerColour), {0.0f, s.floorHeight + s.markerRadius, 1.0f});
  // The pointer's own ray must not land on the marker it moves.
  marker.setLayer(engine::kIgnoreRaycastLayer);
  // Gives the marker a body that the tumbler's trigger can detect.
  marker.addComponent<engine::SphereCollider>().radius = s.markerRadius;

  world.createObject("Quit").addComponent<AD_Quit>();
  addRig(world, marker);
}

}  // namespace content
