#pragma once
// `zarvex run` as a function: the whole experience on the simulated phone, driven by one
// scenario, writing the out folder (app/run_options.h says what it holds).
//
// A run is one or two launches of the app on the same phone: the first runs the scenario from
// build index 0; when the scenario asks for a relaunch, the app quits (its quit hooks cache what
// they cache) and starts once more on the same data folder, as the next run on a phone would.
// Each launch is a fresh world with its own renderer, canvases, GUI overlay, ads service and
// service connection; the graphics device and the reference service live for the whole run.
//
// On the stepped clock every request to the service is waited for (in wall time) before the next
// frame runs, so it is answered in the frame after it was sent whatever the machine's speed:
// that is what makes two runs of one scenario enter the same scenes at the same game times.

#include <memory>
#include <string>

#include "app/run_options.h"
#include "app/run_scenario.h"
#include "app/run_summary.h"
#include "engine/input_source.h"
#include "engine/render/cpu_texture.h"
#include "engine/world.h"
#include "sim/imu_stream.h"

namespace run {

// Another face for a run: a desktop window (app/run_window.h) drives the phone on the real clock
// instead of the scenario's timeline, and sees every frame.
class RunFrontend {
 public:
  virtual ~RunFrontend() = default;
  // The head motion for a launch's sensors.
  virtual std::unique_ptr<sim::ImuStream> motion() = 0;
  // The world's input source.
  virtual std::unique_ptr<engine::InputSource> input() = 0;
  // Before each frame: takes what the user did since the last one. False ends the run.
  virtual bool beforeFrame(engine::World& world) = 0;
  // After each frame, with what the phone's screen shows (rows bottom-up).
  virtual void show(const engine::render::CpuTexture& screen) = 0;
  // Why the frontend ended the run, when it could not go on (a window that cannot open); empty
  // when the user ended it.
  virtual std::string failure() const { return {}; }
  // The frames per second it paces the run to, and a recording of it plays at.
  virtual int framesPerSecond() const = 0;
};

struct RunResult {
  // 0 finished (or stopped by --seconds), 1 failed, 2 bad input found while starting.
  int exitCode = 0;
  // Why it failed; empty otherwise.
  std::string reason;
  Summary summary;
};

// Runs `scenario` with `options` (the scenario already read). Progress goes to stderr when it is
// a terminal; nothing else is printed. With a frontend the clock is the real one, the timeline
// is not run (the user drives) and the run lasts until the frontend ends it or --seconds.
RunResult runScenario(const Scenario& scenario, const RunOptions& options,
                      RunFrontend* frontend = nullptr);

}  // namespace run
