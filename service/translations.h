#pragma once
// The menu texts the service serves, one table per language, read once at start from a folder
// of files named after the language ("English.json", "German.json", ...). Each file is a
// localization text: {"status":"success","data":{"key":"text",...}}, the same shape the client
// caches, so the English file can also serve as the client's built-in text. Keys keep the
// order of the file. A text may hold the two characters backslash and "n" for a line break;
// they are served as they are and the client turns them into one.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bindings/json.h"

namespace service {

class Translations {
 public:
  // Reads every "*.json" file of `folder`. A file that is not a localization text, holds a
  // value that is not a string or has a name that is not letters only is skipped with one
  // error line. nullopt, with an error line, when the folder cannot be listed.
  static std::optional<Translations> load(const std::filesystem::path& folder);

  // The "data" object of `language` (exact name, e.g. "German"), or nullptr when it has none.
  const bindings::json::Json* table(std::string_view language) const;

  std::size_t languageCount() const { return tables_.size(); }

 private:
  std::map<std::string, bindings::json::Json, std::less<>> tables_;
};

}  // namespace service
