#include "app/track_replay.h"

#include <cmath>
#include <memory>
#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/time.h"
#include "engine/world.h"
#include "sim/imu_recording.h"
#include "sim/simulated_phone.h"
#include "vr/rig_resources.h"
#include "vr/vr_camera.h"
#include "vr/vr_process.h"
#include "vr/zarvex_controller.h"

namespace {

constexpr double kMaxFps = 1000.0;

// The simulated phone of one run, its data (the preference store) in a temporary folder, with
// the process-wide rig state reset on both ends.
sim::SimulatedPhoneOptions replayPhoneOptions(std::shared_ptr<const sim::ImuRecording> recording,
                                       double startTime, double frameSeconds) {
  sim::SimulatedPhoneOptions o;
  o.profile.orientation = engine::ScreenOrientation::LandscapeLeft;
  o.frameSeconds = frameSeconds;
  o.motion = std::make_unique<sim::RecordedImuStream>(std::move(recording), startTime);
  o.resetProcessState = resetVrProcessState;
  return o;
}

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

  sim::SimulatedPhone phone(replayPhoneOptions(recording, startTime, frameSeconds));
  if (phone.dataFolder().empty()) {
    engine::log::error("IMU replay: no temporary folder for the phone's data can be made");
    return std::nullopt;
  }
  engine::World& world = phone.world();
  registerRigResources(world);
  sim::HeadTracker& library = *phone.sensors()->headTracker();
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
  if (!library.active()) {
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
        engine::deltaAngle(0.0f, engine::quatToEuler(library.sceneOrientation()).y);
    frame.libraryYawBias = library.sceneYawBias();
    if (settings.compass)
      frame.compassYaw = wrapRigAngle(world.device().compassHeading() - rig->initCompassHeading);
    run.frames.push_back(frame);
  }
  if (run.frames.empty()) {
    engine::log::error("IMU replay: the rig was gone before the first sample was replayed");
    return std::nullopt;
  }
  if (library.samplesTaken() != samples.size())
    engine::log::warning("IMU replay: the sensor library took " +
                         std::to_string(library.samplesTaken()) + " of " +
                         std::to_string(samples.size()) + " samples");
  return run;
}
