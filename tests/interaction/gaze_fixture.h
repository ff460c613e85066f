#pragma once
// A world for the gaze module: an 800 x 600 screen on a stepped clock of 1/64 s (so real times
// add up exactly and "strictly more than 2 s" falls on a known frame), a camera at the origin
// looking along +z, an event system with the standard input module switched off and the gaze
// module, and a world-space canvas "Menu" 5 units ahead: 400 x 300 canvas units at 0.01 world
// units each. The gaze is moved by moving the camera.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input_source.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/standard_input_module.h"
#include "interaction/ui_controls.h"
#include "interaction/vr_input_module.h"

namespace interaction_testing {

inline constexpr double kFrame = 1.0 / 64.0;
// World units per canvas unit.
inline constexpr float kCanvasScale = 0.01f;
inline constexpr float kCanvasDistance = 5.0f;

inline engine::DeviceProfile gazeScreen() {
  engine::DeviceProfile profile;
  profile.screenWidth = 800;
  profile.screenHeight = 600;
  profile.orientation = engine::ScreenOrientation::LandscapeLeft;
  return profile;
}

class GazeTest : public ::testing::Test {
 protected:
  GazeTest() : world_(std::make_unique<engine::SteppedClock>(kFrame), gazeScreen()) {
    engine::Object& eye = world_.createObject("Camera");
    eye.setTag("MainCamera");
    camera_ = &eye.addComponent<engine::render::Camera>();
    engine::Object& es = world_.createObject("EventSystem");
    eventSystem_ = &es.addComponent<engine::ui::EventSystem>();
    standard_ = &es.addComponent<engine::ui::StandardInputModule>();
    standard_->setEnabled(false);
    gaze_ = &es.addComponent<VRInputModule>();

    engine::Object& menu = world_.createObject("Menu");
    auto& rect = menu.addComponent<engine::ui::RectTransform>();
    rect.setSizeDelta({400.0f, 300.0f});
    canvas_ = &menu.addComponent<engine::ui::Canvas>();
    canvas_->setRenderMode(engine::ui::RenderMode::WorldSpace);
    canvas_->setWorldCamera(camera_);
    menu.addComponent<engine::ui::GraphicRaycaster>();
    menu.transform().setPosition({0.0f, 0.0f, kCanvasDistance});
    menu.transform().setLocalScale(engine::Vec3(kCanvasScale));
  }

  engine::World& world() { return world_; }
  engine::Object& menu() { return canvas_->object(); }
  engine::ui::EventSystem& eventSystem() { return *eventSystem_; }
  engine::ui::StandardInputModule& standard() { return *standard_; }
  VRInputModule& gaze() { return *gaze_; }
  engine::ScriptedInputSource& input() { return *world_.input().scriptedSource(); }
  double now() const { return world_.time().realtimeSinceStartup(); }

  // Puts the gaze on a point of the menu given in canvas units from its centre.
  void lookAt(engine::Vec2 canvasPoint) {
    camera_->transform().setPosition({canvasPoint.x * kCanvasScale, canvasPoint.y * kCanvasScale, 0.0f});
  }
  void lookAway() { camera_->transform().setPosition({100.0f, 0.0f, 0.0f}); }

  void frame() { world_.runFrame(); }
  // Frames until the game clock has advanced by `seconds`.
  void run(double seconds) { world_.runFrames(static_cast<int>(seconds / kFrame + 0.5)); }

  // The menu's direct children of that name.
  int childrenNamed(std::string_view name) {
    int n = 0;
    for (std::size_t i = 0; i < menu().transform().childCount(); ++i)
      if (menu().transform().child(i).object().name() == name) ++n;
    return n;
  }
  engine::Object* child(std::string_view name) {
    engine::Transform* t = menu().transform().find(name);
    return t ? &t->object() : nullptr;
  }
  // The ring is seen when it exists and is active.
  bool ringShown() {
    engine::Object* ring = child(kProgressBarName);
    return ring && ring->activeInHierarchy();
  }

 private:
  engine::World world_;
  engine::render::Camera* camera_ = nullptr;
  engine::ui::EventSystem* eventSystem_ = nullptr;
  engine::ui::StandardInputModule* standard_ = nullptr;
  VRInputModule* gaze_ = nullptr;
  engine::ui::Canvas* canvas_ = nullptr;
};

}  // namespace interaction_testing
