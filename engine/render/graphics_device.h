#pragma once
// The graphics device: one EGL display and one OpenGL ES 3 context for the process, offscreen,
// and the handful of drawing operations the cameras, materials and GUI of the engine build on.
//
// Creating it: create() first tries Mesa's surfaceless platform (no window system needed), then a
// small pbuffer on the default display. When neither gives a GLES 3 context it logs one error and
// returns none; the caller then runs its logic without rendering. At most one device lives at a
// time, and its context is current on the thread that created it: every call of the render layer
// (device, textures, shaders) belongs on that thread, the engine's main thread. The EGL display
// itself, once opened, stays open until the process ends; a later device reuses it.
//
// Targets: drawing goes into the active render texture (setTarget). There is no window, so with
// none active, clear, readPixels and the draws log an error and return false. Positions are
// pixels, origin at the lower-left corner, y up (pixel_rect.h). Every draw and clear stays
// inside the current viewport, which setTarget resets to the whole target.
//
// GL state: a call leaves the GL state as it found it, except setTarget, clearTarget and
// setViewport, whose purpose is to change the framebuffer binding and the viewport. Builds
// without NDEBUG check for GL errors after each step and log them with the step's name.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/render/color.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/pixel_rect.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace engine::render {

enum class DisplayPlatform {
  // EGL_PLATFORM_SURFACELESS_MESA; the context is current without any surface.
  Surfaceless,
  // eglGetDisplay(EGL_DEFAULT_DISPLAY) with a 1x1 pbuffer made current; never drawn into.
  DefaultDisplay,
};

std::string_view displayPlatformName(DisplayPlatform platform);

struct DeviceOptions {
  // None: surfaceless first, then the default display. A value tries that platform only.
  std::optional<DisplayPlatform> platform;
};

enum class BlendMode {
  // The source replaces what is in the target, alpha included.
  Opaque,
  // colour = src * src.a + dst * (1 - src.a); alpha = src.a + dst.a * (1 - src.a).
  Alpha,
};

// A rectangle drawn into the current viewport: a textured or plain quad, as a GUI overlay needs.
struct QuadDraw {
  // Lower-left corner and size before rotation, in pixels from the viewport's lower-left corner.
  glm::vec2 position{0.0f};
  glm::vec2 size{0.0f};
  // Multiplies the texture's colour; without a texture it is the quad's colour.
  Color tint{1.0f};
  // Not kept after the call. None draws a plain quad of the tint colour.
  const Texture* texture = nullptr;
  // The part of the texture shown, (u, v, width, height) in texture coordinates, v up: (0, 0) is
  // the texture's lower-left corner. Beyond 0 .. 1 the texture's wrap mode applies.
  glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};
  // Degrees, counter-clockwise in this y-up frame, about `pivot` (same frame as `position`).
  // A GUI working in y-down screen coordinates flips y and negates the angle.
  float rotation = 0.0f;
  glm::vec2 pivot{0.0f};
  BlendMode blend = BlendMode::Alpha;
};

// Shared with every GPU resource the device makes, which deletes its GL object only while this
// lives: a texture that outlives the device just lets go of its handle.
struct ContextLifetime;

// A moved-from device may only be destroyed or assigned to.
class GraphicsDevice {
 public:
  static std::optional<GraphicsDevice> create(const DeviceOptions& options = {});

  ~GraphicsDevice();
  GraphicsDevice(GraphicsDevice&& other) noexcept;
  GraphicsDevice& operator=(GraphicsDevice&& other) noexcept;
  GraphicsDevice(const GraphicsDevice&) = delete;
  GraphicsDevice& operator=(const GraphicsDevice&) = delete;

  // The driver's GL_RENDERER, GL_VERSION and GL_SHADING_LANGUAGE_VERSION strings, as reported.
  const std::string& renderer() const;
  const std::string& version() const;
  const std::string& shadingLanguageVersion() const;
  DisplayPlatform platform() const;
  // GL_MAX_TEXTURE_SIZE, capped at CpuTexture::kMaxSize.
  int maxTextureSize() const;
  // GL_MAX_TEXTURE_IMAGE_UNITS: how many textures one shader can sample.
  int maxTextureUnits() const;

