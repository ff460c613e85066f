/*
 * Plays one scenario on a simulated phone and turns what happened into an exit code, a reason and
 * a summary. Runner prepares the out folder, log, service, film, graphics device and recording
 * once, then makes a Launch for the first start of the app and, if the scenario asks for it, a
 * second for the relaunch. A Launch owns its phone, whose world is driven frame by frame: due
 * steps go in, the world runs, then timings, sound, scene changes and pictures are taken.
 * RunContext carries what the launches share, while summary_ and failure_ collect the outcome for
 * the checks at the end.
 */
#include "app/run_runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include "app/run_content.h"
#include "app/run_head.h"
#include "app/run_out_folder.h"
#include "app/run_phone.h"
#include "app/run_progress.h"
#include "app/run_recording.h"
#include "app/run_service.h"
#include "app/run_timeline.h"
#include "content/tools/film_writer.h"
#include "engine/audio/audio_device.h"
#include "engine/frame_renderer.h"
#include "engine/gui/font.h"
#include "engine/log.h"
#include "engine/render/graphics_device.h"
#include "engine/render/renderer.h"
#include "engine/world.h"
#include "platform/app_custom_event.h"
#include "platform/zarvex_api_events.h"
#include "sim/imu_recording.h"
#include "sim/imu_synthesis.h"
#include "sim/simulated_phone.h"

namespace run {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Forwards the frame's render work to the renderer and keeps how long it took, waiting for the
// GPU at the end of the GUI pass so the time is the picture's and not just the calls'.
class TimedRenderer final : public engine::FrameRenderer {
 public:
  explicit TimedRenderer(engine::render::Renderer& inner) : inner_(inner) {}
  void render(engine::World& world) override { timed([&] { inner_.render(world); }); }
  void beginGui(engine::World& world) override { timed([&] { inner_.beginGui(world); }); }
  void endGui(engine::World& world) override {
    timed([&] {
      inner_.endGui(world);
      inner_.device().finish();
    });
  }
  // Passed on untimed, so the hook's cost lands in the frame's logic share, which is the total
  // minus what take() returns.
  void beforeGuiHook(engine::World& world) override { inner_.beforeGuiHook(world); }
  // The milliseconds spent since the last call.
  double take() { return std::exchange(milliseconds_, 0.0); }

 private:
  // One frame comes through here several times and the times add up until take() clears them: a
  // render of 4 ms, a beginGui of 1 ms and an endGui of 3 ms give 8 ms.
  template <class F>
  void timed(F&& f) {
    const auto start = Clock::now();
    f();
    milliseconds_ += millisecondsSince(start);
  }
  engine::render::Renderer& inner_;
  double milliseconds_ = 0.0;
};

// What the whole run shares: made once, kept across launches.
struct RunContext {
  // Keeps references, not copies, so the scenario and the options must outlive the run. A null
  // frontend means a run without a window.
  RunContext(const Scenario& s, const RunOptions& o, RunFrontend* f)
      : scenario(s), options(o), frontend(f) {}
  const Scenario& scenario;
  const RunOptions& options;
  RunFrontend* frontend;
  std::filesystem::path phoneFolder;
  std::shared_ptr<const sim::ImuRecording> recording;
  ContentSetup content;
  std::optional<engine::render::GraphicsDevice> device;
  // Points at the service Runner::embedded_ owns; null when the options name a service URL.
  EmbeddedService* embedded = nullptr;
  std::optional<DemoAccount> demo;
};

engine::DeviceProfile profileOf(const RunContext& ctx) {
  engine::DeviceProfile profile;
  const PhoneSettings& phone = ctx.scenario.phone;
  profile.screenWidth = phone.screenWidth;
  profile.screenHeight = phone.screenHeight;
  profile.dpi = phone.dpi;
  profile.orientation = engine::ScreenOrientation::LandscapeLeft;
  profile.supportsGyroscope = phone.gyroscope;
  profile.systemLanguage = phone.language;
  return profile;
}

// The scenario's head: a recording played back, or keyframes that scenes may change.
std::unique_ptr<sim::ImuStream> motionOf(const RunContext& ctx, std::shared_ptr<ScriptedHead>& head_) {
  // A recording wins over keyframes. head_ then stays null, which is how entered() knows there is
  // no head to steer.
  if (ctx.recording) return std::make_unique<sim::RecordedImuStream>(ctx.recording, 0.0);
  const HeadMotion& head = ctx.scenario.head;
  // Shared between the launch and the stream, so that keyframes given to the head in the middle of
  // a run change the motion the stream delivers.
  head_ = std::make_shared<ScriptedHead>(head.keyframes);
  sim::ImuSynthesisSettings settings;
  settings.gyroBias = head.gyroBias;
  // Only the random part is switched off; the gyro bias set above still applies.
  if (!head.noise) {
    settings.gyroNoise = 0.0f;
    settings.accelNoise = 0.0f;
    settings.magNoise = 0.0f;
  }
  settings.seed = head.seed;
  return std::make_unique<ScriptedHeadStream>(head_, settings);
}

// The phone of one launch: the scenario's (or the window's) head and clock, the phone's data
// folder kept across launches.
sim::SimulatedPhoneOptions phoneOptions(RunContext& ctx, std::shared_ptr<ScriptedHead>& head) {
  sim::SimulatedPhoneOptions o;
  o.profile = profileOf(ctx);
  o.dataFolder = ctx.phoneFolder;
  // A window follows the real clock. Any other run advances by a fixed step, 0.02 s at 50 fps,
  // however long the frame takes to compute, and frame() relies on that same step to predict the
  // next game time.
  if (ctx.frontend)
    o.clock = std::make_unique<engine::RealClock>();
  else
    o.frameSeconds = 1.0 / ctx.scenario.fps;
  // With a window, motionOf() is not called and `head` stays null.
  o.motion = ctx.frontend ? ctx.frontend->motion() : motionOf(ctx, head);
  o.device = ctx.device ? &*ctx.device : nullptr;
  return o;
}

// One start of the app on the phone (app/run_phone.h), timed, with its sound.
class Launch {
 public:
  Launch(RunContext& ctx, int number)
      : number_(number),
        stepped_(ctx.frontend == nullptr),
        phone_(phoneOptions(ctx, head_), ctx.content.service, ctx.scenario.ads) {
    engine::World& world = phone_.world();
    // The window's own input replaces the phone's source, so input() may have no scripted source
    // to return; frame() tests for null before using it.
    if (ctx.frontend) world.input().setSource(ctx.frontend->input());
    // The phone takes ownership of the wrapper and timed_ only points at it. Without a graphics
    // device there may be no renderer to wrap, and takeRenderMilliseconds() then reports 0.
    if (engine::render::Renderer* renderer = phone_.phone().renderer())
      timed_ = &phone_.phone().setFrameRenderer(std::make_unique<TimedRenderer>(*renderer));
    // A window is heard through the machine's sound device; a recorded run is mixed frame by
    // frame into run.mp4's sound track; any other run is silent.
    if (ctx.frontend && ctx.frontend->failure().empty())
      audio_ = engine::AudioDevice::openOutput();
    else if (ctx.options.record == RecordMode::Video)
      audio_ = engine::AudioDevice::openLoopback();
    if (audio_) audio_->attach(world);
  }

