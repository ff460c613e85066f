/*
 * Builds the interaction layer's object templates in code and registers them, with its pictures,
 * under fixed paths in a world's resources. Each make function assembles one object tree, wires
 * the controlling component to the elements it drives, and returns the tree under shared
 * ownership. The elements have to exist before they are wired, so the wiring comes after them.
 * progressRingSprite reads back one of the registered pictures, so it finds the ring only after
 * registerInteractionResources has run for that world or something else has added it.
 */
#include "interaction/interaction_resources.h"

#include <string>
#include <utility>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/collider.h"
#include "engine/rigid_body.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/standard_input_module.h"
#include "engine/ui/touch_input_module.h"
#include "interaction/interaction_hooks.h"
#include "interaction/interaction_pictures.h"
#include "interaction/joystick_setup.h"
#include "interaction/ui_controls.h"
#include "interaction/vr_canvas.h"
#include "vr/vr_setup_gui.h"

namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;

constexpr Color kBackdrop{0.05f, 0.07f, 0.1f, 0.85f};
constexpr Color kPanel{0.12f, 0.14f, 0.2f, 0.95f};
constexpr float kProjectileRadius = 0.1f;

std::shared_ptr<Object> shared(std::unique_ptr<Object> object) {
  return std::shared_ptr<Object>(std::move(object));
}

// Gives the object a rect of the wanted size first and then the canvas. No raycaster is added, so
// a canvas that takes touches needs its own.
engine::ui::Canvas& addCanvas(Object& o, engine::ui::RenderMode mode, Vec2 size) {
  auto& rect = o.addComponent<engine::ui::RectTransform>();
  rect.setSizeDelta(size);
  auto& canvas = o.addComponent<engine::ui::Canvas>();
  canvas.setRenderMode(mode);
  return canvas;
}

}  // namespace

std::shared_ptr<Object> makeEventSystemTemplate() {
  auto root = Object::makeTemplate("EventSystem");
  root->addComponent<engine::ui::EventSystem>();
  // Both modules are added although they start off: the input mode switches act only on modules
  // that are present, so without them touch mode would have nothing to turn on.
  root->addComponent<engine::ui::StandardInputModule>().setEnabled(false);
  root->addComponent<engine::ui::TouchInputModule>().setEnabled(false);
  return shared(std::move(root));
}

std::shared_ptr<Object> makeJoystickSetupTemplate() {
  auto root = Object::makeTemplate("JoystickSetup");
  const Vec2 size{800.0f, 450.0f};
  addCanvas(*root, engine::ui::RenderMode::WorldSpace, size);
  auto& binding = root->addComponent<VR_canvas>();
  binding.bindType = VR_canvas::BindType::FixedInCenter;
  binding.scale = 0.3f;

  makeImage(*root, "Backdrop", Vec2(0.0f), size, kBackdrop).raycastTarget = false;
  // The title and description start empty; the wizard is given both labels below.
  engine::ui::Text& title = makeLabel(*root, "Title", {0.0f, 180.0f}, {760.0f, 60.0f}, "", 40);
  title.color = Color(1.0f);
  Object& pictureElement = makeElement(*root, "Picture", {0.0f, 30.0f}, {200.0f, 200.0f});
  auto& picture = pictureElement.addComponent<engine::ui::RawImage>();
  picture.raycastTarget = false;
  engine::ui::Text& desc = makeLabel(*root, "Description", {0.0f, -140.0f}, {760.0f, 100.0f}, "", 30);
  desc.color = Color(1.0f);
  Object& markElement = makeElement(*root, "CheckMark", {220.0f, 30.0f}, {96.0f, 96.0f});
  auto& mark = markElement.addComponent<engine::ui::RawImage>();
  mark.texture = makeCheckMarkPicture();
  // Alpha 0 keeps the tick invisible while its element stays active, so raising the alpha is
  // enough to show it.
  mark.color = Color(1.0f, 1.0f, 1.0f, 0.0f);
  mark.raycastTarget = false;

  auto& wizard = root->addComponent<JoystickSetup>();
  // These are textures of their own, not the ones registered under the picture paths, so replacing
  // a registered picture leaves the wizard's defaults as they are.
  wizard.pressKeyTex = makePressKeyPicture();
  wizard.moveJoysctickTex = makeMoveJoystickPicture();
  wizard.picture = &picture;
  wizard.desc = &desc;
  wizard.title = &title;
  wizard.checkMark = &mark;
  return shared(std::move(root));
}

std::shared_ptr<Object> makeProjectileTemplate() {
  auto shot = Object::makeTemplate("Projectile");
  // The scale is the diameter, 2 x 0.1 = 0.2, which treats the sphere mesh as one unit across.
  shot->transform().setLocalScale(engine::Vec3(kProjectileRadius * 2.0f));
  shot->addComponent<engine::render::MeshFilter>(engine::render::Mesh::sphere());
  auto material = engine::render::Material::create("lit");
  material->setColor(Color(1.0f, 0.55f, 0.1f, 1.0f));
  shot->addComponent<engine::render::MeshRenderer>(std::move(material));
  shot->addComponent<engine::SphereCollider>();
  shot->addComponent<engine::RigidBody>();
  return shared(std::move(shot));
}

