#pragma once
// The event system: ray-casts into the canvases, keeps the selected object, and once per frame
// (in the per-frame phase) lets its active input module process input.
//
// Current. Several event systems may exist in the loaded scenes; the current one is the one
// enabled first (among those enabled on active objects), unless another was made current since.
// Only the current one runs its input module.
//
// Modules. Each frame the current event system takes the first input module on its own object,
// in component order, that is enabled on the active object, supported and willing to activate.
// When that is another module than last frame, the old one is deactivated and the new one
// activated; then the module processes. With no such module nothing is processed (a module
// that was active is deactivated). Every enabled module's updateModule runs before that.
//
// Selection. One selected object (or none): selecting another sends the deselect event to the
// old one and the select event to the new one. Selecting from inside a select or deselect
// handler is refused with an error.
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/event_data.h"

namespace engine {
class World;
}

namespace engine::ui {

class BaseInputModule;

class EventSystem final : public ComponentBase<EventSystem> {
 public:
  EventSystem() = default;
  EventSystem(const EventSystem& other);

  // None when no event system is enabled on an active object in `world`.
  static EventSystem* current(const World& world);
  // Makes this one current (while it stays enabled).
  void makeCurrent();
  bool isCurrent() const;

  // Pixels a pointer must move before a press becomes a drag.
  int pixelDragThreshold = 10;

  Object* currentSelectedObject() const { return selected_.get(); }
  void setSelectedObject(Object* selected);
  void setSelectedObject(Object* selected, BaseEventData& eventData);
  bool alreadySelecting() const { return alreadySelecting_; }

  BaseInputModule* currentInputModule() const { return currentModule_.get(); }

  // Fills `results` (cleared first) with what every raycaster finds under the pointer's
  // position, sorted: elements on the screen itself (overlays) first, later canvases before
  // earlier ones; then the scene's canvases, nearest first (by the nearest element each canvas
  // has under the point); inside one canvas the element drawn last first (it covers the others
  // there), then the nearer one. Each result's index is its place in the list. Allocates
  // nothing once `results` has grown to its usual size.
  void raycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results);

 protected:
  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;

 private:
  void changeModule(BaseInputModule* module);

  Ref<Object> selected_;
  Ref<BaseInputModule> currentModule_;
  bool alreadySelecting_ = false;
  std::optional<BaseEventData> ownEventData_;
  // Enable order; the smallest among the enabled ones is current.
  std::int64_t order_ = 0;
};

}  // namespace engine::ui
