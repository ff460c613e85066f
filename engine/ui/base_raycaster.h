#pragma once
// Something the event system casts rays through: it adds what lies under a screen point to a
// result list. The event system asks every raycaster that is enabled on an active object in
// the loaded scenes, in scene order. Raycasters keep a list of the enabled ones of their world in
// their enable and disable hooks (so a scene scan finds them by address, without a type test per
// component); those hooks are final.

#include <vector>

#include "engine/ref.h"

#include "engine/component.h"
#include "engine/ui/event_data.h"

namespace engine::ui {

class BaseRaycaster : public Component {
 public:
  // Appends the elements under `eventData.position`, each with its object, this raycaster, the
  // camera, distance, depth, world position and normal, screen position and sortLayer (0 for
  // elements on the screen itself, 1 for elements in the scene). Never clears `results`.
  virtual void raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) = 0;
  // The camera rays are cast through; none for screen overlays.
  virtual render::Camera* eventCamera() const = 0;

  // Whether `component` is a raycaster of `world` that is enabled now.
  static BaseRaycaster* enabledRaycaster(World& world, const Component* component);
  // The enabled raycasters of `world`, in the order they were enabled.
  static std::vector<BaseRaycaster*> enabledIn(World& world);

 protected:
  void onEnable() final;
  void onDisable() final;
};

}  // namespace engine::ui