  // The body of a destructor runs before the members are destroyed, so the world still exists when
  // the audio device lets go of it.
  ~Launch() {
    if (audio_) audio_->detach();
  }
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  int number() const { return number_; }
  engine::World& world() { return phone_.world(); }
  // The scenario's keyframed head; none for a recording or a window.
  ScriptedHead* head() { return head_.get(); }
  engine::ScriptedInputSource* input() { return world().input().scriptedSource(); }
  engine::render::Renderer* renderer() { return phone_.phone().renderer(); }
  engine::AudioDevice* audio() { return audio_.get(); }
  bool stepped() const { return stepped_; }
  double takeRenderMilliseconds() { return timed_ ? timed_->take() : 0.0; }

  void settleNetwork() { phone_.settleRequests(); }

  // True when a scene was loaded since the last call (the marker object of the last scene is
  // gone); places a new marker in the scene now loaded.
  bool sceneChanged() {
    // The marker dies with its scene, so a dead reference means a load took place. The first call
    // is true because no marker exists yet. A true answer uses up the change, so ask once per
    // frame; two loads between calls count as one.
    if (marker_ && marker_.get()) return false;
    engine::Object& marker = world().createObject("zarvex run scene marker");
    marker.setActive(false);
    marker_ = engine::Ref<engine::Object>(marker);
    return true;
  }

