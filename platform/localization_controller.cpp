/*
 * Picks the text table for this run and passes it to ZarvexLocalization. Init sets the paths and
 * calls GetLocaliztion, which goes on to GetCurrentLocalization once an English file exists or the
 * English request has been answered. GetCurrentLocalization sets _filePath before it starts its
 * request, because OnSuccess later writes the answer to that path. Failed requests and unreadable
 * files lead to OnFail, and a text that is found ends in Load.
 */
#include "platform/localization_controller.h"

#include <filesystem>
#include <memory>

#include "engine/log.h"
#include "engine/world.h"
#include "platform/file_store.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_debug.h"
#include "platform/zarvex_localization.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool fileExists(const std::string& path) {
  // With the error code, a missing path or a failed lookup gives false instead of an exception. A
  // folder of that name gives false too.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

LocalizationController::LocalizationController(ZarvexAPI& owner) : owner_(owner) {}

void LocalizationController::Init() {
  const std::string data = owner_.world().device().persistentDataPath();
  _localizationPath = data + "/Localization";
  ZarvexAPIDebug::LogMessage(*this, _localizationPath);
  _defaultEngLocalizationPath = data + "/Localization/English.txt";
  GetLocaliztion();
}

void LocalizationController::GetLocaliztion() {
  std::error_code ec;
  // A folder that already exists is no error. A real failure is only logged: writing the cache
  // then fails as well, and OnSuccess still loads the received text.
  fs::create_directories(_localizationPath, ec);
  if (ec) {
    engine::log::error("LocalizationController: cannot create \"" + _localizationPath +
                       "\": " + ec.message());
  }
  // A failed English request goes to OnFail, so the device's language is not requested in that
  // run.
  if (fileExists(_defaultEngLocalizationPath)) {
    GetCurrentLocalization();
    return;
  }
  owner_.startRoutine(owner_.GetLocalization(
      "English",
      [this](const std::string& answer) {
        WriteCache(_defaultEngLocalizationPath, answer);
        // Goes on even when the write failed. On a device whose language name is "English" both
        // paths are the same, so the file just written is loaded without a second request.
        GetCurrentLocalization();
      },
      [this] { OnFail(); }));
}

void LocalizationController::GetCurrentLocalization() {
  const std::string language(owner_.world().device().systemLanguageName());
  _filePath = _localizationPath + "/" + language + ".txt";
  if (fileExists(_filePath)) {
    auto text = ReadCache(_filePath);
    // A file that exists but cannot be read is neither deleted nor fetched again; this run falls
    // back to English.
    if (!text) {
      OnFail();
      return;
    }
    if (KeepCached(_filePath, *text)) {
      Load(std::move(*text));
      return;
    }
    // Discarded: fetched again as on a first run, instead of failing at every start.
  }
  owner_.startRoutine(owner_.GetLocalization(
      language, [this](const std::string& answer) { OnSuccess(answer); }, [this] { OnFail(); }));
}

void LocalizationController::OnSuccess(const std::string& jsonData) {
  // Stays empty when the write or the read back fails, which selects the received answer below.
  std::optional<std::string> text;
  if (WriteCache(_filePath, jsonData)) text = ReadCache(_filePath);
  // A cache that cannot be written still leaves this run with the texts just received.
  Load(text ? std::move(*text) : jsonData);
}

void LocalizationController::OnFail() {
  std::optional<std::string> text;
  if (fileExists(_defaultEngLocalizationPath)) {
    text = ReadCache(_defaultEngLocalizationPath);
    // The reset makes a discarded English file look like a missing one, so the built-in text gets
    // its turn.
    if (text && !KeepCached(_defaultEngLocalizationPath, *text)) text.reset();
  }
  if (!text) {
    engine::Resources& resources = owner_.world().resources();
    if (resources.contains(_startEngLocalizationPath)) {
      if (auto builtIn = resources.load<std::string>(_startEngLocalizationPath)) text = *builtIn;
    }
  }
  if (!text) {
    engine::log::error("Can't find default localization");
    return;
  }
  Load(std::move(*text));
}

bool LocalizationController::WriteCache(const std::string& path, const std::string& text) {
  std::string bytes;
  bytes.reserve(kByteOrderMark.size() + text.size());
  bytes.append(kByteOrderMark).append(text);
  if (std::string error = writeFileAtomically(path, bytes); !error.empty()) {
    engine::log::error("LocalizationController: the texts cannot be cached: " + error);
    return false;
  }
  return true;
}

std::optional<std::string> LocalizationController::ReadCache(const std::string& path) {
  std::string error;
  auto text = readWholeFile(path, &error);
  if (!text) {
    engine::log::error("LocalizationController: the cached texts cannot be read: " + error);
    return std::nullopt;
  }
  // The mark belongs to the file, not to the text: left in, it would reach the readability check
  // and the table. A file without one passes unchanged.
  if (text->starts_with(kByteOrderMark)) text->erase(0, kByteOrderMark.size());
  return text;
}

bool LocalizationController::KeepCached(const std::string& path, const std::string& text) {
  const std::string reason = ZarvexLocalization::unreadableReason(text);
  if (reason.empty()) return true;
  std::error_code ec;
  // A failed removal does not throw; it only lengthens the warning, and the caller still treats
  // the text as absent.
  fs::remove(path, ec);
  engine::log::warning("LocalizationController: the cached texts \"" + path +
                       "\" are discarded: " + reason +
                       (ec ? "; the file cannot be removed: " + ec.message() : std::string()));
  return false;
}

void LocalizationController::Load(std::string text) {
  _localizationText = std::move(text);
  ZarvexLocalization::SetLanguage(_localizationText);
}
