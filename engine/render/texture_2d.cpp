/*
 * Holds a texture's pixels in CPU memory, fills them from a size, a CpuTexture or a PNG, and edits
 * them. The factories end in the private constructor; loadPng reads the file and leaves the rest
 * to decodePng. A successful edit restores opaque alpha for RGB24 and then raises version_, while
 * a refused one leaves both pixels and version_ alone. Rows are stored bottom first, so sources
 * that start at the top are flipped as they are copied in.
 */
#include "engine/render/texture_2d.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/log.h"

namespace engine::render {
namespace {

// A coordinate beyond the edges, brought inside as the wrap mode says.
int wrapped(int coordinate, int size, WrapMode wrap) {
  // `size` must be at least 1: the remainders below divide by it and clamp needs a non-empty
  // range.
  switch (wrap) {
    case WrapMode::Clamp: return std::clamp(coordinate, 0, size - 1);
    case WrapMode::Repeat: {
      // In C++ the remainder keeps the sign of the coordinate: with size 4, -1 gives -1 and is
      // moved to 3, while 5 gives 1.
      const int r = coordinate % size;
      return r < 0 ? r + size : r;
    }
    case WrapMode::Mirror: {
      // One period is the row followed by its mirror image, so the edge texel appears twice. With
      // size 4 the period is 8: 4 reads 3, 5 reads 2, and -1 becomes 7 and reads 0.
      const int period = 2 * size;
      int r = coordinate % period;
      if (r < 0) r += period;
      return r < size ? r : period - 1 - r;
    }
  }
  return std::clamp(coordinate, 0, size - 1);
}

}  // namespace

// The factories all pass through here, so an RGB24 texture is opaque from the start whatever
// pixels it was given.
Texture2D::Texture2D(CpuTexture pixels, TextureFormat format, bool mipmaps)
    : pixels_(std::move(pixels)), format_(format), mipmaps_(mipmaps) {
  makeOpaqueIfRgb();
}

// RGB24 pixels are still stored as four bytes, with alpha at offsets 3, 7, 11 and so on. This
// walks the whole texture, however small the edit was.
void Texture2D::makeOpaqueIfRgb() {
  if (format_ != TextureFormat::RGB24) return;
  auto bytes = pixels_.pixels();
  for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
}

std::shared_ptr<Texture2D> Texture2D::create(int width, int height, TextureFormat format,
                                             bool mipmaps) {
  auto pixels = CpuTexture::create(width, height);
  if (!pixels) return nullptr;
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<Texture2D>(new Texture2D(std::move(*pixels), format, mipmaps));
}

std::shared_ptr<Texture2D> Texture2D::fromPixels(const CpuTexture& pixels, TextureFormat format,
                                                 bool mipmaps) {
  return std::shared_ptr<Texture2D>(new Texture2D(pixels, format, mipmaps));
}

std::shared_ptr<Texture2D> Texture2D::loadPng(const std::filesystem::path& path, bool mipmaps) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    log::error("Texture2D::loadPng: cannot open " + path.string());
    return nullptr;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  if (file.bad()) {
    log::error("Texture2D::loadPng: cannot read " + path.string());
    return nullptr;
  }
  // An empty file gets this far and is refused there, under the same path.
  return decodePng(bytes, path.string(), mipmaps);
}

std::shared_ptr<Texture2D> Texture2D::decodePng(std::span<const std::uint8_t> bytes,
                                                std::string_view what, bool mipmaps) {
  // stb_image takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    log::error("Texture2D: " + std::string(what) + " is not a PNG file (" +
               std::to_string(bytes.size()) + " bytes)");
    return nullptr;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  // The final 4 asks for RGBA output whatever the file holds, while `channels` still reports the
  // file's own count. A grey file thus gives four bytes per texel and channels == 1.
  stbi_uc* decoded = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                           &height, &channels, 4);
  if (decoded == nullptr) {
    log::error("Texture2D: " + std::string(what) + " cannot be decoded as PNG (" +
               stbi_failure_reason() + ")");
    return nullptr;
  }
  // Frees stb_image's buffer on the early return below as well as after the rows are copied.
  std::unique_ptr<stbi_uc, void (*)(void*)> owned(decoded, stbi_image_free);
  auto pixels = CpuTexture::create(width, height);
  if (!pixels) return nullptr;
  // The file holds the top row first; our rows start at the bottom.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  // With height 3, row 0 takes file row 2, row 1 takes row 1 and row 2 takes row 0.
  for (int y = 0; y < height; ++y) {
    const stbi_uc* row = decoded + static_cast<std::size_t>(height - 1 - y) * rowBytes;
    std::copy(row, row + rowBytes, pixels->pixels().data() + static_cast<std::size_t>(y) * rowBytes);
  }
  // Grey with alpha counts as having alpha; grey alone and RGB do not.
  const TextureFormat format =
      channels == 2 || channels == 4 ? TextureFormat::RGBA32 : TextureFormat::RGB24;
  return std::shared_ptr<Texture2D>(new Texture2D(std::move(*pixels), format, mipmaps));
}

void Texture2D::setFilter(FilterMode filter) {
  // Setting the present value again leaves version_ alone, so it does not look like a change to
  // upload.
  if (filter == filter_) return;
  filter_ = filter;
  ++version_;
}

void Texture2D::setWrap(WrapMode wrap) {
  if (wrap == wrap_) return;
  // Takes effect for getPixel at once, not just for drawing.
  wrap_ = wrap;
  ++version_;
}

Color Texture2D::getPixel(int x, int y) const {
  // Each axis is wrapped on its own: on a 4x4 Repeat texture (-1, 5) reads (3, 1).
  return pixels_.texel(wrapped(x, width(), wrap_), wrapped(y, height(), wrap_));
}

