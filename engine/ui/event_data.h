#pragma once
// What an event carries: the base record (its event system, and a "used" mark a handler sets
// to say it dealt with the event), ray-cast results, and the pointer record of one pointer
// (the mouse, a finger, the gaze) that input modules keep from frame to frame.

#include <vector>

#include "engine/math.h"
#include "engine/ref.h"

namespace engine {
class Object;
namespace render {
class Camera;
}
}  // namespace engine

namespace engine::ui {

class BaseInputModule;
class BaseRaycaster;
class EventSystem;

class BaseEventData {
 public:
  explicit BaseEventData(EventSystem& eventSystem);
  virtual ~BaseEventData() = default;

  // None once the event system is gone.
  EventSystem* eventSystem() const { return eventSystem_.get(); }
  BaseInputModule* currentInputModule() const;
  // The event system's selected object.
  Object* selectedObject() const;

  bool used() const { return used_; }
  void use() { used_ = true; }
  // The reset between two uses of one record: clears the used mark, nothing else.
  void reset() { used_ = false; }

 private:
  Ref<EventSystem> eventSystem_;
  bool used_ = false;
};

// One element under a screen point, as a raycaster found it.
struct RaycastResult {
  Ref<Object> object;
  Ref<BaseRaycaster> raycaster;
  // The camera the ray came from; none on a screen-overlay canvas.
  Ref<render::Camera> camera;
  // World units along the ray from its start (the camera's near plane) to the hit; 0 on a
  // screen-overlay canvas.
  float distance = 0.0f;
  // Position in the sorted list.
  int index = 0;
  // Draw order inside its canvas: higher is drawn later, over lower ones.
  int depth = 0;
  Vec3 worldPosition{0.0f};
  Vec3 worldNormal{0.0f};
  // Pixels from the lower-left corner of the screen.
  Vec2 screenPosition{0.0f};

  // Keys the event system sorts by (see EventSystem::raycastAll); set by it.
  int sortLayer = 0;
  float sortDistance = 0.0f;
  int raycasterOrder = 0;

  bool isValid() const { return object.get() != nullptr && raycaster.get() != nullptr; }
  // Back to "no result".
  void clear() { *this = RaycastResult(); }
};

enum class PointerButton { Left, Right, Middle };

class PointerEventData final : public BaseEventData {
 public:
  using BaseEventData::BaseEventData;

  // -1 the mouse's left button, 0 .. 9 fingers; free for other pointers (the gaze).
  int pointerId = -1;
  PointerButton button = PointerButton::Left;
  // Pixels from the lower-left corner of the screen.
  Vec2 position{0.0f};
  // Movement since the last frame, pixels.
  Vec2 delta{0.0f};
  Vec2 pressPosition{0.0f};
  Vec2 scrollDelta{0.0f};

  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;

  // The element the pointer is over, and every element entered (it and its parents).
  Ref<Object> pointerEnter;
  std::vector<Ref<Object>> hovered;
  // The object that took the press (the pointer-down handler, else the click handler), the
  // object under the pointer when it was pressed, the click handler of that press.
  Ref<Object> pointerPress;
  Ref<Object> rawPointerPress;
  Ref<Object> pointerClick;
  Ref<Object> lastPress;
  Ref<Object> pointerDrag;

  bool eligibleForClick = false;
  int clickCount = 0;
  // Real time of the last press, seconds.
  double clickTime = 0.0;
  bool useDragThreshold = true;
  bool dragging = false;

  // The cameras of the current and of the press ray-cast results (none on overlays).
  render::Camera* enterEventCamera() const { return pointerCurrentRaycast.camera.get(); }
  render::Camera* pressEventCamera() const { return pointerPressRaycast.camera.get(); }
  bool isPointerMoving() const { return delta.x != 0.0f || delta.y != 0.0f; }
  bool isScrolling() const { return scrollDelta.x != 0.0f || scrollDelta.y != 0.0f; }
};

}  // namespace engine::ui
