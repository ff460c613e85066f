#include "app/track_replay.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "bindings/java.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/time.h"
#include "engine/world.h"
#include "sim/android_classes.h"
#include "sim/imu_recording.h"
#include "sim/phone_sensors.h"
#include "vr/rig_resources.h"
#include "vr/vr_camera.h"
#include "vr/vr_process.h"
#include "vr/zarvex_controller.h"

namespace {

constexpr double kMaxFps = 1000.0;

// The phone's data folder (its preference store lands there), removed with the phone.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / "zarvex-track-XXXXXX").string();
    if (!error && ::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The simulated phone of one run, torn down in the order its parts refer to each other, with
// the process-wide rig state reset on both ends.
class ReplayPhone {
 public:
  ReplayPhone(std::shared_ptr<const sim::ImuRecording> recording, double startTime,
              double frameSeconds, const std::string& dataFolder) {
    resetVrProcessState();
    profile_.persistentDataPath = dataFolder;
    profile_.orientation = engine::ScreenOrientation::LandscapeLeft;
    sensors_ = std::make_unique<sim::PhoneSensors>(
        std::make_unique<sim::RecordedImuStream>(std::move(recording), startTime));
    world_ = std::make_unique<engine::World>(std::make_unique<engine::SteppedClock>(frameSeconds),
                                             profile_);
    bridge_ = std::make_unique<bindings::JavaBridge>(profile_.platform);
    sim::registerAndroidClasses(*bridge_, profile_, sensors_->headTracker());
    bindings::setCurrentJavaBridge(bridge_.get());
    connection_ = sensors_->connect(*world_);
    registerRigResources(*world_);
  }
  ~ReplayPhone() {
    connection_.disconnect();
    world_.reset();
    bindings::setCurrentJavaBridge(nullptr);
    bridge_.reset();
    sensors_.reset();
    resetVrProcessState();
  }
  ReplayPhone(const ReplayPhone&) = delete;
  ReplayPhone& operator=(const ReplayPhone&) = delete;

  engine::World& world() { return *world_; }
  sim::HeadTracker& library() { return *sensors_->headTracker(); }

 private:
  engine::DeviceProfile profile_;
  std::unique_ptr<sim::PhoneSensors> sensors_;
  std::unique_ptr<engine::World> world_;
  std::unique_ptr<bindings::JavaBridge> bridge_;
  engine::World::PollerConnection connection_;
};

}  // namespace

std::optional<TrackRun> replayImuSegment(std::span<const sim::ImuSample> samples,
                                         sim::SensorAxes axes, const TrackSettings& settings) {
  if (samples.empty()) {
    engine::log::error("IMU replay: a run without samples cannot be replayed");
    return std::nullopt;
  }
  if (!std::isfinite(settings.fps) || settings.fps <= 0.0 || settings.fps > kMaxFps) {
    engine::log::error("IMU replay: the frame rate must be above 0 and at most 1000");
    return std::nullopt;
  }
  TemporaryFolder folder;
  if (folder.path().empty()) {
    engine::log::error("IMU replay: no temporary folder for the phone's data can be made");
    return std::nullopt;
  }

  auto recording = std::make_shared<sim::ImuRecording>();
  recording->axes = axes;
  recording->samples.assign(samples.begin(), samples.end());
  recording->segments.push_back({0, samples.size()});

  const double frameSeconds = 1.0 / settings.fps;
  // The library starts in the first frame, after that frame's samples were handed out; the
  // first sample comes half a frame later, so the second frame takes it and none is passed over.
  const double startTime = 1.5 * frameSeconds;
  // The same sum RecordedImuStream makes, so the pose times below match its deliveries exactly.
  const double offset = startTime - samples.front().time;

  ReplayPhone phone(recording, startTime, frameSeconds, folder.path());
  engine::World& world = phone.world();
  // As the intro does before any rig exists: the sensor bridge is there when the rig first runs.
  ZarvexController::Init(world);
  engine::Object* rigObject = world.instantiate(kVRCameraRigResource);
  const engine::Ref<VRCamera> rig = rigObject ? rigObject->getComponent<VRCamera>() : nullptr;
  if (!rig) {
    engine::log::error("IMU replay: the rig template has no VRCamera");
    return std::nullopt;
  }
  rig->useAntiDrift = settings.antiDrift;
  rig->useCompassForAntiDrift = settings.compass;

  world.runFrame();
  if (!phone.library().active()) {
    engine::log::error("IMU replay: the simulated sensor library did not start");
    return std::nullopt;
  }

  TrackRun run;
  run.begin = samples.front().time;
  run.end = samples.back().time;
  run.frames.reserve(static_cast<std::size_t>((run.end - run.begin) * settings.fps) + 2);
  std::size_t delivered = 0;
  std::int32_t biasSamples = 0;
  std::int32_t ringPosition = rig->numInGyroBiasArray;
  while (delivered < samples.size() && world.running()) {
    world.runFrame();
    if (!rig) break;
    const double realTime = world.time().realtimeSinceStartup();
    while (delivered < samples.size() && !(samples[delivered].time + offset > realTime))
      ++delivered;
    // The ring takes at most one sample a frame, so any move of its position is one sample.
    if (rig->numInGyroBiasArray != ringPosition) ++biasSamples;
    ringPosition = rig->numInGyroBiasArray;
    if (delivered == 0) continue;

    TrackFrame frame;
    frame.time = realTime - offset;
    frame.poseTime = samples[delivered - 1].time;
    frame.rotation = rig->vrCameraLocal->localRotation();
    frame.euler = engine::quatToEuler(frame.rotation);
    frame.rotationY = rig->rotationY;
    frame.gyroBias = rig->gyroBias;
    frame.numRecalculatesGyroBias = rig->numRecalculatesGyroBias;
    frame.biasSamples = biasSamples;
    frame.libraryYaw =
        engine::deltaAngle(0.0f, engine::quatToEuler(phone.library().sceneOrientation()).y);
    frame.libraryYawBias = phone.library().sceneYawBias();
    if (settings.compass)
      frame.compassYaw = wrapRigAngle(world.device().compassHeading() - rig->initCompassHeading);
    run.frames.push_back(frame);
  }
  if (run.frames.empty()) {
    engine::log::error("IMU replay: the rig was gone before the first sample was replayed");
    return std::nullopt;
  }
  if (phone.library().samplesTaken() != samples.size())
    engine::log::warning("IMU replay: the sensor library took " +
                         std::to_string(phone.library().samplesTaken()) + " of " +
                         std::to_string(samples.size()) + " samples");
  return run;
}
