#pragma once
// The renderer: draws a world's cameras each frame on the graphics device. The app makes one
// with the device and attaches it to the world:
//   render::Renderer renderer(device);
//   world.setRenderer(&renderer);
//   world.services().attach(renderer);
// The device must outlive it, and the world must let go of it (setRenderer(nullptr) and
// services().detach<Renderer>()) before it goes.
//
// The Render phase (engine/frame_order.h):
//   1. The screen, a render texture of the device's screen size with depth, is cleared to opaque
//      black (made anew when the screen size changed).
//   2. Every enabled camera on an active object, by depth (ties: creation order), renders into
//      its target or the screen: it clears its viewport as its clear mode says, then draws each
//      enabled MeshRenderer on an active object whose layer is in its culling mask (opaque ones
//      first, near to far, then blended ones far to near), lit by up to kMaxLampsPerObject
//      lamps (chosen once per object and frame, for every camera) plus the ambient light, then
//      the camera drawers. The frame's lists are kept from frame to frame: a steady frame
//      allocates nothing.
//      A camera whose object carries post-render components (onRenderImage, enabled, in
//      component order) renders into a temporary render texture of its viewport's size instead
//      (holding the viewport's old picture first when it clears depth only or nothing); each
//      component then gets (source, destination), the destination of one the source of the
//      next, and the last destination is the camera's target, where drawing lands in the
//      camera's viewport (engine/render/graphics.h).
//   3. The overlay drawers, in the order they were added, draw over the screen.
// The Gui phase: with a screen overlay attached to the world (engine/render/screen_overlay.h;
// the GUI overlay of engine/gui is one) it begins its frame before the GUI hooks and draws over
// the screen after them.
//
// Shaders come by name from the shader folder (engine/render/shader_source.h), compiled once on
// first use; a shader that cannot be had is reported once and what uses it is not drawn. Scene
// resources (materials, textures, render targets, meshes) get their GPU counterparts on first
// use and keep them; a change (a new texture version, a new size) is uploaded at the next use.
//
// Mesh passes get these from the renderer (names not to be used for material values):
//   attributes  location 0 vec3 a_position, location 1 vec2 a_uv, location 2 vec3 a_normal
//   mat4 u_model, u_viewProjection, u_normalMatrix (the inverse transpose of u_model)
//   vec4 u_cameraPosition (w = 1), u_ambient (the ambient light)
//   int u_lampCount (0 .. 8): the lamps that reach the object (their culling mask holds its
//   layer and their range its box), the strongest 8; among them the first
//   u_directionalLampCount are directional lamps and the last u_spotLampCount spot lamps, point
//   lamps between. Per lamp, vec4 arrays of 8 (slots from u_lampCount on are zero):
//     u_lampPosition   xyz position, w 1; for a directional lamp the unit direction towards
//                      it (against its light), w 0
//     u_lampColor      rgb colour times intensity
//     u_lampDirection  xyz the unit direction the lamp points
//     u_lampShape      x 1 / range² (point and spot lamps); y and z a spot lamp's soft edge as
//                      a ramp, t = clamp(cosine * y + z, 0, 1) of the cosine between its
//                      direction and the way from it to the point, smoothed t² (3 - 2t)
//                      (y 0 and z 1 for other lamps); w 1 for a spot lamp
//   A pass marked @lamp_counts (engine/render/shader_source.h) is compiled for each mix of lamp
//   kinds it is drawn with, at the first draw that needs it, and gets the three counts as the
//   constants DIRECTIONAL_LAMPS, POINT_LAMPS and SPOT_LAMPS as well.
// Main thread only, with the device's context current.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/frame_renderer.h"
#include "engine/layers.h"
#include "engine/math.h"
#include "engine/render/color.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/graphics.h"
#include "engine/render/graphics_device.h"
#include "engine/render/pixel_rect.h"
#include "engine/render/render_texture.h"

namespace engine::render {

class Camera;
class Material;
class Mesh;
class RenderTarget;
class Texture2D;

// The source tree's content/shaders, as the build knows it.
std::filesystem::path defaultShaderFolder();

struct RendererOptions {
  std::filesystem::path shaderFolder = defaultShaderFolder();
  // Light every lit object gets whatever the lamps do.
  Color ambientLight{0.2f, 0.2f, 0.2f, 1.0f};
  // What the Skybox clear mode fills the viewport with.
  Color skyColor{0.46f, 0.58f, 0.74f, 1.0f};
};

// What a camera drawer gets: the camera being drawn, its matrices, and the device with the
// camera's picture as its target and the camera's viewport set (the temporary picture of a
// camera with post-render components, so what is drawn here goes through them).
struct CameraView {
  const Camera& camera;
  GraphicsDevice& device;
  const RenderTexture& target;
  PixelRect viewport;
  Mat4 worldToCamera;
  Mat4 projection;
  Mat4 viewProjection;
  // Whether the camera draws objects of `layer`.
  bool sees(int layer) const { return (cullingMask & layerBit(layer)) != 0; }
  LayerMask cullingMask;
};

namespace detail {
struct DrawerRegistry;
}

// Keeps a drawer registered while it lives; destroying or disconnecting it removes the drawer,
// also from inside a drawer. Outliving the renderer is harmless.
class [[nodiscard]] DrawerConnection {
 public:
  DrawerConnection() = default;
  DrawerConnection(DrawerConnection&& other) noexcept;
  DrawerConnection& operator=(DrawerConnection&& other) noexcept;
  ~DrawerConnection() { disconnect(); }
  void disconnect();
  bool connected() const;

