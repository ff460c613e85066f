#pragma once
// The pieces every reader of our comma-separated recordings shares: fields split and trimmed,
// numbers read strictly, and one reporter that names the file and the line of each problem
// and stops naming skipped lines after the first twenty (a count of the rest comes at the end).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::csv {

// Without the spaces and tabs around it, and without a line's closing carriage return.
std::string_view trim(std::string_view text);

// The fields of a line between its commas, each trimmed; one field for a line without commas.
std::vector<std::string_view> splitFields(std::string_view line);

// The finite number `field` spells out whole, or none with the reason, naming the field by its
// 1-based `position`: "field 3 (\"x\") is not a number" / "... is not a finite number".
std::optional<std::string> readNumber(std::string_view field, int position, double& out);

// The shortest text that reads back as `value`.
std::string shortest(double value);
std::string shortest(float value);

class LineReporter {
 public:
  // `subject` names the file in every line, e.g. "IMU recording \"walk.csv\"".
  explicit LineReporter(std::string subject) : prefix_(std::move(subject)) {}

  // Error lines: the reading stops.
  void fatal(std::string_view text) const;
  void fatal(int line, std::string_view text) const;
  // Warning lines: the reading goes on.
  void note(std::string_view text) const;
  void note(int line, std::string_view text) const;
  // A line left out, named while no more than twenty have been.
  void skipped(int line, std::string_view why);
  // The count of the skipped lines that were not named.
  void finish() const;
  int skippedCount() const { return skipped_; }

 private:
  std::string prefix_;
  int skipped_ = 0;
};

}  // namespace sim::csv
