#pragma once
// For the render sources only: what the renderer keeps between frames, and the steps its
// sources share. GL types stay in the sources; handles here are plain integers.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/lamp.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/shader_source.h"

namespace engine::render {

namespace detail {

// The drawers of one renderer. Removing one while the list is being walked only empties its
// slot; the walk's end sweeps the slots away. A walk holds the drawer it calls by a shared
// handle, so a drawer that removes itself finishes its call.
struct DrawerRegistry {
  struct Overlay {
    std::uint64_t id = 0;
    std::shared_ptr<const std::function<void(GraphicsDevice&, const RenderTexture&)>> draw;
  };
  struct CameraDrawer {
    std::uint64_t id = 0;
    std::shared_ptr<const std::function<void(const CameraView&)>> draw;
  };
  std::vector<Overlay> overlays;
  std::vector<CameraDrawer> cameras;
  std::uint64_t nextId = 1;
  int walking = 0;

  void remove(std::uint64_t id);
  bool contains(std::uint64_t id) const;
  void sweep();
};

}  // namespace detail

// The programs of an @lamp_counts pass, one per mix of lamps it was drawn with, compiled at the
// first draw that needs each; one that failed stays here empty, so it is reported once.
struct LampCountVariants {
  std::string label;
  std::string vertex;
  std::string fragment;
  std::vector<std::pair<LampCounts, std::optional<Shader>>> programs;
};

struct CompiledPass {
  // For an @lamp_counts pass, the program for no lamps at all.
  Shader shader;
  BlendMode blend = BlendMode::Opaque;
  bool drawsMeshes = false;
  // Shared by the copies of the pass the materials keep; none for other passes.
  std::shared_ptr<LampCountVariants> lampVariants;
};

// A shader name the renderer has tried; one that failed stays here empty, so it is reported once.
struct LoadedShader {
  std::vector<CompiledPass> passes;
  std::uint64_t generation = 0;
  bool ok() const { return !passes.empty(); }
};

// A material's compiled passes with its values uploaded, kept in Material::gpu_.
struct GpuMaterial {
  std::uint64_t owner = 0;
  std::uint64_t version = 0;
  std::uint64_t shaderGeneration = 0;
  std::string shaderName;
  std::vector<CompiledPass> passes;
  std::vector<ShaderParameters> parameters;
  // Per pass, the material's values for each program of an @lamp_counts pass drawn so far.
  std::vector<std::vector<std::pair<LampCounts, ShaderParameters>>> lampParameters;
  // The names of texture parameters and where they go, refreshed at every use.
  std::vector<std::pair<std::string, MaterialTexture>> textures;
  // The names and kinds of the material's values when this was built, in the material's order.
  std::vector<std::pair<std::string, Material::ValueKind>> valueLayout;
  bool reportedNoMeshPass = false;
  bool reportedPictureUse = false;
};

// A mesh's vertex array and buffers, kept in Mesh::gpu_.
struct GpuMesh {
  std::weak_ptr<ContextLifetime> lifetime;
  std::uint64_t owner = 0;
  std::uint32_t vertexArray = 0;
  std::uint32_t vertexBuffer = 0;
  std::uint32_t indexBuffer = 0;
  std::int32_t indexCount = 0;
  ~GpuMesh();
};

// The lamps one object is lit by, as the mesh passes take them.
struct LampUniforms {
  int count = 0;
  // The first directionalCount are directional lamps, the last spotCount spot lamps, point
  // lamps between them.
  int directionalCount = 0;
  int spotCount = 0;
  std::array<Vec4, Renderer::kMaxLampsPerObject> position{};
  std::array<Vec4, Renderer::kMaxLampsPerObject> color{};
  std::array<Vec4, Renderer::kMaxLampsPerObject> direction{};
  std::array<Vec4, Renderer::kMaxLampsPerObject> shape{};
};

struct PooledTarget {
  RenderTexture texture;
  bool depth = false;
  bool inUse = false;
  std::uint64_t lastFrame = 0;
};

struct Renderer::State {
  explicit State(Renderer& owner);

  Renderer& owner;
  GraphicsDevice& device;

