#pragma once
// The simulated phone of the rig's tests (tests/support/vr_test_support.h: 1920 x 1080 at
// 420 dpi, a stepped 60 Hz clock, a scripted sensor library) with the interaction's resources
// and hooks, and small builders for menus. The gamepad tables and the platform-menu check start
// and end in their defaults.

#include <gtest/gtest.h>

#include <string>

#include "engine/gui/gui.h"
#include "engine/frame_renderer.h"
#include "engine/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/rect_transform.h"
#include "interaction/interaction_resources.h"
#include "interaction/vr_canvas.h"
#include "interaction/vr_canvas_ui_controller.h"
#include "interaction/zarvex_input.h"
#include "tests/support/vr_test_support.h"

namespace interaction_testing {

class RigTest : public ::testing::Test {
 protected:
  RigTest() {
    ZarvexInput::restoreDefaults();
    registerInteractionResources(world());
  }
  ~RigTest() override { ZarvexInput::restoreDefaults(); }

  engine::World& world() { return phone_.world(); }
  vr_testing::Phone& phone() { return phone_; }
  engine::ScriptedInputSource& input() { return *world().input().scriptedSource(); }
  void frame() { world().runFrame(); }
  void run(double seconds) { phone_.runSeconds(seconds); }

  // The rig from its template with its eyes at -offset and +offset.
  VRCamera& rigWithEyesAt(float offset) {
    return phone_.addRig([offset](VRCamera& rig) { rig.distanceBetweenEyes(2.0f * offset); });
  }
  // Switches the rig's own head update off (the rig stays found by the menus made before), so
  // the test drives the head pivot.
  engine::Transform& holdHead(VRCamera& rig) {
    rig.setEnabled(false);
    return *rig.vrCameraLocal;
  }

  // A menu object "name" holding a canvas of `size` units with a raycaster, and a VR_canvas
  // with the given settings: made from a template, so they hold from its first hook on.
  VR_canvas& menu(const std::string& name, engine::Vec2 size, VR_canvas::BindType bind, float scale = 1.0f) {
    auto original = engine::Object::makeTemplate(name);
    original->addComponent<engine::ui::RectTransform>().setSizeDelta(size);
    original->addComponent<engine::ui::Canvas>();
    original->addComponent<engine::ui::GraphicRaycaster>();
    auto& settings = original->addComponent<VR_canvas>();
    settings.bindType = bind;
    settings.scale = scale;
    return *world().instantiate(*original).getComponent<VR_canvas>();
  }

 private:
  vr_testing::Phone phone_;
};

// Starts the GUI overlay's pass in each Gui phase, as the renderer does.
class GuiPassStarter final : public engine::FrameRenderer {
 public:
  explicit GuiPassStarter(engine::gui::Gui& gui) : gui_(gui) {}
  void render(engine::World&) override {}
  void beginGui(engine::World& world) override { gui_.beginFrame(world); }

 private:
  engine::gui::Gui& gui_;
};

// A GUI overlay attached to a world for the life of the scope.
class OverlayScope {
 public:
  explicit OverlayScope(engine::World& world) : world_(world), starter_(gui_) {
    world_.setRenderer(&starter_);
    world_.services().attach(gui_);
  }
  ~OverlayScope() {
    world_.services().detach<engine::gui::Gui>();
    world_.setRenderer(nullptr);
  }
  OverlayScope(const OverlayScope&) = delete;
  OverlayScope& operator=(const OverlayScope&) = delete;

  // A tap at a point given in GUI pixels (from the top-left corner), over the next frames.
  void tap(engine::Vec2 guiPoint) {
    auto& source = *world_.input().scriptedSource();
    source.touchDown(0, {guiPoint.x, static_cast<float>(world_.device().screenHeight()) - guiPoint.y});
    world_.runFrame();
    source.touchUp(0);
    world_.runFrames(2);
  }

 private:
  engine::World& world_;
  engine::gui::Gui gui_;
  GuiPassStarter starter_;
};

}  // namespace interaction_testing
