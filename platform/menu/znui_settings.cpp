#include "platform/menu/znui_settings.h"

#include <cmath>

#include "engine/log.h"
#include "engine/world.h"
#include "vr/zarvex_controller.h"

void ZNUISettings::UpdateUI() {
  const float current = std::trunc(ZarvexController::distanceBetweenLens);
  for (std::size_t i = 0; i < displayModes.size(); ++i) {
    ToggleDisplayMode& mode = displayModes[i];
    const bool chosen = std::trunc(mode.distanceBetweenLens) == current;
    if (engine::Object* button = mode.button.get()) button->setActive(chosen);
    if (chosen) currentDisplayMode = static_cast<int>(i);
  }
}

void ZNUISettings::NextDisplayMode() {
  if (displayModes.empty()) {
    engine::log::error("ZNUISettings: there is no display mode to switch to");
    return;
  }
  const int count = static_cast<int>(displayModes.size());
  currentDisplayMode =
      currentDisplayMode + 1 >= count || currentDisplayMode < 0 ? 0 : currentDisplayMode + 1;
  const float distance =
      displayModes[static_cast<std::size_t>(currentDisplayMode)].distanceBetweenLens;
  ZarvexController::distanceBetweenLens = distance;
  if (engine::Prefs* prefs = world().prefs()) {
    if (auto status = prefs->setFloat(kLensDistancePrefKey, distance); !status)
      engine::log::error("ZNUISettings: the lens distance is not stored: " + status.error());
  }
  UpdateUI();
}
