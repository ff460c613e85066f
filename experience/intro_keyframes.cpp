/*
 * Builds the intro's keyframe tables at compile time from short knot lists and hands them out by
 * const reference. The motion, fade and opacity tracks go through keyframe_curve::bake in double
 * and are then narrowed to float, while visibility is a threshold on the keyframe number. Because
 * the tables are constexpr, a knot list that bake rejects stops the build.
 */
#include "experience/intro_keyframes.h"

#include <cstddef>

#include "experience/keyframe_curve.h"

namespace {

using keyframe_curve::Knot;

constexpr std::size_t kFrames = kIntroKeyframeCount;
// bake requires the last knot to sit on the last frame, 559. Each list therefore ends with a knot
// at kLast that repeats the value before it and holds the track to its end.
constexpr int kLast = kIntroKeyframeCount - 1;

// Two knots with the same value make a hold over the frames between them.

constexpr std::array<Knot<3>, 9> kCameraPositionKnots{{
    {0, {0.0, -0.1, -6.0}},
    {101, {0.0, -0.1, -6.0}},
    {138, {-3.32, 5.95, -6.44}},
    {151, {-3.32, 5.95, -6.44}},
    {251, {-8.53, 0.8, -6.0}},
    {356, {-8.53, 0.8, -6.0}},
    {381, {-8.539999, 0.0, -8.048965}},
    {431, {-8.539999, 0.0, -5.91}},
    {kLast, {-8.539999, 0.0, -5.91}},
}};

// The steepest look, down and to the left, holds while the camera hovers at its highest point.
constexpr std::array<Knot<4>, 8> kCameraRotationKnots{{
    {0, {0.0, 0.0, 0.0, 1.0}},
    {101, {0.0, 0.0, 0.0, 1.0}},
    {138, {0.405947, -0.235435, 0.109068, 0.876289}},
    {151, {0.405947, -0.235435, 0.109068, 0.876289}},
    {251, {0.119145, 0.0, 0.0, 0.992877}},
    {351, {0.119145, 0.0, 0.0, 0.992877}},
    {378, {0.0, 0.0, 0.0, 1.0}},
    {kLast, {0.0, 0.0, 0.0, 1.0}},
}};

// The overshoot needs its own knot, since the curve never passes beyond its knots. At 218 x has
// gone past its resting value 0.02 to -0.00232; the slope changes sign there, so it is set to
// zero, and x eases back until 380.
constexpr std::array<Knot<3>, 7> kPhonePositionKnots{{
    {0, {0.872, 0.0, 0.0}},
    {100, {0.872, 0.0, 0.0}},
    {136, {0.542, 0.0, 0.0}},
    {150, {0.542, 0.0, 0.0}},
    {218, {-0.00232, 0.0, 0.0}},
    {380, {0.02, 0.0, 0.0}},
    {kLast, {0.02, 0.0, 0.0}},
}};

// The turn runs from 49 to 101. Halfway, at 75, the blended components have a length of about
// 0.924, and dividing by it takes x from -0.604 to -0.653.
constexpr std::array<Knot<4>, 4> kPhoneRotationKnots{{
    {0, {-0.707106, 0.0, -0.001327, 0.707106}},
    {49, {-0.707106, 0.0, -0.001327, 0.707106}},
    {101, {-0.5, -0.5, 0.5, 0.5}},
    {kLast, {-0.5, -0.5, 0.5, 0.5}},
}};

// Neighbouring knots fix both ends of the rise frame by frame, leaving 355 to 367 to the curve.
// Keyframe 353 is the first above GameDisplayScript's kOffLevel of 0.01.
constexpr std::array<Knot<1>, 9> kFadeKnots{{
    {0, {0.0}},
    {351, {0.0}},
    {352, {0.000228}},
    {353, {0.012067}},
    {354, {0.040338}},
    {368, {0.975303}},
    {369, {0.995863}},
    {370, {1.0}},
    {kLast, {1.0}},
}};

// At 466 the opacity, 0.009795, still counts as off; 467 is the first keyframe that counts as on.
constexpr std::array<Knot<1>, 9> kPictureKnots{{
    {0, {0.0}},
    {464, {0.0}},
    {465, {0.00137}},
    {466, {0.009795}},
    {467, {0.025383}},
    {490, {0.989796}},
    {491, {0.99847}},
    {492, {1.0}},
    {kLast, {1.0}},
}};

// The phone is inside the headset from keyframe 401 on.
constexpr int kLastVisibleFrame = 400;

template <std::size_t KnotCount>
constexpr IntroKeyframes<Vector3Keyframe> vector3Table(
    const std::array<Knot<3>, KnotCount>& knots) {
  const auto baked = keyframe_curve::bake<kFrames>(knots, false);
  IntroKeyframes<Vector3Keyframe> table{};
  for (std::size_t k = 0; k < kFrames; ++k)
    table[k] = {static_cast<float>(baked[k][0]), static_cast<float>(baked[k][1]),
                static_cast<float>(baked[k][2])};
  return table;
}

// Passes true so that bake rescales the interpolated values. Knots and holds are copied unscaled,
// so the knots themselves must be written with unit length.
template <std::size_t KnotCount>
constexpr IntroKeyframes<QuaternionKeyframe> quaternionTable(
    const std::array<Knot<4>, KnotCount>& knots) {
  const auto baked = keyframe_curve::bake<kFrames>(knots, true);
  IntroKeyframes<QuaternionKeyframe> table{};
  for (std::size_t k = 0; k < kFrames; ++k)
    table[k] = {static_cast<float>(baked[k][0]), static_cast<float>(baked[k][1]),
                static_cast<float>(baked[k][2]), static_cast<float>(baked[k][3])};
  return table;
}

template <std::size_t KnotCount>
constexpr IntroKeyframes<float> floatTable(const std::array<Knot<1>, KnotCount>& knots) {
  const auto baked = keyframe_curve::bake<kFrames>(knots, false);
  IntroKeyframes<float> table{};
  for (std::size_t k = 0; k < kFrames; ++k) table[k] = static_cast<float>(baked[k][0]);
  return table;
}

// Gives 1 for keyframes 0 to 400 and 0 for 401 to 559; a hard switch has nothing to interpolate,
// so bake is not used.
constexpr IntroKeyframes<std::uint8_t> visibleTable() {
  IntroKeyframes<std::uint8_t> table{};
  for (int k = 0; k < kIntroKeyframeCount; ++k)
    table[static_cast<std::size_t>(k)] = k <= kLastVisibleFrame;
  return table;
}

constexpr auto kCameraPosition = vector3Table(kCameraPositionKnots);
constexpr auto kCameraRotation = quaternionTable(kCameraRotationKnots);
constexpr auto kPhonePosition = vector3Table(kPhonePositionKnots);
constexpr auto kPhoneRotation = quaternionTable(kPhoneRotationKnots);
constexpr auto kPhoneVisible = visibleTable();
constexpr auto kFade = floatTable(kFadeKnots);
constexpr auto kPicture = floatTable(kPictureKnots);

}  // namespace

const IntroKeyframes<Vector3Keyframe>& mainCameraPositionKeyframes() { return kCameraPosition; }
const IntroKeyframes<QuaternionKeyframe>& mainCameraRotationKeyframes() { return kCameraRotation; }
const IntroKeyframes<Vector3Keyframe>& phonePositionKeyframes() { return kPhonePosition; }
const IntroKeyframes<QuaternionKeyframe>& phoneRotationKeyframes() { return kPhoneRotation; }
const IntroKeyframes<std::uint8_t>& phoneVisibleKeyframes() { return kPhoneVisible; }
const IntroKeyframes<float>& fadeKeyframes() { return kFade; }
const IntroKeyframes<float>& pictureKeyframes() { return kPicture; }
