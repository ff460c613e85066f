#pragma once
// Draws canvases with the graphics device: every graphic of a root canvas, in hierarchy order
// (parents before children, siblings in child order), each as the quads it describes, tinted by
// its colour and faded by the groups above it, blended over what the target holds. No depth
// test: a world-space canvas lies over the scene its camera drew, and later elements over
// earlier ones.
//
// World points go to the picture through `worldToClip`: a camera's view-projection for canvases
// in the scene, or the screen's pixel mapping (screenToClip) for overlays, whose world units are
// screen pixels. Drawing lands in the device's current target and viewport.
//
// Scene textures (sprites, raw images) reach the GPU through the texture lookup (the renderer's
// GPU copies); without a lookup, or when it has none, they draw as their plain colour. Glyph
// pages upload themselves. Main thread only, with the device's context current.

#include <functional>
#include <optional>
#include <vector>

#include "engine/math.h"
#include "engine/render/graphics_device.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/texture_2d.h"
#include "engine/ui/graphic.h"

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

  // Quads drawn by all paint calls since the last reset, for tests and statistics.
  int quadsDrawn() const { return quadsDrawn_; }
  void resetStatistics() { quadsDrawn_ = 0; }

 private:
  bool ready();
  void paintTree(const Object& object, const Mat4& worldToClip, bool isRoot);
  void paintQuad(const UiQuad& quad, const Mat4& model, const Mat4& worldToClip, float alpha);

  render::GraphicsDevice& device_;
  TextureLookup lookup_;
  std::optional<render::ShaderParameters> material_;
  bool failed_ = false;
  std::vector<UiQuad> quads_;
  int quadsDrawn_ = 0;
};

}  // namespace engine::ui
