/*
 * Saves and loads CPU textures through libpng's simplified png_image calls, as 8-bit RGBA. Both
 * directions pass a negative row stride, so libpng itself turns between the file's top-first rows
 * and the texture's bottom-first rows. A failure is logged with the path and ends in false or
 * none. Writing goes to a sibling file that is renamed only once it is complete.
 */
#include "engine/render/png_file.h"

#include <png.h>

#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "engine/log.h"

namespace engine::render {

bool writePng(const CpuTexture& texture, const std::filesystem::path& path) {
  // Lies in the same folder as `path`, so the rename stays within one directory instead of moving
  // data between file systems.
  const std::filesystem::path partial = path.string() + ".partial";
  png_image image;
  // libpng wants the struct zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(texture.width());
  image.height = static_cast<png_uint_32>(texture.height());
  image.format = PNG_FORMAT_RGBA;
  // A negative stride tells libpng the buffer holds the bottom row first, which is our order;
  // it writes the top row first into the file.
  const png_int_32 stride = -static_cast<png_int_32>(texture.width() * 4);
  if (!png_image_write_to_file(&image, partial.c_str(), 0, texture.pixels().data(), stride,
                               nullptr)) {
    log::error("writePng: " + path.string() + ": " + image.message);
    png_image_free(&image);
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return false;
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    log::error("writePng: " + path.string() + ": " + error.message());
    std::filesystem::remove(partial, error);
    return false;
  }
  return true;
}

std::optional<CpuTexture> readPng(const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    log::error("readPng: " + path.string() + ": " + image.message);
    return std::nullopt;
  }
  // Only the header has been read here, so an oversized image is turned away before any memory is
  // reserved for its pixels.
  if (image.width > static_cast<png_uint_32>(CpuTexture::kMaxSize) ||
      image.height > static_cast<png_uint_32>(CpuTexture::kMaxSize)) {
    log::error("readPng: " + path.string() + ": " + std::to_string(image.width) + "x" +
               std::to_string(image.height) + " is beyond " +
               std::to_string(CpuTexture::kMaxSize));
    // Reading was begun but will not be finished, so libpng's read state has to be freed by hand.
    png_image_free(&image);
    return std::nullopt;
  }
  // Must come before the two size macros, which work from it: at four bytes per pixel a 3x2 image
  // needs 24 bytes and a stride of -12.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr)) {
    log::error("readPng: " + path.string() + ": " + image.message);
    png_image_free(&image);
    return std::nullopt;
  }
  return CpuTexture::fromPixels(static_cast<int>(image.width), static_cast<int>(image.height),
                                pixels);
}

}  // namespace engine::render
