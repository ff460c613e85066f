// One frame of the cabin in its steady state, as the headset runs it: the film playing on both
// screens, the lamps following it, the gaze resting on a world menu in front of the user with the
// dwell ring filling, the platform menu closed over the screen. The phone comes there the way
// the user does: start scene against the in-process reference service (start-up ad included),
// intro, cabin, a steady gaze at the switch, then back to the front. Every component of the
// experience runs (the client's survivors, the rig, the switch, the lighting, the gaze module,
// the menu's GUI pass); rendering is left out by a renderer that draws nothing and only starts
// each GUI pass (bench/logic_only_renderer.h), so the overlay's hooks still record their drawing.
//
// The cabin as shipped has no world menu, so the scene gets one here, as the interaction
// layer's test scene has it: a world-space canvas locked to the centre of the view, with a
// button straight ahead, which the gaze module of the rig's menu-canvas controller operates.
//
// Prints, on a stepped 90 Hz clock, the frame's logic as a share of an 11.1 ms frame (thread
// CPU time, the median of several windows; the wall time beside it), how much of it taking the
// film's picture is (the player decodes one frame ahead on its own thread; the frame waits for
// it when it is late and copies the picture), and the heap allocations per frame in that state
// (all of them, the usage events' look into their cache folder every 10 s included). Two settings of the gaze are measured: a dwell
// longer than the run (the ring filling, the figure) and the default 2 s dwell, which clicks the
// button every 8 s (the clicks' allocations show in its count).
//
// Then the same cabin drawn by the real renderer on the EGL device, as `zarvex run` draws it
// (the rig's two eyes through the lens correction at 1920x1080, the world canvases, the GUI
// overlay): the lit shader against the unlit one in alternating blocks of frames (medians of
// each frame's wall time, the device finished), and the heap allocations per frame with the
// platform menu open and three world canvases in the room.
//
// The simulated phone's sensors are the phone's and the maker's library's work, not the
// experience's: their time and allocations (the library's float[] answer to the rig each frame,
// as a JNI call makes one) are printed apart and left out of the figures; the head's samples
// are synthesized without allocating.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_content.h"
#include "app/run_head.h"
#include "app/run_phone.h"
#include "app/run_service.h"
#include "bench/allocation_counter.h"
#include "bench/figure.h"
#include "bench/logic_only_renderer.h"
#include "bindings/java.h"
#include "bindings/video/video_player.h"
#include "content/scenes/build_list.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/render/graphics_device.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_2d.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/rect_transform.h"
#include "engine/world.h"
#include "experience/start_switch_script.h"
#include "interaction/ui_controls.h"
#include "interaction/vr_canvas.h"
#include "interaction/vr_canvas_ui_controller.h"
#include "interaction/vr_input_module.h"
#include "platform/menu/znui_base.h"
#include "sim/android_classes.h"
#include "sim/imu_synthesis.h"
#include "sim/phone_sensors.h"
#include "sim/simulated_phone.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrameSeconds = 1.0 / 90.0;
constexpr double kBudgetMilliseconds = 11.1;
// The switch is on the right wall: this yaw puts the main camera (the left eye) on it.
constexpr double kSwitchYaw = 64.0;
constexpr int kWindows = 5;
constexpr int kWindowFrames = 720;  // 8 s each; all of them fit in the 60 s film
constexpr float kRestingDwell = 1.0e6f;
constexpr float kDefaultDwell = 2.0f;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts the lines logged; warnings and errors also go to stderr, written without allocating.
class CountingSink final : public engine::LogSink {
 public:
  void write(engine::LogLevel level, std::string_view line) override {
    lines.fetch_add(1, std::memory_order_relaxed);
    if (level == engine::LogLevel::Info) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::atomic<std::uint64_t> lines{0};
};

// The head as a keyframed trajectory that the bench changes between frames (run::ScriptedHead),
// read by every sensor through its own stream. A stream synthesizes from its own copy of the
// trajectory and takes a new copy only when the head was given new keyframes, so reading a
// sample allocates nothing.
struct HeadPlan {
  run::ScriptedHead head;
  std::uint64_t version = 0;
  void turnTo(double realTime, double yaw, double easeSeconds) {
    head.turnTo(realTime, yaw, 0.0, easeSeconds);
    ++version;
  }
};

class PlannedHeadStream final : public sim::ImuStream {
 public:
  explicit PlannedHeadStream(std::shared_ptr<const HeadPlan> plan)
      : plan_(std::move(plan)), stream_(plan_->head.trajectory(), settings()) {}
  sim::SensorAxes axes() const override { return stream_.axes(); }
  const sim::ImuSample* peek() override {
    if (version_ != plan_->version) {
      // The past stays as it was (ScriptedHead keeps it), so the sample index carries over.
      stream_ = sim::SynthesizedImuStream(plan_->head.trajectory(), settings());
      for (std::int64_t i = 0; i < taken_; ++i) stream_.pop();
      version_ = plan_->version;
    }
    return stream_.peek();
  }
  void pop() override {
    (void)peek();
    stream_.pop();
    ++taken_;
  }
  std::unique_ptr<sim::ImuStream> clone() const override {
    return std::make_unique<PlannedHeadStream>(*this);
  }

