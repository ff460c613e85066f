/*
 * Turns the words after `zarvex run` into a ParsedOptions; nothing of the run is started here.
 * parseRunOptions() first lets the command-line library fill local variables and test values one
 * by one, then checks the rules between options itself and copies over what was given. Options
 * that were not given keep the defaults of RunOptions, so the code asks whether an option was
 * present rather than looking at its value. An early return leaves `options` incomplete, so a
 * caller looks at `error` and `output` before using it.
 */
#include "app/run_options.h"

#include <vector>

#include "app/run_window.h"
#include "content/tools/command_line.h"

namespace run {

std::filesystem::path scenarioFolder() { return ZARVEX_SCENARIO_FOLDER; }

std::filesystem::path resolveScenario(std::string_view nameOrPath) {
  // "short" becomes short.toml in the scenario folder, while "short.toml" and "mine/short" are
  // taken as written, relative to the working directory. No ".toml" is added to a name with a "/".
  if (nameOrPath.find('/') != std::string_view::npos || nameOrPath.ends_with(".toml"))
    return std::filesystem::path(nameOrPath);
  return scenarioFolder() / (std::string(nameOrPath) + ".toml");
}

namespace {

constexpr const char* kProgram = "zarvex run";

constexpr const char* kDescription = R"(Runs the whole experience on the simulated phone, driven by a scenario, and writes what
happened into the out folder:
  run.mp4            the phone's screen (--frames: frames/frame-NNNNNN.png instead)
  contact-sheet.png  key moments in a grid, each labelled with its scene and game time
  log.txt            the engine's log
  summary.json       scenes entered, frames, events the service stored, the preferences
                     at the end, frame times of the logic and of the render
  phone/             the phone's data folder (preferences, caches), made anew each run
The out folder holds a marker (.zarvex-run) of the run that wrote it: a folder holding files
of those names that no run wrote is refused, not replaced.)";

constexpr const char* kFooter = R"(
By default the reference service runs in-process on a loopback port with a client secret and
a demo account made for this run only. The clock is stepped at the scenario's frame rate, so
the same scenario gives the same summary (but for the frame times).

A scenario's [[expect]] tables say what must hold (a preference, a text on the screen, an
event stored, no unexpected error in the log); a run that misses one fails.

Exit status: 0 the scenario finished (or --seconds stopped it), 1 the run failed (the reason,
a missed expectation among them, is printed and in summary.json; a window that cannot open),
2 bad arguments, a bad scenario, an out folder no run wrote, or a scenario that types the
demo account when --service has none.
)";

// Follows the library's rule for validators: an empty string accepts the value, any other string
// is the error shown. The names and `said` are captured by value because the validator is kept by
// the option and called later, during the parse. Upper and lower case count, so "Video" is
// refused.
CLI::Validator oneOf(std::vector<std::string> names, std::string said) {
  return CLI::Validator(
      [names = std::move(names), said](std::string& text) -> std::string {
        for (const std::string& n : names)
          if (n == text) return {};
        return "\"" + text + "\" is not " + said;
      },
      "");
}

}  // namespace

