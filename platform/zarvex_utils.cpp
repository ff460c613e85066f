#include "platform/zarvex_utils.h"

#include <string>

#include "bindings/regex.h"

namespace {

const bindings::Regex* emailPattern() {
  static const std::optional<bindings::Regex> pattern = [] {
    const std::string word = "[" + std::string(bindings::kWordCharacters) + "-]";
    const std::string octet = "([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])";
    // A domain label is written "[a-zA-Z0-9]+" + word + "+" in the address rule; since letters
    // and digits are word characters that reads the same texts as one letter or digit and then
    // word characters, which is what this says. The written form leaves the matcher a choice of
    // split in every label, and a text of a hundred characters that fails to match then tries
    // them all until the match limit stops it (a tenth of a second and an error line a check).
    const std::string label = "[a-zA-Z0-9]" + word + "+\\.";
    const std::string text = "^((" + word + "+\\.)+" + word + "+|([a-zA-Z]{1}|" + word +
                             "{2,}))@((" + octet + "\\." + octet + "\\." + octet + "\\." + octet +
                             "){1}|(" + label + ")+[a-zA-Z]{1}[a-zA-Z0-9-]{1,23})$";
    return bindings::Regex::compile(text).regex;
  }();
  return pattern ? &*pattern : nullptr;
}

}  // namespace

bool ZarvexUtils::IsValidEmail(std::optional<std::string_view> email) {
  if (!email) return false;
  const bindings::Regex* pattern = emailPattern();
  return pattern && pattern->matches(*email);
}
