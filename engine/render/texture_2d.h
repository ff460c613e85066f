#pragma once
// A 2D texture of the scene: pixels in memory that scene code reads and writes (a picture from
// a PNG file, a film frame, a copy of a render texture read back), which the Renderer uploads to
// the GPU when something draws with it. Usable with no graphics device: reading and writing
// pixels never touches the GPU.
//
// Pixels are 8 bits per channel, RGB or RGBA, rows from the bottom: (0, 0) is the lower-left
// texel (engine/render/cpu_texture.h). An RGB texture has no alpha: its texels read back with
// alpha 1 whatever is written. A texture with mipmaps gets them rebuilt on each upload.
//
// Shared by handle (std::shared_ptr), like every scene resource. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/render/color.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/texture.h"

namespace engine::render {

enum class TextureFormat {
  // Red, green and blue; alpha always reads 1.
  RGB24,
  RGBA32,
};

// The order of rows in pixels handed over from elsewhere (a film decoder writes the top row first).
enum class RowOrder { BottomUp, TopDown };

class Texture2D {
 public:
  // Transparent black (opaque black when RGB). A size outside 1 .. CpuTexture::kMaxSize logs an
  // error and gives none.
  static std::shared_ptr<Texture2D> create(int width, int height,
                                           TextureFormat format = TextureFormat::RGBA32,
                                           bool mipmaps = false);
  static std::shared_ptr<Texture2D> fromPixels(const CpuTexture& pixels,
                                               TextureFormat format = TextureFormat::RGBA32,
                                               bool mipmaps = false);
  // A PNG file, decoded with stb_image: grey or RGB files give RGB24, files with alpha RGBA32.
  // A missing or undecodable file logs one error naming it and gives none.
  static std::shared_ptr<Texture2D> loadPng(const std::filesystem::path& path, bool mipmaps = false);
  // The same from the bytes of a PNG file; `what` names it in the error line.
  static std::shared_ptr<Texture2D> decodePng(std::span<const std::uint8_t> bytes,
                                              std::string_view what, bool mipmaps = false);

  Texture2D(const Texture2D&) = delete;
  Texture2D& operator=(const Texture2D&) = delete;

  int width() const { return pixels_.width(); }
  int height() const { return pixels_.height(); }
  TextureFormat format() const { return format_; }
  bool hasMipmaps() const { return mipmaps_; }

  FilterMode filter() const { return filter_; }
  WrapMode wrap() const { return wrap_; }
  void setFilter(FilterMode filter);
  void setWrap(WrapMode wrap);

  // The texel at column x, row y from the bottom, 0 .. 1 per channel. Coordinates beyond the
  // edges follow the wrap mode (clamped, repeated or mirrored), so a read never fails.
  Color getPixel(int x, int y) const;
  // Stores a colour (clamped to 0 .. 1, rounded to the nearest byte). A position outside the
  // texture logs an error and changes nothing.
  void setPixel(int x, int y, const Color& color);
  // Replaces every texel with those of `pixels`, which must have this texture's size (else an
  // error, nothing changes).
  bool setPixels(const CpuTexture& pixels);
  // Takes width x height RGBA8 texels in the given row order, resizing the texture to them when
  // they differ (a film whose size is known only once it opens). A byte count that is not
  // width * height * 4 or a size out of range logs an error and changes nothing.
  bool setPixels(int width, int height, std::span<const std::uint8_t> rgba, RowOrder order);
  // Copies the width x height texels of `from` whose lower-left one is (sourceX, sourceY) into
  // this texture with their lower-left corner at (destX, destY). A rectangle that falls outside
  // either texture logs an error and changes nothing.
  bool copyFrom(const CpuTexture& from, int sourceX, int sourceY, int width, int height,
                int destX, int destY);

  const CpuTexture& pixels() const { return pixels_; }
  // Grows with every change of the pixels or the sampling, so the renderer knows when to upload.
  std::uint64_t version() const { return version_; }

 private:
  friend class Renderer;

  Texture2D(CpuTexture pixels, TextureFormat format, bool mipmaps);
  void makeOpaqueIfRgb();

  struct Gpu {
    std::uint64_t owner = 0;
    std::uint64_t version = 0;
    Texture texture;
  };

  CpuTexture pixels_;
  TextureFormat format_;
  bool mipmaps_;
  FilterMode filter_ = FilterMode::Bilinear;
  WrapMode wrap_ = WrapMode::Repeat;
  std::uint64_t version_ = 1;
  // Filled by the renderer that `owner` names.
  mutable std::optional<Gpu> gpu_;
};

}  // namespace engine::render
