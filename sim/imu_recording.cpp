/*
 * Reads IMU recordings into samples and segments, writes samples back out as text, and plays a
 * recording as a stream. Reading runs in two stages over one line counter: the first loop looks
 * for the header and settles the format and axes, the second turns data lines into samples. Kept
 * samples have strictly increasing times, and the segments are index ranges that follow one
 * another without holes. Playback shares the recording and keeps only a position and a time offset
 * of its own.
 */
#include "sim/imu_recording.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "engine/log.h"
#include "sim/csv_lines.h"

namespace sim {

namespace {

constexpr std::string_view kXioHeader =
    "Time (s),Gyroscope X (deg/s),Gyroscope Y (deg/s),Gyroscope Z (deg/s),Accelerometer X (g),"
    "Accelerometer Y (g),Accelerometer Z (g),Magnetometer X (uT),Magnetometer Y (uT),"
    "Magnetometer Z (uT)";
constexpr std::string_view kCsvHeader =
    "time_s,gyro_x_deg_per_s,gyro_y_deg_per_s,gyro_z_deg_per_s,accel_x_g,accel_y_g,accel_z_g,"
    "mag_x_uT,mag_y_uT,mag_z_uT";
constexpr std::string_view kAxesComment = "# axes:";
constexpr int kFields = 10;

// The ten numbers of a data line, or why they cannot be read.
std::optional<std::string> parseFields(std::string_view line, double (&out)[kFields]) {
  const std::vector<std::string_view> fields = csv::splitFields(line);
  const int count = static_cast<int>(fields.size());
  // Numbers are checked before the count, so a three-field line starting with "x" is reported for
  // field 1, not for its length. The kFields bound keeps surplus fields from being written past
  // `out`.
  for (int i = 0; i < count && i < kFields; ++i)
    if (auto why = csv::readNumber(fields[static_cast<std::size_t>(i)], i + 1, out[i])) return why;
  if (count != kFields)
    return "it has " + std::to_string(count) + " fields where " + std::to_string(kFields) +
           " are expected";
  return std::nullopt;
}

engine::Vec3 vec(const double* v) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

}  // namespace

std::optional<ImuRecording> readImuRecording(const std::string& path, ImuFileFormat format) {
  csv::LineReporter report("IMU recording \"" + path + "\"");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    report.fatal(std::string("cannot be read (") + std::strerror(errno) + ")");
    return std::nullopt;
  }

  ImuRecording recording;
  std::optional<SensorAxes> namedAxes;
  std::string text;
  int lineNumber = 0;
  bool haveHeader = false;
  ImuFileFormat found = format;
  while (!haveHeader && std::getline(in, text)) {
    ++lineNumber;
    std::string_view line = text;
    // A UTF-8 byte order mark would otherwise stay in front of the header and defeat the exact
    // comparison below.
    if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    line = csv::trim(line);
    if (line.empty()) continue;
    if (line.starts_with('#')) {
      if (line.starts_with(kAxesComment)) {
        const std::string_view name = csv::trim(line.substr(kAxesComment.size()));
        // The last axes comment before the header decides; an unknown name also clears a valid one
        // read earlier, so the default applies.
        namedAxes = sensorAxesFromName(name);
        if (!namedAxes)
          report.note(lineNumber, "unknown axes \"" + std::string(name) +
                                      "\" (phone-landscape-left or z-up); the default is kept");
      }
      continue;
    }
    // The match is exact after trimming, so a difference in case or inner spacing counts as
    // another header.
    const bool xio = line == kXioHeader;
    const bool csv = line == kCsvHeader;
    if ((format == ImuFileFormat::Xio && !xio) || (format == ImuFileFormat::Csv && !csv) ||
        (format == ImuFileFormat::Auto && !xio && !csv)) {
      const std::string expected =
          format == ImuFileFormat::Xio ? "\"" + std::string(kXioHeader) + "\""
          : format == ImuFileFormat::Csv
              ? "\"" + std::string(kCsvHeader) + "\""
              : "the xio header or ours (\"" + std::string(kCsvHeader) + "\")";
      report.fatal(lineNumber, "the header does not match; expected " + expected);
      return std::nullopt;
    }
    found = xio ? ImuFileFormat::Xio : ImuFileFormat::Csv;
    haveHeader = true;
  }
  if (!haveHeader) {
    report.fatal(in.bad() ? "cannot be read to its end" : "the file has no header line");
    return std::nullopt;
  }
  // An axes comment in an Xio file has no effect.
  recording.axes = found == ImuFileFormat::Xio ? SensorAxes::ZUp
                                               : namedAxes.value_or(SensorAxes::PhoneLandscapeLeft);