void Texture2D::setPixel(int x, int y, const Color& color) {
  // Unlike reads, writes do not follow the wrap mode.
  if (x < 0 || y < 0 || x >= width() || y >= height()) {
    log::error("Texture2D::setPixel: (" + std::to_string(x) + ", " + std::to_string(y) +
               ") is outside the " + std::to_string(width()) + "x" + std::to_string(height()) +
               " texture");
    return;
  }
  Color stored = color;
  // Fixes the one texel here instead of having makeOpaqueIfRgb walk the whole texture.
  if (format_ == TextureFormat::RGB24) stored.a = 1.0f;
  pixels_.setTexel(x, y, stored);
  ++version_;
}

bool Texture2D::setPixels(const CpuTexture& pixels) {
  // This overload keeps the size; the one taking a width and height may change it.
  if (pixels.width() != width() || pixels.height() != height()) {
    log::error("Texture2D::setPixels: " + std::to_string(pixels.width()) + "x" +
               std::to_string(pixels.height()) + " pixels for a " + std::to_string(width()) + "x" +
               std::to_string(height()) + " texture");
    return false;
  }
  pixels_ = pixels;
  makeOpaqueIfRgb();
  ++version_;
  return true;
}

bool Texture2D::setPixels(int width, int height, std::span<const std::uint8_t> rgba,
                          RowOrder order) {
  // The width is unchecked at this point. The value is used after the size has matched or
  // CpuTexture::fromPixels has accepted it.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  auto texels = pixels_.pixels();
  // std::less orders pointers into unrelated arrays, for which the built-in < promises no
  // consistent result.
  const std::less<const std::uint8_t*> before;
  // True when one range ends before the other begins. A caller may pass this texture's own pixels;
  // flipping those in place would go wrong: with two rows, row 0 receives row 1, and row 1 would
  // then copy the overwritten row 0.
  const bool apart = !before(texels.data(), rgba.data() + rgba.size()) ||
                     !before(rgba.data(), texels.data() + texels.size());
  // A film hands over a picture of the same size every frame it shows a new one: written in
  // place, it costs one copy and no allocation.
  if (width == this->width() && height == this->height() && rgba.size() == texels.size() &&
      apart) {
    for (int y = 0; y < height; ++y) {
      const int from = order == RowOrder::TopDown ? height - 1 - y : y;
      const std::uint8_t* row = rgba.data() + static_cast<std::size_t>(from) * rowBytes;
      std::copy(row, row + rowBytes, texels.data() + static_cast<std::size_t>(y) * rowBytes);
    }
    makeOpaqueIfRgb();
    ++version_;
    return true;
  }
  // Covers a new size and overlapping memory. pixels_ is untouched so far, so a refusal here
  // changes nothing.
  auto pixels = CpuTexture::fromPixels(width, height, rgba);
  if (!pixels) return false;
  // The new texture has its rows in the order given; they are written again here, flipped, from
  // `rgba`.
  if (order == RowOrder::TopDown) {
    auto out = pixels->pixels();
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = rgba.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes;
      std::copy(row, row + rowBytes, out.data() + static_cast<std::size_t>(y) * rowBytes);
    }
  }
  // Must come after the last read of `rgba`, which may point into the storage replaced here.
  pixels_ = std::move(*pixels);
  makeOpaqueIfRgb();
  ++version_;
  return true;
}

bool Texture2D::copyFrom(const CpuTexture& from, int sourceX, int sourceY, int width, int height,
                         int destX, int destY) {
  // Subtracting the width instead of adding it to sourceX avoids int overflow for huge arguments.
  // A source 8 wide allows a 3 wide copy to start at 0 to 5.
  const bool sourceFits = width > 0 && height > 0 && sourceX >= 0 && sourceY >= 0 &&
                          sourceX <= from.width() - width && sourceY <= from.height() - height;
  const bool destFits = width > 0 && height > 0 && destX >= 0 && destY >= 0 &&
                        destX <= this->width() - width && destY <= this->height() - height;
  if (!sourceFits || !destFits) {
    log::error("Texture2D::copyFrom: a " + std::to_string(width) + "x" + std::to_string(height) +
               " copy from (" + std::to_string(sourceX) + ", " + std::to_string(sourceY) +
               ") to (" + std::to_string(destX) + ", " + std::to_string(destY) +
               ") does not fit in the " + std::to_string(from.width()) + "x" +
               std::to_string(from.height()) + " source and the " + std::to_string(this->width()) +
               "x" + std::to_string(this->height()) + " texture");
    return false;
  }
  const auto in = from.pixels();
  auto out = pixels_.pixels();
  const std::size_t span = static_cast<std::size_t>(width) * 4;
  for (int row = 0; row < height; ++row) {
    // Each side steps by its own row length. In a source 10 wide, a copy from (2, 3) starts at
    // byte (3 * 10 + 2) * 4 = 128 and its next row at 168.
    const std::size_t src = (static_cast<std::size_t>(sourceY + row) * from.width() + sourceX) * 4;
    const std::size_t dst =
        (static_cast<std::size_t>(destY + row) * this->width() + destX) * 4;
    std::copy(in.begin() + static_cast<std::ptrdiff_t>(src),
              in.begin() + static_cast<std::ptrdiff_t>(src + span),
              out.begin() + static_cast<std::ptrdiff_t>(dst));
  }
  // The copied texels bring their own alpha, which an RGB24 texture must not keep.
  makeOpaqueIfRgb();
  ++version_;
  return true;
}

}  // namespace engine::render
