/*
 * Turns UTF-8 text into positioned, textured glyph rectangles, using stb_truetype for metrics and
 * bitmaps. The font file is read on first use, and each pixel size gets its own atlas of cached
 * glyphs and pages. Measuring and layout share one line breaker, which leaves its result in a
 * scratch list that the next call overwrites. Layout alone draws bitmaps into the pages, on a
 * glyph's first appearance; a page reaches the graphics device later, when its texture is asked
 * for and its pixels have changed.
 */
#include "engine/gui/font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include <stb/stb_truetype.h>

#include "engine/log.h"
#include "engine/render/graphics_device.h"

namespace engine::gui {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Page sides start here and double up to the largest, so they are powers of two.
constexpr int kSmallestPage = 512;
constexpr int kLargestPage = 4096;
// Empty texels between glyphs, so bilinear sampling of a rotated label never reaches a neighbour.
constexpr int kGlyphGap = 1;

struct Decoded {
  char32_t codepoint;
  std::size_t length;
};

// One character of UTF-8 at `pos`; a malformed sequence (stray continuation byte, overlong form,
// surrogate, beyond U+10FFFF, cut short) is one byte of U+FFFD, so decoding always moves on.
Decoded decodeUtf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(pos);
  if (first < 0x80) return {first, 1};
  std::size_t length = 0;
  char32_t value = 0;
  // The least value that needs this many bytes. C0 80 decodes to 0, below 0x80, and is rejected as
  // overlong.
  char32_t smallest = 0;
  if ((first & 0xE0) == 0xC0) {
    length = 2, value = first & 0x1F, smallest = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, value = first & 0x0F, smallest = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, value = first & 0x07, smallest = 0x10000;
  } else {
    // A continuation byte in first position, or a byte from F8 up, ends here.
    return {kReplacement, 1};
  }
  if (pos + length > text.size()) return {kReplacement, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {kReplacement, 1};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {kReplacement, 1};
  }
  return {value, length};
}

int clampSize(int pixelSize) { return std::clamp(pixelSize, 1, Font::kMaxPixelSize); }

// Halves go up on both sides of zero, so -2.5 becomes -2, where std::round would give -3. Glyph
// spacing thus does not change where coordinates turn negative.
float roundPixel(float value) { return std::floor(value + 0.5f); }

}  // namespace

// Filled in two steps: glyph() sets the index, advance and box, and rasterize() later sets the
// page and the position on it. When rasterized is true and page is null, there is nothing to draw.
struct Font::Glyph {
  int index = 0;
  float advance = 0.0f;
  // Bitmap box relative to the pen on the baseline, y down.
  int x0 = 0;
  // Negative for the part of a glyph above the baseline.
  int y0 = 0;
  int width = 0;
  int height = 0;
  bool rasterized = false;
  GlyphPage* page = nullptr;
  int pageX = 0;
  int pageY = 0;
};

// Everything cached for one pixel size. Glyph pointers stay valid while the map grows, and pages
// are held by pointer, so a page keeps its address when others are added; placed glyphs refer to
// pages by that address.
struct Font::Atlas {
  int pixelSize = 0;
  float scale = 0.0f;
  FontMetrics metrics;
  int pageSide = kSmallestPage;
  std::vector<std::unique_ptr<GlyphPage>> pages;
  std::unordered_map<char32_t, Glyph> glyphs;
};

// A byte range of the text, not a count of characters. The width leaves out trailing spaces, so
// they do not shift centred or right-aligned lines.
struct Font::Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  float width = 0.0f;
};

struct Font::Impl {
  std::vector<unsigned char> data;
  // Points into the bytes of data, so data must not be changed or resized once the font is
  // initialised.
  stbtt_fontinfo info{};
  std::map<int, std::unique_ptr<Atlas>> atlases;
  // Scratch kept between calls, so steady-state layouts allocate nothing.
  std::vector<Line> lines;
  std::vector<unsigned char> bitmap;
};

GlyphPage::GlyphPage(int side) : pixels_(*render::CpuTexture::create(side, side)) {
  // White under zero coverage: a filtered edge then fades the glyph's colour, never to black.
  pixels_.fill(render::Color(1.0f, 1.0f, 1.0f, 0.0f));
}