  std::size_t segmentStart = 0;
  while (std::getline(in, text)) {
    ++lineNumber;
    const std::string_view line = csv::trim(text);
    if (line.empty() || line.starts_with('#')) continue;
    double fields[kFields];
    if (auto why = parseFields(line, fields)) {
      report.skipped(lineNumber, *why);
      continue;
    }
    const double t = fields[0];
    if (!recording.samples.empty()) {
      const double previous = recording.samples.back().time;
      // The comparison is with the last kept sample, not the last line: after times 2.0, 1.5 and
      // 1.8, both later lines are skipped.
      if (!(t > previous)) {
        report.skipped(lineNumber, "the time " + csv::shortest(t) +
                                       " s is not after the previous sample's " + csv::shortest(previous) +
                                       " s");
        continue;
      }
      if (t - previous > kMaxSampleGap) {
        report.note(lineNumber, "the time jumps " + csv::shortest(t - previous) +
                                    " s past the previous sample; a new segment starts here");
        // The new sample is not stored yet, so size() is both the end of the old segment and the
        // start of the next. Times 0, 0.5 and 2.0 close [0, 2) here, and the next segment begins
        // at index 2.
        recording.segments.push_back({segmentStart, recording.samples.size()});
        segmentStart = recording.samples.size();
      }
    }
    recording.samples.push_back({t, vec(fields + 1), vec(fields + 4), vec(fields + 7)});
  }
  // Reaching the end of the file does not set the bad state; only a real read error does.
  if (in.bad()) {
    report.fatal(lineNumber, "reading stopped here; the samples before it are kept");
  }
  // The last segment has no gap after it to close it. Without samples nothing is added, so no
  // segment is ever empty.
  if (recording.samples.size() > segmentStart)
    recording.segments.push_back({segmentStart, recording.samples.size()});
  report.finish();
  recording.skippedLines = report.skippedCount();
  if (recording.samples.empty()) report.note("there are no samples in it");
  return recording;
}

bool writeImuCsv(const std::string& path, std::span<const ImuSample> samples, SensorAxes axes) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      engine::log::error("IMU recording \"" + path + "\": cannot be written (" +
                         std::strerror(errno) + ")");
      return false;
    }
    out << kAxesComment << ' ' << sensorAxesName(axes) << '\n' << kCsvHeader << '\n';
    for (const ImuSample& s : samples) {
      out << csv::shortest(s.time);
      for (const engine::Vec3& v : {s.gyro, s.accel, s.mag})
        out << ',' << csv::shortest(v.x) << ',' << csv::shortest(v.y) << ',' << csv::shortest(v.z);
      out << '\n';
    }
    // Closing flushes the buffered rows, so a late failure such as a full disk shows in the stream
    // state before the rename can replace an existing file.
    out.close();
    if (!out) {
      engine::log::error("IMU recording \"" + path + "\": writing failed");
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::error_code ec;
  // The temporary file lies beside its target, and the rename replaces a file already there.
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    engine::log::error("IMU recording \"" + path + "\": cannot be put in place (" + ec.message() +
                       ")");
    // This call overwrites `ec`, so the rename's message has to be logged first.
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

RecordedImuStream::RecordedImuStream(std::shared_ptr<const ImuRecording> recording,
                                     double startTime)
    : recording_(std::move(recording)) {
  // With a first sample at 12.5 s and a start time of 0, the offset is -12.5, and the sample
  // recorded at 13.0 s plays at 0.5 s.
  if (recording_ && !recording_->samples.empty())
    offset_ = startTime - recording_->samples.front().time;
}

SensorAxes RecordedImuStream::axes() const {
  return recording_ ? recording_->axes : SensorAxes::PhoneLandscapeLeft;
}

const ImuSample* RecordedImuStream::peek() {
  if (!recording_ || next_ >= recording_->samples.size()) return nullptr;
  // The recording is shared and const, so the time is shifted in a copy. The returned pointer
  // refers to that copy, which the next peek overwrites.
  current_ = recording_->samples[next_];
  current_.time += offset_;
  return &current_;
}

void RecordedImuStream::pop() {
  if (recording_ && next_ < recording_->samples.size()) ++next_;
}

std::unique_ptr<ImuStream> RecordedImuStream::clone() const {
  // The copy includes the play position, so a clone goes on from the current sample instead of the
  // beginning, and then advances independently.
  return std::make_unique<RecordedImuStream>(*this);
}

}  // namespace sim