std::shared_ptr<Object> makeSetupOverlayTemplate() {
  auto root = Object::makeTemplate("VRSetupGUI");
  auto& overlay = root->addComponent<VRSetupGUI>();
  overlay.lineTex = makeDividerLinePicture();
  overlay.setupTex = makeSetupButtonPicture();

  // The panel is a child, so hiding it leaves the root and its VRSetupGUI component active.
  Object& panel = root->addChild("SetupPanel");
  addCanvas(panel, engine::ui::RenderMode::ScreenOverlay, {800.0f, 600.0f});
  panel.addComponent<engine::ui::GraphicRaycaster>();
  makeImage(panel, "Backdrop", Vec2(0.0f), {640.0f, 420.0f}, kPanel);

  auto& deviceTab = makeToggle(panel, "VRDeviceTab", {-150.0f, 160.0f}, {240.0f, 44.0f}, "Viewer");
  // Marks the device tab as selected without raising its event, to match the page that is open at
  // the start.
  deviceTab.setIsOnWithoutNotify(true);
  deviceTab.onValueChanged.addPersistentListener(overlay, &VRSetupGUI::ToggleVRDevice);
  auto& parametersTab = makeButton(panel, "ParametersTab", {150.0f, 160.0f}, {240.0f, 44.0f}, "Parameters");
  parametersTab.onClick.addPersistentListener(overlay, &VRSetupGUI::ToggleParameters);

  Object& devices = makeElement(panel, "VRDevicePanel", {0.0f, -40.0f}, {600.0f, 300.0f});
  // The row order matters: the loop below fills HMDtoggle in this order, so a toggle's index there
  // is its row here (0 for FullScreen, 3 for GearVR). Insert or move rows only together with the
  // code that relies on the profile order.
  const struct {
    const char* name;
    const char* label;
    void (VRSetupGUI::*handler)(bool);
  } profiles[] = {
      {"FullScreen", "Full screen", &VRSetupGUI::ToogleVRDevice_FullScreen},
      {"Zarvex", "Zarvex", &VRSetupGUI::ToogleVRDevice_Zarvex},
      {"CardBoard", "Cardboard", &VRSetupGUI::ToogleVRDevice_CardBoard},
      {"GearVR", "Gear VR", &VRSetupGUI::ToogleVRDevice_GearVR},
  };
  // The rows land at 105, 35, -35 and -105. Each is 50 high, so together they span 130 to -130 and
  // fit the panel's 300 units; a fifth row at -175 would fall outside.
  float y = 105.0f;
  for (const auto& profile : profiles) {
    auto& toggle = makeToggle(devices, profile.name, {0.0f, y}, {400.0f, 50.0f}, profile.label);
    toggle.onValueChanged.addPersistentListener(overlay, profile.handler);
    overlay.HMDtoggle.emplace_back(&toggle);
    y -= 70.0f;
  }

  Object& parameters = makeElement(panel, "ParametersPanel", {0.0f, -40.0f}, {600.0f, 300.0f});
  auto& antidrift = makeToggle(parameters, "Antidrift", {0.0f, 60.0f}, {400.0f, 50.0f}, "Anti-drift");
  // The cast picks the signature that takes a bool, so the handler is called with the toggle's new
  // state.
  antidrift.onValueChanged.addPersistentListener(
      overlay, static_cast<void (VRSetupGUI::*)(bool)>(&VRSetupGUI::ToggleParameters_Antidrift));
  auto& compass = makeToggle(parameters, "Compass", {0.0f, -20.0f}, {400.0f, 50.0f}, "Compass");
  compass.onValueChanged.addPersistentListener(
      overlay, static_cast<void (VRSetupGUI::*)(bool)>(&VRSetupGUI::ToggleParameters_Compass));
  // Only one page is open at a time at the start: this one shares its position and size with the
  // device page and would otherwise be drawn over it.
  parameters.setActive(false);

  overlay.setupGO = &panel;
  overlay.VRDevicePanel = &devices;
  overlay.ParametersPanel = &parameters;
  overlay.enableAntidrift = &antidrift;
  overlay.enableCompass = &compass;
  panel.setActive(false);
  return shared(std::move(root));
}

// Gives none both for an unregistered path and for a load that yields no texture. The path is
// checked first, so load is not called for an absent one.
std::optional<engine::ui::Sprite> progressRingSprite(engine::World& world) {
  if (!world.resources().contains(kProgressRingResource)) return std::nullopt;
  auto texture = world.resources().load<engine::render::Texture2D>(kProgressRingResource);
  if (!texture) return std::nullopt;
  return engine::ui::Sprite{std::move(texture)};
}

// Every template and picture is built anew on each call, so worlds registered separately share
// none of these objects, and a change to one world's template does not reach another's.
void registerInteractionResources(engine::World& world) {
  installInteractionHooks(world);
  engine::Resources& resources = world.resources();
  resources.add(std::string(kEventSystemResource), makeEventSystemTemplate());
  resources.add(std::string(kJoystickSetupResource), makeJoystickSetupTemplate());
  resources.add(std::string(kProjectileResource), makeProjectileTemplate());
  resources.add(std::string(kSetupOverlayResource), makeSetupOverlayTemplate());
  resources.add(std::string(kProgressRingResource), makeProgressRingPicture());
  resources.add(std::string(kGazePointerResource), makeGazePointerPicture());
  resources.add(std::string(kMoveJoystickResource), makeMoveJoystickPicture());
  resources.add(std::string(kPressKeyResource), makePressKeyPicture());
}