// Uploads lazily: however many glyphs were added since the last call, the page is uploaded once.
// Returns null when creating or uploading the texture fails.
const render::Texture* GlyphPage::texture(render::GraphicsDevice& device) {
  const std::weak_ptr<render::ContextLifetime> current = device.lifetime();
  // Two weak pointers of which neither is ordered before the other share one owner, which here
  // means the same device lifetime. With an expired or different lifetime the texture is created
  // anew from the pixels kept in memory.
  const bool sameDevice = texture_ && !device_.expired() && !device_.owner_before(current) &&
                          !current.owner_before(device_);
  if (!sameDevice) {
    texture_ = render::Texture::create(device, pixels_,
                                       {render::FilterMode::Bilinear, render::WrapMode::Clamp});
    if (!texture_) return nullptr;
    device_ = current;
    uploadedChange_ = changes_;
    ++uploads_;
  } else if (uploadedChange_ != changes_) {
    // On failure uploadedChange_ keeps its old value, so the next call tries the upload again.
    if (!texture_->upload(pixels_)) return nullptr;
    uploadedChange_ = changes_;
    ++uploads_;
  }
  return &*texture_;
}

Font::Font(std::filesystem::path path) : path_(std::move(path)) {}

Font::~Font() = default;

// Tries the file only once. A failure is remembered as tried_ with a null impl_, so later calls
// neither read the file nor log again; impl_ is set only after the parser has accepted the data.
bool Font::available() {
  if (tried_) return impl_ != nullptr;
  tried_ = true;
  std::ifstream file(path_, std::ios::binary);
  if (!file) {
    log::error("Font: cannot read the font file " + path_.string());
    return false;
  }
  auto impl = std::make_unique<Impl>();
  impl->data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // The smallest TrueType file is far larger than its 12-byte header; anything shorter would
  // make the parser read past the end.
  const int offset =
      impl->data.size() < 12 ? -1 : stbtt_GetFontOffsetForIndex(impl->data.data(), 0);
  if (offset < 0 || stbtt_InitFont(&impl->info, impl->data.data(), offset) == 0) {
    log::error("Font: " + path_.string() + " is not a TrueType font");
    return false;
  }
  impl_ = std::move(impl);
  return true;
}

// Finds or creates the atlas for a size. Sizes are clamped first, so 0 and -5 both share the atlas
// for size 1. Null means that the font could not be loaded.
Font::Atlas* Font::atlas(int pixelSize) {
  if (!available()) return nullptr;
  const int size = clampSize(pixelSize);
  if (auto found = impl_->atlases.find(size); found != impl_->atlases.end()) {
    return found->second.get();
  }
  auto atlas = std::make_unique<Atlas>();
  atlas->pixelSize = size;
  atlas->scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, static_cast<float>(size));
  int ascent = 0;
  int descent = 0;
  int lineGap = 0;
  stbtt_GetFontVMetrics(&impl_->info, &ascent, &descent, &lineGap);
  atlas->metrics.ascent = static_cast<float>(ascent) * atlas->scale;
  // The font gives the descent as a negative number below the baseline; it is stored as a positive
  // distance. The line height subtracts the raw value for the same reason: 800, -200 and a gap of
  // 90 make 1090 font units.
  atlas->metrics.descent = static_cast<float>(-descent) * atlas->scale;
  atlas->metrics.lineHeight = static_cast<float>(ascent - descent + lineGap) * atlas->scale;
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  stbtt_GetFontBoundingBox(&impl_->info, &x0, &y0, &x1, &y1);
  // Every glyph of the font fits on one page.
  const float largest = static_cast<float>(std::max(x1 - x0, y1 - y0)) * atlas->scale;
  // A largest extent of 700.3 pixels needs 703 with its gaps, so the side doubles from 512 to
  // 1024. Doubling stops at the largest page; a glyph that is still too big is refused in
  // rasterize() and only moves the pen.
  const int needed = static_cast<int>(std::ceil(largest)) + 2 * kGlyphGap;
  while (atlas->pageSide < needed && atlas->pageSide < kLargestPage) atlas->pageSide *= 2;
  return impl_->atlases.emplace(size, std::move(atlas)).first->second.get();
}

