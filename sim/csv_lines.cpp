/*
 * Cuts a line of comma-separated text into trimmed fields, reads numbers strictly, prints them
 * back at their shortest, and words the log lines about a file's problems. A reader splits a line,
 * reads each field, and can hand a returned reason on to the reporter. The fields are views into
 * the caller's text, so that text must outlive them.
 */
#include "sim/csv_lines.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "engine/log.h"

namespace sim::csv {
namespace {

constexpr int kNamedSkips = 20;

template <class T>
std::string shortestText(T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // A comma at the end still yields a last, empty field: "1,2," gives three fields, and an empty
  // line gives one.
  while (true) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(trim(line.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

std::optional<std::string> readNumber(std::string_view field, int position, double& out) {
  double value = 0.0;
  const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
  const std::string named = "field " + std::to_string(position) + " (\"" + std::string(field) + "\")";
  // The end pointer must reach the end of the field, so "1.5g" is refused although 1.5 was parsed.
  // from_chars also accepts "inf" and "nan", which is why finiteness is tested separately. `out`
  // stays untouched on every failure.
  if (field.empty() || result.ec != std::errc() || result.ptr != field.data() + field.size())
    return named + " is not a number";
  if (!std::isfinite(value)) return named + " is not a finite number";
  out = value;
  return std::nullopt;
}

std::string shortest(double value) { return shortestText(value); }
std::string shortest(float value) { return shortestText(value); }

void LineReporter::fatal(std::string_view text) const {
  engine::log::error(prefix_ + ": " + std::string(text));
}
void LineReporter::fatal(int line, std::string_view text) const {
  engine::log::error(prefix_ + ", line " + std::to_string(line) + ": " + std::string(text));
}
void LineReporter::note(std::string_view text) const {
  engine::log::warning(prefix_ + ": " + std::string(text));
}
void LineReporter::note(int line, std::string_view text) const {
  engine::log::warning(prefix_ + ", line " + std::to_string(line) + ": " + std::string(text));
}
void LineReporter::skipped(int line, std::string_view why) {
  // Counting goes on past the limit because finish() subtracts it: 25 skipped lines give 20 named
  // ones and "5 more".
  if (++skipped_ <= kNamedSkips) note(line, std::string(why) + "; the line is skipped");
}
void LineReporter::finish() const {
  if (skipped_ > kNamedSkips)
    engine::log::warning(prefix_ + ": " + std::to_string(skipped_ - kNamedSkips) +
                         " more lines were skipped");
}

}  // namespace sim::csv
