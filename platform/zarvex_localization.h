#pragma once
// ZarvexLocalization: the process-wide table of menu texts by key, and the notification raised
// after a text has been loaded into it. A localization text is the service's answer envelope:
// {"status":"success","data":{"key":"text",...}}; inside a text the two characters backslash
// and "n" stand for a line break. Main thread only.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/notification.h"

class ZarvexLocalization {
 public:
  using Localize = Notification<>;

  static inline std::map<std::string, std::string> dictionary;
  static inline Localize LocalizationChanged;

  // Loads a localization text. With "status" "success" every member of "data" is added, in the
  // order of the text, and a key already present takes the new text; then LocalizationChanged
  // is raised, whatever the status. A text that is not JSON, lacks "status", or whose "data"
  // is not an object of texts loads nothing, raises nothing and logs one error line.
  static void SetLanguage(std::string_view localizationJson);
  // Why SetLanguage would refuse `localizationJson` (the reason its error line gives), or empty
  // when it is a localization text it reads, whatever its status. Logs nothing.
  static std::string unreadableReason(std::string_view localizationJson);
  // The key's text; an absent key logs the warning "Localization key not found: '<key>'" and
  // gives the key itself.
  static std::string Get(const std::string& key);
  // The key's text, or none when absent (nothing logged).
  static std::optional<std::string> GetAll(const std::string& key);
  static bool Exists(const std::string& key);
  static std::vector<std::string> Keys();

  // Empties the table and drops the subscribers, as a new process starts; for tests and
  // tools (the system itself never clears the table).
  static void resetProcessState();
};