// Looks up metrics only, so measuring text does not fill pages. The font must already be loaded,
// which holding an atlas implies. A character the font lacks gets glyph index 0, the missing-glyph
// box, and is cached like the others.
Font::Glyph* Font::glyph(Atlas& atlas, char32_t codepoint) {
  // DejaVu maps no glyph to the tab, which would show the missing-glyph box.
  if (codepoint == U'\t') codepoint = U' ';
  if (auto found = atlas.glyphs.find(codepoint); found != atlas.glyphs.end()) {
    return &found->second;
  }
  Glyph glyph;
  glyph.index = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(codepoint));
  int advance = 0;
  int bearing = 0;
  stbtt_GetGlyphHMetrics(&impl_->info, glyph.index, &advance, &bearing);
  glyph.advance = static_cast<float>(advance) * atlas.scale;
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  stbtt_GetGlyphBitmapBox(&impl_->info, glyph.index, atlas.scale, atlas.scale, &x0, &y0, &x1,
                          &y1);
  glyph.x0 = x0;
  glyph.y0 = y0;
  glyph.width = std::max(0, x1 - x0);
  glyph.height = std::max(0, y1 - y0);
  return &atlas.glyphs.emplace(codepoint, glyph).first->second;
}

// Returns whether the glyph has pixels to draw. The flag is set before the checks, so a blank or
// oversized glyph is turned down once and then answered from the cache.
bool Font::rasterize(Atlas& atlas, Glyph& glyph) {
  if (glyph.rasterized) return glyph.page != nullptr;
  glyph.rasterized = true;
  const int side = atlas.pageSide;
  if (glyph.width <= 0 || glyph.height <= 0 || glyph.width > side - kGlyphGap ||
      glyph.height > side - kGlyphGap) {
    return false;
  }
  GlyphPage* page = atlas.pages.empty() ? nullptr : atlas.pages.back().get();
  // Glyphs are packed left to right on shelves. On a 512 page with the shelf filled to 500, a
  // glyph 20 wide does not fit; if the tallest glyph on that shelf is 18 high, the next shelf
  // starts 19 rows further up.
  if (page != nullptr && page->shelfX_ + glyph.width > side) {
    page->shelfY_ += page->shelfHeight_ + kGlyphGap;
    page->shelfX_ = 0;
    page->shelfHeight_ = 0;
  }
  // Only the newest page is filled; room left on earlier pages stays unused.
  if (page == nullptr || page->shelfY_ + glyph.height > side) {
    atlas.pages.push_back(std::make_unique<GlyphPage>(side));
    page = atlas.pages.back().get();
  }
  impl_->bitmap.assign(static_cast<std::size_t>(glyph.width) * glyph.height, 0);
  stbtt_MakeGlyphBitmap(&impl_->info, impl_->bitmap.data(), glyph.width, glyph.height,
                        glyph.width, atlas.scale, atlas.scale, glyph.index);
  glyph.page = page;
  glyph.pageX = page->shelfX_;
  glyph.pageY = page->shelfY_;
  // The bitmap's first row is its top; the page's rows count from the bottom.
  std::span<std::uint8_t> pixels = page->pixels_.pixels();
  for (int row = 0; row < glyph.height; ++row) {
    // For a glyph 5 high at pageY 10, bitmap row 0 goes to page row 14 and row 4 to page row 10.
    const int pageRow = glyph.pageY + glyph.height - 1 - row;
    for (int column = 0; column < glyph.width; ++column) {
      const std::size_t texel =
          (static_cast<std::size_t>(pageRow) * side + glyph.pageX + column) * 4;
      // Only alpha is written; the colour stays the white the page was filled with.
      pixels[texel + 3] = impl_->bitmap[static_cast<std::size_t>(row) * glyph.width + column];
    }
  }
  page->shelfX_ += glyph.width + kGlyphGap;
  page->shelfHeight_ = std::max(page->shelfHeight_, glyph.height);
  // Makes the next texture() call upload the page again.
  ++page->changes_;
  return true;
}

