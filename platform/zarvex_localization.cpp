/*
 * Merges the texts of a service answer into the shared dictionary and serves lookups from it.
 * SetLanguage and unreadableReason both judge the parsed answer through checkText, so they agree
 * on what is refused and why. Loading adds to what is there: keys from an earlier text that the
 * new one lacks keep their old text until resetProcessState empties the table.
 */
#include "platform/zarvex_localization.h"

#include <utility>

#include "bindings/json.h"
#include "engine/log.h"

namespace {

std::string withLineBreaks(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Works on text already decoded from JSON, so a real line break passes through untouched. A
    // backslash followed by n becomes one character, and the extra step of i skips the n: the four
    // characters a, backslash, n, b come out as three. The bound on i + 1 keeps a backslash at the
    // very end as it is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Checked whole before anything is added, so a bad text leaves the table as it was. The
// reason is empty when `parsed` is a localization text.
std::string checkText(const std::optional<bindings::json::Json>& parsed) {
  if (!parsed || !parsed->is_object()) return "the localization text is not a JSON object";
  const auto* status = bindings::json::member(*parsed, "status");
  if (!status || !status->is_string()) return "the localization text has no \"status\" text";
  // Any other status is readable but carries no texts, so "data" is not examined and the reason
  // stays empty.
  if (status->get_ref<const std::string&>() != "success") return {};
  const auto* data = bindings::json::member(*parsed, "data");
  if (!data || !data->is_object()) return "the localization text has no \"data\" object";
  for (const auto& [key, value] : data->items()) {
    if (!value.is_string()) return "the text of \"" + key + "\" is not a text";
  }
  return {};
}

}  // namespace

void ZarvexLocalization::SetLanguage(std::string_view localizationJson) {
  const auto parsed = bindings::json::parse(localizationJson);
  if (std::string reason = checkText(parsed); !reason.empty()) {
    engine::log::error("ZarvexLocalization: " + reason);
    return;
  }
  // An empty reason guarantees that `parsed` holds an object with a string "status", and with
  // "success" also a "data" object of strings, so these accesses need no further checks.
  if (parsed->at("status").get_ref<const std::string&>() == "success") {
    for (const auto& [key, value] : parsed->at("data").items())
      dictionary[key] = withLineBreaks(value.get<std::string>());
  }
  // Raised after the loop, so subscribers that look up texts find the whole load in place.
  if (LocalizationChanged.hasSubscribers()) LocalizationChanged.raise();
}

std::string ZarvexLocalization::unreadableReason(std::string_view localizationJson) {
  return checkText(bindings::json::parse(localizationJson));
}

std::string ZarvexLocalization::Get(const std::string& key) {
  if (auto it = dictionary.find(key); it != dictionary.end()) return it->second;
  engine::log::warning("Localization key not found: '" + key + "'");
  return key;
}

std::optional<std::string> ZarvexLocalization::GetAll(const std::string& key) {
  if (auto it = dictionary.find(key); it != dictionary.end()) return it->second;
  return std::nullopt;
}

bool ZarvexLocalization::Exists(const std::string& key) { return dictionary.count(key) > 0; }

std::vector<std::string> ZarvexLocalization::Keys() {
  std::vector<std::string> keys;
  keys.reserve(dictionary.size());
  // The map iterates in key order, so the list comes out sorted.
  for (const auto& entry : dictionary) keys.push_back(entry.first);
  return keys;
}

void ZarvexLocalization::resetProcessState() {
  dictionary.clear();
  LocalizationChanged.clear();
}
