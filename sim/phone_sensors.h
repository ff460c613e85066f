#pragma once
// One simulated motion feeding everything on the phone that senses it: the device's own
// accelerometer and compass (engine::Device), the maker's sensor library (sim/head_tracker.h)
// and, when attached, the Ling library (sim/ling_feed.h). Each reads its own copy of the
// motion's samples, so all of them see the same motion.
//
// Main thread. Not copyable or movable: the frame loop's poller refers to it.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/world.h"
#include "sim/head_tracker.h"
#include "sim/imu_stream.h"
#include "sim/ling_feed.h"

namespace sim {

class PhoneSensors {
 public:
  // A null motion is a still, level head read by exact sensors.
  explicit PhoneSensors(std::unique_ptr<ImuStream> motion,
                        OrientationFilterSettings filterSettings = {});
  PhoneSensors(const PhoneSensors&) = delete;
  PhoneSensors& operator=(const PhoneSensors&) = delete;

  // Shared with the Java class that answers for it (sim/android_classes.h).
  const std::shared_ptr<HeadTracker>& headTracker() const { return headTracker_; }
  // A fresh reader of the motion for engine::Device.
  std::unique_ptr<engine::SensorSource> makeDeviceSensorSource() const;

  // Loads the Ling library and feeds it from now on; false (logged) when it cannot be loaded.
  bool attachLing(std::string_view nameOrPath = kLingLibraryName);
  bool lingAttached() const { return ling_.has_value(); }

  // Hands the sensor libraries every sample up to `realTime`.
  void advanceTo(double realTime);

  // How a frame hands the libraries their samples: advanceTo, or a caller's wrapper around it.
  using Advance = std::function<void(PhoneSensors& sensors, double realTime)>;

  // Makes the world's device read this motion, and advances the libraries to each frame's real
  // time at the start of the frame, before any component runs (through `advance` when given).
  // The connection must not outlive this object or the world.
  [[nodiscard]] engine::World::PollerConnection connect(engine::World& world, Advance advance = {});

 private:
  std::unique_ptr<ImuStream> motion_;
  std::shared_ptr<HeadTracker> headTracker_;
  std::optional<LingFeed> ling_;
};

}  // namespace sim
