#pragma once
// The baked keyframes of the intro's seven tracks: 560 per track, keyframe k belonging to k / 60 s
// after the intro starts (9.317 s in all). They are constant data of the program, computed by the
// compiler from the holds and points of the recorded flight (experience/keyframe_curve.h): the
// camera rises from in front of the phone to a steep look down, settles above the headset, dips
// back and holds; the phone turns on its side, slides into the headset's slot with a little
// overshoot and is hidden once it is in; the fade value `t` and the picture's opacity `texT` rise
// from 0 to 1 over a fraction of a second.

#include <array>
#include <cstdint>

struct Vector3Keyframe {
  float x;
  float y;
  float z;
  friend bool operator==(const Vector3Keyframe&, const Vector3Keyframe&) = default;
};

// Stored x, y, z, w; unit length.
struct QuaternionKeyframe {
  float x;
  float y;
  float z;
  float w;
  friend bool operator==(const QuaternionKeyframe&, const QuaternionKeyframe&) = default;
};

inline constexpr int kIntroKeyframeCount = 560;

template <class Keyframe>
using IntroKeyframes = std::array<Keyframe, kIntroKeyframeCount>;

// Main_Camera_Transform_localPosition, the camera object's local position.
const IntroKeyframes<Vector3Keyframe>& mainCameraPositionKeyframes();
// Main_Camera_Transform_localRotation.
const IntroKeyframes<QuaternionKeyframe>& mainCameraRotationKeyframes();
// phone_Transform_localPosition.
const IntroKeyframes<Vector3Keyframe>& phonePositionKeyframes();
// phone_Transform_localRotation.
const IntroKeyframes<QuaternionKeyframe>& phoneRotationKeyframes();
// phone_Renderer_enabled: one byte per keyframe, 1 shown.
const IntroKeyframes<std::uint8_t>& phoneVisibleKeyframes();
// Main_Camera_GameDisplayScript_t.
const IntroKeyframes<float>& fadeKeyframes();
// Main_Camera_GameDisplayScript_texT.
const IntroKeyframes<float>& pictureKeyframes();
