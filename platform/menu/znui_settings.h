#pragma once
// ZNUISettings: the settings panel's choice of viewer by lens distance. Each entry of
// `displayModes` is a viewer: its label, the object shown while it is the chosen one, and the
// distance between its lens centres in millimetres. The chosen entry is the one whose distance
// has the same whole millimetres as ZarvexController::distanceBetweenLens (63.7 matches 63.2);
// NextDisplayMode moves to the next entry (after the last, the first), makes its distance the
// rig's and stores it under "ZRV_lensDistance". Main thread.

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"

struct ToggleDisplayMode {
  std::string name;
  engine::Ref<engine::Object> button;
  // Millimetres.
  float distanceBetweenLens = 0.0f;
};

class ZNUISettings final : public engine::ComponentBase<ZNUISettings> {
 public:
  std::vector<ToggleDisplayMode> displayModes;
  int currentDisplayMode = 0;

  // Bound to the settings panel's switch. With no entries it logs an error and does nothing.
  void NextDisplayMode();
  // Shows the button of the entry that matches the current lens distance and hides the others;
  // with no match currentDisplayMode keeps its value.
  void UpdateUI();

  void remapReferences(const engine::ReferenceMap& map) override {
    for (ToggleDisplayMode& mode : displayModes) map.remap(mode.button);
  }

 protected:
  void onEnable() override { UpdateUI(); }
};
