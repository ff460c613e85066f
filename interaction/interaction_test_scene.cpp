/*
 * Fills a world with a rig, a menu of sample controls and the setup overlay. Resources are
 * registered first, because the rig, the controller's pictures and the overlay are all fetched by
 * path. The controls then report through one small function that writes to the status label.
 */
#include "interaction/interaction_test_scene.h"

#include <cstdio>
#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/rect_transform.h"
#include "interaction/interaction_resources.h"
#include "interaction/ui_controls.h"
#include "interaction/vr_canvas.h"
#include "interaction/vr_canvas_ui_controller.h"
#include "vr/rig_resources.h"

void buildInteractionTestScene(engine::World& world) {
  registerRigResources(world);
  registerInteractionResources(world);

  engine::Object* rig = world.instantiate(kVRCameraRigResource);
  // Without a rig the scene ends here: the resources stay registered, but neither menu nor overlay
  // is made.
  if (!rig) return;
  auto& controller = rig->addComponent<VR_canvasUIcontroller>();
  controller.defaultProgressBarTex = progressRingSprite(world);
  controller.defaultPointerTex = world.resources().load<engine::render::Texture2D>(kGazePointerResource);

  engine::Object& menu = world.createObject("InteractionMenu");
  auto& rect = menu.addComponent<engine::ui::RectTransform>();
  rect.setSizeDelta({600.0f, 400.0f});
  menu.addComponent<engine::ui::Canvas>().setRenderMode(engine::ui::RenderMode::WorldSpace);
  menu.addComponent<engine::ui::GraphicRaycaster>();
  menu.addComponent<VR_canvas>().scale = 0.4f;

  makeImage(menu, "Backdrop", engine::Vec2(0.0f), {600.0f, 400.0f}, {0.1f, 0.12f, 0.18f, 0.9f});
  engine::ui::Text& status = makeLabel(menu, "Status", {0.0f, 150.0f}, {560.0f, 60.0f}, "Look at a control", 32);
  status.color = engine::Color(1.0f);
  // The listeners outlive this function, so they capture a copy of this reference, not the local
  // one, and look the label up at each call; if it is gone, the text is dropped.
  engine::Ref<engine::ui::Text> statusRef(status);
  const auto say = [statusRef](std::string text) {
    if (engine::ui::Text* label = statusRef.get()) label->setText(std::move(text));
  };

  auto& button = makeButton(menu, "Button", {0.0f, 60.0f}, {260.0f, 70.0f}, "Press me");
  // The count lives inside the listener, hence mutable. It is raised before use, so the first
  // click shows 1.
  button.onClick.addListener([say, clicks = 0]() mutable { say("Button clicked " + std::to_string(++clicks)); });
  auto& toggle = makeToggle(menu, "Toggle", {0.0f, -30.0f}, {260.0f, 50.0f}, "Switch");
  toggle.onValueChanged.addListener([say](bool on) { say(on ? "Toggle on" : "Toggle off"); });
  auto& slider = makeSlider(menu, "Slider", {0.0f, -120.0f}, {400.0f, 40.0f});
  slider.onValueChanged.addListener([say](float value) {
    char text[32];
    // Two decimals, so 0.256 reads "Slider 0.26"; snprintf cuts longer text to fit the buffer.
    std::snprintf(text, sizeof text, "Slider %.2f", static_cast<double>(value));
    say(text);
  });

  world.instantiate(kSetupOverlayResource);
}