 private:
  int number_;
  bool stepped_ = true;
  // Must be declared before phone_: phoneOptions() fills it while phone_ is being initialised, and
  // members are initialised in the order of their declaration.
  std::shared_ptr<ScriptedHead> head_;
  // Heard until the world is gone.
  std::unique_ptr<engine::AudioDevice> audio_;
  AppPhone phone_;
  TimedRenderer* timed_ = nullptr;
  engine::Ref<engine::Object> marker_;
};

// The search goes on behind the inserted value, so a value holding its own placeholder cannot loop
// forever. With the email "abc", "To {demo_email}!" matches at 3, becomes "To abc!" and is
// searched on from 6. Without an account both placeholders become empty texts.
std::string substitute(std::string text, const std::optional<DemoAccount>& demo) {
  auto replace = [&](std::string_view placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  };
  replace("{demo_email}", demo ? demo->email : std::string());
  replace("{demo_password}", demo ? demo->password : std::string());
  return text;
}

// Keeps the log's error lines, for the scenario's "no error in the log" expectation.
class ErrorLines final : public engine::LogSink {
 public:
  void write(engine::LogLevel level, std::string_view line) override {
    if (level == engine::LogLevel::Error) lines.emplace_back(line);
  }
  std::vector<std::string> lines;
};

// Gives the form the preference tests compare with: a string is taken as it is, without quotes,
// and any other type as its JSON text, so the integer 3 is tested as "3".
std::string prefText(const PrefValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
          return v;
        else
          return bindings::json::dump(bindings::json::Json(v));
      },
      value);
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One decimal is kept: 12.34 becomes "12.3 s".
std::string describe(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

class Runner {
 public:
  Runner(const Scenario& scenario, const RunOptions& options, RunFrontend* frontend)
      : ctx_(scenario, options, frontend), progress_(stderr) {}

  RunResult run();

 private:
  // Returns false at the first thing that stands in the way, with `result` filled in. Exit code 2
  // is used for what the caller supplied (account, out folder, recording, settings), 1 for what
  // the run itself could not make or open.
  bool prepare(RunResult& result);
  // Runs one launch until its time is up, the app quits or the run's limit is reached. False
  // when the run must stop (the limit, or a failure).
  bool runLaunch(int number, double seconds);
  // Runs one frame: input and steps first, then the world, then the bookkeeping and the picture.
  void frame(Launch& launch);
  // A scene of `launch` began at game time `at`.
  void entered(Launch& launch, int index, double at);
  class StepContext;
  void apply(Launch& launch, const Step& step);
  void capture(Launch& launch, bool snapshotDue, const std::string& snapshotLabel);
  // The first reason is kept and later ones are dropped, so callers may report freely and the
  // summary names the earliest failure.
  void fail(std::string reason) {
    if (failure_.empty()) failure_ = std::move(reason);
  }
  void finishSummary(RunResult& result);
  // The stored preferences and events as the run ends.
  void readEndState();
  void expectation(int line, std::string what, bool met, std::string found);
  void checkExpectations();
  std::string sceneLabel(Launch& launch) const;

  RunContext ctx_;
  ProgressLine progress_;
  std::unique_ptr<EmbeddedService> embedded_;
  std::shared_ptr<engine::FileSink> logSink_;
  std::shared_ptr<ErrorLines> errorLines_;
  // The lines of the text expectations looked at so far.
  std::set<int> textsLookedAt_;
  std::unique_ptr<ScreenRecording> recording_;
  ContactSheet sheet_;
  std::unique_ptr<Timeline> timeline_;
  // The build index each head segment waits for, and the visits of each scene so far.
  std::vector<int> headAnchors_;
  // Indexed by build index and sized in the first launch, the only one whose visits are counted.
  std::vector<int> visits_;
  // Set when the scenario does not fit the app's build list; run() then answers with exit code 2
  // and leaves the expectations unchecked.
  bool badScenario_ = false;
  Summary summary_;
  std::string failure_;
  std::vector<std::string> stepProblems_;
  double totalSeconds_ = 0.0;   // planned game seconds of all launches
  double realSeconds_ = 0.0;    // real seconds of the launches so far (of a window)
  double runSeconds_ = 0.0;     // game seconds of the launches before this one
  double limit_ = 0.0;          // --seconds, or the plan
  bool stoppedByLimit_ = false;
  // Cleared by prepare() as soon as the scenario has a snapshot step of its own.
  bool autoSnapshots_ = true;
  // Pictures of each scene shortly after it was entered: (due time, scenes entered by then);
  // dropped when the scene was left before.
  std::vector<std::pair<double, std::size_t>> autoSnapshotsDue_;
  // Axes and keys whose hold ends at a game time of the current launch.
  struct Release {
    double at;
    std::optional<engine::Key> key;
    std::optional<engine::InputAxis> axis;
  };
  std::vector<Release> releases_;
  // A tap's finger lifts before the next frame.
  bool liftFinger_ = false;
};

bool Runner::prepare(RunResult& result) {
  const RunOptions& o = ctx_.options;
  if (o.serviceUrl) {
    std::string accountError;
    ctx_.demo = externalDemoAccount(o.accountFile, accountError);
    if (!accountError.empty()) {
      result = {2, accountError, {}};
      return false;
    }
    // Refused before anything runs: typed as empty texts, the sign-in could only fail.
    if (!ctx_.demo && ctx_.scenario.needsDemoAccount()) {
      result = {2,
                ctx_.scenario.file.string() + " types the demo account, and " + *o.serviceUrl +
                    " is not the embedded service: give the account in " + kDemoEmailVariable +
                    " and " + kDemoPasswordVariable + ", or --account FILE",
                {}};
      return false;
    }
  }
  // Only what an earlier run wrote is replaced below.
  if (std::string refused = claimOutFolder(o.out); !refused.empty()) {
    result = {2, refused, {}};
    return false;
  }
  // Taken by the calls below in place of exceptions; each call overwrites it, so the test further
  // down speaks for create_directories.
  std::error_code ec;
  // The phone starts each run as a new phone, so two runs of a scenario see the same history.
  ctx_.phoneFolder = o.out / "phone";
  std::filesystem::remove_all(ctx_.phoneFolder, ec);
  std::filesystem::create_directories(ctx_.phoneFolder, ec);
  if (ec) {
    result = {1, "the phone folder " + ctx_.phoneFolder.string() + " cannot be made: " + ec.message(), {}};
    return false;
  }
  // Without this, a run that makes no video or sheet would leave an earlier run's beside its own
  // summary. A file that does not exist is no error for remove.
  for (const char* old : {"log.txt", "summary.json", "contact-sheet.png", "run.mp4"})
    std::filesystem::remove(o.out / old, ec);
  std::filesystem::remove_all(o.out / "frames", ec);

  // Opened after the old log.txt is gone. From here on logSink_ is set, which tells run() that a
  // failed prepare() can still be logged.
  logSink_ = std::make_shared<engine::FileSink>((o.out / "log.txt").string());
  if (!logSink_->isOpen()) {
    result = {1, "the log " + (o.out / "log.txt").string() + " cannot be written", {}};
    return false;
  }
  // The log keeps both sinks beyond this function, so each way out of run() has to remove them
  // again.
  engine::log::addSink(logSink_);
  errorLines_ = std::make_shared<ErrorLines>();
  engine::log::addSink(errorLines_);
  engine::log::info("run: scenario " + ctx_.scenario.file.string());

  if (!ctx_.scenario.head.imuFile.empty()) {
    auto recording = sim::readImuRecording(ctx_.scenario.head.imuFile.string());
    if (!recording) {
      result = {2, "the IMU recording " + ctx_.scenario.head.imuFile.string() + " cannot be read (see log.txt)", {}};
      return false;
    }
    // Shared by both launches; each one makes its own stream over it.
    ctx_.recording = std::make_shared<const sim::ImuRecording>(std::move(*recording));
  }

  if (o.serviceUrl) {
    auto settings = loadServiceSettings(*o.settingsFile);
    if (!settings.ok()) {
      result = {2, settings.error, {}};
      return false;
    }
    ctx_.content.service = *settings.settings;
    // The URL from the options replaces whatever address the settings file holds.
    ctx_.content.service.baseUrl = *o.serviceUrl;
  } else {
    std::string error;
    embedded_ = EmbeddedService::start(error);
    if (!embedded_) {
      result = {1, error, {}};
      return false;
    }
    // The embedded service supplies the client settings and the demo account as well, so the
    // scenario's placeholders match an account this service knows.
    ctx_.embedded = embedded_.get();
    ctx_.content.service = embedded_->clientSettings();
    ctx_.demo = embedded_->demo();
  }

  // Written before the first launch, because runLaunch() hands its path and length to
  // installContent() before it opens the start scene.
  if (const auto& film = ctx_.scenario.film) {
    content::FilmSettings settings;
    settings.path = (o.out / "film.mp4").string();
    settings.seconds = film->seconds;
    settings.width = film->width;
    settings.height = film->height;
    auto written = content::writeFilm(settings);
    if (!written.ok) {
      result = {1, "the scenario's film cannot be written: " + written.error, {}};
      return false;
    }
    ctx_.content.film = settings.path;
    ctx_.content.filmSeconds = film->seconds;
  }

  ctx_.device = engine::render::GraphicsDevice::create();
  // A missing device is fatal only when pictures were asked for. Otherwise the launches have no
  // renderer, capture() returns at once and no contact sheet is made.
  if (!ctx_.device) {
    if (o.record != RecordMode::None) {
      result = {1, "no OpenGL ES 3 device to render the screen with (try --record none)", {}};
      return false;
    }
    engine::log::warning("run: no graphics device; the run goes on without pictures");
  }
  std::string error;
  // Opened once for the whole run, so both launches go into the same recording. The sample rate is
  // the audio engine's default.
  recording_ = ScreenRecording::open(o.record, o.out, ctx_.scenario.phone.screenWidth,
                                     ctx_.scenario.phone.screenHeight,
                                     ctx_.frontend ? ctx_.frontend->framesPerSecond() : ctx_.scenario.fps, error,
                                     engine::AudioSettings{}.sampleRate);
  if (!recording_) {
    result = {1, error, {}};
    return false;
  }
  // One snapshot step anywhere turns off all automatic pictures, the closing picture of each
  // launch included.
  for (const Step& s : ctx_.scenario.steps)
    if (std::holds_alternative<SnapshotAction>(s.action)) autoSnapshots_ = false;
  return true;
}

std::string Runner::sceneLabel(Launch& launch) const {
  engine::World& w = launch.world();
  return std::to_string(w.activeSceneIndex()) + " " + w.activeSceneName();
}

// What a step of the scenario reaches in this run (app/run_scenario.h).
class Runner::StepContext final : public StepRunner {
 public:
  // Lives for a single apply() call, so plain references to the launch and the step are enough.
  StepContext(Runner& runner, Launch& launch, const Step& step)
      : runner_(runner), launch_(launch), step_(step) {}
  engine::World& world() override { return launch_.world(); }
  engine::ScriptedInputSource* input() override { return launch_.input(); }
  // Does not stop the run: the problem is logged as an error and kept, and run() makes it the
  // reason only if nothing else failed.
  void problem(const std::string& what) override {
    std::string text = runner_.ctx_.scenario.file.string() + ":" + std::to_string(step_.line) + ": " + what;
    engine::log::error("run: " + text);
    runner_.stepProblems_.push_back(text);
  }
  void touch(engine::Vec2 at) override {
    // Held for one frame, as a finger is: the UI sees it land, then lift.
    if (runner_.liftFinger_) launch_.input()->touchUp(0);
    // A second tap in the same frame uses finger 0 again, which is why a finger still down is
    // lifted first.
    launch_.input()->touchDown(0, at);
    runner_.liftFinger_ = true;
  }
  void releaseAt(double at, std::optional<engine::Key> key,
                 std::optional<engine::InputAxis> axis) override {
    // Only noted here; frame() does the release once the launch's game time gets there.
    runner_.releases_.push_back({at, key, axis});
  }
  std::string substitute(const std::string& text) override {
    return run::substitute(text, runner_.ctx_.demo);
  }
  service::Service* embeddedService() override {
    return runner_.ctx_.embedded ? &runner_.ctx_.embedded->service() : nullptr;
  }
  void textExpectation(std::string what, bool met, std::string found) override {
    // Remembered by line number, so that checkExpectations() can report the text expectations
    // whose moment did not come.
    runner_.textsLookedAt_.insert(step_.line);
    runner_.expectation(step_.line, std::move(what), met, std::move(found));
  }

 private:
  Runner& runner_;
  Launch& launch_;
  const Step& step_;
};

void Runner::apply(Launch& launch, const Step& step) {
  // The time logged is that of the frame before: steps are applied ahead of the frame they are due
  // in.
  engine::log::info("run: step of line " + std::to_string(step.line) + " at " +
                    describe(launch.world().time().time()));
  StepContext context(*this, launch, step);
  runStep(step, context);
}

void Runner::capture(Launch& launch, bool snapshotDue, const std::string& snapshotLabel) {
  // Reading the screen back is costly, so nothing is done unless the recording, a snapshot or the
  // window wants the picture.
  if (!launch.renderer() || (!recording_->wantsFrames() && !snapshotDue && !ctx_.frontend)) return;
  // A frame only the video wants is read back without waiting for it.
  if (recording_->mode() == RecordMode::Video && !snapshotDue && !ctx_.frontend) {
    const engine::render::RenderTexture* shown = launch.renderer()->screen();
    if (shown && !recording_->addScreen(launch.renderer()->device(), *shown))
      fail("the recording failed (see log.txt)");
    return;
  }
  auto screen = launch.renderer()->readScreen();
  // Without a picture there is nothing to keep, and this is not counted as a failure.
  if (!screen) return;
  if (ctx_.frontend) ctx_.frontend->show(*screen);
  // A window's recording follows the real clock, so it plays at the speed it was seen.
  const bool kept = !recording_->wantsFrames() ||
                    (ctx_.frontend ? recording_->addAt(*screen, launch.world().time().realtimeSinceStartup())
                                   : recording_->add(*screen));
  if (!kept) fail("the recording failed (see log.txt)");
  if (snapshotDue) {
    std::string label = sceneLabel(launch) + "  " + describe(launch.world().time().time());
    // In a second launch a closing picture might read "relaunch  0 Menu  1.5 s  last frame"; in
    // the first launch the leading word is absent.
    if (launch.number() > 1) label = "relaunch  " + label;
    if (!snapshotLabel.empty()) label += "  " + snapshotLabel;
    sheet_.add(*screen, std::move(label));
    // A window's recording repeats and drops frames, so its frame numbers are the video's own.
    const std::int64_t frame =
        ctx_.frontend && recording_->wantsFrames() ? recording_->frames() : summary_.frames;
    // frame() counts a frame before it calls capture(), so a picture of the first frame carries
    // number 1.
    summary_.snapshots.push_back({snapshotLabel, launch.world().activeSceneIndex(),
                                  launch.world().time().time(), frame, launch.number()});
  }
}

void Runner::entered(Launch& launch, int index, double at) {
  // Callers add the scene to the summary before they call this, so the size includes it. The third
  // scene, entered at 10.0 s, gives (11.5, 3); if a fourth is entered before 11.5 s, the numbers
  // no longer agree and the picture is dropped.
  if (autoSnapshots_) autoSnapshotsDue_.push_back({at + 1.5, summary_.scenes.size()});
  // Timeline, visits and head segments belong to the first launch; a relaunch gets only its
  // automatic pictures.
  if (launch.number() != 1) return;
  if (timeline_) timeline_->sceneEntered(index, at);
  // The active scene's index is checked because it may lie outside the build list. Counting comes
  // before the segment test below, so the first visit is number 1.
  if (index >= 0 && static_cast<std::size_t>(index) < visits_.size()) ++visits_[static_cast<std::size_t>(index)];
  ScriptedHead* head = launch.head();
  if (!head || ctx_.frontend) return;
  const auto& segments = ctx_.scenario.head.segments;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    // The anchor is compared first: anchors are valid build indices by now, so an index outside
    // the list fails there and visits_ is not read with it.
    if (headAnchors_[i] == index && segments[i].anchor.visit == visits_[static_cast<std::size_t>(index)]) {
      // The head gets the world's realtime rather than the game time `at`, since game time is
      // subject to the time scale.
      const double now = launch.world().time().realtimeSinceStartup();
      head->followFrom(now, segments[i].keyframes);
      engine::log::info("run: the head follows the keyframes of line " + std::to_string(segments[i].line));
    }
  }
}

