#pragma once
// IMU recordings: reading them from files, writing our own, and playing them back as a stream.
//
// Two file formats, both comma-separated with one header line and one sample per line, with
// the same ten columns in the same units: time (s); gyroscope x, y, z (degrees per second);
// accelerometer x, y, z (g); magnetometer x, y, z (microtesla).
//
// - Xio: the header reads
//     Time (s),Gyroscope X (deg/s),Gyroscope Y (deg/s),Gyroscope Z (deg/s),Accelerometer X (g),
//     Accelerometer Y (g),Accelerometer Z (g),Magnetometer X (uT),Magnetometer Y (uT),
//     Magnetometer Z (uT)
//   (one line). Its axes are taken as z-up (the sensor's z is the head's up).
// - Csv, our own: the header reads
//     time_s,gyro_x_deg_per_s,gyro_y_deg_per_s,gyro_z_deg_per_s,accel_x_g,accel_y_g,accel_z_g,
//     mag_x_uT,mag_y_uT,mag_z_uT
//   (one line). Lines starting with "#" are comments; one before the header of the form
//   "# axes: phone-landscape-left" or "# axes: z-up" names the sensor's axes (see
//   sim/head_axes.h; without it, phone-landscape-left).
//
// Reading is forgiving where the rest of a file still means something, and says so in the log,
// each message naming the file and line:
// - a file that cannot be read, that is empty, or whose header does not match: no recording;
// - a line with another number of fields, a field that is not a number, or one that is not
//   finite: the line is skipped and counted;
// - a time that is not after the previous sample's: the line is skipped and counted;
// - a time more than 1 s after the previous sample's: kept, and a new segment starts there
//   (the sensor stopped; nothing should be integrated across the gap).
// Blank lines are ignored; "\r\n" line ends are read as "\n". At most 20 skipped lines are
// named one by one; a last line counts the rest.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/imu_stream.h"

namespace sim {

enum class ImuFileFormat { Auto, Xio, Csv };

// A run of samples without a gap of more than `kMaxSampleGap`: [begin, end) into the samples.
struct ImuSegment {
  std::size_t begin = 0;
  std::size_t end = 0;
};

inline constexpr double kMaxSampleGap = 1.0;

struct ImuRecording {
  SensorAxes axes = SensorAxes::PhoneLandscapeLeft;
  std::vector<ImuSample> samples;    // every good line, in file order
  std::vector<ImuSegment> segments;  // in order, covering all samples
  int skippedLines = 0;

  std::span<const ImuSample> segment(std::size_t index) const {
    const ImuSegment& s = segments.at(index);
    return std::span<const ImuSample>(samples).subspan(s.begin, s.end - s.begin);
  }
  // Seconds from the first sample to the last; 0 without samples.
  double duration() const {
    return samples.empty() ? 0.0 : samples.back().time - samples.front().time;
  }
};

// `Auto` takes whichever of the two headers the file has.
std::optional<ImuRecording> readImuRecording(const std::string& path,
                                             ImuFileFormat format = ImuFileFormat::Auto);

// Writes samples in our own format (with its axes comment), through a temporary file renamed
// into place, so a reader never sees half a file. False, with an error logged, when it cannot.
bool writeImuCsv(const std::string& path, std::span<const ImuSample> samples, SensorAxes axes);

// Plays a recording back, all of its segments in order. Sample times are shifted so that the
// first sample of the recording comes at `startTime`; the recording is shared, not copied,
// between clones. Across the gap between two segments the orientation filter integrates
// nothing (sim/orientation_filter.h), so a library reading the stream holds its pose there.
class RecordedImuStream final : public ImuStream {
 public:
  explicit RecordedImuStream(std::shared_ptr<const ImuRecording> recording, double startTime = 0.0);
  SensorAxes axes() const override;
  const ImuSample* peek() override;
  void pop() override;
  std::unique_ptr<ImuStream> clone() const override;

 private:
  std::shared_ptr<const ImuRecording> recording_;
  double offset_ = 0.0;
  std::size_t next_ = 0;
  ImuSample current_;
};

}  // namespace sim