 private:
  friend class Renderer;
  DrawerConnection(std::weak_ptr<detail::DrawerRegistry> registry, std::uint64_t id)
      : registry_(std::move(registry)), id_(id) {}
  std::weak_ptr<detail::DrawerRegistry> registry_;
  std::uint64_t id_ = 0;
};

class Renderer final : public FrameRenderer {
 public:
  static constexpr int kMaxLampsPerObject = 8;

  explicit Renderer(GraphicsDevice& device, RendererOptions options = {});
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void render(World& world) override;
  void beginGui(World& world) override;
  void endGui(World& world) override;
  void beforeGuiHook(World& world) override;

  GraphicsDevice& device() { return device_; }
  Graphics& graphics() { return graphics_; }

  // The screen as the last Render phase left it (after the GUI pass, as the frame ends); none
  // before the first frame. prepareScreen makes it for `world` at once.
  const RenderTexture* screen() const;
  const RenderTexture* prepareScreen(const World& world);
  // The screen's pixels, alpha made opaque as a display shows them; none before the first frame.
  std::optional<CpuTexture> readScreen();
  // Writes the screen to a PNG file (engine/render/png_file.h); false, logged, when there is no
  // screen yet or the file cannot be written.
  bool captureScreen(const std::filesystem::path& path);

  Color ambientLight() const { return options_.ambientLight; }
  void setAmbientLight(const Color& color) { options_.ambientLight = color; }
  Color skyColor() const { return options_.skyColor; }
  void setSkyColor(const Color& color) { options_.skyColor = color; }
  const std::filesystem::path& shaderFolder() const { return options_.shaderFolder; }

  // Registers the text of a shader file (engine/render/shader_source.h) under `name` and
  // compiles it now, taking the place of the file of that name. False, logged, when it does not
  // parse or compile; what the name stood for stays.
  bool addShader(std::string_view name, std::string_view source);
  // Loads the shader `name` when it is not loaded yet; false when it cannot be had.
  bool hasShader(std::string_view name);
  // The passes of the material's shader; 0 when it cannot be had.
  int passCount(const Material& material);

  // The GPU counterparts of scene resources, made or brought up to date now; none, logged,
  // when the GPU refuses.
  const RenderTexture* renderTextureOf(const RenderTarget& target);
  const Texture* textureOf(const Texture2D& texture);

  // For camera drawers: draws `mesh` through the mesh passes of `material` placed by `model`,
  // into the view, lit as an object of `layer` at that place would be in this frame.
  bool drawMesh(const CameraView& view, const Mesh& mesh, const Material& material,
                const Mat4& model, int layer = kDefaultLayer);

  // Drawers run in the order they were added. Overlay drawers draw over the screen after every
  // camera, with the screen as the device's target; camera drawers draw into each camera's
  // picture after its objects (see CameraView). A drawer that throws is logged and the frame
  // goes on.
  DrawerConnection addOverlayDrawer(
      std::function<void(GraphicsDevice& device, const RenderTexture& screen)> drawer);
  DrawerConnection addCameraDrawer(std::function<void(const CameraView& view)> drawer);

  // What the last Render phase did, for tests and the run summary.
  struct FrameStats {
    int cameras = 0;
    int objectsDrawn = 0;
    int postRenderCalls = 0;
  };
  const FrameStats& lastFrame() const { return stats_; }

  // Distinguishes the GPU counterparts this renderer made from those of another.
  std::uint64_t id() const { return id_; }

 private:
  friend class Graphics;
  struct State;

  // A blit's triangles and the colour of the rest (Graphics::blit).
  struct BlitArea {
    std::span<const glm::vec2> triangles;
    Color outside;
  };

  void renderCamera(Camera& camera);
  bool blitInto(const Texture& source, const RenderTexture& destination, const Material* material,
                int pass, std::optional<BlitArea> area = std::nullopt);

  GraphicsDevice& device_;
  RendererOptions options_;
  Graphics graphics_;
  std::uint64_t id_;
  FrameStats stats_;
  std::unique_ptr<State> state_;
};

}  // namespace engine::render
