#include "app/run_options.h"

#include <charconv>
#include <cmath>

namespace run {

std::filesystem::path scenarioFolder() { return ZARVEX_SCENARIO_FOLDER; }

std::filesystem::path resolveScenario(std::string_view nameOrPath) {
  if (nameOrPath.find('/') != std::string_view::npos || nameOrPath.ends_with(".toml"))
    return std::filesystem::path(nameOrPath);
  return scenarioFolder() / (std::string(nameOrPath) + ".toml");
}

std::string_view runHelp() {
  return R"(usage: zarvex run [SCENARIO] [options]

Runs the whole experience on the simulated phone, driven by a scenario, and writes what
happened into the out folder:
  run.mp4            the phone's screen (--frames: frames/frame-NNNNNN.png instead)
  contact-sheet.png  key moments in a grid, each labelled with its scene and game time
  log.txt            the engine's log
  summary.json       scenes entered, frames, events the service stored, the preferences
                     at the end, frame times of the logic and of the render
  phone/             the phone's data folder (preferences, caches), made anew each run

SCENARIO is a name in content/scenarios ("tour" by default, "short" for a quick one) or a
path to a scenario file.

  --out DIR          the out folder (default: out)
  --seconds N        stop after N game seconds
  --frames           write PNG frames instead of the video
  --record MODE      video (default), frames or none
  --service URL      talk to the service at URL instead of the embedded one;
  --settings FILE    needs the client's settings file (client id, secret or
                     ZARVEX_CLIENT_SECRET, CA file); see platform/service_settings.h
  --account FILE     with --service: the demo account a scenario signs in with, a TOML
                     file with [account] email = "..." and password = "..."; without it
                     ZARVEX_DEMO_EMAIL and ZARVEX_DEMO_PASSWORD give it (never the command
                     line itself; it is never logged)
  --window           show the phone in a desktop window on the real clock: the mouse turns
                     the head, a click is a tap, keys and gamepads are the phone's input;
                     the scenario gives the phone and the ads, the user does the rest, until
                     the window is closed (or --seconds); nothing is recorded unless asked
  --help             this text

By default the reference service runs in-process on a loopback port with a client secret and
a demo account made for this run only. The clock is stepped at the scenario's frame rate, so
the same scenario gives the same summary (but for the frame times).

A scenario's [[expect]] tables say what must hold (a preference, a text on the screen, an
event stored, no unexpected error in the log); a run that misses one fails.

Exit status: 0 the scenario finished (or --seconds stopped it), 1 the run failed (the reason,
a missed expectation among them, is printed and in summary.json), 2 bad arguments, a bad
scenario, or a scenario that types the demo account when --service has none.
)";
}

namespace {

std::optional<double> seconds(std::string_view text) {
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) || value <= 0.0)
    return std::nullopt;
  return value;
}

}  // namespace

ParsedOptions parseRunOptions(std::span<const std::string_view> args) {
  ParsedOptions parsed;
  RunOptions& o = parsed.options;
  std::optional<std::string_view> scenario;
  bool framesFlag = false;
  bool recordGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    auto value = [&](std::string_view& out) {
      if (i + 1 >= args.size()) {
        parsed.error = std::string(arg) + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string_view v;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--frames") {
      framesFlag = true;
    } else if (arg == "--window") {
      o.window = true;
    } else if (arg == "--out") {
      if (!value(v)) return parsed;
      if (v.empty()) {
        parsed.error = "--out: the folder name is empty";
        return parsed;
      }
      o.out = std::filesystem::path(v);
    } else if (arg == "--seconds") {
      if (!value(v)) return parsed;
      auto s = seconds(v);
      if (!s) {
        parsed.error = "--seconds: \"" + std::string(v) + "\" is not a number of seconds above 0";
        return parsed;
      }
      o.seconds = *s;
    } else if (arg == "--record") {
      if (!value(v)) return parsed;
      recordGiven = true;
      if (v == "video") o.record = RecordMode::Video;
      else if (v == "frames") o.record = RecordMode::Frames;
      else if (v == "none") o.record = RecordMode::None;
      else {
        parsed.error = "--record: \"" + std::string(v) + "\" is not video, frames or none";
        return parsed;
      }
    } else if (arg == "--service") {
      if (!value(v)) return parsed;
      if (!v.starts_with("https://")) {
        parsed.error = "--service: the URL must start with https://";
        return parsed;
      }
      o.serviceUrl = std::string(v);
    } else if (arg == "--settings") {
      if (!value(v)) return parsed;
      o.settingsFile = std::filesystem::path(v);
    } else if (arg == "--account") {
      if (!value(v)) return parsed;
      o.accountFile = std::filesystem::path(v);
    } else if (arg.starts_with("-")) {
      parsed.error = "unknown option " + std::string(arg);
      return parsed;
    } else if (scenario) {
      parsed.error = "one scenario at a time (\"" + std::string(*scenario) + "\" and \"" +
                     std::string(arg) + "\")";
      return parsed;
    } else {
      scenario = arg;
    }
  }
  if (framesFlag) {
    if (recordGiven && o.record != RecordMode::Frames) {
      parsed.error = "--frames and --record disagree";
      return parsed;
    }
    o.record = RecordMode::Frames;
  }
  o.recordChosen = recordGiven || framesFlag;
  if (o.window && !o.recordChosen) o.record = RecordMode::None;
  if (o.serviceUrl.has_value() != o.settingsFile.has_value()) {
    parsed.error = "--service and --settings go together";
    return parsed;
  }
  if (o.accountFile && !o.serviceUrl) {
    parsed.error = "--account goes with --service (the embedded service makes its own account)";
    return parsed;
  }
  o.scenario = resolveScenario(scenario.value_or("tour"));
  return parsed;
}

}  // namespace run