 private:
  static sim::ImuSynthesisSettings settings() { return sim::exactImuSettings(); }
  std::shared_ptr<const HeadPlan> plan_;
  sim::SynthesizedImuStream stream_;
  std::uint64_t version_ = 0;
  std::int64_t taken_ = 0;
};

// The maker's sensor library as the simulated phone answers it over the Java bridge, with the
// allocations of its answers counted: "getHeadMatrix" hands back a fresh float[] each call, as a
// JNI call makes one on the Java heap, so that one is the phone's, not the experience's.
class CountedHeadTrackerClass final : public bindings::JavaClassDefinition {
 public:
  explicit CountedHeadTrackerClass(std::shared_ptr<sim::HeadTracker> tracker)
      : tracker_(std::move(tracker)) {}
  std::optional<bindings::JavaValue> callStatic(std::string_view method,
                                                bindings::JavaArgs args) override {
    if (method != "getHeadMatrix" || !args.empty()) return std::nullopt;
    bench::AllocationWindow window;
    const auto m = tracker_->headMatrix();
    bindings::JavaValue answer(std::vector<float>(m.begin(), m.end()));
    allocations += window.count();
    return answer;
  }
  std::shared_ptr<bindings::JavaInstance> construct(bindings::JavaArgs args) override {
    if (args.size() != 1) return nullptr;
    return std::make_shared<Library>(tracker_);
  }
  std::uint64_t allocations = 0;

 private:
  class Library final : public bindings::JavaInstance {
   public:
    explicit Library(std::shared_ptr<sim::HeadTracker> tracker)
        : JavaInstance(std::string(sim::kHeadTrackerClassName)), tracker_(std::move(tracker)) {}
    std::optional<bindings::JavaValue> call(std::string_view method,
                                            bindings::JavaArgs args) override {
      if (method != "ActivateSensor" || !args.empty()) return std::nullopt;
      tracker_->activate();
      return bindings::JavaValue(true);
    }

   private:
    std::shared_ptr<sim::HeadTracker> tracker_;
  };
  std::shared_ptr<sim::HeadTracker> tracker_;
};

// Sits before the film player in the cabin and asks the player for its picture first, so taking
// the picture due in this frame (waiting for the look-ahead, copying it) happens here, where it
// is timed; the player's own hook then finds the picture up to date.
class FilmDecodeProbe final : public engine::ComponentBase<FilmDecodeProbe> {
 public:
  engine::Ref<bindings::VideoPlayer> player;
  Clock::duration spent{};
  std::uint64_t pictures = 0;

 protected:
  void onUpdate() override {
    bindings::VideoPlayer* film = player.get();
    if (!film) return;
    const auto start = Clock::now();
    const std::uint64_t counter = film->frameCounter();
    spent += Clock::now() - start;
    if (counter != last_) ++pictures;
    last_ = counter;
  }

