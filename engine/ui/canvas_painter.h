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
// A flat world-space canvas prepared for a camera (prepare) is drawn into a shared picture (the
// atlas) only when what it shows changes, and each camera then draws it as one quad: its
// elements cost the cameras nothing while they stand still. The picture has a density chosen
// from how large the canvas shows in the camera (powers of the square root of 2, so it is never
// magnified and at most 1.41 times minified; bilinear sampling) and holds premultiplied colour,
// so laying it over the eye blends as drawing each element there would. Changes are found by
// comparing what the canvas gathers each frame (corners, colours, fills, textures and their
// versions) with the last frame's, in the canvas's own units, so moving the canvas is no change.
// Canvases with an element out of their plane, or too large for the atlas, are drawn directly.
//
// Scene textures (sprites, raw images) reach the GPU through the texture lookup (the renderer's
// GPU copies); without a lookup, or when it has none, they draw as their plain colour. Glyph
// pages upload themselves. Main thread only, with the device's context current.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/math.h"
#include "engine/render/graphics_device.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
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
  // Before a camera's pass (and before begin): brings the atlas up to date for the world-space
  // canvases among `canvases` that `view` will draw, so that add draws each as one quad.
  void prepare(const render::CameraView& view, std::span<const Canvas* const> canvases);
  // The same for several canvases through one matrix, one over the other in the order they are
  // added, in one draw: begin, add each, end. begin is false as paint is. Within one frame of
  // its world a canvas is gathered once, at its first add or prepare, and every later pass of
  // the frame (the other eye) draws those quads.
  bool begin(const Mat4& worldToClip);
  void add(const Canvas& canvas);
  void end();

  // Quads drawn by all paint calls since the last reset, for tests and statistics.
  int quadsDrawn() const { return quadsDrawn_; }
  // Draw calls made by all paint calls so far, atlas updates included.
  std::uint64_t drawCalls() const { return batch_.drawCalls(); }
  // Times a canvas was drawn into the atlas.
  std::uint64_t atlasRenders() const { return atlasRenders_; }
  void resetStatistics() { quadsDrawn_ = 0; }

 private:
  // What identifies the texture of a quad and the state of its pixels.
  struct Source {
    const void* texture = nullptr;
    std::uint64_t version = 0;
    bool operator==(const Source&) const = default;
  };
  // What one canvas gathered, four corners a quad. Gathered again over the last frame's, quad
  // by quad, noting whether anything differs (begin, add each quad, end).
  struct Gathered {
    std::vector<render::BatchVertex> corners;
    std::vector<const render::Texture*> textures;
    std::vector<Source> sources;
    std::size_t count = 0;
    bool differs = false;
    void begin();
    void add(const render::BatchVertex (&quad)[4], const render::Texture& texture, Source source);
    void end();
  };
  struct Entry {
    const Canvas* canvas = nullptr;
    std::int64_t frame = -1;
    // In the canvas's own units (placed by `toWorld`) or already in world units.
    bool local = false;
    Mat4 toWorld{1.0f};
    Gathered now;
    bool flat = false;
    // The corners' extent in the canvas's units: x0, y0, x1, y1.
    Vec4 bounds{0.0f};
    // The frame whose first camera prepared it, and whether that frame's cameras draw it from
    // the atlas.
    std::int64_t prepared = -1;
    bool atlas = false;
    // Pixels per canvas unit, the size it needs, its place (a pixel of margin all round), and
    // whether the place holds what `now` shows at that density.
    float density = 0.0f;
    struct Size {
      int x = 0;
      int y = 0;
    } size;
    render::PixelRect place{};
    bool placed = false;
    bool drawn = false;
  };

  bool ready();
  // The canvas's entry, gathered for this frame of its world (local: in its own units).
  Entry& gather(const Canvas& canvas, bool local);
  void paintTree(const Object& object, bool isRoot, const Mat4& parent, float parentAlpha,
                 Gathered& into);
  void addQuad(const UiQuad& quad, const Mat4& model, float alpha, Gathered& into);
  float densityFor(const Entry& entry, const render::CameraView& view) const;
  // Finds room in the atlas for the waiting entries (wanted_), packing it again from the start
  // (made or grown as needed) when they do not fit; those that still do not draw directly.
  void place(int side);
  // Draws the waiting entries into their places, back in the device's target afterwards.
  void drawIntoAtlas();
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
  const World* frameWorld_ = nullptr;
  std::int64_t frame_ = -1;
  std::vector<Entry> entries_;
  std::vector<Entry*> wanted_;
  // The glyph page last asked for its texture in this gather, as it was then.
  const gui::GlyphPage* page_ = nullptr;
  std::uint64_t pageChanges_ = 0;
  const render::Texture* pageTexture_ = nullptr;
  std::optional<render::RenderTexture> atlas_;
  // Shelf packing of the atlas: places fill a row left to right, a full row opens the next.
  int shelfX_ = 0;
  int shelfY_ = 0;
  int shelfHeight_ = 0;
  std::uint64_t atlasRenders_ = 0;
  // The textures of the batch being gathered, by slot; they live at least until it is drawn.
  std::array<const render::Texture*, render::VertexBatch::kTextureSlots> slots_{};
  int slotCount_ = 0;
  render::VertexBatch batch_;
  int quadsDrawn_ = 0;
};

}  // namespace engine::ui
