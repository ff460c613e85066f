#pragma once
// A world with an 800 x 600 screen, a camera at the origin looking along +z, an event system
// with the standard input module, and small builders for canvases and elements, so each test
// states only the layout it is about.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input_source.h"
#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_data.h"
#include "engine/ui/event_handlers.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/standard_input_module.h"

namespace engine::ui::test {

inline DeviceProfile smallScreen() {
  DeviceProfile profile;
  profile.screenWidth = 800;
  profile.screenHeight = 600;
  return profile;
}

// Writes the events it receives into a shared journal as "name.event".
class Recorder final : public ComponentBase<Recorder>,
                       public PointerEnterHandler,
                       public PointerExitHandler,
                       public PointerDownHandler,
                       public PointerUpHandler,
                       public PointerClickHandler,
                       public SelectHandler,
                       public DeselectHandler {
 public:
  explicit Recorder(std::vector<std::string>* journal = nullptr) : journal_(journal) {}
  void onPointerEnter(PointerEventData&) override { note("enter"); }
  void onPointerExit(PointerEventData&) override { note("exit"); }
  void onPointerDown(PointerEventData&) override { note("down"); }
  void onPointerUp(PointerEventData&) override { note("up"); }
  void onPointerClick(PointerEventData&) override { note("click"); }
  void onSelect(BaseEventData&) override { note("select"); }
  void onDeselect(BaseEventData&) override { note("deselect"); }

 private:
  void note(const std::string& what) {
    if (journal_) journal_->push_back(object().name() + "." + what);
  }
  std::vector<std::string>* journal_;
};

class UiTest : public ::testing::Test {
 protected:
  UiTest() : world_(std::make_unique<SteppedClock>(1.0 / 60.0), smallScreen()) {
    Object& eye = world_.createObject("Camera");
    eye.setTag("MainCamera");
    camera_ = &eye.addComponent<render::Camera>();
    camera_->fieldOfView = 60.0f;
    Object& es = world_.createObject("EventSystem");
    eventSystem_ = &es.addComponent<EventSystem>();
    module_ = &es.addComponent<StandardInputModule>();
  }

  World& world() { return world_; }
  render::Camera& camera() { return *camera_; }
  EventSystem& eventSystem() { return *eventSystem_; }
  ScriptedInputSource& input() { return *world_.input().scriptedSource(); }
  Vec2 screenCentre() const { return {400.0f, 300.0f}; }

  // A world-space canvas `distance` ahead of the camera, facing it, `size` canvas units wide
  // and high at one world unit per canvas unit times `scale`.
  Canvas& worldCanvas(const std::string& name, float distance, Vec2 size = {4.0f, 3.0f},
                      float scale = 1.0f) {
    Object& o = world_.createObject(name);
    Canvas& canvas = o.addComponent<Canvas>();
    canvas.setRenderMode(RenderMode::WorldSpace);
    canvas.setWorldCamera(camera_);
    o.addComponent<GraphicRaycaster>();
    o.transform().setPosition({0.0f, 0.0f, distance});
    o.transform().setLocalScale(Vec3(scale));
    o.getComponent<RectTransform>()->setSizeDelta(size);
    return canvas;
  }

  Canvas& overlayCanvas(const std::string& name) {
    Object& o = world_.createObject(name);
    Canvas& canvas = o.addComponent<Canvas>();
    o.addComponent<GraphicRaycaster>();
    return canvas;
  }

  // A child element with an image, centred at `position` in its parent's units.
  Object& element(Object& parent, const std::string& name, Vec2 position, Vec2 size) {
    Object& o = parent.addChild(name);
    o.addComponent<RectTransform>().setRectangle(position, size);
    o.addComponent<Image>();
    return o;
  }
  Object& element(Canvas& parent, const std::string& name, Vec2 position, Vec2 size) {
    return element(parent.object(), name, position, size);
  }

  std::vector<RaycastResult> castAt(Vec2 point) {
    PointerEventData data(*eventSystem_);
    data.position = point;
    std::vector<RaycastResult> results;
    eventSystem_->raycastAll(data, results);
    return results;
  }
  std::vector<std::string> namesAt(Vec2 point) {
    std::vector<std::string> names;
    for (const RaycastResult& r : castAt(point)) names.push_back(r.object->name());
    return names;
  }

  // Mouse moves and button edges land in the next frame, as the frame loop samples input.
  void moveMouse(Vec2 to) {
    input().setMousePosition(to);
    world_.runFrame();
  }
  void clickAt(Vec2 at) {
    input().setMousePosition(at);
    input().pressMouseButton(0);
    world_.runFrame();
    input().releaseMouseButton(0);
    world_.runFrame();
  }

 private:
  World world_;
  render::Camera* camera_ = nullptr;
  EventSystem* eventSystem_ = nullptr;
  StandardInputModule* module_ = nullptr;
};

}  // namespace engine::ui::test