 private:
  std::uint64_t last_ = 0;
};

// The world menu the gaze rests on; the rig's controller, which brings the gaze module, gets the
// bench's dwell time.
void addWorldMenu(engine::World& world, float dwellSeconds, int* clicks) {
  engine::Object* rig = world.find("VRCameraRig");
  VR_canvasUIcontroller* controller = rig ? rig->getComponent<VR_canvasUIcontroller>() : nullptr;
  if (!controller) {
    engine::log::error("cabin_bench: the cabin's rig has no VR_canvasUIcontroller");
    return;
  }
  controller->lookToPressTime = dwellSeconds;
  controller->Init();

  engine::Object& menu = world.createObject("CabinMenu");
  menu.addComponent<engine::ui::RectTransform>().setSizeDelta({600.0f, 400.0f});
  menu.addComponent<engine::ui::Canvas>().setRenderMode(engine::ui::RenderMode::WorldSpace);
  menu.addComponent<engine::ui::GraphicRaycaster>();
  auto& binding = menu.addComponent<VR_canvas>();
  // Locked to the centre of the view, so the gaze stays on the button whatever the head does.
  binding.bindType = VR_canvas::BindType::FixedInCenter;
  binding.scale = 0.4f;
  makeImage(menu, "Backdrop", engine::Vec2(0.0f), {600.0f, 400.0f}, {0.1f, 0.12f, 0.18f, 0.9f});
  makeLabel(menu, "Title", {0.0f, 140.0f}, {560.0f, 60.0f}, "Look at the button", 32).color =
      engine::Color(1.0f);
  makeButton(menu, "Button", {0.0f, 0.0f}, {260.0f, 90.0f}, "Press me")
      .onClick.addListener([clicks] { ++*clicks; });
  makeToggle(menu, "Toggle", {0.0f, -120.0f}, {260.0f, 50.0f}, "Switch");
}

// A world-space panel with a title and a row of buttons, `offset` from the view's centre: one
// more canvas in the room for the rendered frame to draw.
void addWorldPanel(engine::World& world, const std::string& name, engine::Vec3 position) {
  engine::Object& panel = world.createObject(name);
  panel.transform().setPosition(position);
  panel.transform().setLocalScale(engine::Vec3(0.002f));
  panel.addComponent<engine::ui::RectTransform>().setSizeDelta({500.0f, 300.0f});
  panel.addComponent<engine::ui::Canvas>().setRenderMode(engine::ui::RenderMode::WorldSpace);
  makeImage(panel, "Backdrop", engine::Vec2(0.0f), {500.0f, 300.0f}, {0.15f, 0.1f, 0.1f, 0.85f});
  makeLabel(panel, "Title", {0.0f, 110.0f}, {460.0f, 50.0f}, name, 28).color = engine::Color(1.0f);
  for (int i = 0; i < 3; ++i) {
    makeButton(panel, "Button" + std::to_string(i), {-150.0f + 150.0f * static_cast<float>(i), -40.0f},
               {130.0f, 60.0f}, "Choice " + std::to_string(i + 1));
  }
}

struct Window {
  int frames = 0;
  double wallSeconds = 0.0;
  double cpuSeconds = 0.0;
  double decodeSeconds = 0.0;
  double sensorSeconds = 0.0;
  double sensorCpuSeconds = 0.0;
  int clicks = 0;
  std::uint64_t pictures = 0;
  std::uint64_t allocations = 0;
  std::uint64_t sensorAllocations = 0;
  int framesThatAllocated = 0;
  std::uint64_t logLines = 0;
  std::vector<double> frameMilliseconds;
};

// The phone in the cabin: one launch of the app, as `zarvex run` makes it, on the stepped clock.
class CabinPhone {
 public:
  CabinPhone(run::EmbeddedService& service, float dwellSeconds)
      : plan_(std::make_shared<HeadPlan>()),
        phone_(phoneOptions(), service.clientSettings()),
        library_(std::make_shared<CountedHeadTrackerClass>(
            phone_.phone().sensors()->headTracker())) {
    phone_.phone().bridge().registerClass(std::string(sim::kHeadTrackerClassName), library_);
    phone_.phone().setFrameRenderer(std::make_unique<bench::LogicOnlyRenderer>(*phone_.phone().gui()));

    run::ContentSetup setup;
    setup.service = service.clientSettings();
    std::string error;
    if (!run::installContent(world(), setup, error)) {
      error_ = error;
      return;
    }
    if (world().scenes().count() <= content::kCabinSceneIndex) {
      error_ = "the build list has no cabin";
      return;
    }
    // The cabin with its film probe in front of everything and the world menu after it.
    std::vector<engine::SceneEntry> entries;
    for (int i = 0; i < world().scenes().count(); ++i) entries.push_back(*world().scenes().at(i));
    auto& cabin = entries[static_cast<std::size_t>(content::kCabinSceneIndex)];
    cabin.build = [build = cabin.build, dwellSeconds, clicks = clicks_.get()](engine::World& w) {
      auto& probe = w.createObject("FilmDecodeProbe").addComponent<FilmDecodeProbe>();
      build(w);
      if (auto* film = w.findFirst<bindings::VideoPlayer>(engine::Inactive::Include))
        probe.player = *film;
      addWorldMenu(w, dwellSeconds, clicks);
    };
    world().setScenes(engine::SceneList(std::move(entries)));
  }

