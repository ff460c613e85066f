#pragma once
// AdsLevelUI: the ads scene's loader. When first active it finds the platform menu's root object
// (`fuiBase`, the object of the first PlatformMenuRoot, i.e. ZNUIBase); with the ads service
// initialised it runs the loader routine, otherwise it returns to the cabin in that same frame.
//
// The loader routine hides the menu, asks `ads` to load the rewarded ad, fills `loader` from 0
// linearly over `loadTime` seconds of game clock (one step at the end of each frame), then waits
// (one test per frame) until the ad has loaded and shows it. An ad that never loads, and never
// fails to, keeps the scene waiting with the loader almost full. LoadGameScene shows the menu
// again and loads the scene one build index below (the cabin); RewardedAds calls it when the ad
// has finished or failed, so a failure while the loader fills leaves at once.

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui/image.h"

class RewardedAds;

class AdsLevelUI final : public engine::ComponentBase<AdsLevelUI> {
 public:
  engine::Ref<RewardedAds> ads;
  // The waiting indicator, drawn filled to a fraction.
  engine::Ref<engine::ui::Image> loader;
  // Seconds the indicator fills before the ad is shown.
  float loadTime = 10.0f;
  // The platform menu's root object, found when first active; none when the scene has no menu.
  engine::Ref<engine::Object> fuiBase;

  engine::Routine LoaderAnim();
  void LoadGameScene();

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onStart() override;
};
