#pragma once
// AD_Quit: quits the app while the key "escape" (the phone's back key) is held, checked every
// frame; the run ends at the end of that frame.

#include "engine/component.h"

class AD_Quit final : public engine::ComponentBase<AD_Quit> {
 protected:
  void onUpdate() override;
};