  CabinPhone(const CabinPhone&) = delete;
  CabinPhone& operator=(const CabinPhone&) = delete;

  // Start scene, intro, cabin, the gaze at the switch until the film starts, back to the front
  // and a few seconds there. Empty when the steady state was reached, else what went wrong.
  std::string reachSteadyState() {
    if (!error_.empty()) return error_;
    if (!world().openScene(content::kStartSceneIndex)) return "the start scene does not open";
    if (!runUntil([&] { return world().activeSceneIndex() == content::kCabinSceneIndex; }, 90 * 60))
      return "the cabin did not come within 60 s";
    runFrames(45);
    plan_->turnTo(world().time().realtimeSinceStartup(), kSwitchYaw, 0.5);
    StartSwitchScript* lever = world().findFirst<StartSwitchScript>();
    if (!lever) return "the cabin has no switch";
    if (!runUntil([&] { return lever->counter > 0; }, 90 * 10))
      return "the gaze at the switch did not start the film";
    plan_->turnTo(world().time().realtimeSinceStartup(), 0.0, 0.5);
    runFrames(3 * 90);
    film_ = world().findFirst<bindings::VideoPlayer>();
    gaze_ = world().findFirst<VRInputModule>();
    probe_ = world().findFirst<FilmDecodeProbe>();
    if (!film_ || !film_->isPlaying()) return "the film is not playing";
    if (!gaze_) return "the cabin has no gaze module";
    if (!probe_) return "the film probe is missing";
    if (!gaze_->currentLook) return "the gaze rests on nothing";
    return {};
  }

  Window measure(int frames) {
    Window w;
    w.frames = frames;
    w.frameMilliseconds.reserve(static_cast<std::size_t>(frames));
    const auto decodeBefore = probe_->spent;
    const auto sensorBefore = sensorTime_;
    const double sensorCpuBefore = sensorCpu_;
    const int clicksBefore = *clicks_;
    const std::uint64_t picturesBefore = probe_->pictures;
    const std::uint64_t sensorAllocationsBefore = sensorAllocations_ + library_->allocations;
    const std::uint64_t linesBefore = sink().lines.load();
    bench::AllocationWindow allocations;
    const double cpuStart = threadCpuSeconds();
    const auto wallStart = Clock::now();
    for (int i = 0; i < frames; ++i) {
      const std::uint64_t before = experienceAllocations();
      const auto start = Clock::now();
      frame();
      w.frameMilliseconds.push_back(seconds(Clock::now() - start) * 1e3);
      if (experienceAllocations() != before) ++w.framesThatAllocated;
    }
    w.wallSeconds = seconds(Clock::now() - wallStart);
    w.cpuSeconds = threadCpuSeconds() - cpuStart;
    w.sensorAllocations = sensorAllocations_ + library_->allocations - sensorAllocationsBefore;
    w.allocations = allocations.count() - w.sensorAllocations;
    w.decodeSeconds = seconds(probe_->spent - decodeBefore);
    w.sensorSeconds = seconds(sensorTime_ - sensorBefore);
    w.sensorCpuSeconds = sensorCpu_ - sensorCpuBefore;
    w.clicks = *clicks_ - clicksBefore;
    w.pictures = probe_->pictures - picturesBefore;
    w.logLines = sink().lines.load() - linesBefore;
    return w;
  }

