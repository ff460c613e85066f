#pragma once
// A 2D RGBA8 texture on the GPU, with or without mipmaps. Texture is a shared handle: copies refer to the
// same GPU texture, which is deleted when the last copy goes (while its device still lives).
//
// Row order as in CpuTexture: the first row uploaded is the bottom one, sampled at v = 0.
// Main thread only, with the device's context current.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/render/cpu_texture.h"

namespace engine::render {

class GraphicsDevice;

enum class FilterMode {
  // The nearest texel.
  Point,
  // Bilinear between the four nearest texels.
  Bilinear,
};

enum class WrapMode {
  Clamp,
  Repeat,
  Mirror,
};

struct TextureOptions {
  FilterMode filter = FilterMode::Bilinear;
  WrapMode wrap = WrapMode::Clamp;
  // A full chain of mipmap levels, rebuilt from level 0 on every upload that asks for it;
  // minified sampling then blends between levels (or takes the nearest level with Point).
  bool mipmaps = false;
};

class Texture {
 public:
  // A texture of transparent black texels. A size outside 1 .. the driver's maximum (at most
  // CpuTexture::kMaxSize) logs an error and gives none, as does a failed GL call.
  static std::optional<Texture> create(GraphicsDevice& device, int width, int height,
                                       const TextureOptions& options = {});
  // A texture holding the pixels of `pixels`.
  static std::optional<Texture> create(GraphicsDevice& device, const CpuTexture& pixels,
                                       const TextureOptions& options = {});

  int width() const;
  int height() const;

  // Replaces every texel of level 0. A CPU texture of another size logs an error and changes
  // nothing. With mipmaps and `updateMipmaps` the smaller levels are rebuilt from it; without
  // `updateMipmaps` they keep what they showed.
  bool upload(const CpuTexture& pixels, bool updateMipmaps = true);

  FilterMode filter() const;
  WrapMode wrap() const;
  bool hasMipmaps() const;
  void setFilter(FilterMode filter);
  void setWrap(WrapMode wrap);

  // The driver's name for the texture object; for the render sources and for tests.
  std::uint32_t nativeHandle() const;

  // Same GPU texture.
  bool operator==(const Texture& other) const { return state_ == other.state_; }

 private:
  struct State;
  explicit Texture(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

}  // namespace engine::render