// Fills the scratch list with the lines of the text, breaking at newlines and, for a positive
// width, before the word that would cross it. Empty text gives one empty line, and a final newline
// adds one more, so the list is not empty afterwards.
void Font::breakLines(Atlas& atlas, std::string_view text, float wrapWidth) {
  std::vector<Line>& lines = impl_->lines;
  lines.clear();
  const bool wrap = wrapWidth > 0.0f;
  std::size_t pos = 0;
  while (true) {
    Line line{pos, pos, 0.0f};
    float pen = 0.0f;
    // The pen after the last character that is not a space: the line's visible width.
    float inked = 0.0f;
    int previous = -1;
    bool hasContent = false;
    bool afterInk = false;
    // The latest place this line may wrap: before the first space after a word.
    std::optional<Line> breakHere;
    std::size_t resume = 0;
    bool textEnded = false;
    bool wrapped = false;
    while (true) {
      if (pos >= text.size()) {
        line.end = text.size();
        line.width = inked;
        textEnded = true;
        break;
      }
      const Decoded decoded = decodeUtf8(text, pos);
      if (decoded.codepoint == U'\n') {
        line.end = pos;
        line.width = inked;
        resume = pos + decoded.length;
        break;
      }
      // Skipped without touching the pen or the kerning pair, so "\r\n" breaks a line just as "\n"
      // does.
      if (decoded.codepoint == U'\r') {
        pos += decoded.length;
        continue;
      }
      const bool space = decoded.codepoint == U' ' || decoded.codepoint == U'\t';
      const Glyph* g = glyph(atlas, decoded.codepoint);
      const float kern = previous < 0 ? 0.0f
                                      : static_cast<float>(stbtt_GetGlyphKernAdvance(
                                            &impl_->info, previous, g->index)) *
                                            atlas.scale;
      // Spaces may run past the edge, since they do not count as visible width. Requiring content
      // puts at least one character on each line, so a width narrower than a glyph cannot stall
      // the loop.
      if (wrap && !space && hasContent && pen + kern + g->advance > wrapWidth) {
        wrapped = true;
        // With advances of 10, no kerning and a width of 50, "abc defg" overflows at "e"; the line
        // goes back to "abc" with width 30, and the next starts at "d". Without a stored break the
        // word itself is cut before the current character.
        if (breakHere) {
          line = *breakHere;
        } else {
          line.end = pos;
          line.width = inked;
        }
        resume = line.end;
        break;
      }
      // Only the first space of a run is recorded, so the whole run stays outside the line.
      if (space && afterInk) breakHere = Line{line.begin, pos, inked};
      pen += kern + g->advance;
      if (!space) inked = pen;
      afterInk = !space;
      hasContent = true;
      previous = g->index;
      pos += decoded.length;
    }
    lines.push_back(line);
    if (textEnded) return;
    pos = resume;
    // The spaces where a line wrapped belong to the break, not to the start of the next line.
    if (wrapped) {
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    }
  }
}

FontMetrics Font::metrics(int pixelSize) {
  Atlas* a = atlas(pixelSize);
  return a ? a->metrics : FontMetrics{};
}

// Breaks lines exactly as layout() does for the same width. The height counts empty lines too, so
// empty text is one line high.
glm::vec2 Font::measure(std::string_view text, int pixelSize, float wrapWidth) {
  Atlas* a = atlas(pixelSize);
  if (a == nullptr) return {0.0f, 0.0f};
  breakLines(*a, text, wrapWidth);
  float widest = 0.0f;
  for (const Line& line : impl_->lines) widest = std::max(widest, line.width);
  return {widest, static_cast<float>(impl_->lines.size()) * a->metrics.lineHeight};
}