// The order matters: the last tap is lifted before new steps can tap again, steps come before the
// world runs so that this frame sees them, and the picture is taken last, when the frame's scene
// is known.
void Runner::frame(Launch& launch) {
  engine::World& world = launch.world();
  // The clock of the frame about to run, as the steps are timed against it.
  const double dt = launch.stepped() ? 1.0 / ctx_.scenario.fps : 0.0;
  // At 50 fps with time at 2.00 s and scale 1 this is 2.02 s, so a step due at 2.02 s is applied
  // just before the frame that reaches it. At scale 0 game time stands still and nothing new falls
  // due. With a window the next step is unknown and the current time is used.
  const double upcoming = world.time().time() + dt * world.time().timeScale();

  std::string snapshotLabel;
  bool snapshotDue = false;
  if (liftFinger_) {
    if (engine::ScriptedInputSource* input = launch.input()) input->touchUp(0);
    liftFinger_ = false;
  }
  if (launch.number() == 1 && timeline_ && !ctx_.frontend) {
    for (const Step* step : timeline_->takeDue(upcoming)) {
      // Several snapshot steps due in one frame share one picture, labelled by the last of them.
      if (const auto* s = std::get_if<SnapshotAction>(&step->action)) {
        snapshotDue = true;
        snapshotLabel = s->label;
      }
      apply(launch, *step);
    }
  }
  if (engine::ScriptedInputSource* input = launch.input()) {
    std::erase_if(releases_, [&](const Release& r) {
      // The tolerance absorbs rounding: ten steps of 0.1 s add up to slightly less than 1.0, and a
      // release due at 1.0 should still happen in that frame.
      if (r.at > upcoming + 1e-6) return false;
      if (r.key) input->releaseKey(*r.key);
      if (r.axis) input->setAxis(*r.axis, 0.0f);
      return true;
    });
  }
  if (autoSnapshots_) {
    std::erase_if(autoSnapshotsDue_, [&](const std::pair<double, std::size_t>& due) {
      // A due entry is removed whether or not its picture is taken, so a scene left early is not
      // tried again.
      if (due.first > upcoming + 1e-6) return false;
      if (due.second == summary_.scenes.size()) snapshotDue = true;
      return true;
    });
  }

  // Only stepped runs wait here for requests and the event worker. Their game time stands still
  // between frames, so the real time spent waiting does not shift anything in the scenario.
  if (launch.stepped()) launch.settleNetwork();
  if (auto* events = ZarvexAPIEvents::Instance.get(); events && launch.stepped())
    events->SettleWorker();
  const auto start = Clock::now();
  world.runFrame();
  const double total = millisecondsSince(start);
  // Has to be taken each frame, or the render time would spill into the next one. Of a 12 ms frame
  // with 8 ms of rendering, 4 ms count as logic.
  const double render = launch.takeRenderMilliseconds();
  summary_.logic.add(std::max(0.0, total - render));
  summary_.render.add(render);
  ++summary_.frames;
  // Only the loopback device of a video run gets its mix recorded; a window's output device is
  // just heard.
  if (engine::AudioDevice* audio = launch.audio(); audio && audio->isLoopback() &&
                                                    !recording_->addSound(audio->frameMix()))
    fail("the recording failed (see log.txt)");

  // Checked after the frame, so a scene's entry time is the game time of the frame that loaded it.
  // The summary gets the scene before entered() is called, which counts on that.
  if (launch.sceneChanged()) {
    const double at = world.time().time();
    summary_.scenes.push_back({world.activeSceneIndex(), world.activeSceneName(), at, launch.number()});
    engine::log::info("run: scene " + sceneLabel(launch) + " entered at " + describe(at));
    entered(launch, world.activeSceneIndex(), at);
  }
  capture(launch, snapshotDue, snapshotLabel);
}

