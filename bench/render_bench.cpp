// What lens correction costs on the phone's screen: two eye cameras of 960x1080 side by side on
// a 1920x1080 screen, each drawing its picture through a post-render pass, with a world-space
// menu canvas in front of them. The pass is the rig's own lens-correction shader
// (content/shaders/lens_correction.shader, the scene's coefficients 0.55 and 0.55), drawn as the
// rig's NewLensCorrection draws it: through the shader over the part of the eye the lens shows
// (vr/lens_distortion.h), the black rim beyond it filled; the same
// frame with a plain copy pass is measured in the same run, and the program prints the
// correction's cost as a ratio to the copy's, for the passes alone and for the whole frame, and
// the whole corrected stereo frame in milliseconds. It also prints what 16 world menus cost the
// main thread against one, frame by frame alternating (thread CPU time, medians): menus that
// stand still, as most do, and menus whose label changes every frame, so that no picture kept
// from the frame before can stand in for drawing them.
//
// Every measurement ends with the device finishing its work: llvmpipe renders on threads of
// its own, so without it the time would be that of queueing the calls.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "engine/log.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/lamp.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/world.h"
#include "vr/lens_distortion.h"

namespace {

using namespace engine;
using namespace engine::render;

constexpr int kEyeWidth = 960;
constexpr int kEyeHeight = 1080;

constexpr LensCoefficients kLens{0.55f, 0.55f};

// One eye's picture through `material`: the lens correction as the rig draws it (only where the
// lens shows the picture, black beyond), anything else over the whole destination.
bool eyePass(Graphics& graphics, const RenderTexture& source, const RenderTexture& destination,
             const Material& material, const std::vector<glm::vec2>& shown) {
  if (material.shaderName() != "lens_correction") return graphics.blit(source, destination, material);
  return graphics.blit(source, destination, material, shown, Color(0.0f, 0.0f, 0.0f, 1.0f));
}

class EyePass final : public ComponentBase<EyePass> {
 public:
  explicit EyePass(std::shared_ptr<Material> through)
      : material(std::move(through)), shown(lensShownArea(kLens, kEyeWidth, kEyeHeight)) {}
  std::shared_ptr<Material> material;
  std::vector<glm::vec2> shown;

 protected:
  bool hasRenderImageHook() const override { return true; }
  void onRenderImage(RenderTexture& source, RenderTexture& destination) override {
    eyePass(*Graphics::of(world()), source, destination, *material, shown);
  }
};

// The device, once for the program; none on a machine without EGL.
GraphicsDevice* sharedDevice() {
  static std::optional<GraphicsDevice> device = GraphicsDevice::create();
  return device ? &*device : nullptr;
}

std::shared_ptr<Material> passMaterial(bool distortion) {
  if (!distortion) return Material::create("copy");
  auto material = Material::create("lens_correction");
  material->setFloat("_k", kLens.k);
  material->setFloat("_kcube", kLens.kcube);
  return material;
}

// A small lit room and `menus` world menus in front of two eyes, each eye's picture through the
// pass.
struct EyeScene {
  World world;
  Renderer renderer;
  ui::CanvasRenderer canvases;

  // `labels`: each menu has a title.
  EyeScene(GraphicsDevice& device, bool distortion, int menus = 1, bool labels = false)
      : world(std::make_unique<SteppedClock>(1.0 / 60.0), profile()),
        renderer(device),
        canvases(world, renderer) {
    world.setRenderer(&renderer);
    world.services().attach(renderer);
    auto material = passMaterial(distortion);
    for (const float side : {-1.0f, 1.0f}) {
      Object& eye = world.createObject(side < 0 ? "LeftEye" : "RightEye");
      eye.transform().setPosition({side * 0.032f, 0, 0});
      Camera& camera = eye.addComponent<Camera>();
      camera.viewport = {side < 0 ? 0.0f : 0.5f, 0.0f, 0.5f, 1.0f};
      camera.clearMode = ClearMode::SolidColor;
      camera.fieldOfView = 90.0f;
      eye.addComponent<EyePass>(material);
    }
    auto lit = Material::create("lit");
    auto box = Mesh::box();
    for (int i = 0; i < 9; ++i) {
      Object& crate = world.createObject("Crate");
      crate.transform().setPosition({(i % 3 - 1) * 1.5f, (i / 3 - 1) * 1.2f, 4.0f + (i % 2)});
      crate.transform().setLocalEulerAngles({15.0f * i, 20.0f * i, 0});
      crate.addComponent<MeshFilter>(box);
      crate.addComponent<MeshRenderer>(lit);
    }
    Object& lamp = world.createObject("Lamp");
    lamp.transform().setPosition({0, 2, 1});
    lamp.addComponent<Lamp>().color = Color(1.0f, 0.8f, 0.6f, 1.0f);
    for (int i = 0; i < menus; ++i) addMenu(i, menus, labels);
    world.runFrames(2);  // shaders compiled, meshes uploaded, temporaries made
    device.finish();
  }

