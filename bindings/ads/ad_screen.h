#pragma once
// AdScreen: what the ads service shows while an ad runs. The service puts it on an object of its
// own ("AdScreen", kept across scene loads) when a show starts and removes it when the show ends.
// On each GUI pass it covers the whole screen with the ad's picture (scaled to cover, cut evenly
// where it overflows; a plain dark screen without one), writes the whole seconds left in the
// upper-right corner, "Tap to skip" at the bottom when the ad is skippable, and "Test ad" in the
// upper-left corner in test mode. Made last, it draws after the scene's own GUI hooks, so it
// covers them. Draws nothing in a world without a GUI overlay.

#include <string>

#include "engine/component.h"

namespace bindings::ads {

class AdScreen final : public engine::ComponentBase<AdScreen> {
 public:
  // The countdown text for `secondsLeft`: the whole seconds left, rounded up ("5", ..., "1").
  static std::string countdownText(double secondsLeft);

 protected:
  void onGui() override;
};

}  // namespace bindings::ads