  // From here on the frame is drawn by the real renderer on `device`, as `zarvex run` draws it:
  // the rig's two eyes through the lens correction, the world canvases, the GUI overlay.
  void renderWith(engine::render::GraphicsDevice& device) {
    device_ = &device;
    phone_.renderOn(device);
  }
  engine::render::Renderer& renderer() { return *phone_.phone().renderer(); }
  // One frame, finished by the device (llvmpipe draws on threads of its own); its wall time in
  // milliseconds.
  double renderedFrame() {
    const auto start = Clock::now();
    frame();
    device_->finish();
    return seconds(Clock::now() - start) * 1e3;
  }
  void runRenderedFrames(int count) {
    for (int i = 0; i < count && world().running(); ++i) renderedFrame();
  }

  bool filmPlaying() const { return film_ && film_->isPlaying(); }
  // The film's pictures shown so far, and what copying one into the screens' texture costs, in
  // seconds (FilmTexture's copy, timed apart on the player's current picture).
  std::uint64_t filmPictures() const { return probe_->pictures; }
  double pictureCopySeconds() {
    auto texture = engine::render::Texture2D::create(1, 1);
    const auto copy = [&] {
      return texture->setPixels(film_->width(), film_->height(), film_->pixels(),
                                engine::render::RowOrder::TopDown);
    };
    if (!copy()) return 0.0;
    constexpr int kCopies = 200;
    const auto start = Clock::now();
    for (int i = 0; i < kCopies; ++i) (void)copy();
    return seconds(Clock::now() - start) / kCopies;
  }
  VRInputModule& gaze() { return *gaze_; }
  engine::World& world() { return phone_.world(); }
  // Every allocation so far but the simulated phone's.
  std::uint64_t experienceAllocations() const {
    return bench::allocationCount() - sensorAllocations_ - library_->allocations;
  }

  static CountingSink& sink() {
    static CountingSink* sink = [] {
      auto shared = std::make_shared<CountingSink>();
      engine::log::addSink(shared);
      static std::shared_ptr<CountingSink> keep = shared;
      return shared.get();
    }();
    return *sink;
  }

 private:
  // The phone as `zarvex run` makes it, with the sensor library's share of each frame kept apart
  // (its class is registered by the constructor, counting its answers' allocations).
  sim::SimulatedPhoneOptions phoneOptions() {
    sim::SimulatedPhoneOptions o;
    o.profile.screenWidth = 1920;
    o.profile.screenHeight = 1080;
    o.profile.dpi = 420.0f;
    o.profile.orientation = engine::ScreenOrientation::LandscapeLeft;
    o.profile.systemLanguage = engine::SystemLanguage::English;
    o.frameSeconds = kFrameSeconds;
    o.motion = std::make_unique<PlannedHeadStream>(plan_);
    o.sensorLibrary = false;
    o.advanceSensors = [this](sim::PhoneSensors& sensors, double realTime) {
      bench::AllocationWindow allocations;
      const double cpuStart = threadCpuSeconds();
      const auto start = Clock::now();
      sensors.advanceTo(realTime);
      sensorTime_ += Clock::now() - start;
      sensorCpu_ += threadCpuSeconds() - cpuStart;
      sensorAllocations_ += allocations.count();
    };
    o.gui = true;
    return o;
  }

