/*
 * Turns screen size, density and lens distance into an eye's viewport fraction, then into whole
 * pixels and a projection matrix. The functions keep no state: computeEyeLayout's viewport goes to
 * eyePixels, whose size gives eyeProjection its aspect.
 */
#include "vr/eye_layout.h"

#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/type_ptr.hpp>

float screenDiagonalInches(float screenWidth, float screenHeight, float dpi) {
  return std::sqrt(screenWidth * screenWidth + screenHeight * screenHeight) / dpi;
}

EyeLayout computeEyeLayout(const EyeLayoutInput& in) {
  const float x0 = in.initCameraRectXmin;
  EyeLayout layout;
  if (in.desktopEditor) {
    // Swaps the halves: a recorded x of 0 gives 0.5, and 0.5 gives 0.
    layout.viewport = {0.5f - x0, 0.0f, 0.5f, 1.0f};
    layout.side = EyeSidePosition::Mirror;
    return layout;
  }
  // Zero dpi makes this infinite, or NaN for a 0 by 0 screen; both fail the range test.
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
  // Half the lens distance as a fraction of the screen's width: 60 mm on 1920 pixels at 400 dpi is
  // 30 / 121.92, about 0.246.
  const float hx = (L / 2.0f) / (in.screenWidth / in.dpi * kMillimetresPerInch);
  const float hy = (L / 2.0f) / (in.screenHeight / in.dpi * kMillimetresPerInch);
  // Half the width, limited by the nearer of the screen's middle and its outer edge, so the image
  // stays centred on the lens.
  const float a = std::min(hx, 0.5f - hx);
  const float b = std::min(0.5f, hy);
  // The factor 4 * x0 - 1 is -1 for x0 = 0 and +1 for 0.5, putting the centre at 0.5 - hx or 0.5 +
  // hx; with hx = 0.246, that is 0.254 or 0.746.
  layout.viewport = {hx * (4.0f * x0 - 1.0f) + 0.5f - a, 0.5f - b, 2.0f * a, 2.0f * b};
  layout.side = EyeSidePosition::Keep;
  return layout;
}

EyePixels eyePixels(const EyeViewport& viewport, int screenWidth, int screenHeight) {
  auto edge = [](float fraction, int size) {
    if (!std::isfinite(fraction)) return 0;
    const double pixels = std::round(static_cast<double>(fraction) * size);
    return static_cast<int>(std::clamp(pixels, 0.0, static_cast<double>(std::max(size, 0))));
  };
  const int x0 = edge(viewport.x, screenWidth);
  const int x1 = edge(viewport.x + viewport.width, screenWidth);
  const int y0 = edge(viewport.y, screenHeight);
  const int y1 = edge(viewport.y + viewport.height, screenHeight);
  // Sizes come from the rounded edges: halves of a 1001-pixel screen meet at 501 and get 501 and
  // 500 pixels, where rounding each width separately would give 1002 in total.
  return EyePixels{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

std::array<float, 16> eyeProjection(float fieldOfViewDegrees, const EyePixels& pixels, float near,
                                    float far) {
  const float aspect = pixels.width <= 0 || pixels.height <= 0
                           ? 1.0f
                           : static_cast<float>(pixels.width) / static_cast<float>(pixels.height);
  const glm::mat4 m = glm::perspectiveLH_NO(glm::radians(fieldOfViewDegrees), aspect, near, far);
  std::array<float, 16> out{};
  std::copy_n(glm::value_ptr(m), 16, out.begin());
  return out;
}
