#pragma once
// A ground-truth orientation track for `zarvex track --truth`: the head's rotation over time as
// another tracker or a motion-capture system saw it, in any fixed body frame.
//
// File format: comma-separated, one header line, one sample per line. The header starts with
//   time_s,quat_x,quat_y,quat_z,quat_w
// and may name further columns, which are ignored (so the poses `zarvex track --out` writes
// serve as a truth too). Time in seconds; the quaternion x, y, z, w need not be unit length
// (it is normalised) but must not be zero. Lines starting with "#" are comments; blank lines
// and "\r\n" line ends are fine.
//
// Reading follows the IMU recordings' rules, each message naming the file and line:
// - a file that cannot be read, or whose header does not match: no track;
// - a line with another number of fields than the header, a field that is not a finite number,
//   a zero quaternion, or a time not after the previous sample's: skipped and counted (at most
//   20 named one by one, then a count of the rest);
// - a time more than 1 s after the previous sample's: kept, and nothing is interpolated across
//   the gap.

#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

struct TruthSample {
  double time = 0.0;
  glm::dquat rotation{1.0, 0.0, 0.0, 0.0};  // unit length
};

struct TruthTrack {
  std::vector<TruthSample> samples;  // times increasing
  int skippedLines = 0;

  // The rotation at `time`, interpolated along the shorter arc between the two samples around
  // it; none before the first sample, after the last, or inside a gap of more than 1 s.
  std::optional<glm::dquat> at(double time) const;
};

std::optional<TruthTrack> readTruthTrack(const std::string& path);