  // Requests in flight are waited for before the next frame (bounded), as `zarvex run` does on
  // the stepped clock, so the run does not depend on the machine's speed.
  void frame() {
    phone_.settleRequests();
    phone_.world().runFrame();
  }
  void runFrames(int count) {
    for (int i = 0; i < count && world().running(); ++i) frame();
  }
  template <class Done>
  bool runUntil(Done done, int maxFrames) {
    for (int i = 0; i < maxFrames && world().running(); ++i) {
      frame();
      if (done()) return true;
    }
    return false;
  }

  // Written by the sensors' poller, so made before the phone.
  Clock::duration sensorTime_{};
  double sensorCpu_ = 0.0;
  std::uint64_t sensorAllocations_ = 0;
  std::shared_ptr<int> clicks_ = std::make_shared<int>(0);
  std::shared_ptr<HeadPlan> plan_;
  run::AppPhone phone_;
  std::shared_ptr<CountedHeadTrackerClass> library_;
  engine::render::GraphicsDevice* device_ = nullptr;
  bindings::VideoPlayer* film_ = nullptr;
  VRInputModule* gaze_ = nullptr;
  FilmDecodeProbe* probe_ = nullptr;
  std::string error_;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  return v[at];
}

struct Result {
  double cpuPercent = 0.0;
  double wallPercent = 0.0;
  double decodeShare = 0.0;
  double copyShare = 0.0;
  double sensorPercent = 0.0;
  double allocationsPerFrame = 0.0;
  std::uint64_t allocations = 0;
  int framesThatAllocated = 0;
  int clicks = 0;
};

// Runs the windows and prints them; none when the steady state was not reached.
std::optional<Result> runCabin(run::EmbeddedService& service, float dwellSeconds,
                               const char* title) {
  CabinPhone phone(service, dwellSeconds);
  if (std::string problem = phone.reachSteadyState(); !problem.empty()) {
    std::fprintf(stderr, "cabin_bench (%s): %s\n", title, problem.c_str());
    return std::nullopt;
  }
  std::printf("\n%s: %d windows of %d frames at 90 Hz, per frame\n", title, kWindows,
              kWindowFrames);
  std::printf("  %-6s %9s %9s %9s %9s %9s %9s %7s %6s %5s\n", "window", "cpu ms", "wall ms",
              "median", "p99", "decode", "sensors", "allocs", "clicks", "lines");
  std::vector<Window> windows;
  std::vector<double> cpuMs, wallMs, sensorMs;
  Result r;
  int frames = 0;
  for (int i = 0; i < kWindows; ++i) {
    Window w = phone.measure(kWindowFrames);
    const double n = static_cast<double>(w.frames);
    // The simulated sensors' work comes off both clocks.
    cpuMs.push_back((w.cpuSeconds - w.sensorCpuSeconds) * 1e3 / n);
    wallMs.push_back((w.wallSeconds - w.sensorSeconds) * 1e3 / n);
    sensorMs.push_back(w.sensorCpuSeconds * 1e3 / n);
    r.allocations += w.allocations;
    r.framesThatAllocated += w.framesThatAllocated;
    r.clicks += w.clicks;
    frames += w.frames;
    std::printf("  %-6d %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f %7.4f %6d %5llu\n", i + 1,
                cpuMs.back(), wallMs.back(), median(w.frameMilliseconds),
                percentile(w.frameMilliseconds, 0.99), w.decodeSeconds * 1e3 / n, sensorMs.back(),
                static_cast<double>(w.allocations) / n, w.clicks,
                static_cast<unsigned long long>(w.logLines));
    windows.push_back(std::move(w));
  }
  if (!phone.filmPlaying())
    std::fprintf(stderr, "cabin_bench (%s): the film ended during the measurement\n", title);
  const double copySeconds = phone.pictureCopySeconds();
  std::vector<double> decodeShares, copyShares;
  for (const Window& w : windows) {
    const double logicWall = w.wallSeconds - w.sensorSeconds;
    if (logicWall <= 0.0) continue;
    decodeShares.push_back(w.decodeSeconds / logicWall);
    copyShares.push_back(static_cast<double>(w.pictures) * copySeconds / logicWall);
  }
  r.cpuPercent = 100.0 * median(cpuMs) / kBudgetMilliseconds;
  r.wallPercent = 100.0 * median(wallMs) / kBudgetMilliseconds;
  r.decodeShare = median(decodeShares);
  r.copyShare = median(copyShares);
  r.sensorPercent = 100.0 * median(sensorMs) / kBudgetMilliseconds;
  r.allocationsPerFrame = static_cast<double>(r.allocations) / static_cast<double>(frames);
  std::printf("  logic: %.3f %% of an 11.1 ms frame (thread CPU time, median window; wall %.3f "
              "%%)\n",
              r.cpuPercent, r.wallPercent);
  std::printf("  of which the film: taking the picture %.0f %%, the copy into the screens' texture %.0f %%"
              " (%.3f ms a picture); the rest %.3f %% of a frame\n",
              100.0 * r.decodeShare, 100.0 * r.copyShare, copySeconds * 1e3,
              r.cpuPercent * std::max(0.0, 1.0 - r.decodeShare - r.copyShare));
  std::printf("  the simulated sensors, left out: %.3f %% of a frame\n", r.sensorPercent);
  std::printf("  heap allocations per frame: %.4f (%llu in %d of %d frames", r.allocationsPerFrame,
              static_cast<unsigned long long>(r.allocations), r.framesThatAllocated, frames);
  if (r.clicks > 0) std::printf("; %d clicks", r.clicks);
  std::printf(")\n");
  return r;
}

struct RenderedResult {
  double litMs = 0.0;
  double unlitMs = 0.0;
  double allocationsPerFrame = -1.0;
};

// The cabin drawn by the real renderer on the device: the lit shader against the unlit one in
// short alternating blocks of frames (the lit materials switched to the unlit shader and back;
// each block's first frames, which rebuild the materials, left out; medians compared), then the
// heap allocations per frame with the platform menu open and three world canvases in the room.
std::optional<RenderedResult> runRenderedCabin(run::EmbeddedService& service) {
  static std::optional<engine::render::GraphicsDevice> device =
      engine::render::GraphicsDevice::create();
  if (!device) {
    std::fprintf(stderr, "cabin_bench: no OpenGL ES 3 device; the rendered cabin is not measured\n");
    return std::nullopt;
  }
  CabinPhone phone(service, kRestingDwell);
  if (std::string problem = phone.reachSteadyState(); !problem.empty()) {
    std::fprintf(stderr, "cabin_bench (rendered): %s\n", problem.c_str());
    return std::nullopt;
  }
  phone.renderWith(*device);
  phone.runRenderedFrames(30);
  engine::render::Renderer& renderer = phone.renderer();
  // Every material of the lit shader, switched to the unlit one and back: both stay compiled,
  // so the blocks can be short and the machine's load drifts little within a pair of them.
  std::vector<engine::render::Material*> litMaterials;
  for (const auto* meshRenderer : phone.world().findAll<engine::render::MeshRenderer>()) {
    engine::render::Material* material = meshRenderer->material.get();
    if (material && material->shaderName() == "lit" &&
        std::find(litMaterials.begin(), litMaterials.end(), material) == litMaterials.end())
      litMaterials.push_back(material);
  }
  if (litMaterials.empty() || !renderer.hasShader("unlit")) {
    std::fprintf(stderr, "cabin_bench: no lit materials in the cabin, or no unlit shader\n");
    return std::nullopt;
  }
  RenderedResult r;
  constexpr int kBlocks = 48;
  constexpr int kBlockFrames = 8;
  constexpr int kSettleFrames = 2;
  std::vector<double> litMs, unlitMs;
  for (int block = 0; block < kBlocks; ++block) {
    for (const bool lighting : {true, false}) {
      for (engine::render::Material* material : litMaterials)
        material->setShaderName(lighting ? "lit" : "unlit");
      for (int i = 0; i < kBlockFrames; ++i) {
        const double ms = phone.renderedFrame();
        if (i >= kSettleFrames) (lighting ? litMs : unlitMs).push_back(ms);
      }
    }
  }
  for (engine::render::Material* material : litMaterials) material->setShaderName("lit");
  r.litMs = median(litMs);
  r.unlitMs = median(unlitMs);
  std::printf("\nrendered cabin, stereo with lens correction, 1920x1080 (%zu frames of each, "
              "alternating blocks of %d):\n  lit %.3f ms, unlit %.3f ms a frame (medians): "
              "lit / unlit = %.3f\n",
              litMs.size(), kBlockFrames - kSettleFrames, r.litMs, r.unlitMs,
              r.unlitMs > 0.0 ? r.litMs / r.unlitMs : 0.0);

  // The platform menu open over the screen, and two more world canvases beside the gaze's.
  addWorldPanel(phone.world(), "LeftPanel", {-1.2f, 0.3f, 2.2f});
  addWorldPanel(phone.world(), "RightPanel", {1.2f, 0.3f, 2.2f});
  ZNUIBase* menu = ZNUIBase::Instance.get();
  if (!menu) {
    std::fprintf(stderr, "cabin_bench (rendered): the platform menu is missing\n");
    return r;
  }
  menu->UIPanelAction();
  phone.runRenderedFrames(menu->AnimationFrames + 30);
  if (!menu->FreemiumRoot || !menu->FreemiumRoot->activeInHierarchy()) {
    std::fprintf(stderr, "cabin_bench (rendered): the platform menu did not open\n");
    return r;
  }
  constexpr int kAllocationFrames = 180;
  const std::uint64_t start = phone.experienceAllocations();
  int framesThatAllocated = 0;
  for (int i = 0; i < kAllocationFrames; ++i) {
    const std::uint64_t before = phone.experienceAllocations();
    phone.renderedFrame();
    if (phone.experienceAllocations() != before) ++framesThatAllocated;
  }
  const std::uint64_t allocations = phone.experienceAllocations() - start;
  r.allocationsPerFrame = static_cast<double>(allocations) / kAllocationFrames;
  std::printf("  menu open, three world canvases: %.4f heap allocations per frame (%llu in %d of %d "
              "frames; the simulated sensors' left out)\n",
              r.allocationsPerFrame, static_cast<unsigned long long>(allocations),
              framesThatAllocated, kAllocationFrames);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  // scripts/bench hands every program Google Benchmark's options; this one has none of its own.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_", 12) != 0) {
      std::fprintf(stderr, "cabin_bench: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  (void)CabinPhone::sink();
  std::string error;
  auto service = run::EmbeddedService::start(error);
  if (!service) {
    std::fprintf(stderr, "cabin_bench: %s\n", error.c_str());
    return 1;
  }
  const auto resting = runCabin(*service, kRestingDwell, "gaze resting on a button, ring filling");
  runCabin(*service, kDefaultDwell, "the default 2 s dwell, a click every 8 s");
  const auto rendered = runRenderedCabin(*service);
  if (!resting) return 1;
  bench::printFigure(1, "cabin_frame_logic_percent", resting->cpuPercent, "percent", "<=", "1",
                     "logic of one cabin frame (film, gaze on a menu), share of 11.1 ms");
  bench::printFigure(2, "cabin_frame_allocations", resting->allocationsPerFrame, "allocations",
                     "<=", "0", "heap allocations per cabin frame, steady state");
  if (rendered && rendered->allocationsPerFrame >= 0.0)
    bench::printFigure(2, "cabin_rendered_frame_allocations", rendered->allocationsPerFrame,
                       "allocations", "<=", "0",
                       "heap allocations per rendered cabin frame: stereo, lens correction, menu "
                       "open, three world canvases");
  if (rendered && rendered->unlitMs > 0.0)
    bench::printFigure(10, "cabin_lit_unlit_ratio", rendered->litMs / rendered->unlitMs, "ratio",
                       "<=", "1.15", "rendered cabin stereo frame, lit shader / unlit shader");
  return 0;
}
