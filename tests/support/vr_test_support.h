#pragma once
// What the rig tests share: a simulated phone (a world on a stepped 60 Hz clock with its data in a
// temporary folder, the Java bridge with the phone's Android classes installed as the current
// one) whose sensor library is either the simulated one fed by a motion, or a scripted one that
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
                 std::unique_ptr<sim::ImuStream> motion = nullptr, bool withSensorLibrary = true) {
    resetVrProcessState();
    profile.persistentDataPath = folder_.path().string();
    profile_ = profile;
    const bool simulated = motion != nullptr;
    if (simulated) sensors_ = std::make_unique<sim::PhoneSensors>(std::move(motion));
    world_ = std::make_unique<engine::World>(std::make_unique<engine::SteppedClock>(1.0 / 60.0),
                                             profile);
    bridge_ = std::make_unique<bindings::JavaBridge>(profile.platform);
    std::shared_ptr<sim::HeadTracker> tracker;
    if (simulated && withSensorLibrary) tracker = sensors_->headTracker();
    sim::registerAndroidClasses(*bridge_, profile, tracker);
    if (!simulated && withSensorLibrary) {
      library_ = std::make_shared<ScriptedSensorLibrary>();
      library_->setHead(0.0f, 0.0f, 0.0f);
      bridge_->registerClass(std::string(kSensorLibraryClassName), library_);
    }
    bindings::setCurrentJavaBridge(bridge_.get());
    if (simulated) connection_ = sensors_->connect(*world_);
    registerRigResources(*world_);
  }
  ~Phone() {
    connection_.disconnect();
    world_.reset();
    bridge_.reset();
    sensors_.reset();
    resetVrProcessState();
  }
  Phone(const Phone&) = delete;
  Phone& operator=(const Phone&) = delete;

  engine::World& world() { return *world_; }
  const engine::DeviceProfile& profile() const { return profile_; }
  bindings::JavaBridge& bridge() { return *bridge_; }
  ScriptedSensorLibrary& library() { return *library_; }
  sim::PhoneSensors& sensors() { return *sensors_; }
  engine::ScriptedSensorSource& deviceSensors() { return *world_->device().scriptedSensorSource(); }

  // The rig from its template, changed by `configure` before its first frame.
  VRCamera& addRig(const std::function<void(VRCamera&)>& configure = {}) {
    engine::Object* rig = world_->instantiate(kVRCameraRigResource);
    EXPECT_NE(rig, nullptr);
    VRCamera& camera = *rig->getComponent<VRCamera>();
    if (configure) configure(camera);
    return camera;
  }

  void runSeconds(double seconds) {
    world_->runFrames(static_cast<int>(std::lround(seconds * 60.0)));
  }

 private:
  TempFolder folder_;
  engine::DeviceProfile profile_;
  std::unique_ptr<sim::PhoneSensors> sensors_;
  std::unique_ptr<engine::World> world_;
  std::unique_ptr<bindings::JavaBridge> bridge_;
  std::shared_ptr<ScriptedSensorLibrary> library_;
  engine::World::PollerConnection connection_;
};

// The head pivot's yaw in the scene (the rig root's recentring included), in (-180, 180].
inline float headWorldYaw(VRCamera& rig) {
  return signedDegrees(rig.vrCameraLocal->eulerAngles().y);
}

using test_support::sharedImuRecording;

}  // namespace vr_testing