  // Makes the context current on the calling thread again (after other GL code changed it).
  bool makeCurrent();
  // Waits until the GPU has carried out every call made so far: for timing and for handing a
  // finished picture elsewhere.
  void finish();
  // Reads every pending GL error, logging each with `label`; true when there was none. Works in
  // every build, for callers (and tests) that want to know a sequence of calls was clean.
  bool checkErrors(std::string_view label);

  // Makes `target` the active render texture, binds its framebuffer and sets the viewport to the
  // whole of it. The device keeps a handle, so the target lives while it is active.
  void setTarget(const RenderTexture& target);
  // No render texture active: draws are refused until the next setTarget.
  void clearTarget();
  const RenderTexture* target() const;

  // The viewport of the active target, in its pixels. A rectangle that does not fit in the
  // target (or no active target) logs an error and leaves the viewport unchanged.
  bool setViewport(const PixelRect& viewport);
  // The whole target after setTarget; empty with no target.
  PixelRect viewport() const;

  // Fills the current viewport with `color`, and its depth with the far value when the target
  // has a depth buffer and `depth` is set.
  bool clear(const Color& color, bool depth = true);

  // Copies `source` (pixels of the active target) into `destination` with its lower-left corner
  // at (destX, destY). Rows keep their order: the target's bottom row lands in the destination's
  // lower row, so a texel keeps its (x, y) up to the offset. A source outside the target or a
  // destination too small logs an error and changes nothing.
  bool readPixels(const PixelRect& source, CpuTexture& destination, int destX = 0, int destY = 0);
  // The whole active target, read back into a new CPU texture.
  std::optional<CpuTexture> readPixels();

  // Draws `source` over `rect` (default: the current viewport) of the target through the
  // shader of `material`, with every parameter of `material` and `source` bound as "_MainTex"
  // for this draw only. No blending, no depth test. The source may not be the active target's
  // own colour texture (that logs an error and draws nothing).
  bool blit(const Texture& source, const ShaderParameters& material,
            std::optional<PixelRect> rect = std::nullopt);
  // The same with blending: BlendMode::Alpha lays the result over what the target holds (one
  // pass of a material with several laid over the passes before it).
  bool blit(const Texture& source, const ShaderParameters& material, std::optional<PixelRect> rect,
            BlendMode blend);
  // The same over the triangles of `area` only, three corners each in the texture coordinates
  // of `rect` (0 .. 1 across it, v up), which is also the v_uv the shader gets there: within the
  // triangles the picture is what the whole blit draws, and the rest of `rect` stays as it was.
  bool blit(const Texture& source, const ShaderParameters& material, const PixelRect& rect,
            BlendMode blend, std::span<const glm::vec2> area);
  // A blit through the device's copy shader: the source unchanged, stretched over `rect`.
  bool copy(const Texture& source, std::optional<PixelRect> rect = std::nullopt);

  // Draws one quad through the device's tinted-texture shader.
  bool drawQuad(const QuadDraw& quad);
  // Draws one quad through `material`; the quad's texture (or the white texture) is bound as
  // "_MainTex" and its tint set as "_Color" when the shader has them, for this draw only.
  bool drawQuad(const QuadDraw& quad, const ShaderParameters& material);

  // A 1x1 opaque white texture: what an unset texture parameter samples.
  const Texture& whiteTexture() const;

  // For the resources the device makes (see ContextLifetime).
  std::weak_ptr<ContextLifetime> lifetime() const;

 private:
  struct Impl;
  explicit GraphicsDevice(std::unique_ptr<Impl> impl);
  bool drawQuadWith(const QuadDraw& quad, const ShaderParameters& material, bool setTint);
  // A blit over the whole rectangle when `triangles` is none.
  bool blitOver(const Texture& source, const ShaderParameters& material,
                std::optional<PixelRect> rect, BlendMode blend,
                std::optional<std::span<const glm::vec2>> triangles);

  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::render
