#pragma once
// LingPlayerController: on the Ling rig's head object. At creation it switches off a MouseLook on
// its object (warning "LingPlayerController: No MouseLook attached." when there is none), sets the
// screen to 1920x1080 full screen, loads the native library lingPlugin and calls
// "Ling_InitSensors". Every frame it reads "Ling_GetGyroOrientation" into newQ0 .. newQ3 and
// sets the object's world rotation to them as (x, y, z, w), unconverted; the results of the
// library are not tested, so a frame the library writes nothing into repeats the last values.
//
// A library that cannot be loaded, or lacks an entry point, is logged once at creation and the
// head is then never moved. Values that are no rotation (all zero before the library's first
// delivery, or not finite) are kept in the fields but not applied, so the head keeps its pose
// rather than collapsing. Per-frame phase; main thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "bindings/native_library.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"

class MouseLook;

class LingPlayerController final : public engine::ComponentBase<LingPlayerController> {
 public:
  // The native library's name ("libling_sensors.so").
  static constexpr std::string_view lingPlugin = "ling_sensors";

  engine::Ref<MouseLook> mouseLook;
  float newQ0 = 0.0f;
  float newQ1 = 0.0f;
  float newQ2 = 0.0f;
  float newQ3 = 0.0f;
  engine::Quat newQuaternion = engine::identityRotation();

  LingPlayerController() = default;
  // A copy carries the settings; the library is loaded anew by the copy's own creation.
  LingPlayerController(const LingPlayerController& other);

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onCreate() override;
  void onUpdate() override;

 private:
  using InitSensorsFn = std::int32_t();
  using GetGyroOrientationFn = std::int32_t(float*, float*, float*, float*);
  using UninitSensorsFn = std::int32_t();

  std::optional<bindings::NativeLibrary> library_;
  InitSensorsFn* initSensors_ = nullptr;
  GetGyroOrientationFn* getGyroOrientation_ = nullptr;
  // Declared for shutting the sensors down; the rig never does.
  UninitSensorsFn* uninitSensors_ = nullptr;
};