bool Runner::runLaunch(int number, double seconds) {
  // Local to this call, so phone, world and sound are gone when it returns. A relaunch finds only
  // what the phone folder and ctx_ kept.
  Launch launch(ctx_, number);
  std::string error;
  if (!installContent(launch.world(), ctx_.content, error)) {
    fail(error);
    return false;
  }
  // Scene names and indices can be resolved only against a world's build list, so a scenario that
  // does not fit is noticed here and not in prepare().
  if (number == 1) {
    std::string problem;
    const engine::SceneList& scenes = launch.world().scenes();
    timeline_ = std::make_unique<Timeline>(ctx_.scenario, scenes, problem);
    visits_.assign(static_cast<std::size_t>(scenes.count()), 0);
    for (const HeadSegment& segment : ctx_.scenario.head.segments) {
      std::optional<int> index;
      // An anchor is either a build index, which must exist, or a scene name to look up.
      if (const int* number = std::get_if<int>(&segment.anchor.scene))
        index = scenes.at(*number) ? std::optional<int>(*number) : std::nullopt;
      else
        index = scenes.indexOf(std::get<std::string>(segment.anchor.scene));
      // The first problem is the one reported, and one found by the timeline comes before those of
      // the segments.
      if (!index && problem.empty())
        problem = ctx_.scenario.file.string() + ":" + std::to_string(segment.line) +
                  ": scene: no such scene in the build list";
      // An entry is added even for an unknown scene, so that headAnchors_ stays in step with the
      // segments; the launch ends below in that case.
      headAnchors_.push_back(index.value_or(-1));
    }
    if (!problem.empty()) {
      badScenario_ = true;
      fail(problem);
      return false;
    }
  }
  // Release times are in the launch's own game time, which starts at 0 again; a leftover from the
  // first launch would fire at the wrong moment in the second.
  releases_.clear();
  liftFinger_ = false;
  engine::World& world = launch.world();
  if (!world.openScene(0)) {
    fail("the start scene (build index 0) cannot be opened");
    return false;
  }
  // The start scene is entered before the first frame.
  launch.sceneChanged();
  // The call above only plants the first marker. Its answer is not used, because the start scene
  // is recorded by hand here; without that call the first frame would report the same scene again.
  summary_.scenes.push_back({0, world.activeSceneName(), 0.0, number});
  entered(launch, 0, 0.0);

  bool more = true;
  while (world.running()) {
    const double now = world.time().time();
    // Tested before the limit. The default limit equals the plan, so with launches of 10 s and 5 s
    // the second ends here at 5 s and the run counts as finished, not stopped.
    if (!ctx_.frontend && now >= seconds - 1e-6) break;
    if (ctx_.frontend && !ctx_.frontend->beforeFrame(world)) {
      // A plain close leaves the failure text empty and ends the launch normally.
      if (const std::string why = ctx_.frontend->failure(); !why.empty()) fail(why);
      break;
    }
    // The limit covers both launches: with a limit of 12 s and a first launch of 10 s, the second
    // is stopped at 2 s.
    if (runSeconds_ + now >= limit_ - 1e-6) {
      stoppedByLimit_ = true;
      more = false;
      break;
    }
    frame(launch);
    // For a window without a time limit the total is infinite, which makes the progress 0.
    progress_.update(sceneLabel(launch), runSeconds_ + world.time().time(), summary_.frames,
                     (runSeconds_ + world.time().time()) / std::min(totalSeconds_, limit_));
    if (!failure_.empty()) return false;
  }
  // The last picture of each launch closes its part of the sheet.
  if (autoSnapshots_) capture(launch, true, "last frame");
  runSeconds_ += world.time().time();
  realSeconds_ += world.time().realtimeSinceStartup();
  // The application quits: its quit hooks run while every service is still there.
  world.quit();
  // Read after the quit, whose hooks may still deal with waiting events, and before the launch is
  // destroyed. The counts add up over both launches.
  if (const ZarvexAPIEvents* events = ZarvexAPIEvents::Instance.get()) {
    for (EventType type : events->LostEvents()) {
      ++summary_.eventsLost;
      ++summary_.eventTypesLost[EventTypeName(type)];
    }
  }
  return more;
}

