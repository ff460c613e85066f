#pragma once
// TrueType text, shared by the GUI overlay and the UI toolkit: a font file read once, a glyph
// atlas per pixel size rasterized on the CPU, and the layout of UTF-8 text in a rectangle (line
// breaks, word wrap, the nine alignments), with measuring to match.
//
// Sizes are pixels per em (the font's design square), as engines give font sizes; a size
// outside 1 .. kMaxPixelSize is clamped into it. Positions are GUI pixels: top-left origin, y
// down (rect.h). Glyphs are placed on whole pixels, so text drawn without rotation or scaling
// samples its atlas texel for texel.
//
// The file is read on first use. A file that is missing or is not a font logs one error line
// for the life of the Font; from then on text measures as nothing and lays out no glyphs.
//
// Atlases fill lazily: a glyph is rasterized the first time it is laid out at a size, into a
// page (a CPU texture, white with the glyph's coverage in alpha) that is uploaded to the GPU
// once per change. Laying out text whose glyphs are all cached allocates nothing, so a label
// drawn every frame costs no memory in the steady state. Pages never move nor forget a glyph, so
// what a layout answered stays valid for the life of the Font.
//
// Main thread only: one scratch area, and the pages' GPU textures live on the device's thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/gui/rect.h"
#include "engine/gui/text_anchor.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/texture.h"

namespace engine::render {
class GraphicsDevice;
struct ContextLifetime;
}  // namespace engine::render

namespace engine::gui {

// DejaVu Sans, from Debian's fonts-dejavu-core.
inline constexpr std::string_view kDefaultFontPath =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct FontMetrics {
  // Pixels above the baseline reached by the tallest glyphs.
  float ascent = 0.0f;
  // Pixels below the baseline reached by the deepest glyphs, as a positive number.
  float descent = 0.0f;
  // Baseline to baseline.
  float lineHeight = 0.0f;
};

struct TextSettings {
  int pixelSize = 16;
  TextAnchor alignment = TextAnchor::UpperLeft;
  // Breaks lines between words to keep them within the rectangle's width; a word wider than
  // the whole width is broken between its characters.
  bool wordWrap = false;
  // Cuts glyphs (and their texture coordinates) at the rectangle's edges.
  bool clip = true;
};

// One page of a size's atlas.
class GlyphPage {
 public:
  explicit GlyphPage(int side);
  GlyphPage(const GlyphPage&) = delete;
  GlyphPage& operator=(const GlyphPage&) = delete;

  const render::CpuTexture& pixels() const { return pixels_; }
  // How often the pixels changed (a glyph added) and how often they went to a GPU.
  std::uint64_t changes() const { return changes_; }
  std::uint64_t uploads() const { return uploads_; }

  // The page as a texture of `device`: created on first need, uploaded again only after the
  // pixels changed, and made anew for a new device. None when the GPU refuses it (the render
  // layer logs why). Main thread, with the device's context current.
  const render::Texture* texture(render::GraphicsDevice& device);

 private:
  friend class Font;

  render::CpuTexture pixels_;
  std::uint64_t changes_ = 0;
  std::uint64_t uploads_ = 0;
  std::uint64_t uploadedChange_ = 0;
  std::optional<render::Texture> texture_;
  std::weak_ptr<render::ContextLifetime> device_;
  // Shelf packing: glyphs fill a row left to right; a full row opens the next one above it.
  int shelfX_ = 0;
  int shelfY_ = 0;
  int shelfHeight_ = 0;
};

struct PlacedGlyph {
  // Where the glyph's bitmap goes, GUI pixels (after clipping, when asked).
  Rect rect;
  // The part of the page it shows: left, bottom, right, top in texture coordinates (v up).
  glm::vec4 uv{0.0f};
  GlyphPage* page = nullptr;
};

class Font {
 public:
  static constexpr int kMaxPixelSize = 512;

  explicit Font(std::filesystem::path path = std::filesystem::path(kDefaultFontPath));
  ~Font();
  // Recorded draws point into the pages, so a font stays where it is.
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Reads the file the first time; false when it cannot be used (logged once).
  bool available();

  // All zero when the font is not available.
  FontMetrics metrics(int pixelSize);
  // The width of the widest line (trailing spaces left out) and the height of all lines
  // (lines x line height). `wrapWidth` > 0 wraps words as layout does at that width.
  glm::vec2 measure(std::string_view text, int pixelSize, float wrapWidth = 0.0f);
  // Lays `text` out in `rect` (normalized first) and appends its visible glyphs to `out`, in
  // reading order. Line breaks are "\n" ("\r" is ignored); bytes that are not UTF-8 show as
  // U+FFFD; a character the font lacks shows as the font's missing-glyph box. Each line is
  // aligned on its own; the block of lines as a whole is aligned vertically.
  void layout(std::string_view text, const Rect& rect, const TextSettings& settings,
              std::vector<PlacedGlyph>& out);

  // The atlas of a size, for the UI toolkit's own drawing and for tests.
  std::size_t pageCount(int pixelSize) const;
  GlyphPage* page(int pixelSize, std::size_t index);

 private:
  struct Impl;
  struct Atlas;
  struct Glyph;
  struct Line;

  Atlas* atlas(int pixelSize);
  Glyph* glyph(Atlas& atlas, char32_t codepoint);
  bool rasterize(Atlas& atlas, Glyph& glyph);
  void breakLines(Atlas& atlas, std::string_view text, float wrapWidth);

  std::filesystem::path path_;
  std::unique_ptr<Impl> impl_;
  bool tried_ = false;
};

}  // namespace engine::gui
