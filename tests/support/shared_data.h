#pragma once
// The real recordings of the shared test data, found through ZARVEX_SHARED_DATA when the test run
// has them.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

// The phone's IMU recording, or nullopt where the data is absent.
inline std::optional<std::string> sharedImuRecording() {
  const char* root = std::getenv("ZARVEX_SHARED_DATA");
  if (!root || !*root) return std::nullopt;
  const auto path = std::filesystem::path(root) / "imu" / "imu_recording_xio.csv";
  if (!std::filesystem::is_regular_file(path)) return std::nullopt;
  return path.string();
}

}  // namespace test_support