// Records met and missed expectations alike. A miss does not fail the run here;
// checkExpectations() sums up the misses at the end.
void Runner::expectation(int line, std::string what, bool met, std::string found) {
  if (!met) {
    // A warning and not an error, since the error lines are themselves what one of the
    // expectations looks at.
    engine::log::warning("run: " + ctx_.scenario.file.string() + ":" + std::to_string(line) +
                         ": expected " + what + ", found " + found);
  }
  summary_.expectations.push_back({line, std::move(what), met, std::move(found)});
}

void Runner::checkExpectations() {
  // A text expectation is judged while its step runs. One whose step was not reached has no result
  // yet and is added here as missed.
  for (const Step& step : ctx_.scenario.steps) {
    const auto* text = std::get_if<ExpectTextAction>(&step.action);
    if (text && !textsLookedAt_.contains(step.line))
      expectation(step.line, "the text of " + inQuotes(text->object) + " " + text->test.describe(),
                  false, "nothing: the run never got to the moment it is looked at");
  }
  for (const Expectation& e : ctx_.scenario.expectations) {
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, PrefExpectation>) {
            const std::string what = "the preference " + inQuotes(x.key) + " " + x.test.describe();
            auto it = summary_.prefs.find(x.key);
            if (it == summary_.prefs.end())
              return expectation(e.line, what, false, "no such preference");
            const std::string value = prefText(it->second);
            expectation(e.line, what, x.test.holds(value), inQuotes(value));
          } else if constexpr (std::is_same_v<X, EventExpectation>) {
            // Reads "the service stored 2 login events" with a count of 2, and "the service stored
            // a login event" without one.
            const std::string what =
                "the service stored " +
                (x.count ? std::to_string(*x.count) + " " : std::string("a ")) + x.type + " event" +
                (x.count && *x.count != 1 ? "s" : "");
            // Another service's store cannot be read from here, so the expectation passes with a
            // note saying it was not looked at.
            if (!embedded_)
              return expectation(e.line, what, true, "not looked at: the service is not the run's");
            auto it = summary_.eventTypes.find(x.type);
            const int stored = it == summary_.eventTypes.end() ? 0 : it->second;
            // A given count has to match exactly, so 3 stored events miss an expected 2. Without a
            // count, one event is enough.
            expectation(e.line, what, x.count ? stored == *x.count : stored > 0,
                        std::to_string(stored));
          } else {
            // The remaining kind of expectation: a log without errors. An error line is allowed if
            // it contains any of the allowed texts.
            std::vector<std::string> unexpected;
            for (const std::string& line : errorLines_->lines) {
              const bool allowed = std::any_of(
                  x.allowed.begin(), x.allowed.end(),
                  [&](const std::string& a) { return line.find(a) != std::string::npos; });
              if (!allowed) unexpected.push_back(line);
            }
            expectation(e.line, "no error line in the log but the allowed ones", unexpected.empty(),
                        unexpected.empty()
                            ? "none"
                            : std::to_string(unexpected.size()) +
                                  " other, the first: " + inQuotes(unexpected.front()));
          }
        },
        e.what);
  }
  // Goes over the whole list, so text expectations missed during the run are counted too. `first`
  // points into that list, which does not grow any more.
  std::size_t missed = 0;
  const ExpectationResult* first = nullptr;
  for (const ExpectationResult& r : summary_.expectations) {
    if (r.met) continue;
    ++missed;
    if (!first) first = &r;
  }
  if (first) {
    fail(std::to_string(missed) +
         " expectation(s) not met; the first: " + ctx_.scenario.file.string() + ":" +
         std::to_string(first->line) + ": expected " + first->what + ", found " + first->found);
  }
}

