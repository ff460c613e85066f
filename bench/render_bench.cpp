// What lens correction costs: two eye cameras at 1920x1080 each, side by side on a 3840x1080
// screen, each drawing its picture through a post-render pass. The pass is a radial
// pre-distortion of the picture about the viewport's centre (what a lens-correction shader
// does); the same frame with a plain copy pass is measured in the same run, and the program
// prints the distortion pass's cost as a ratio to the copy pass's, for the pass alone and for
// the whole frame.
//
// Every measurement ends with the device finishing its work: llvmpipe renders on threads of
// its own, so without it the time would be that of queueing the calls.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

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
#include "engine/world.h"

namespace {

using namespace engine;
using namespace engine::render;

constexpr int kEyeWidth = 1920;
constexpr int kEyeHeight = 1080;

// The picture pushed out from the centre by 1 + k r² + kcube r⁴ (r: the distance from the
// centre, 1 at the middle of an edge), scaled back so the edges stay inside; black beyond.
constexpr std::string_view kDistortion = R"(@fragment
#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform float _k;
uniform float _kcube;
uniform vec2 _texScale;
out vec4 fragColor;
void main() {
  vec2 offset = (v_uv - 0.5) * 2.0;
  float r2 = dot(offset, offset);
  vec2 uv = 0.5 + 0.5 * offset * (1.0 + _k * r2 + _kcube * r2 * r2) * _texScale;
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) {
    fragColor = vec4(0.0, 0.0, 0.0, 1.0);
  } else {
    fragColor = texture(_MainTex, uv);
  }
}
)";

class EyePass final : public ComponentBase<EyePass> {
 public:
  explicit EyePass(std::shared_ptr<Material> through) : material(std::move(through)) {}
  std::shared_ptr<Material> material;

 protected:
  bool hasRenderImageHook() const override { return true; }
  void onRenderImage(RenderTexture& source, RenderTexture& destination) override {
    Graphics::of(world())->blit(source, destination, *material);
  }
};

// The device, once for the program; none on a machine without EGL.
GraphicsDevice* sharedDevice() {
  static std::optional<GraphicsDevice> device = GraphicsDevice::create();
  return device ? &*device : nullptr;
}

std::shared_ptr<Material> passMaterial(Renderer& renderer, bool distortion) {
  if (!distortion) return Material::create("copy");
  renderer.addShader("bench/radial_distortion", kDistortion);
  auto material = Material::create("bench/radial_distortion");
  material->setFloat("_k", 0.55f);
  material->setFloat("_kcube", 0.55f);
  material->setVector("_texScale", Vec4(0.48f, 0.48f, 0, 0));
  return material;
}

// A small lit room in front of two eyes, each eye's picture through `pass`.
struct EyeScene {
  World world;
  Renderer renderer;

  EyeScene(GraphicsDevice& device, bool distortion)
      : world(std::make_unique<SteppedClock>(1.0 / 60.0), profile()), renderer(device) {
    world.setRenderer(&renderer);
    world.services().attach(renderer);
    auto material = passMaterial(renderer, distortion);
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
    world.runFrames(2);  // shaders compiled, meshes uploaded, temporaries made
    device.finish();
  }

  ~EyeScene() {
    world.setRenderer(nullptr);
    world.services().detach<Renderer>();
  }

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

// The two passes alone: each eye's 1920x1080 picture through the material into its half.
void TwoEyePasses(benchmark::State& state) {
  GraphicsDevice* device = sharedDevice();
  if (device == nullptr) {
    state.SkipWithError("no OpenGL ES 3 device on this machine");
    return;
  }
  EyeScene scene(*device, state.range(0) != 0);
  auto material = passMaterial(scene.renderer, state.range(0) != 0);
  auto left = RenderTarget::create(kEyeWidth, kEyeHeight);
  auto right = RenderTarget::create(kEyeWidth, kEyeHeight);
  auto output = RenderTarget::create(kEyeWidth, kEyeHeight);
  Graphics& graphics = scene.renderer.graphics();
  const RenderTexture& leftPicture = *scene.renderer.renderTextureOf(*left);
  const RenderTexture& rightPicture = *scene.renderer.renderTextureOf(*right);
  for (auto _ : state) {
    graphics.blit(leftPicture, *output, *material);
    graphics.blit(rightPicture, *output, *material);
    device->finish();
  }
}
BENCHMARK(TwoEyePasses)->ArgName("distortion")->Arg(0)->Arg(1)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration next to the console output, for the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
        seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatio(const char* what, const std::string& copy, const std::string& distortion) const {
    const double c = secondsOf(copy);
    const double d = secondsOf(distortion);
    if (!(c > 0.0) || !(d > 0.0)) return;
    std::printf("%s: distortion pass / copy pass = %.2f\n", what, d / c);
  }

 private:
  // Run names carry the options too ("TwoEyePasses/distortion:0/min_time:1.000/real_time"), so
  // a run is found by its benchmark and argument alone.
  double secondsOf(const std::string& prefix) const {
    for (const auto& [name, seconds] : seconds_)
      if (name.rfind(prefix, 0) == 0) return seconds;
    return 0.0;
  }
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.printRatio("two eyes at 1920x1080, passes alone", "TwoEyePasses/distortion:0/",
                      "TwoEyePasses/distortion:1/");
  reporter.printRatio("two eyes at 1920x1080, whole frame", "TwoEyeFrame/distortion:0/",
                      "TwoEyeFrame/distortion:1/");
  benchmark::Shutdown();
  return 0;
}
