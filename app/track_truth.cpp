/*
 * Reads a truth file into a list of timed unit quaternions and answers what the rotation was at a
 * given time. readTruthTrack first looks for the header, whose column count then applies to the
 * data lines, and passes those through parseLine. It keeps a sample only if its time is later than
 * that of the last one kept, and TruthTrack::at depends on this order for its binary search. Both
 * use kMaxGap: the reader notes a long gap, the lookup refuses to interpolate across it.
 */
#include "app/track_truth.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include "engine/log.h"
#include "sim/csv_lines.h"

namespace {

constexpr std::string_view kHeader = "time_s,quat_x,quat_y,quat_z,quat_w";
constexpr double kMaxGap = 1.0;

// The time and quaternion of a data line, or why they cannot be read.
std::optional<std::string> parseLine(std::string_view line, std::size_t expectedFields,
                                     TruthSample& out) {
  const std::vector<std::string_view> fields = sim::csv::splitFields(line);
  // The header has at least the five columns of kHeader, so a line with the matching count also
  // covers the five reads below.
  if (fields.size() != expectedFields)
    return "it has " + std::to_string(fields.size()) + " fields where " +
           std::to_string(expectedFields) + " are expected";
  double values[5];
  for (std::size_t i = 0; i < 5; ++i)
    if (auto why = sim::csv::readNumber(fields[i], static_cast<int>(i) + 1, values[i])) return why;
  // The file stores w last, while the constructor takes it first.
  const glm::dquat q(values[4], values[1], values[2], values[3]);
  const double length = glm::length(q);
  // Written as a negation so that a NaN length is refused too. The test must come before the
  // division by the length.
  if (!(length > 1e-9) || !std::isfinite(length)) return std::string("the quaternion is zero");
  out.time = values[0];
  out.rotation = q / length;
  return std::nullopt;
}


}  // namespace

std::optional<glm::dquat> TruthTrack::at(double time) const {
  // The negated comparisons also turn away a NaN time. Past this point the search below finds a
  // sample, never the end.
  if (samples.empty() || !(time >= samples.front().time) || !(time <= samples.back().time))
    return std::nullopt;
  const auto after = std::lower_bound(
      samples.begin(), samples.end(), time,
      [](const TruthSample& s, double t) { return s.time < t; });
  // An exact hit needs no neighbour, so it is answered even at the edge of a gap. It also covers
  // the first sample, which has none before it.
  if (after->time == time) return after->rotation;
  const TruthSample& b = *after;
  const TruthSample& a = *(after - 1);
  if (b.time - a.time > kMaxGap) return std::nullopt;
  glm::dquat to = b.rotation;
  // q and -q are the same rotation; a negative dot product means the stored signs would lead along
  // the longer arc.
  if (glm::dot(a.rotation, to) < 0.0) to = -to;
  // Between samples at 2.0 s and 2.5 s, a time of 2.1 s gives f = 0.2.
  const double f = (time - a.time) / (b.time - a.time);
  return glm::normalize(glm::slerp(a.rotation, to, f));
}

std::optional<TruthTrack> readTruthTrack(const std::string& path) {
  sim::csv::LineReporter report("truth \"" + path + "\"");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    report.fatal(std::string("cannot be read (") + std::strerror(errno) + ")");
    return std::nullopt;
  }
  std::string text;
  int lineNumber = 0;
  std::size_t columns = 0;
  while (columns == 0 && std::getline(in, text)) {
    ++lineNumber;
    std::string_view line = text;
    // Some editors put a UTF-8 byte order mark before the first line, which would keep the header
    // from matching.
    if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    line = sim::csv::trim(line);
    if (line.empty() || line.starts_with('#')) continue;
    // The name of the fifth column must end where kHeader does, so a longer name beginning with
    // quat_w is refused.
    if (!line.starts_with(kHeader) ||
        (line.size() > kHeader.size() && line[kHeader.size()] != ',')) {
      report.fatal(lineNumber, "the header does not match; expected \"" + std::string(kHeader) +
                                   "\" (further columns may follow)");
      return std::nullopt;
    }
    columns = sim::csv::splitFields(line).size();
  }
  if (columns == 0) {
    report.fatal(in.bad() ? "cannot be read to its end" : "the file has no header line");
    return std::nullopt;
  }

  TruthTrack track;
  while (std::getline(in, text)) {
    ++lineNumber;
    const std::string_view line = sim::csv::trim(text);
    if (line.empty() || line.starts_with('#')) continue;
    TruthSample sample;
    if (auto why = parseLine(line, columns, sample)) {
      report.skipped(lineNumber, *why);
      continue;
    }
    if (!track.samples.empty()) {
      const double previous = track.samples.back().time;
      // The comparison is with the last sample kept, not the last line read, so a skipped line
      // does not move the limit.
      if (!(sample.time > previous)) {
        report.skipped(lineNumber, "the time " + sim::csv::shortest(sample.time) +
                                       " s is not after the previous sample's " +
                                       sim::csv::shortest(previous) + " s");
        continue;
      }
      if (sample.time - previous > kMaxGap)
        report.note(lineNumber, "the time jumps " + sim::csv::shortest(sample.time - previous) +
                                    " s past the previous sample; nothing is compared across it");
    }
    track.samples.push_back(sample);
  }
  // The loop also ends at a normal end of file; bad() singles out a read error.
  if (in.bad()) report.fatal(lineNumber, "reading stopped here; the samples before it are kept");
  report.finish();
  track.skippedLines = report.skippedCount();
  return track;
}