ParsedOptions parseRunOptions(std::span<const std::string_view> args) {
  ParsedOptions parsed;
  RunOptions& o = parsed.options;
  // The options below are bound to these variables by reference, so they have to outlive the
  // parse, and their values mean something only after it.
  std::string scenario = "tour";
  // Starts from the default in RunOptions, so that writing `out` back after the parse changes
  // nothing when --out was not given.
  std::string out = o.out.string();
  std::string record;
  std::string serviceUrl, settingsFile, accountFile, logLevel;
  bool frames = false;
  double seconds = 0.0;

  auto app = cli::makeApp(kProgram, kDescription);
  app->footer(std::string(kFooter) + "\n" + std::string(windowControls()));
  app->add_option("SCENARIO", scenario,
                  "a name in content/scenarios (\"tour\" by default, \"short\" for a quick one)\n"
                  "or a path to a scenario file")
      ->type_name("");
  app->add_option("--out", out, "the out folder (default: out)")
      ->type_name("DIR")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string { return text.empty() ? "the folder name is empty" : ""; },
          ""));
  auto* secondsOption = app->add_option("--seconds", seconds, "stop after N game seconds")
                            ->type_name("N")
                            ->check(cli::positiveNumber());
  auto* framesFlag = app->add_flag("--frames", frames, "write PNG frames instead of the video");
  auto* recordOption = app->add_option("--record", record, "video (default), frames or none")
                           ->type_name("MODE")
                           ->check(oneOf({"video", "frames", "none"}, "video, frames or none"));
  // The help text of --service runs on into that of --settings, so the two are added one after the
  // other.
  auto* service =
      app->add_option("--service", serviceUrl, "talk to the service at URL instead of the embedded one;")
          ->type_name("URL")
          ->check(CLI::Validator(
              [](std::string& text) -> std::string {
                return text.starts_with("https://") ? "" : "the URL must start with https://";
              },
              ""));
  auto* settings = app->add_option("--settings", settingsFile,
                                   "needs the client's settings file (client id, secret or\n"
                                   "ZARVEX_CLIENT_SECRET, CA file); see platform/service_settings.h")
                       ->type_name("FILE");
  auto* account = app->add_option("--account", accountFile,
                                  "with --service: the demo account a scenario signs in with, a\n"
                                  "TOML file with [account] email = \"...\" and password = \"...\";\n"
                                  "without it ZARVEX_DEMO_EMAIL and ZARVEX_DEMO_PASSWORD give it\n"
                                  "(never the command line itself; it is never logged)")
                      ->type_name("FILE");
  // Bound straight to the result, unlike the other options: the parse itself sets it, and nothing
  // needs to be copied afterwards.
  app->add_flag("--window", o.window,
                "show the phone in a desktop window on the real clock at 60\n"
                "frames a second: the mouse turns the head, keys and gamepads\n"
                "are the phone's input (the controls are below); the scenario\n"
                "gives the phone and the ads, the user does the rest, until\n"
                "the window is closed (or --seconds); nothing is recorded\n"
                "unless asked, and a recording plays at the speed it was seen");
  auto* level = app->add_option("--log-level", logLevel,
                                "info (default), warning or error: the lowest level log.txt keeps\n"
                                "(ZARVEX_LOG_LEVEL too)")
                    ->type_name("LEVEL")
                    ->check(oneOf({"info", "warning", "error"}, "info, warning or error"));

  const cli::Outcome outcome = cli::parse(*app, args);
  // An exit code means there is nothing to run: the help or the version was asked for, or the
  // arguments were refused. The checks between options are skipped then.
  if (outcome.exitCode) {
    parsed.error = outcome.error;
    parsed.output = outcome.output;
    return parsed;
  }
  // Returns a copy of `parsed` with the reason in it; options copied before the refusal stay
  // filled in.
  auto refuse = [&](std::string why) {
    parsed.error = std::move(why);
    return parsed;
  };
  o.out = std::filesystem::path(out);
  // Copied only when given: the 0.0 that `seconds` starts with would otherwise become a limit of
  // zero game seconds instead of no limit.
  if (*secondsOption) o.seconds = seconds;
  if (*recordOption)
    o.record = record == "frames" ? RecordMode::Frames : record == "none" ? RecordMode::None : RecordMode::Video;
  // --frames is short for --record frames, so giving both is fine, but --frames with --record
  // video or none is refused. This relies on o.record already holding the mode that --record
  // chose.
  if (*framesFlag) {
    if (*recordOption && o.record != RecordMode::Frames) return refuse("--frames and --record disagree");
    o.record = RecordMode::Frames;
  }
  o.recordChosen = *recordOption || *framesFlag;
  // A window overrides the default of Video, but not a choice: --window alone records nothing, and
  // --window --record video still makes the video. It has to come after both recording options are
  // settled.
  if (o.window && !o.recordChosen) o.record = RecordMode::None;
  // One without the other gives counts of 1 and 0 and is refused; neither or both pass.
  if (service->count() != settings->count()) return refuse("--service and --settings go together");
  if (*account && !*service)
    return refuse("--account goes with --service (the embedded service makes its own account)");
  if (*service) o.serviceUrl = serviceUrl;
  if (*settings) o.settingsFile = std::filesystem::path(settingsFile);
  if (*account) o.accountFile = std::filesystem::path(accountFile);
  // The validator of --log-level has let through only its three names by now. Without the option
  // the level stays empty.
  if (*level) o.logLevel = engine::logLevelFromName(logLevel);
  // Only builds the path; whether the file exists is not looked at here.
  o.scenario = resolveScenario(scenario);
  return parsed;
}

}  // namespace run