  std::map<std::string, LoadedShader, std::less<>> shaders;
  std::uint64_t shaderGeneration = 1;
  std::optional<RenderTexture> screen;
  std::shared_ptr<detail::DrawerRegistry> drawers = std::make_shared<detail::DrawerRegistry>();
  std::vector<PooledTarget> pool;
  // While a camera's post-render chain runs: its target and viewport there.
  std::optional<RenderTexture> chainTarget;
  PixelRect chainRect;
  // The frame's cameras, mesh renderers and lamps, gathered once at the start of each Render
  // phase. These lists and the ones below keep their capacity across frames, so a steady frame
  // allocates nothing.
  std::vector<Camera*> cameras;
  std::vector<const MeshRenderer*> meshRenderers;
  std::vector<const Lamp*> lamps;
  // The post-render components of the camera being rendered.
  std::vector<Component*> hooks;
  // Per mesh renderer of the frame (same index): its lamps, chosen at its first draw in the
  // frame and shared by every camera that draws it.
  std::vector<LampUniforms> lampSets;
  std::vector<std::uint8_t> lampSetChosen;
  struct LampChoice {
    const Lamp* lamp;
    float score;
    std::size_t order;
  };
  std::vector<LampChoice> lampChoices;
  // The objects of the camera being drawn, as they will be drawn.
  struct Drawn {
    std::size_t index;
    const Mesh* mesh;
    Mat4 model;
    float viewDepth;
  };
  std::vector<Drawn> opaque;
  std::vector<Drawn> blended;
  // Cameras whose bad settings were reported, by creation order, until they are good again.
  std::set<std::uint64_t> reportedCameras;
  std::uint64_t frame = 0;

  // Shaders, materials and other resources (renderer_resources.cpp).
  const LoadedShader* loadShader(std::string_view name);
  std::optional<LoadedShader> compileShader(std::string_view name, const ShaderSource& source);
  GpuMaterial* materialOf(const Material& material);
  // The values of pass `pass` of `gpu` for the program that takes `lamps` (the pass's own for a
  // pass without @lamp_counts); none, reported once, when that program does not compile.
  ShaderParameters* parametersFor(GpuMaterial& gpu, const Material& material, std::size_t pass,
                                  const LampUniforms& lamps);
  // Looks up the material's textures again (a texture may have a new picture since).
  void bindTextures(GpuMaterial& gpu);
  const Texture* textureOf(const MaterialTexture& texture);
  const Texture* textureOf(const Texture2D& texture);
  const RenderTexture* renderTextureOf(const RenderTarget& target);
  GpuMesh* meshOf(const Mesh& mesh);
  // A temporary picture from the pool; none, logged, when the GPU refuses one.
  std::optional<RenderTexture> acquire(int width, int height, bool depth);
  void release(const RenderTexture& texture);
  void trimPool();

  // Drawing (renderer_draw.cpp).
  void clearView(ClearMode mode, const Color& color, const RenderTexture& target,
                 const PixelRect& rect);
  void copyRegion(const RenderTexture& from, const PixelRect& rect, const RenderTexture& to);
  // A camera's objects, then the camera drawers, into `target` within `rect`; returns how many
  // objects were drawn (renderer.cpp).
  int drawView(const Camera& camera, const RenderTexture& target, const PixelRect& rect);
  // Draws the objects `view.camera` sees; returns how many.
  int drawObjects(const CameraView& view);
  // One mesh outside the camera's own objects (a camera drawer's).
  bool drawMesh(const CameraView& view, const Mesh& mesh, const Material& material,
                const Mat4& model, int layer);
  // One object's mesh passes lit by `lampSet`, inside a MeshDrawScope.
  bool drawMeshPasses(const CameraView& view, const Mesh& mesh, const Material& material,
                      const Mat4& model, const LampUniforms& lampSet);
  // The lamps that reach `bounds` on `layer` (its culling mask and their range), the strongest
  // first, directional ones before all.
  void chooseLamps(const Bounds& bounds, int layer, LampUniforms& out);
  // The frame's cameras (by depth), mesh renderers and lamps.
  void gatherFrame(const World& world);
  void endFrame();
};

}  // namespace engine::render
