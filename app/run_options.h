#pragma once
// The command line of `zarvex run`:
//   zarvex run [SCENARIO] [--out DIR] [--seconds N] [--frames | --record video|frames|none]
//              [--service URL --settings FILE [--account FILE]] [--window] [--log-level LEVEL]
//              [--help] [--version]
// SCENARIO is a name in content/scenarios ("tour", the default) or a path to a .toml file.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/run_recording.h"
#include "engine/log.h"

namespace run {

struct RunOptions {
  std::filesystem::path scenario;
  std::filesystem::path out = "out";
  // Game seconds after which the run stops, whatever the scenario says.
  std::optional<double> seconds;
  RecordMode record = RecordMode::Video;
  // Whether --record or --frames was given (a window records nothing unless asked).
  bool recordChosen = false;
  // Another service instead of the embedded one: its base URL and a settings file
  // (platform/service_settings.h) with the client's id, secret (or ZARVEX_CLIENT_SECRET) and CA.
  std::optional<std::string> serviceUrl;
  std::optional<std::filesystem::path> settingsFile;
  // The demo account for that service (run_service.h), when not in the environment.
  std::optional<std::filesystem::path> accountFile;
  // A desktop window on the real clock, the mouse as the head.
  bool window = false;
  // The lowest level of the lines the log keeps; none leaves the engine's own (ZARVEX_LOG_LEVEL).
  std::optional<engine::LogLevel> logLevel;
};

struct ParsedOptions {
  RunOptions options;
  // Why the command line was refused, in one line; empty when it was fine.
  std::string error;
  // The help or the version, when asked for: printed, and nothing runs.
  std::string output;
};

// `args` after "run".
ParsedOptions parseRunOptions(std::span<const std::string_view> args);

// The folder of the project's scenarios, as the build knows it.
std::filesystem::path scenarioFolder();
// A name ("tour") becomes scenarioFolder()/tour.toml; anything with a "/" or ending in ".toml"
// is a path as given.
std::filesystem::path resolveScenario(std::string_view nameOrPath);

}  // namespace run
