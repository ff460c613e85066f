#pragma once
// The intro's seven baked tracks, one component per animated property, each attached to the
// object it drives and named after the object, the component and the property. All are created
// with the intro scene and so run in step; together they last 9.317 s of game clock.
//
// When first active a track notes the game clock, copies its 560 keyframes
// (experience/intro_keyframes.h) and takes its target on the same object. Every frame
// (per-frame phase) it sets `numFrame` = (game clock - start) / 0.016666668, held at 558.99 from
// the last keyframe on, and writes the value between keyframes floor(numFrame) and
// ceil(numFrame): positions and floats blended linearly, rotations spherically, the visibility
// flag taken from the earlier keyframe alone. Exactly on a keyframe that keyframe is written;
// long after the end, the last. The game clock carries the time scale, so a sped-up intro plays
// all tracks faster together. A track whose target is missing logs an error each frame.

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/render/mesh_renderer.h"
#include "engine/transform.h"
#include "engine/world.h"
#include "experience/game_display_script.h"
#include "experience/intro_keyframes.h"

// What the seven tracks share. `Self` gives the table, the target and the write:
//   static const IntroKeyframes<Keyframe>& keyframes();
//   static Target* target(engine::Object& object);
//   static void apply(Target& target, const Keyframe& a, const Keyframe& b, float f);
template <class Self, class Keyframe, class Target>
class BakedTrack : public engine::ComponentBase<Self> {
 private:
  std::vector<Keyframe> animVar;
  float deltaTime = 0.0f;
  float startTime = 0.0f;
  engine::Ref<Target> comp;

 public:
  static constexpr float kDeltaTime = 0.016666668f;

  // The current position in keyframes, fractional; other components may read it.
  float numFrame = 0.0f;

 protected:
  void onStart() override {
    startTime = gameClock();
    deltaTime = kDeltaTime;
    const auto& baked = Self::keyframes();
    animVar.assign(baked.begin(), baked.end());
    comp = Self::target(this->object());
  }

  void onUpdate() override {
    numFrame = (gameClock() - startTime) / deltaTime;
    const int count = static_cast<int>(animVar.size());
    // Just short of the last keyframe, so the later index never runs past the table.
    if (numFrame >= static_cast<float>(count - 1)) numFrame = static_cast<float>(count) - 1.01f;
    const auto i0 = static_cast<std::size_t>(std::floor(numFrame));
    const auto i1 = static_cast<std::size_t>(std::ceil(numFrame));
    const float f = engine::clamp01(numFrame - static_cast<float>(i0));
    Self::apply(*comp, animVar[i0], animVar[i1], f);
  }

 private:
  // The game clock as the tracks keep it, in single precision, so the first frame reads 0 exactly.
  float gameClock() const { return static_cast<float>(this->world().time().time()); }
};

namespace baked_track {

inline engine::Vec3 lerpKeyframes(const Vector3Keyframe& a, const Vector3Keyframe& b, float f) {
  return engine::lerp(engine::Vec3(a.x, a.y, a.z), engine::Vec3(b.x, b.y, b.z), f);
}
inline engine::Quat slerpKeyframes(const QuaternionKeyframe& a, const QuaternionKeyframe& b,
                                   float f) {
  return engine::slerp(engine::quatXYZW(a.x, a.y, a.z, a.w), engine::quatXYZW(b.x, b.y, b.z, b.w),
                       f);
}

}  // namespace baked_track

class Main_Camera_Transform_localPosition final
    : public BakedTrack<Main_Camera_Transform_localPosition, Vector3Keyframe, engine::Transform> {
 public:
  static const IntroKeyframes<Vector3Keyframe>& keyframes() {
    return mainCameraPositionKeyframes();
  }
  static engine::Transform* target(engine::Object& object) { return &object.transform(); }
  static void apply(engine::Transform& target, const Vector3Keyframe& a, const Vector3Keyframe& b,
                    float f) {
    target.setLocalPosition(baked_track::lerpKeyframes(a, b, f));
  }
};

class Main_Camera_Transform_localRotation final
    : public BakedTrack<Main_Camera_Transform_localRotation, QuaternionKeyframe,
                        engine::Transform> {
 public:
  static const IntroKeyframes<QuaternionKeyframe>& keyframes() {
    return mainCameraRotationKeyframes();
  }
  static engine::Transform* target(engine::Object& object) { return &object.transform(); }
  static void apply(engine::Transform& target, const QuaternionKeyframe& a,
                    const QuaternionKeyframe& b, float f) {
    target.setLocalRotation(baked_track::slerpKeyframes(a, b, f));
  }
};

class phone_Transform_localPosition final
    : public BakedTrack<phone_Transform_localPosition, Vector3Keyframe, engine::Transform> {
 public:
  static const IntroKeyframes<Vector3Keyframe>& keyframes() { return phonePositionKeyframes(); }
  static engine::Transform* target(engine::Object& object) { return &object.transform(); }
  static void apply(engine::Transform& target, const Vector3Keyframe& a, const Vector3Keyframe& b,
                    float f) {
    target.setLocalPosition(baked_track::lerpKeyframes(a, b, f));
  }
};

class phone_Transform_localRotation final
    : public BakedTrack<phone_Transform_localRotation, QuaternionKeyframe, engine::Transform> {
 public:
  static const IntroKeyframes<QuaternionKeyframe>& keyframes() { return phoneRotationKeyframes(); }
  static engine::Transform* target(engine::Object& object) { return &object.transform(); }
  static void apply(engine::Transform& target, const QuaternionKeyframe& a,
                    const QuaternionKeyframe& b, float f) {
    target.setLocalRotation(baked_track::slerpKeyframes(a, b, f));
  }
};

class phone_Renderer_enabled final
    : public BakedTrack<phone_Renderer_enabled, std::uint8_t, engine::render::MeshRenderer> {
 public:
  static const IntroKeyframes<std::uint8_t>& keyframes() { return phoneVisibleKeyframes(); }
  static engine::render::MeshRenderer* target(engine::Object& object) {
    return object.getComponent<engine::render::MeshRenderer>();
  }
  static void apply(engine::render::MeshRenderer& target, std::uint8_t a, std::uint8_t, float) {
    target.setEnabled(a != 0);
  }
};

class Main_Camera_GameDisplayScript_t final
    : public BakedTrack<Main_Camera_GameDisplayScript_t, float, GameDisplayScript> {
 public:
  static const IntroKeyframes<float>& keyframes() { return fadeKeyframes(); }
  static GameDisplayScript* target(engine::Object& object) {
    return object.getComponent<GameDisplayScript>();
  }
  static void apply(GameDisplayScript& target, float a, float b, float f) {
    target.t = engine::lerp(a, b, f);
  }
};

class Main_Camera_GameDisplayScript_texT final
    : public BakedTrack<Main_Camera_GameDisplayScript_texT, float, GameDisplayScript> {
 public:
  static const IntroKeyframes<float>& keyframes() { return pictureKeyframes(); }
  static GameDisplayScript* target(engine::Object& object) {
    return object.getComponent<GameDisplayScript>();
  }
  static void apply(GameDisplayScript& target, float a, float b, float f) {
    target.texT = engine::lerp(a, b, f);
  }
};
