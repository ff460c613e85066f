#pragma once
// The client's small utilities.

#include <optional>
#include <string_view>

class ZarvexUtils {
 public:
  // Whether `email` has the shape of an address the service accepts: a local part (dotted runs
  // of word characters and hyphens, a single letter, or at least two word characters or
  // hyphens), "@", and either a dotted IPv4 address or dotted labels ending in a label of a
  // letter and 1 to 23 letters, digits or hyphens. Word characters are letters, combining
  // marks, decimal digits and connector punctuation. Case-sensitive; one line break at the very
  // end is accepted; no value, or text that is not UTF-8, is not an address.
  static bool IsValidEmail(std::optional<std::string_view> email);
};
