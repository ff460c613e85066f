#pragma once
// What the rig tests share: a simulated phone (sim/simulated_phone.h: a world on a stepped 60 Hz
// clock with its data in a temporary folder, the Java bridge with the phone's Android classes)
// whose sensor library is either the simulated one fed by a motion, or a scripted one that
// answers whatever head matrix the test sets; and the rig made from its template.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bindings/java.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/world.h"
#include "sim/android_classes.h"
#include "sim/head_axes.h"
#include "sim/imu_stream.h"
#include "sim/orientation_filter.h"
#include "sim/phone_sensors.h"
#include "sim/simulated_phone.h"
#include "vr/java_class_names.h"
#include "vr/rig_resources.h"
#include "vr/vr_camera.h"
#include "vr/vr_process.h"
#include "vr/zarvex_controller.h"
#include "tests/support/shared_data.h"
#include "tests/support/temp_folder.h"

namespace vr_testing {

struct TempFolder : testing_support::TempFolder {
  TempFolder() : testing_support::TempFolder("zarvex-vr-test") {}
};

// The sensor library's matrix for a head rotation in the scene's frame: the library works in
// its own frame, the scene's with z mirrored.
inline std::vector<float> libraryMatrixFor(engine::Quat sceneRotation) {
  const glm::dquat q(sceneRotation.w, sceneRotation.x, sceneRotation.y, sceneRotation.z);
  float m[16];
  sim::rotationMatrixRowMajor(sim::mirrorZ(q), m);
  return std::vector<float>(m, m + 16);
}

inline float signedDegrees(float degrees) { return engine::deltaAngle(0.0f, degrees); }

// The maker's sensor library with a head matrix the test chooses. Built with the activity, as the
// simulated one; "getHeadMatrix" answers `answer` (a Java null while it is empty).
class ScriptedSensorLibrary final : public bindings::JavaClassDefinition {
 public:
  std::optional<bindings::JavaValue> answer;
  int activations = 0;

  void setHead(float pitch, float yaw, float roll) {
    answer = bindings::JavaValue(libraryMatrixFor(engine::euler(pitch, yaw, roll)));
  }
  std::optional<bindings::JavaValue> callStatic(std::string_view method,
                                                bindings::JavaArgs args) override {
    if (method != "getHeadMatrix" || !args.empty()) return std::nullopt;
    return answer ? *answer : bindings::JavaValue();
  }
  std::shared_ptr<bindings::JavaInstance> construct(bindings::JavaArgs args) override {
    if (args.size() != 1 || !args[0].asObject()) return nullptr;
    return std::make_shared<Instance>(*this);
  }

 private:
  class Instance final : public bindings::JavaInstance {
   public:
    explicit Instance(ScriptedSensorLibrary& owner)
        : bindings::JavaInstance(std::string(kSensorLibraryClassName)), owner_(owner) {}
    std::optional<bindings::JavaValue> call(std::string_view method,
                                            bindings::JavaArgs args) override {
      if (method != "ActivateSensor" || !args.empty()) return std::nullopt;
      ++owner_.activations;
      return bindings::JavaValue(true);
    }

   private:
    ScriptedSensorLibrary& owner_;
  };
};

// A ScriptedSensorLibrary looking straight ahead, registered into `bridge` under the library's
// class name.
inline std::shared_ptr<ScriptedSensorLibrary> registerScriptedSensorLibrary(
    bindings::JavaBridge& bridge) {
  auto library = std::make_shared<ScriptedSensorLibrary>();
  library->setHead(0.0f, 0.0f, 0.0f);
  bridge.registerClass(std::string(kSensorLibraryClassName), library);
  return library;
}

// The Android phone of the latency and allocation figures: 1920x1080 at 420 dpi, with a gyroscope.
inline engine::DeviceProfile phoneProfile() {
  engine::DeviceProfile profile;
  profile.screenWidth = 1920;
  profile.screenHeight = 1080;
  profile.dpi = 420.0f;
  profile.orientation = engine::ScreenOrientation::LandscapeLeft;
  return profile;
}

// A phone running one world. With a motion, the simulated sensor library and the device's own
// sensors read it; without, the sensor library is a ScriptedSensorLibrary and the device's
// sensors a ScriptedSensorSource. The process-wide rig state is reset on both ends.
class Phone {
 public:
  explicit Phone(engine::DeviceProfile profile = phoneProfile(),
                 std::unique_ptr<sim::ImuStream> motion = nullptr, bool withSensorLibrary = true)
      : phone_(options(profile, std::move(motion), withSensorLibrary)) {
    if (!phone_.sensors() && withSensorLibrary) library_ = registerScriptedSensorLibrary(bridge());
    registerRigResources(phone_.world());
  }
  Phone(const Phone&) = delete;
  Phone& operator=(const Phone&) = delete;

  engine::World& world() { return phone_.world(); }
  const engine::DeviceProfile& profile() const { return phone_.profile(); }
  bindings::JavaBridge& bridge() { return phone_.bridge(); }
  ScriptedSensorLibrary& library() { return *library_; }
  sim::PhoneSensors& sensors() { return *phone_.sensors(); }
  engine::ScriptedSensorSource& deviceSensors() { return *world().device().scriptedSensorSource(); }

  // The rig from its template, changed by `configure` before its first frame.
  VRCamera& addRig(const std::function<void(VRCamera&)>& configure = {}) {
    engine::Object* rig = world().instantiate(kVRCameraRigResource);
    EXPECT_NE(rig, nullptr);
    VRCamera& camera = *rig->getComponent<VRCamera>();
    if (configure) configure(camera);
    return camera;
  }

  void runSeconds(double seconds) {
    world().runFrames(static_cast<int>(std::lround(seconds * 60.0)));
  }

 private:
  static sim::SimulatedPhoneOptions options(const engine::DeviceProfile& profile,
                                            std::unique_ptr<sim::ImuStream> motion,
                                            bool withSensorLibrary) {
    sim::SimulatedPhoneOptions o;
    o.profile = profile;
    o.sensors = motion ? sim::PhoneSensorKind::Simulated : sim::PhoneSensorKind::Scripted;
    o.motion = std::move(motion);
    o.sensorLibrary = withSensorLibrary;
    o.resetProcessState = resetVrProcessState;
    return o;
  }

  sim::SimulatedPhone phone_;
  std::shared_ptr<ScriptedSensorLibrary> library_;
};

// The head pivot's yaw in the scene (the rig root's recentring included), in (-180, 180].
inline float headWorldYaw(VRCamera& rig) {
  return signedDegrees(rig.vrCameraLocal->eulerAngles().y);
}

using test_support::sharedImuRecording;

}  // namespace vr_testing
