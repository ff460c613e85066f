/*
 * Runs a frame in a fixed order: clear the screen picture, gather the scene's cameras, mesh
 * renderers and lamps, render each camera, then run the overlay drawers. A camera draws straight
 * into its target, or, when its object has post-render components, into a temporary picture that
 * passes from hook to hook until the last one writes the target. The state kept between these
 * steps (screen, frame lists, drawer registry, current chain target) lives in State, whose drawing
 * methods do the GL work. Drawers sit in a registry that connections reach weakly, so either side
 * may go first. The GUI calls come after render and draw over the same screen.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "engine/guarded_call.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/render/png_file.h"
#include "engine/render/render_target.h"
#include "engine/render/screen_overlay.h"
#include "engine/render/renderer_state.h"
#include "engine/type_name.h"
#include "engine/world.h"

namespace engine {

// Component lets the class of this name reach its post-render hooks; the renderer is the only
// caller of those, so this is where the name is given a body.
class RenderImageHooks {
 public:
  static bool hasRenderImageHook(const Component& component) {
    return component.hasRenderImageHook();
  }
  static void renderImage(Component& component, render::RenderTexture& source,
                          render::RenderTexture& destination) {
    component.onRenderImage(source, destination);
  }
};

}  // namespace engine

namespace engine::render {
namespace {

// Starts at 1, so the default owner 0 of a render target's GPU storage matches no renderer.
std::atomic<std::uint64_t> nextRendererId{1};

// Walks one list of drawers; drawers added meanwhile wait for the next walk, removed ones are
// skipped and swept away at the end.
template <class List, class Call>
void walkDrawers(detail::DrawerRegistry& registry, List& list, const char* what, Call&& call) {
  // Counts walks in progress, nested ones included. While it is above zero, remove() only blanks
  // entries, so the indices of a running walk stay valid.
  ++registry.walking;
  const std::size_t count = list.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (list[i].id == 0) continue;
    // Our own shared pointer keeps the function alive while it runs: the drawer may disconnect
    // itself, which blanks its entry, or add another, which may reallocate the list.
    const auto draw = list[i].draw;
    guardedCall(what, [&] { call(*draw); });
  }
  if (--registry.walking == 0) registry.sweep();
}

}  // namespace

std::filesystem::path defaultShaderFolder() { return ZARVEX_SHADER_FOLDER; }

namespace detail {

// Ids come from one counter for both lists, so an id matches in one of them at most. Blanking the
// entry also drops the registry's hold on the function; the entry itself goes at once only when no
// walk is running.
void DrawerRegistry::remove(std::uint64_t id) {
  for (auto& entry : overlays) {
    if (entry.id == id) entry = Overlay{};
  }
  for (auto& entry : cameras) {
    if (entry.id == id) entry = CameraDrawer{};
  }
  if (walking == 0) sweep();
}

bool DrawerRegistry::contains(std::uint64_t id) const {
  return std::any_of(overlays.begin(), overlays.end(), [&](const auto& e) { return e.id == id; }) ||
         std::any_of(cameras.begin(), cameras.end(), [&](const auto& e) { return e.id == id; });
}

void DrawerRegistry::sweep() {
  std::erase_if(overlays, [](const Overlay& e) { return e.id == 0; });
  std::erase_if(cameras, [](const CameraDrawer& e) { return e.id == 0; });
}

}  // namespace detail

// Zeroing the other's id makes its destructor do nothing; otherwise the drawer would be removed as
// soon as the moved-from connection died.
DrawerConnection::DrawerConnection(DrawerConnection&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

// The drawer held so far is removed before the new one is taken over. The self check keeps a
// self-move from disconnecting its own drawer.
DrawerConnection& DrawerConnection::operator=(DrawerConnection&& other) noexcept {
  if (this != &other) {
    disconnect();
    registry_ = std::move(other.registry_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

// May be called repeatedly: id 0 marks a connection that holds nothing. When the registry has
// already gone with its renderer, the lock fails and just the members are reset.
void DrawerConnection::disconnect() {
  if (id_ == 0) return;
  if (auto registry = registry_.lock()) registry->remove(id_);
  registry_.reset();
  id_ = 0;
}

bool DrawerConnection::connected() const {
  auto registry = registry_.lock();
  return id_ != 0 && registry && registry->contains(id_);
}

// State receives the renderer itself, so state_ is declared and built last, when the device,
// options and id are already in place.
Renderer::Renderer(GraphicsDevice& device, RendererOptions options)
    : device_(device),
      options_(std::move(options)),
      graphics_(*this),
      id_(nextRendererId++),
      state_(std::make_unique<State>(*this)) {}

// Defined here because the header only declares State, and unique_ptr needs the complete type to
// delete it.
Renderer::~Renderer() = default;

const RenderTexture* Renderer::screen() const {
  return state_->screen ? &*state_->screen : nullptr;
}

// Keeps the current picture while its size fits. When a new one cannot be made, null is returned
// but the earlier picture stays in place, so screen() still gives it.
const RenderTexture* Renderer::prepareScreen(const World& world) {
  const int width = world.device().screenWidth();
  const int height = world.device().screenHeight();
  auto& screen = state_->screen;
  if (screen && screen->width() == width && screen->height() == height) return &*screen;
  auto made = RenderTexture::create(device_, width, height, DepthBuffer::Depth24);
  if (!made) {
    log::error("Renderer: no " + std::to_string(width) + "x" + std::to_string(height) +
               " screen; nothing is drawn");
    return nullptr;
  }
  screen = std::move(made);
  return &*screen;
}

std::optional<CpuTexture> Renderer::readScreen() {
  if (!state_->screen) {
    log::error("Renderer::readScreen: no frame has been rendered yet");
    return std::nullopt;
  }
  device_.setTarget(*state_->screen);
  auto pixels = device_.readPixels();
  if (!pixels) return std::nullopt;
  // A display has no transparency; cameras may clear with any alpha.
  auto bytes = pixels->pixels();
  // Four bytes per pixel with alpha last, so indices 3, 7, 11 and so on are set.
  for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
  return pixels;
}

bool Renderer::captureScreen(const std::filesystem::path& path) {
  const auto pixels = readScreen();
  return pixels && writePng(*pixels, path);
}

// The returned connection must be kept: dropping it disconnects the drawer at once. The function
// is held by shared pointer so that a walk can hold on to it without copying it.
DrawerConnection Renderer::addOverlayDrawer(
    std::function<void(GraphicsDevice& device, const RenderTexture& screen)> drawer) {
  auto& registry = *state_->drawers;
  const std::uint64_t id = registry.nextId++;
  registry.overlays.push_back(
      {id, std::make_shared<const std::function<void(GraphicsDevice&, const RenderTexture&)>>(
               std::move(drawer))});
  return DrawerConnection(state_->drawers, id);
}

// Each drawn view walks the list afresh, so a drawer added while one camera is drawn can first run
// for the next camera of the same frame.
DrawerConnection Renderer::addCameraDrawer(std::function<void(const CameraView& view)> drawer) {
  auto& registry = *state_->drawers;
  const std::uint64_t id = registry.nextId++;
  registry.cameras.push_back(
      {id, std::make_shared<const std::function<void(const CameraView&)>>(std::move(drawer))});
  return DrawerConnection(state_->drawers, id);
}

bool Renderer::drawMesh(const CameraView& view, const Mesh& mesh, const Material& material,
                        const Mat4& model, int layer) {
  return state_->drawMesh(view, mesh, material, model, layer);
}

int Renderer::State::drawView(const Camera& camera, const RenderTexture& target,
                              const PixelRect& rect) {
  const Mat4 view = camera.worldToCameraMatrix();
  const Mat4 projection = camera.projectionMatrix();
  const CameraView cameraView{camera,     device,            target, rect, view,
                              projection, projection * view, camera.cullingMask};
  const int drawn = drawObjects(cameraView);
  if (!drawers->cameras.empty()) {
    walkDrawers(*drawers, drawers->cameras, "a camera drawer", [&](auto& draw) {
      // Set again before each drawer, since the one before may have left another target or
      // viewport.
      device.setTarget(target);
      device.setViewport(rect);
      draw(cameraView);
    });
  }
  return drawn;
}

void Renderer::render(World& world) {
  State& s = *state_;
  ++s.frame;
  // Reset before the screen is prepared, so a frame that draws nothing reports zeros rather than
  // the last frame's numbers.
  stats_ = FrameStats{};
  const RenderTexture* screen = prepareScreen(world);
  if (screen == nullptr) return;
  device_.setTarget(*screen);
  device_.clear(Color(0.0f, 0.0f, 0.0f, 1.0f), true);

  s.gatherFrame(world);
  // Empties the frame lists on the way out, also when something below throws, because they hold
  // raw pointers into the scene.
  struct FrameDone {
    State& s;
    ~FrameDone() { s.endFrame(); }
  } frameDone{s};
  for (Camera* camera : s.cameras) {
    guardedCall("rendering a camera", [&] { renderCamera(*camera); });
  }

  auto& drawers = *s.drawers;
  if (!drawers.overlays.empty()) {
    walkDrawers(drawers, drawers.overlays, "an overlay drawer", [&](auto& draw) {
      device_.setTarget(*s.screen);
      draw(device_, *s.screen);
    });
  }
  device_.setTarget(*s.screen);
  // What a post-render component made active stays within the frame it was made in.
  graphics_.clearActive();
  s.trimPool();
}

void Renderer::renderCamera(Camera& camera) {
  State& s = *state_;
  if (const auto problem = camera.settingsProblem()) {
    // insert reports true just the first time, so a lasting problem is logged once and not each
    // frame. The erase below forgets it once the settings are valid, and a later problem is logged
    // anew.
    if (s.reportedCameras.insert(camera.creationOrder()).second) {
      log::error("Camera on \"" + camera.object().name() + "\": " + *problem + "; it draws nothing");
    }
    return;
  }
  s.reportedCameras.erase(camera.creationOrder());
  const RenderTexture* resolved =
      camera.targetTexture ? s.renderTextureOf(*camera.targetTexture) : &*s.screen;
  if (resolved == nullptr) return;
  // A handle of our own: a post-render component may resize the scene target meanwhile.
  RenderTexture target = *resolved;
  const PixelRect rect = Camera::pixelRect(camera.viewport, target.width(), target.height());
  if (rect.empty()) return;
  // Cameras with bad settings, no target or an empty viewport have returned by now and are not
  // counted; one that gets no temporary picture below still is.
  ++stats_.cameras;

  std::vector<Component*>& hooks = s.hooks;
  hooks.clear();
  for (const auto& component : camera.object().components()) {
    if (component->enabled() && engine::RenderImageHooks::hasRenderImageHook(*component)) {
      hooks.push_back(component.get());
    }
  }
  if (hooks.empty()) {
    s.clearView(camera.clearMode, camera.backgroundColor, target, rect);
    stats_.objectsDrawn += s.drawView(camera, target, rect);
    return;
  }

  // Has depth because the scene is drawn into it. The pictures between hooks are asked for
  // without.
  auto picture = s.acquire(rect.width, rect.height, true);
  if (!picture) {
    log::error("Camera on \"" + camera.object().name() +
               "\": no temporary picture for its post-render components; it draws nothing");
    return;
  }
  // The temporary picture covers just the viewport, so drawing starts at its origin: a viewport of
  // 400x300 at x 400 becomes {0, 0, 400, 300} here.
  const PixelRect whole{0, 0, rect.width, rect.height};
  // Clearing less than everything keeps what is under the viewport, so that comes along.
  if (camera.clearMode == ClearMode::DepthOnly || camera.clearMode == ClearMode::Nothing) {
    s.copyRegion(target, rect, *picture);
  }
  s.clearView(camera.clearMode, camera.backgroundColor, *picture, whole);
  stats_.objectsDrawn += s.drawView(camera, *picture, whole);

  // Ends the chain on each way out. If chainTarget stayed set, later full-size blits into that
  // target would land in this camera's viewport.
  struct ChainDone {
    State& s;
    ~ChainDone() { s.chainTarget.reset(); }
  } chainDone{s};
  s.chainTarget = target;
  s.chainRect = rect;
  RenderTexture source = *picture;
  for (std::size_t i = 0; i < hooks.size(); ++i) {
    // With three hooks the path is picture, temporary A, temporary B, target: each hook but the
    // last gets a fresh picture, and the last writes the target.
    std::optional<RenderTexture> destination =
        i + 1 == hooks.size() ? std::optional<RenderTexture>(target)
                              : s.acquire(rect.width, rect.height, false);
    if (!destination) {
      log::error("Camera on \"" + camera.object().name() +
                 "\": no temporary picture between its post-render components");
      break;
    }
    Component& hook = *hooks[i];
    // The step's name is made only when it fails: a steady frame allocates nothing.
    try {
      // A hook that throws does not stop the chain: the failure is logged, the call still counts,
      // and the next hook reads the destination as it was left.
      engine::RenderImageHooks::renderImage(hook, source, *destination);
    } catch (const std::exception& e) {
      logStepFailure(typeName(hook) + ".onRenderImage", e);
    } catch (...) {
      logStepFailure(typeName(hook) + ".onRenderImage");
    }
    ++stats_.postRenderCalls;
    s.release(source);
    source = *destination;
  }
  // After a full chain source is the target itself, after a break the last temporary picture, so
  // release must also accept a handle that acquire did not hand out.
  s.release(source);
}

// The material and pass checks come before the clear and the first draw, so a request refused by
// them leaves the destination's pixels as they were.
bool Renderer::blitInto(const Texture& source, const RenderTexture& destination,
                        const Material* material, int pass, std::optional<BlitArea> area) {
  State& s = *state_;
  device_.setTarget(destination);
  const PixelRect rect = s.chainTarget && *s.chainTarget == destination
                             ? s.chainRect
                             : PixelRect{0, 0, destination.width(), destination.height()};
  // Without a material, pass and area have no effect.
  if (material == nullptr) return device_.copy(source, rect);
  GpuMaterial* gpu = s.materialOf(*material);
  if (gpu == nullptr) return false;
  const int count = static_cast<int>(gpu->passes.size());
  if (pass != kAllPasses && (pass < 0 || pass >= count)) {
    log::error("Graphics::blit: shader \"" + material->shaderName() + "\" has no pass " +
               std::to_string(pass) + " (it has " + std::to_string(count) + ")");
    return false;
  }
  // A half-open range: pass 1 gives 1 to 2, and kAllPasses on a three-pass shader gives 0 to 3.
  const int first = pass == kAllPasses ? 0 : pass;
  const int end = pass == kAllPasses ? count : pass + 1;
  for (int i = first; i < end; ++i) {
    if (gpu->passes[static_cast<std::size_t>(i)].drawsMeshes) {
      if (!gpu->reportedPictureUse) {
        gpu->reportedPictureUse = true;
        log::error("Graphics::blit: pass " + std::to_string(i) + " of shader \"" +
                   material->shaderName() + "\" draws meshes, not pictures; nothing drawn");
      }
      return false;
    }
  }
  s.bindTextures(*gpu);
  // The whole rectangle takes the outside colour first; the triangles are then drawn over it.
  // Depth is left alone.
  if (area) {
    if (!device_.setViewport(rect) || !device_.clear(area->outside, false)) return false;
  }
  for (int i = first; i < end; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // Each pass reads the same source and draws over what earlier passes left, by its own blend
    // mode. A failure midway leaves those earlier passes drawn.
    const ShaderParameters& parameters = gpu->parameters[index];
    const BlendMode blend = gpu->passes[index].blend;
    if (!(area ? device_.blit(source, parameters, rect, blend, area->triangles)
               : device_.blit(source, parameters, rect, blend)))
      return false;
  }
  return true;
}

void Renderer::beginGui(World& world) {
  if (auto* overlay = world.services().get<ScreenOverlay>()) overlay->beginFrame(world);
}

void Renderer::beforeGuiHook(World& world) {
  if (auto* overlay = world.services().get<ScreenOverlay>()) overlay->beginHook();
}

void Renderer::endGui(World& world) {
  auto* overlay = world.services().get<ScreenOverlay>();
  if (overlay != nullptr && state_->screen) {
    overlay->render(device_, *state_->screen);
    // The overlay may have changed the target, so the screen is made current again for what
    // follows.
    device_.setTarget(*state_->screen);
  }
}

}  // namespace engine::render