  ~EyeScene() {
    world.setRenderer(nullptr);
    world.services().detach<Renderer>();
  }

  // A world-space canvas 3 units ahead: a backdrop, a grid of 24 buttons and perhaps a title.
  // Of several, each takes its own cell of a grid over the same area.
  void addMenu(int index, int count, bool label) {
    Object& menu = world.createObject("Menu");
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const float cell = 2.0f / static_cast<float>(side);
    menu.transform().setPosition({side == 1 ? 0.0f : -1.0f + cell * (0.5f + static_cast<float>(index % side)),
                                  side == 1 ? 0.0f : -1.0f + cell * (0.5f + static_cast<float>(index / side)),
                                  3.0f});
    menu.transform().setLocalScale(Vec3(0.005f / static_cast<float>(side)));
    ui::Canvas& canvas = menu.addComponent<ui::Canvas>();
    canvas.setRenderMode(ui::RenderMode::WorldSpace);
    canvas.rectTransform()->setSizeDelta({400.0f, 300.0f});
    menu.addComponent<ui::Image>().color = Color(0.1f, 0.1f, 0.2f, 0.8f);
    for (int i = 0; i < 24; ++i) {
      Object& button = menu.addChild("Button " + std::to_string(i));
      const float x = static_cast<float>(i % 6) * 64.0f - 160.0f;
      const float y = static_cast<float>(i / 6) * 64.0f - 96.0f;
      button.addComponent<ui::RectTransform>().setRectangle({x, y}, {56.0f, 48.0f});
      button.addComponent<ui::Image>().color = Color(0.8f, 0.8f, 0.9f, 1.0f);
    }
    if (label) {
      Object& title = menu.addChild("Title");
      title.addComponent<ui::RectTransform>().setRectangle({0.0f, 130.0f}, {380.0f, 32.0f});
      ui::Text& text = title.addComponent<ui::Text>();
      text.fontSize = 24;
      text.setText("Settings 0");
      titles.push_back(&text);
    }
  }

  // A new title on every menu, as a clock or a counter would show.
  void retitle(std::int64_t frame) {
    for (ui::Text* title : titles) title->setText("Settings " + std::to_string(frame));
  }

  std::vector<ui::Text*> titles;

