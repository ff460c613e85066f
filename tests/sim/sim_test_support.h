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
#include "tests/support/shared_data.h"

namespace sim::testing {

// The head orientation a library head matrix stands for, read independently of the rig: the
// matrix (row-major, column vectors) turned into the world's handedness by mirroring its z axis,
// S * R * S with S = diag(1, 1, -1), then glm's own matrix-to-quaternion conversion in double.
inline engine::Quat rigRotationFromHeadMatrix(std::span<const float> m) {
  glm::dmat3 library;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) library[c][r] = m[4 * r + c];  // glm is column-major
  const glm::dmat3 mirror(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, -1.0);
  return engine::Quat(glm::quat_cast(mirror * library * mirror));
}

inline engine::Quat toQuat(const glm::dquat& q) {
  return engine::quatXYZW(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                          static_cast<float>(q.w));
}

// A signed angle in (-180, 180] from an Euler angle read back in [0, 360).
inline float signedDegrees(float degrees) { return engine::deltaAngle(0.0f, degrees); }

using test_support::sharedImuRecording;

inline std::string lingLibraryPath() {
#ifdef ZARVEX_LING_LIBRARY
  return ZARVEX_LING_LIBRARY;
#else
  return {};
#endif
}

}  // namespace sim::testing
