#pragma once
// What several simulation tests need: the rig's reading of a head matrix, the shared test
// data, and the Ling library of the build.

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "engine/math.h"

namespace sim::testing {

// The rig's head update, step 2, written out from its formulas: mirror the z axis of the
// library's matrix (negate m[2], m[6], m[8], m[9]), then take the quaternion of the upper 3x3
// with the rig's square roots and sign rule, unnormalised.
inline engine::Quat rigRotationFromHeadMatrix(std::span<const float> m) {
  float M[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) M[r][c] = m[4 * r + c];
  M[0][2] = -m[2];
  M[1][2] = -m[6];
  M[2][0] = -m[8];
  M[2][1] = -m[9];
  auto sgn = [](float v) { return v >= 0.0f ? 1.0f : -1.0f; };
  float w = 0.5f * std::sqrt(std::max(0.0f, 1.0f + M[0][0] + M[1][1] + M[2][2]));
  float x = 0.5f * std::sqrt(std::max(0.0f, 1.0f + M[0][0] - M[1][1] - M[2][2]));
  float y = 0.5f * std::sqrt(std::max(0.0f, 1.0f - M[0][0] + M[1][1] - M[2][2]));
  float z = 0.5f * std::sqrt(std::max(0.0f, 1.0f - M[0][0] - M[1][1] + M[2][2]));
  x *= sgn(x * (M[2][1] - M[1][2]));
  y *= sgn(y * (M[0][2] - M[2][0]));
  z *= sgn(z * (M[1][0] - M[0][1]));
  return engine::quatXYZW(x, y, z, w);
}

inline engine::Quat toQuat(const glm::dquat& q) {
  return engine::quatXYZW(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                          static_cast<float>(q.w));
}

// A signed angle in (-180, 180] from an Euler angle read back in [0, 360).
inline float signedDegrees(float degrees) { return engine::deltaAngle(0.0f, degrees); }

// The real recording of the shared test data, when the test run has it.
inline std::optional<std::string> sharedImuRecording() {
  const char* root = std::getenv("ZARVEX_SHARED_DATA");
  if (!root || !*root) return std::nullopt;
  const auto path = std::filesystem::path(root) / "imu" / "imu_recording_xio.csv";
  if (!std::filesystem::is_regular_file(path)) return std::nullopt;
  return path.string();
}

inline std::string lingLibraryPath() {
#ifdef ZARVEX_LING_LIBRARY
  return ZARVEX_LING_LIBRARY;
#else
  return {};
#endif
}

}  // namespace sim::testing