  static DeviceProfile profile() {
    DeviceProfile p;
    p.screenWidth = 2 * kEyeWidth;
    p.screenHeight = kEyeHeight;
    return p;
  }
};

void TwoEyeFrame(benchmark::State& state) {
  GraphicsDevice* device = sharedDevice();
  if (device == nullptr) {
    state.SkipWithError("no OpenGL ES 3 device on this machine");
    return;
  }
  EyeScene scene(*device, state.range(0) != 0);
  for (auto _ : state) {
    scene.world.runFrame();
    device->finish();
  }
}
BENCHMARK(TwoEyeFrame)->ArgName("distortion")->Arg(0)->Arg(1)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

// The two passes alone: each eye's 960x1080 picture through the material into its half.
void TwoEyePasses(benchmark::State& state) {
  GraphicsDevice* device = sharedDevice();
  if (device == nullptr) {
    state.SkipWithError("no OpenGL ES 3 device on this machine");
    return;
  }
  EyeScene scene(*device, state.range(0) != 0);
  auto material = passMaterial(state.range(0) != 0);
  auto left = RenderTarget::create(kEyeWidth, kEyeHeight);
  auto right = RenderTarget::create(kEyeWidth, kEyeHeight);
  auto output = RenderTarget::create(kEyeWidth, kEyeHeight);
  Graphics& graphics = scene.renderer.graphics();
  const RenderTexture& leftPicture = *scene.renderer.renderTextureOf(*left);
  const RenderTexture& rightPicture = *scene.renderer.renderTextureOf(*right);
  const RenderTexture& into = *scene.renderer.renderTextureOf(*output);
  const auto shown = lensShownArea(kLens, kEyeWidth, kEyeHeight);
  for (auto _ : state) {
    eyePass(graphics, leftPicture, into, *material, shown);
    eyePass(graphics, rightPicture, into, *material, shown);
    device->finish();
  }
}
BENCHMARK(TwoEyePasses)->ArgName("distortion")->Arg(0)->Arg(1)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

// The middle value; `v` gets reordered.
double median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The shared machine's load drifts between two runs, so the figure comes from one run that
// alternates the two passes every iteration and compares their medians.
double& interleavedRatio() {
  static double value = 0.0;
  return value;
}

void TwoEyePassesInterleaved(benchmark::State& state) {
  GraphicsDevice* device = sharedDevice();
  if (device == nullptr) {
    state.SkipWithError("no OpenGL ES 3 device on this machine");
    return;
  }
  EyeScene scene(*device, true);
  auto copy = passMaterial(false);
  auto correction = passMaterial(true);
  auto left = RenderTarget::create(kEyeWidth, kEyeHeight);
  auto right = RenderTarget::create(kEyeWidth, kEyeHeight);
  auto output = RenderTarget::create(kEyeWidth, kEyeHeight);
  Graphics& graphics = scene.renderer.graphics();
  const RenderTexture& leftPicture = *scene.renderer.renderTextureOf(*left);
  const RenderTexture& rightPicture = *scene.renderer.renderTextureOf(*right);
  const RenderTexture& into = *scene.renderer.renderTextureOf(*output);
  const auto shown = lensShownArea(kLens, kEyeWidth, kEyeHeight);
  using Clock = std::chrono::steady_clock;
  const auto timed = [&](const Material& material) {
    const auto start = Clock::now();
    eyePass(graphics, leftPicture, into, material, shown);
    eyePass(graphics, rightPicture, into, material, shown);
    device->finish();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  timed(*copy);
  timed(*correction);
  std::vector<double> copies, corrections;
  for (auto _ : state) {
    copies.push_back(timed(*copy));
    corrections.push_back(timed(*correction));
  }
  const double c = median(copies);
  const double d = median(corrections);
  state.counters["copy_ms"] = c;
  state.counters["correction_ms"] = d;
  if (c > 0.0) interleavedRatio() = d / c;
}
BENCHMARK(TwoEyePassesInterleaved)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

// What more world canvases cost the main thread: the same two-eye frame with 1 and with 16
// titled menus, alternating frame by frame, each frame's thread CPU time (the device finished,
// so what llvmpipe's own threads do is not counted) compared by medians. Argument 0: the menus
// stand still; 1: every title changes every frame (set before the clock starts).
double& canvasCpuRatio(int changing) {
  static double values[2] = {0.0, 0.0};
  return values[changing != 0 ? 1 : 0];
}

double threadCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void WorldCanvasesMainThreadCpu(benchmark::State& state) {
  GraphicsDevice* device = sharedDevice();
  if (device == nullptr) {
    state.SkipWithError("no OpenGL ES 3 device on this machine");
    return;
  }
  const bool changing = state.range(0) != 0;
  // Three pairs of scenes, taking turns: a pair can be slower on one side for its whole life
  // (about 0.3 ms a frame, seen on either scene), so the figure is the middle pair's ratio.
  struct Pair {
    std::unique_ptr<EyeScene> one;
    std::unique_ptr<EyeScene> sixteen;
    std::vector<double> ones;
    std::vector<double> sixteens;
    std::uint64_t redrawn = 0;
    bool oneFirst = true;
    double ratio = 0.0;
  };
  std::array<Pair, 3> pairs;
  for (Pair& p : pairs) {
    p.one = std::make_unique<EyeScene>(*device, true, 1, true);
    p.sixteen = std::make_unique<EyeScene>(*device, true, 16, true);
    p.redrawn = p.sixteen->canvases.painter().atlasRenders();
  }
  std::int64_t frame = 0;
  const auto timed = [&](EyeScene& scene) {
    if (changing) scene.retitle(++frame);
    const double start = threadCpuMilliseconds();
    scene.world.runFrame();
    device->finish();
    return threadCpuMilliseconds() - start;
  };
  std::size_t turn = 0;
  for (auto _ : state) {
    Pair& p = pairs[turn++ % pairs.size()];
    // In turns of one, sixteen, sixteen, one: whatever the driver does every other frame falls
    // on both scenes alike.
    if (p.oneFirst) p.ones.push_back(timed(*p.one));
    p.sixteens.push_back(timed(*p.sixteen));
    if (!p.oneFirst) p.ones.push_back(timed(*p.one));
    p.oneFirst = !p.oneFirst;
  }
  if (pairs.back().ones.empty()) return;
  for (Pair& p : pairs) {
    const double a = median(p.ones);
    p.ratio = a > 0.0 ? median(p.sixteens) / a : 0.0;
  }
  std::array<Pair*, 3> byRatio = {&pairs[0], &pairs[1], &pairs[2]};
  std::sort(byRatio.begin(), byRatio.end(), [](const Pair* x, const Pair* y) { return x->ratio < y->ratio; });
  Pair& middle = *byRatio[1];
  state.counters["one_cpu_ms"] = median(middle.ones);
  state.counters["sixteen_cpu_ms"] = median(middle.sixteens);
  state.counters["lowest_ratio"] = byRatio[0]->ratio;
  state.counters["highest_ratio"] = byRatio[2]->ratio;
  // How many of the 16 canvases were drawn into their picture again, per frame: 0 when they
  // stand still, 16 when every title changes.
  state.counters["sixteen_redrawn"] =
      static_cast<double>(middle.sixteen->canvases.painter().atlasRenders() - middle.redrawn) /
      static_cast<double>(middle.sixteens.size());
  canvasCpuRatio(changing) = middle.ratio;
}
BENCHMARK(WorldCanvasesMainThreadCpu)->ArgName("changing")->Arg(0)->Arg(1)->UseRealTime()->MinTime(4.0)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration next to the console output, for the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
        milliseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The correction's time over the copy's; 0 when either run is missing.
  double ratio(const char* what, const std::string& copy, const std::string& distortion) const {
    const double c = millisecondsOf(copy);
    const double d = millisecondsOf(distortion);
    if (!(c > 0.0) || !(d > 0.0)) return 0.0;
    std::printf("%s: lens correction / copy = %.2f (%.2f ms / %.2f ms)\n", what, d / c, d, c);
    return d / c;
  }

  // Run names carry the options too ("TwoEyePasses/distortion:0/min_time:1.000/real_time"), so
  // a run is found by its benchmark and argument alone. Every run is in milliseconds.
  double millisecondsOf(const std::string& prefix) const {
    for (const auto& [name, ms] : milliseconds_)
      if (name.rfind(prefix, 0) == 0) return ms;
    return 0.0;
  }

 private:
  std::map<std::string, double> milliseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.ratio("two eyes at 960x1080, passes alone", "TwoEyePasses/distortion:0/",
                 "TwoEyePasses/distortion:1/");
  reporter.ratio("two eyes at 960x1080, whole frame", "TwoEyeFrame/distortion:0/",
                 "TwoEyeFrame/distortion:1/");
  if (interleavedRatio() > 0.0) {
    std::printf("two eyes at 960x1080, passes alternating: lens correction / copy = %.2f "
                "(medians)\n",
                interleavedRatio());
    bench::printFigure(4, "lens_correction_ratio", interleavedRatio(), "ratio", "<=", "1.2",
                       "lens correction / a plain copy at 1920x1080 (two 960x1080 eyes)");
  }
  if (canvasCpuRatio(0) > 0.0)
    bench::printFigure(11, "world_canvases_cpu_ratio", canvasCpuRatio(0), "ratio", "<=", "1.5",
                       "16 world canvases / 1, main-thread CPU of the stereo frame");
  if (canvasCpuRatio(1) > 0.0)
    bench::printFigure(11, "world_canvases_changing_cpu_ratio", canvasCpuRatio(1), "ratio", "record",
                       "-", "the same with every canvas's title changing every frame");
  if (const double frame = reporter.millisecondsOf("TwoEyeFrame/distortion:1/"); frame > 0.0)
    bench::printFigure(4, "stereo_frame_ms", frame, "ms", "record", "-",
                       "whole stereo frame: two eyes, world canvas, lens correction");
  benchmark::Shutdown();
  return 0;
}
