/*
 * Checks a localization file before publishing it: the text is parsed only to test its shape, and
 * the text itself, not the parsed form, is registered. Both failure paths return before the
 * resources are touched.
 */
#include "platform/builtin_localization.h"

#include <memory>
#include <string>

#include "bindings/json.h"
#include "engine/log.h"
#include "platform/file_store.h"

bool registerBuiltInLocalization(engine::Resources& resources, const std::filesystem::path& file) {
  std::string error;
  auto text = readWholeFile(file, &error);
  if (!text) {
    engine::log::error("The built-in localization cannot be read: " + error);
    return false;
  }
  // Removed before parsing, so the registered text lacks the mark too.
  if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
  auto parsed = bindings::json::parse(*text);
  // The order matters: the result is dereferenced only once parsing succeeded, and "data" is
  // indexed only once it is known to exist.
  if (!parsed || bindings::json::getString(*parsed, "status").value_or("") != "success" ||
      !bindings::json::member(*parsed, "data") || !(*parsed)["data"].is_object()) {
    engine::log::error("The built-in localization \"" + file.string() +
                       "\" is not a localization text with \"status\" \"success\"");
    return false;
  }
  resources.add<std::string>(std::string(kBuiltInLocalizationResource),
                             std::make_shared<std::string>(std::move(*text)));
  return true;
}
