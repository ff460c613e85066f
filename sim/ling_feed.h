#pragma once
// The simulated phone's side of the Ling sensor library (sim/ling/ling_sensors.h): it loads
// the library and hands it the IMU samples of the motion by their timestamps, through the
// library's side door. The rig loads the same library by itself; the dynamic loader gives both
// the same copy, so the rig reads the orientation made of these samples.
//
// Main thread: `advanceTo` runs once per frame before the frame's components.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "bindings/native_library.h"
#include "sim/imu_stream.h"
#include "sim/ling/ling_sensors.h"

namespace sim {

// The name the library is loaded by ("libling_sensors.so").
inline constexpr std::string_view kLingLibraryName = "ling_sensors";

class LingFeed {
 public:
  // Loads the library by name or path (bindings::NativeLibrary::open) and finds its side door;
  // no value, with the loader's error logged, when either fails.
  static std::optional<LingFeed> open(std::string_view nameOrPath,
                                      std::unique_ptr<ImuStream> samples);

  // Hands over every sample up to `realTime`, converted to the library's head frame.
  void advanceTo(double realTime);

 private:
  LingFeed(bindings::NativeLibrary library, LingSimFeedFn* feed, std::unique_ptr<ImuStream> samples)
      : library_(std::move(library)), feed_(feed), samples_(std::move(samples)) {}

  bindings::NativeLibrary library_;
  LingSimFeedFn* feed_;
  std::unique_ptr<ImuStream> samples_;
  std::vector<LingSimSample> batch_;
};

}  // namespace sim
