#pragma once
// Draws canvases with the graphics device: every graphic of a root canvas, in hierarchy order
// (parents before children, siblings in child order), each as the quads it describes, tinted by
// its colour and faded by the groups above it, blended over what the target holds. No depth
// test: a world-space canvas lies over the scene its camera drew, and later elements over
// earlier ones. A whole canvas, glyphs and quads, is one draw (engine/render/vertex_batch.h)
// while it shows at most 8 textures; each further set of 8 adds one.
//
// World points go to the picture through `worldToClip`: a camera's view-projection for canvases
// in the scene, or the screen's pixel mapping (screenToClip) for overlays, whose world units are
// screen pixels. Drawing lands in the device's current target and viewport.
//
// Scene textures (sprites, raw images) reach the GPU through the texture lookup (the renderer's
// GPU copies); without a lookup, or when it has none, they draw as their plain colour. Glyph
// pages upload themselves. Main thread only, with the device's context current.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/math.h"
#include "engine/render/graphics_device.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/texture_2d.h"
#include "engine/render/vertex_batch.h"
#include "engine/ui/graphic.h"

namespace engine {
class World;
}

namespace engine::ui {

class Canvas;

// Pixels of a width x height screen (origin lower-left) to clip space.
Mat4 screenToClip(float width, float height);

class CanvasPainter {
 public:
  using TextureLookup = std::function<const render::Texture*(const render::Texture2D&)>;

  explicit CanvasPainter(render::GraphicsDevice& device, TextureLookup lookup = nullptr);

  // Draws `canvas` and everything below it (nested canvases included, skipping disabled ones).
  // False when nothing could be drawn (no shader; logged once).
  bool paint(const Canvas& canvas, const Mat4& worldToClip);
  // The same for several canvases through one matrix, one over the other in the order they are
  // added, in one draw: begin, add each, end. begin is false as paint is. Within one frame of
  // its world a canvas is gathered once, at its first add, and every later pass of the frame
  // (the other eye) draws those quads.
  bool begin(const Mat4& worldToClip);
  void add(const Canvas& canvas);
  void end();

  // Quads drawn by all paint calls since the last reset, for tests and statistics.
  int quadsDrawn() const { return quadsDrawn_; }
  // Draw calls made by all paint calls so far.
  std::uint64_t drawCalls() const { return batch_.drawCalls(); }
  void resetStatistics() { quadsDrawn_ = 0; }

 private:
  bool ready();
  void paintTree(const Object& object, bool isRoot);
  void addQuad(const UiQuad& quad, const Mat4& model, float alpha);
  // The slot of `texture` in the batch being gathered.
  int slotOf(const render::Texture& texture);
  // Draws what is gathered.
  void flush();

  render::GraphicsDevice& device_;
  TextureLookup lookup_;
  std::optional<render::ShaderParameters> material_;
  bool failed_ = false;
  // Kept across paints (capacity and all), so a steady frame allocates nothing.
  std::vector<UiQuad> quads_;
  std::vector<render::BatchVertex> vertices_;
  // The quads of each canvas gathered in this frame of this world, four corners each, and the
  // texture each shows (its slot is that of the batch it joins).
  struct Gathered {
    const Canvas* canvas;
    std::size_t begin;
    std::size_t end;
  };
  const World* gatheredWorld_ = nullptr;
  std::int64_t gatheredFrame_ = -1;
  std::vector<Gathered> gathered_;
  std::vector<render::BatchVertex> gatheredQuads_;
  std::vector<const render::Texture*> gatheredTextures_;
  // The textures of the batch being gathered, by slot; they live at least until it is drawn.
  std::array<const render::Texture*, render::VertexBatch::kTextureSlots> slots_{};
  int slotCount_ = 0;
  render::VertexBatch batch_;
  int quadsDrawn_ = 0;
};

}  // namespace engine::ui