void Runner::readEndState() {
  if (embedded_) {
    summary_.eventsStored = embedded_->service().eventsStored();
    for (const std::string& text : embedded_->service().storedEvents()) {
      // A record that cannot be parsed or has no event type is left out of the counts by type,
      // though it is still part of eventsStored.
      auto record = bindings::json::parse(text);
      if (!record) continue;
      if (auto type = bindings::json::getInt(*record, "eventType"))
        ++summary_.eventTypes[EventTypeName(static_cast<EventType>(*type))];
    }
  }
  // The folder is kept across launches, so these are the preferences as the last launch left them.
  summary_.prefs = readStoredPrefs(ctx_.phoneFolder / "prefs.sqlite");
}

void Runner::finishSummary(RunResult& result) {
  summary_.scenario = ctx_.scenario.name;
  // A window's frame rate is what it ran at.
  summary_.fps = ctx_.frontend && realSeconds_ > 0.0
                     ? static_cast<int>(std::lround(static_cast<double>(summary_.frames) / realSeconds_))
                     : ctx_.scenario.fps;
  summary_.gameSeconds = runSeconds_;
  // At most one of the two outputs is set, depending on the recording's mode.
  summary_.video = recording_ && recording_->mode() == RecordMode::Video ? recording_->output() : std::nullopt;
  summary_.framesFolder =
      recording_ && recording_->mode() == RecordMode::Frames ? recording_->output() : std::nullopt;
  // A copy, so what changes in summary_ after this does not reach the caller.
  result.summary = summary_;
}

