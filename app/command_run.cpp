// `zarvex run`: the main job. Runs the whole experience on the simulated phone against the
// embedded reference service (or another one), driven by a scenario, and writes the video, the
// contact sheet, the log and the summary into the out folder.

#include <cstdio>
#include <string>
#include <variant>

#include "app/command.h"
#include "app/run_options.h"
#include "app/run_runner.h"
#include "app/run_scenario.h"
#include "app/run_window.h"
#include "content/tools/command_line.h"
#include "engine/log.h"

namespace {

// Parses the options, reads the scenario, then hands both to the window or to the recorded run.
// Bad options or a scenario that cannot be read end it before anything is run; a failed run passes
// on its own exit code and prints its reason instead of the list of files.
int runRun(std::span<const std::string_view> args) {
  run::ParsedOptions parsed = run::parseRunOptions(args);
  if (!parsed.error.empty()) return cli::refuse("zarvex run", parsed.error);
  if (!parsed.output.empty()) {
    // Text from the parser is the whole answer: it is printed as it stands and no scenario is
    // read.
    std::fputs(parsed.output.c_str(), stdout);
    return 0;
  }
  const run::RunOptions& options = parsed.options;
  if (options.logLevel) engine::log::setMinimumLevel(*options.logLevel);
  auto read = run::readScenario(options.scenario);
  if (const auto* error = std::get_if<run::ScenarioError>(&read)) {
    std::fprintf(stderr, "zarvex run: %s\n", error->message.c_str());
    return 2;
  }
  // Refers into `read`, which must therefore stay alive and unchanged until the run is over.
  const run::Scenario& scenario = std::get<run::Scenario>(read);
  if (options.window) return run::runWindow(scenario, options);

  run::RunResult result = run::runScenario(scenario, options);
  if (result.exitCode != 0) {
    std::fprintf(stderr, "zarvex run: %s\n", result.reason.c_str());
    return result.exitCode;
  }
  const run::Summary& s = result.summary;
  std::string scenes;
  // Only entries of the first launch are listed. Entries (launch 1, index 0), (1, 1) and (2, 0)
  // print as "0 1".
  for (const run::SceneEntry& e : s.scenes)
    if (e.launch == 1) scenes += (scenes.empty() ? "" : " ") + std::to_string(e.index);
  std::printf("zarvex run: %s %s: %lld frames, %.1f game seconds, scenes %s", scenario.name.c_str(),
              s.result.c_str(), static_cast<long long>(s.frames), s.gameSeconds, scenes.c_str());
  if (s.eventsStored) std::printf(", %zu events stored", *s.eventsStored);
  std::printf("\n");
  const std::string out = options.out.string();
  if (s.video) std::printf("  %s/%s\n", out.c_str(), s.video->c_str());
  if (s.framesFolder) std::printf("  %s/%s/\n", out.c_str(), s.framesFolder->c_str());
  if (s.contactSheet) std::printf("  %s/%s\n", out.c_str(), s.contactSheet->c_str());
  // Unlike the video, frames folder and contact sheet above, these two are named after every
  // successful run.
  std::printf("  %s/summary.json\n  %s/log.txt\n", out.c_str(), out.c_str());
  return 0;
}

const bool registered = registerCommand(
    {"run", "run the whole experience on the simulated phone and record it", runRun});

}  // namespace