// Appends to out without clearing it, so several labels can share one list. Nothing is added when
// the font is not available.
void Font::layout(std::string_view text, const Rect& rect, const TextSettings& settings,
                  std::vector<PlacedGlyph>& out) {
  Atlas* a = atlas(settings.pixelSize);
  if (a == nullptr) return;
  const Rect area = rect.normalized();
  breakLines(*a, text, settings.wordWrap ? area.width : 0.0f);
  const FontMetrics& m = a->metrics;
  const float blockHeight = static_cast<float>(impl_->lines.size()) * m.lineHeight;
  // Text taller than the area makes the free space negative, and the alignment then decides on
  // which side it sticks out.
  const float top = area.y + (area.height - blockHeight) * verticalFraction(settings.alignment);
  const float side = static_cast<float>(a->pageSide);
  for (std::size_t i = 0; i < impl_->lines.size(); ++i) {
    const Line& line = impl_->lines[i];
    // Rounded from the exact position of each line, so errors do not add up: with the first
    // baseline at 15 and a line height of 18.4, the baselines are 15, 33 and 52.
    const float baseline = roundPixel(top + m.ascent + static_cast<float>(i) * m.lineHeight);
    float pen = area.x + (area.width - line.width) * horizontalFraction(settings.alignment);
    int previous = -1;
    for (std::size_t pos = line.begin; pos < line.end;) {
      const Decoded decoded = decodeUtf8(text, pos);
      pos += decoded.length;
      if (decoded.codepoint == U'\r') continue;
      Glyph* g = glyph(*a, decoded.codepoint);
      // The same kerning as in breakLines(), so the drawn line matches the width used to align it.
      if (previous >= 0) {
        pen += static_cast<float>(stbtt_GetGlyphKernAdvance(&impl_->info, previous, g->index)) *
               a->scale;
      }
      previous = g->index;
      const float penX = pen;
      // Moves the pen before the drawing check, so spaces and other glyphs without pixels still
      // take up room. The pen keeps its fraction; only the placed rectangle is rounded.
      pen += g->advance;
      if (!rasterize(*a, *g)) continue;
      PlacedGlyph placed;
      placed.rect = {roundPixel(penX) + static_cast<float>(g->x0),
                     baseline + static_cast<float>(g->y0), static_cast<float>(g->width),
                     static_cast<float>(g->height)};
      const float u0 = static_cast<float>(g->pageX) / side;
      const float v0 = static_cast<float>(g->pageY) / side;
      const float u1 = static_cast<float>(g->pageX + g->width) / side;
      const float v1 = static_cast<float>(g->pageY + g->height) / side;
      placed.uv = {u0, v0, u1, v1};
      placed.page = g->page;
      // Crops the rectangle and its texture coordinates in the same proportion. A glyph at x 10, 8
      // wide, cut at 14 keeps its right half: u starts midway between u0 and u1, and the width
      // becomes 4.
      if (settings.clip) {
        const float left = std::max(placed.rect.x, area.x);
        const float right = std::min(placed.rect.x + placed.rect.width, area.x + area.width);
        const float upper = std::max(placed.rect.y, area.y);
        const float lower = std::min(placed.rect.y + placed.rect.height, area.y + area.height);
        if (right <= left || lower <= upper) continue;
        const Rect& full = placed.rect;
        const auto uAt = [&](float x) { return u0 + (x - full.x) / full.width * (u1 - u0); };
        // v runs up while y runs down: the glyph's top edge is v1.
        const auto vAt = [&](float y) { return v1 - (y - full.y) / full.height * (v1 - v0); };
        placed.uv = {uAt(left), vAt(lower), uAt(right), vAt(upper)};
        placed.rect = {left, upper, right - left, lower - upper};
      }
      out.push_back(placed);
    }
  }
}

// Neither loads the font nor creates an atlas, so it is 0 until layout() has drawn a glyph at this
// size.
std::size_t Font::pageCount(int pixelSize) const {
  if (!impl_) return 0;
  const auto found = impl_->atlases.find(clampSize(pixelSize));
  return found == impl_->atlases.end() ? 0 : found->second->pages.size();
}

// The font keeps ownership of the page; an unused size or an index past the end gives null.
GlyphPage* Font::page(int pixelSize, std::size_t index) {
  if (!impl_) return nullptr;
  const auto found = impl_->atlases.find(clampSize(pixelSize));
  if (found == impl_->atlases.end() || index >= found->second->pages.size()) return nullptr;
  return found->second->pages[index].get();
}

}  // namespace engine::gui