RunResult Runner::run() {
  RunResult result;
  if (!prepare(result)) {
    // Without a log sink the reason goes back to the caller only; the summary stays empty either
    // way.
    if (logSink_) {
      engine::log::error("run: " + result.reason);
      engine::log::removeSink(logSink_);
    }
    if (errorLines_) engine::log::removeSink(errorLines_);
    return result;
  }
  totalSeconds_ = ctx_.scenario.seconds + ctx_.scenario.relaunchSeconds;
  // A limit from the options may cut the plan short; the planned seconds themselves are not
  // changed by it.
  limit_ = ctx_.options.seconds.value_or(totalSeconds_);

  if (ctx_.frontend) {
    // A window runs until it is closed, or for --seconds.
    totalSeconds_ = ctx_.options.seconds.value_or(std::numeric_limits<double>::infinity());
    limit_ = totalSeconds_;
  }
  // An exception becomes the reason of a failed run, so the recording, the contact sheet and the
  // summary are still written.
  try {
    // The relaunch takes place only if the first launch reached its planned end without a failure.
    if (runLaunch(1, ctx_.scenario.seconds) && failure_.empty() && !ctx_.frontend &&
        ctx_.scenario.relaunchSeconds > 0.0)
      runLaunch(2, ctx_.scenario.relaunchSeconds);
  } catch (const std::exception& e) {
    fail(std::string("the run stopped: ") + e.what());
  }
  progress_.clear();

  // A window's recording is first held up to the real length of the run, which has to come before
  // finish().
  if (recording_ && ctx_.frontend && !recording_->holdUntil(realSeconds_))
    fail("the recording failed (see log.txt)");
  // Finished even after a failure, so that the pictures up to that point are kept.
  if (recording_ && !recording_->finish()) fail("the recording failed (see log.txt)");
  if (sheet_.size() > 0) {
    engine::gui::Font font;
    if (sheet_.write(ctx_.options.out / "contact-sheet.png", font))
      summary_.contactSheet = "contact-sheet.png";
    else
      fail("the contact sheet cannot be written (see log.txt)");
  }

  if (failure_.empty() && !stepProblems_.empty())
    fail(std::to_string(stepProblems_.size()) + " step(s) could not be carried out; the first: " +
         stepProblems_.front());
  // The scenes the scenario expects, as far as the run got.
  if (failure_.empty() && !ctx_.frontend && !ctx_.scenario.expectScenes.empty()) {
    std::vector<int> entered;
    for (const SceneEntry& e : summary_.scenes)
      if (e.launch == 1) entered.push_back(e.index);
    const auto& expected = ctx_.scenario.expectScenes;
    // Only the common beginning is compared. For an expected 0 2 5, entering 0 2 5 7 agrees;
    // entering only 0 2 agrees just when the limit stopped the run.
    const std::size_t n = std::min(entered.size(), expected.size());
    bool agree = std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n), entered.begin());
    if (!stoppedByLimit_ && entered.size() < expected.size()) agree = false;
    if (!agree) {
      auto list = [](const std::vector<int>& v) {
        std::string s;
        for (int i : v) s += (s.empty() ? "" : " ") + std::to_string(i);
        return s;
      };
      fail("the scenes entered were " + list(entered) + ", the scenario expects " + list(expected) +
           " first");
    }
  }

  // Events that died with the phone's memory are a failure whatever the scenario expects.
  if (summary_.eventsLost > 0) {
    std::string types;
    for (const auto& [name, count] : summary_.eventTypesLost)
      types += (types.empty() ? "" : ", ") + name + " " + std::to_string(count);
    fail(std::to_string(summary_.eventsLost) +
         " usage event(s) were lost, neither cached nor delivered before a quit: " + types);
  }
  // Must come before the expectations, which look at the preferences and event counts read here,
  // and before the embedded service is released.
  readEndState();
  // A run cut short by --seconds never got to what its scenario promises.
  if (!ctx_.frontend && !stoppedByLimit_ && !badScenario_) checkExpectations();

  // A failure outranks a stop by the limit.
  summary_.result = !failure_.empty() ? "failed" : stoppedByLimit_ ? "stopped" : "finished";
  summary_.reason = failure_;
  finishSummary(result);
  if (!writeSummary(summary_, ctx_.options.out / "summary.json") && failure_.empty()) {
    failure_ = "the summary cannot be written";
    // finishSummary() has already copied the summary into the result, so the outcome is changed
    // there directly.
    result.summary.result = "failed";
  }
  if (!failure_.empty()) {
    result.exitCode = badScenario_ ? 2 : 1;
    result.reason = failure_;
    engine::log::error("run: failed: " + failure_);
  } else {
    engine::log::info("run: " + summary_.result + " after " + std::to_string(summary_.frames) + " frames");
  }
  // Service and device go while the sinks are still attached, so anything they log on the way out
  // still reaches log.txt.
  embedded_.reset();
  ctx_.device.reset();
  engine::log::removeSink(errorLines_);
  engine::log::removeSink(logSink_);
  return result;
}

}  // namespace

// Blocks until the run is over. The runner only refers to the scenario and the options, which must
// stay alive that long; without a frontend the run is stepped instead of following the real clock.
RunResult runScenario(const Scenario& scenario, const RunOptions& options, RunFrontend* frontend) {
  Runner runner(scenario, options, frontend);
  return runner.run();
}

}  // namespace run
