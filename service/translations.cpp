/*
 * Loads menu texts from JSON files into one table per language and looks them up by name. load()
 * walks the folder without its subfolders, puts regular .json files through the name check and
 * readTable(), and keeps the "data" object of those that pass. A bad file costs only its own
 * language.
 */
#include "service/translations.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/log.h"

namespace service {

namespace {

// ASCII letters only, so "pt-BR" and an empty name are refused.
bool lettersOnly(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

std::optional<bindings::json::Json> readTable(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  std::string content = text.str();
  // A byte-order mark is how the client writes its own cached copies; accept it here too.
  if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
  auto parsed = bindings::json::parse(content);
  if (!parsed || bindings::json::getString(*parsed, "status") != "success") return std::nullopt;
  const auto* data = bindings::json::member(*parsed, "data");
  if (!data || !data->is_object()) return std::nullopt;
  // One value that is not a string refuses the whole file, so a stored table holds strings only.
  for (const auto& [key, value] : data->items()) {
    if (!value.is_string()) return std::nullopt;
  }
  return *data;
}

}  // namespace

std::optional<Translations> Translations::load(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) {
    engine::log::error("service: cannot read the translations folder " + folder.string() + ": " +
                       error.message());
    return std::nullopt;
  }
  Translations translations;
  for (const auto& entry : entries) {
    const auto& path = entry.path();
    // The extension is compared exactly: "German.JSON" is passed over without an error line.
    if (path.extension() != ".json" || !entry.is_regular_file(error)) continue;
    std::string language = path.stem().string();
    auto table = lettersOnly(language) ? readTable(path) : std::nullopt;
    if (!table) {
      engine::log::error("service: skipping translations file " + path.string() +
                         ": not a localization text of a language name");
      continue;
    }
    translations.tables_.emplace(std::move(language), std::move(*table));
  }
  return translations;
}

const bindings::json::Json* Translations::table(std::string_view language) const {
  // The map's std::less<> allows a lookup by string_view without building a string. The pointer
  // returned stays valid only as long as this object.
  auto it = tables_.find(language);
  return it == tables_.end() ? nullptr : &it->second;
}

}  // namespace service
