/*
 * Keeps one motion stream that is itself never advanced here and gives each consumer a clone, so
 * one reader cannot use up another's samples.
 */
#include "sim/phone_sensors.h"

#include "sim/imu_sensor_source.h"
#include "sim/imu_synthesis.h"

namespace sim {

// Member order matters: motion_ is declared before headTracker_, so the tracker clones a stream
// that is already set, even for a null argument.
PhoneSensors::PhoneSensors(std::unique_ptr<ImuStream> motion,
                           OrientationFilterSettings filterSettings)
    : motion_(motion
                  ? std::move(motion)
                  : std::make_unique<SynthesizedImuStream>(HeadTrajectory(), exactImuSettings())),
      headTracker_(std::make_shared<HeadTracker>(motion_->clone(), filterSettings)) {}

std::unique_ptr<engine::SensorSource> PhoneSensors::makeDeviceSensorSource() const {
  return std::make_unique<ImuSensorSource>(motion_->clone());
}

bool PhoneSensors::attachLing(std::string_view nameOrPath) {
  // A failed open also drops any feed attached earlier, since the empty result overwrites it.
  ling_ = LingFeed::open(nameOrPath, motion_->clone());
  return ling_.has_value();
}

void PhoneSensors::advanceTo(double realTime) {
  headTracker_->advanceTo(realTime);
  if (ling_) ling_->advanceTo(realTime);
}

engine::World::PollerConnection PhoneSensors::connect(engine::World& world, Advance advance) {
  world.device().setSensorSource(makeDeviceSensorSource());
  // Calling an empty std::function throws, so the default goes in before the poller captures it.
  if (!advance) advance = [](PhoneSensors& sensors, double realTime) { sensors.advanceTo(realTime); };
  return world.addPoller([this, &world, advance = std::move(advance)] {
    advance(*this, world.time().realtimeSinceStartup());
  });
}

}  // namespace sim
