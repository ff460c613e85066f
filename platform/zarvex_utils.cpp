#include "platform/zarvex_utils.h"

#include <string>

#include "bindings/regex.h"

namespace {

const bindings::Regex* emailPattern() {
  static const std::optional<bindings::Regex> pattern = [] {
    const std::string word = "[" + std::string(bindings::kWordCharacters) + "-]";
    const std::string octet = "([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])";
    const std::string text = "^((" + word + "+\\.)+" + word + "+|([a-zA-Z]{1}|" + word +
                             "{2,}))@((" + octet + "\\." + octet + "\\." + octet + "\\." + octet +
                             "){1}|([a-zA-Z0-9]+" + word + "+\\.)+[a-zA-Z]{1}[a-zA-Z0-9-]{1,23})$";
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
