/*
 * Chooses among three layouts: swapped halves for the desktop editor, plain halves for an
 * implausible screen or no viewer, and otherwise a rectangle centred behind the lens.
 */
#include "vr/eye_layout.h"

#include <algorithm>
#include <cmath>

float screenDiagonalInches(float screenWidth, float screenHeight, float dpi) {
  return std::sqrt(screenWidth * screenWidth + screenHeight * screenHeight) / dpi;
}

EyeLayout computeEyeLayout(const EyeLayoutInput& in) {
  const float x0 = in.initCameraRectXmin;
  EyeLayout layout;
  if (in.desktopEditor) {
    layout.viewport = {0.5f - x0, 0.0f, 0.5f, 1.0f};
    layout.side = EyeSidePosition::Mirror;
    return layout;
  }
  // A dpi of 0 gives infinity or NaN here, and both fail the range test below. 1920x1080 at 420
  // dpi gives about 5.2 inches, which passes.
  const float diagonal = screenDiagonalInches(in.screenWidth, in.screenHeight, in.dpi);
  const float L = in.lensDistance;
  // Written as "inside the plausible range" so that a diagonal or distance that is not a
  // number falls to the half-screen layout as well.
  const bool plausibleScreen =
      diagonal >= kMinPhoneDiagonalInches && diagonal <= kMaxPhoneDiagonalInches;
  const bool viewerChosen = L >= 1.0f && std::isfinite(L);
  if (!plausibleScreen || !viewerChosen) {
    layout.viewport = {x0, 0.0f, 0.5f, 1.0f};
    layout.side = EyeSidePosition::Restore;
    return layout;
  }
  // Half the lens distance as a fraction of the screen width: 60 mm on a 116.1 mm wide screen
  // gives 0.258, so the lens centres lie at 0.242 and 0.758.
  const float hx = (L / 2.0f) / (in.screenWidth / in.dpi * kMillimetresPerInch);
  const float hy = (L / 2.0f) / (in.screenHeight / in.dpi * kMillimetresPerInch);
  const float a = std::min(hx, 0.5f - hx);
  const float b = std::min(0.5f, hy);
  layout.viewport = {hx * (4.0f * x0 - 1.0f) + 0.5f - a, 0.5f - b, 2.0f * a, 2.0f * b};
  layout.side = EyeSidePosition::Keep;
  return layout;
}
