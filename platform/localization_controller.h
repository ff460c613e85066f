#pragma once
// LocalizationController: decides where the menu texts come from and loads them into
// ZarvexLocalization. Owned by ZarvexAPI and started at its creation. The device's language is
// fetched from the service once and cached as "/Localization/<Language>.txt" in the persistent
// data folder; English is fetched and cached first as the fallback; the built-in English text
// resource "Localization/English" is the last resort. Cached files are written atomically,
// UTF-8 with a byte-order mark, and never refreshed; a cached file that is not a localization
// text (damaged, or not JSON) is deleted with one warning and counts as absent, so the
// language is fetched again and the English fallback gives way to the built-in text. Its
// requests run as routines of the owning ZarvexAPI and end with it. Main thread only.

#include <optional>
#include <string>

class ZarvexAPI;

class LocalizationController {
 public:
  explicit LocalizationController(ZarvexAPI& owner);

  std::string _localizationPath;
  std::string _filePath;
  std::string _defaultEngLocalizationPath;
  std::string _startEngLocalizationPath = "Localization/English";
  std::string _localizationText;

  void Init();

  void GetLocaliztion();
  void GetCurrentLocalization();
  void OnSuccess(const std::string& jsonData);
  void OnFail();

 private:
  // Writes `text` with a byte-order mark; false, with an error line, when it cannot.
  bool WriteCache(const std::string& path, const std::string& text);
  // The file without its byte-order mark; none, with an error line, when it cannot be read.
  std::optional<std::string> ReadCache(const std::string& path);
  // True when `text`, read from `path`, is a localization text; otherwise deletes the file,
  // with one warning, and gives false.
  bool KeepCached(const std::string& path, const std::string& text);
  void Load(std::string text);

  ZarvexAPI& owner_;
};
