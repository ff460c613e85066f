/*
 * Loads the sensor library, looks up its feeding function and passes it the stream's samples in
 * batches, one batch per call of `advanceTo`.
 */
#include "sim/ling_feed.h"

namespace sim {

std::optional<LingFeed> LingFeed::open(std::string_view nameOrPath,
                                       std::unique_ptr<ImuStream> samples) {
  auto library = bindings::NativeLibrary::open(nameOrPath);
  if (!library) return std::nullopt;
  auto* feed = library->entryPoint<LingSimFeedFn>("Ling_SimFeed");
  if (!feed) return std::nullopt;
  // The library object moves in beside the function pointer, since the pointer is valid only while
  // the library stays loaded.
  return LingFeed(std::move(*library), feed, std::move(samples));
}

void LingFeed::advanceTo(double realTime) {
  if (!samples_) return;
  const SensorAxes axes = samples_->axes();
  // Clearing keeps the vector's capacity, so later frames seldom allocate.
  batch_.clear();
  takeSamplesUntil(*samples_, realTime, [&](const ImuSample& s) {
    const glm::dvec3 gyro = headFromSensor(axes, glm::dvec3(s.gyro));
    const glm::dvec3 accel = headFromSensor(axes, glm::dvec3(s.accel));
    batch_.push_back(
        {s.time,
         {static_cast<float>(gyro.x), static_cast<float>(gyro.y), static_cast<float>(gyro.z)},
         {static_cast<float>(accel.x), static_cast<float>(accel.y), static_cast<float>(accel.z)}});
  });
  if (!batch_.empty()) feed_(batch_.data(), static_cast<int32_t>(batch_.size()));
}

}  // namespace sim
