/*
 * Opens an offscreen EGL context for OpenGL ES 3 and draws, clears and reads back pixels in a
 * render texture that the caller chooses. create() tries one or two EGL platforms, moves the
 * resulting handles into an Impl on the heap, then builds a white texture and two shaders through
 * the half-finished device itself. Later calls work from the target and viewport stored in Impl: a
 * draw checks that a target is set, saves the GL state, binds the target's framebuffer, sets the
 * material's parameters and sends textured triangles. The blit overloads and copy() meet in
 * blitOver(), and both drawQuad overloads in drawQuadWith(). An atomic flag admits one device at a
 * time, and Impl's destructor releases GL objects, then the context, then the flag.
 */
#include "engine/render/graphics_device.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/log.h"
#include "engine/math.h"
#include "engine/render/gl_support.h"

namespace engine::render {

// Carries no data: what matters is whether the shared_ptr in Impl still holds one, which holders
// of a weak_ptr can test.
struct ContextLifetime {};

namespace {

using detail::debugCheckGl;
using detail::SavedGlState;

// The EGL context is current per thread and the render layer keeps one; a second device would
// silently steal the current context from the first.
std::atomic<bool> deviceAlive{false};

// GLSL ES wants #version on the very first line, so the raw string starts right after its opening
// parenthesis, with no line break before it.
constexpr std::string_view kCopyFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
  fragColor = texture(_MainTex, v_uv);
}
)";

// With a white texture each sample is (1, 1, 1, 1), so the product is _Color itself; that is how
// one shader serves both textured and plain quads.
constexpr std::string_view kQuadFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 fragColor;
void main() {
  fragColor = texture(_MainTex, v_uv) * _Color;
}
)";

// x, y in clip space, then u, v; four corners drawn as a triangle strip.
using QuadVertices = std::array<float, 16>;

// Codes without a case come back as hex digits, so a log line still identifies them. Callers pass
// eglGetError() straight in, and since that call also resets the stored error, it can be read just
// once per failure.
std::string eglErrorName(EGLint error) {
  switch (error) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
    default: {
      char code[16];
      std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(error));
      return code;
    }
  }
}

// Compares whole space-separated names, because a plain substring search would also accept a
// longer name that merely contains `name`. A null list, which eglQueryString returns on failure,
// counts as empty.
bool hasExtension(const char* list, std::string_view name) {
  if (list == nullptr) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    // The last name has no space after it: find() then gives npos, and the minimum turns that into
    // the length of the rest.
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (rest.substr(0, end) == name) return true;
    // Skips the name and its space. For "A BC" the first pass removes 2 characters; the second
    // finds end = 2 and removes min(3, 2) = 2, since removing more than is left would be
    // undefined.
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return false;
}

// glGetString returns null on an error, and building a std::string from null is undefined, so null
// becomes an empty string.
std::string glString(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// "OpenGL ES 3.2 Mesa ..." -> 3; 0 when the string is not a GLES version.
int glesMajorVersion(const std::string& version) {
  constexpr std::string_view prefix = "OpenGL ES ";
  // A string such as "OpenGL ES-CM 1.1" lacks the space after "ES", fails the prefix test and
  // yields 0, which openContext() rejects as below 3.
  if (version.compare(0, prefix.size(), prefix) != 0 || version.size() <= prefix.size()) return 0;
  int major = 0;
  // Stops at the first character that is not a digit, normally the dot, so the minor version never
  // enters the number.
  for (std::size_t i = prefix.size(); i < version.size() && version[i] >= '0' && version[i] <= '9';
       ++i) {
    major = major * 10 + (version[i] - '0');
  }
  return major;
}

// Plain handles without a destructor: copying one shares the handles, and someone has to call
// closeEgl() exactly once. openContext() does so on its failure paths; after success the duty
// passes to Impl.
struct EglSetup {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
};

// The display stays initialized: EGL displays are process-wide anyway, initializing one again
// is then free, and Mesa loses a little memory with every terminate.
void closeEgl(const EglSetup& setup) {
  // openContext() stores the display only after eglInitialize succeeds, so an empty setup, as in
  // an Impl whose context never opened, has nothing to release.
  if (setup.display == EGL_NO_DISPLAY) return;
  // EGL puts off destroying a context or surface that is still current, so both are unbound before
  // the destroy calls.
  eglMakeCurrent(setup.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (setup.surface != EGL_NO_SURFACE) eglDestroySurface(setup.display, setup.surface);
  if (setup.context != EGL_NO_CONTEXT) eglDestroyContext(setup.display, setup.context);
  eglReleaseThread();
}

// Initializes `display` and makes a GLES 3 context on it current, with a 1x1 pbuffer when
// `pbuffer` is set or the display cannot go without a surface. On failure `why` says which step.
std::optional<EglSetup> openContext(EGLDisplay display, bool pbuffer, std::string& why) {
  if (display == EGL_NO_DISPLAY) {
    why = "no display (" + eglErrorName(eglGetError()) + ")";
    return std::nullopt;
  }
  EglSetup setup;
  EGLint major = 0;
  EGLint minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    why = "eglInitialize failed (" + eglErrorName(eglGetError()) + ")";
    return std::nullopt;
  }
  // From here on `fail` can clean up, as closeEgl() does nothing while the setup has no display.
  setup.display = display;
  // The message is built before closeEgl() runs, because the EGL calls in there would overwrite
  // the error code being reported.
  auto fail = [&](std::string step) {
    why = std::move(step) + " (" + eglErrorName(eglGetError()) + ")";
    closeEgl(setup);
    return std::nullopt;
  };
  // The bound API is a per-thread setting that decides which kind of context eglCreateContext
  // makes.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("eglBindAPI(EGL_OPENGL_ES_API) failed");

  // Pbuffer support is asked for even when no surface is planned, since the same config serves the
  // pbuffer made further down if the display lacks surfaceless contexts. The colour sizes are
  // minimums, not exact values.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,   EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES3_BIT, EGL_RED_SIZE,     8,
                                     EGL_GREEN_SIZE,   8,                 EGL_BLUE_SIZE,
                                     8,                EGL_ALPHA_SIZE,    8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  // eglChooseConfig also succeeds when nothing matches, so the count needs its own test; the
  // logged error is then EGL_SUCCESS.
  if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
    return fail("no RGBA8 config for OpenGL ES 3");
  }
  // EGL_CONTEXT_CLIENT_VERSION is the EGL 1.4 spelling of the major version; minor stays 0.
  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
  setup.context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (setup.context == EGL_NO_CONTEXT) return fail("no OpenGL ES 3 context");

  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  // Making a context current without a surface needs this extension. Otherwise a 1x1 pbuffer
  // stands in, just to satisfy eglMakeCurrent; drawing goes to framebuffer objects.
  if (pbuffer || !hasExtension(extensions, "EGL_KHR_surfaceless_context")) {
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    setup.surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (setup.surface == EGL_NO_SURFACE) return fail("no pbuffer surface");
  }
  // Without a pbuffer, `surface` is still EGL_NO_SURFACE here, which is what a surfaceless context
  // expects.
  if (!eglMakeCurrent(display, setup.surface, setup.surface, setup.context)) {
    return fail("eglMakeCurrent failed");
  }
  // GL_VERSION can be read only once the context is current, hence this late check of what the
  // driver really delivered.
  if (glesMajorVersion(glString(GL_VERSION)) < 3) {
    // Does not go through `fail`: no EGL call failed, so there is no error code to add. The text
    // is put together before closeEgl(), while glGetString still has a context to ask.
    why = "the context reports \"" + glString(GL_VERSION) + "\", not OpenGL ES 3";
    closeEgl(setup);
    return std::nullopt;
  }
  return setup;
}

// Asking with EGL_NO_DISPLAY returns the client extensions, those that exist before any display is
// opened. An EGL without that feature returns null, and hasExtension() then reports both names as
// absent.
std::optional<EglSetup> openSurfaceless(std::string& why) {
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!hasExtension(clientExtensions, "EGL_EXT_platform_base") ||
      !hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    why = "EGL_MESA_platform_surfaceless is not offered";
    return std::nullopt;
  }
  // Extension functions are fetched at run time. A non-null pointer from eglGetProcAddress does
  // not prove support, which is why the extension names are checked first.
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) {
    why = "eglGetPlatformDisplayEXT is missing";
    return std::nullopt;
  }
  return openContext(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr),
                     false, why);
}

std::optional<EglSetup> openDefaultDisplay(std::string& why) {
  return openContext(eglGetDisplay(EGL_DEFAULT_DISPLAY), true, why);
}

// Pairs each clip-space corner with its corner of `uvRect`, given as (u, v, width, height). For
// (0.25, 0.5, 0.5, 0.25), u runs from 0.25 to 0.75 and v from 0.5 to 0.75. `clip` must already be
// in strip order, or the two triangles would cross.
QuadVertices quadVertices(const std::array<glm::vec2, 4>& clip, const glm::vec4& uvRect) {
  const float u0 = uvRect.x;
  const float v0 = uvRect.y;
  const float u1 = uvRect.x + uvRect.z;
  const float v1 = uvRect.y + uvRect.w;
  // Strip order: lower-left, lower-right, upper-left, upper-right.
  return {clip[0].x, clip[0].y, u0, v0, clip[1].x, clip[1].y, u1, v0,
          clip[2].x, clip[2].y, u0, v1, clip[3].x, clip[3].y, u1, v1};
}

// A vertex array over a buffer of its own, both left bound, whose vertices are four floats: the
// position (attribute 0, clip x and y) and the texture coordinates (attribute 1).
void makePositionUvArray(GLuint& array, GLuint& buffer) {
  glGenVertexArrays(1, &array);
  glGenBuffers(1, &buffer);
  glBindVertexArray(array);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glEnableVertexAttribArray(0);
  // The call records the buffer bound at this moment in the vertex array, so the buffer has to be
  // bound first. A vertex takes 16 bytes: the position at offset 0 and the texture coordinates at
  // offset 8, the layout that quadVertices() and drawArea() write.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                        reinterpret_cast<const void*>(2 * sizeof(float)));
}

}  // namespace

std::string_view displayPlatformName(DisplayPlatform platform) {
  switch (platform) {
    case DisplayPlatform::Surfaceless: return "surfaceless";
    case DisplayPlatform::DefaultDisplay: return "default display";
  }
  // Reached only by a value outside the enum, such as one made by a cast.
  return "surfaceless";
}

// Lives on the heap, so references to it survive a move of the device. The defaults mean "not made
// yet", which lets the destructor run at whatever stage create() gives up.
struct GraphicsDevice::Impl {
  EglSetup egl;
  DisplayPlatform platform = DisplayPlatform::Surfaceless;
  std::string renderer;
  std::string version;
  std::string shadingLanguageVersion;
  int maxTextureSize = 0;
  int maxTextureUnits = 0;
  // lifetime() hands out weak pointers to this, so dropping it in the destructor is what tells
  // other resources that the context is going.
  std::shared_ptr<ContextLifetime> lifetime = std::make_shared<ContextLifetime>();
  GLuint vertexArray = 0;
  GLuint vertexBuffer = 0;
  // For blits over a set of triangles, made at the first: x, y in clip space, then u, v.
  GLuint areaArray = 0;
  GLuint areaBuffer = 0;
  // Size in bytes of the storage behind areaBuffer; it only grows.
  std::size_t areaCapacity = 0;
  std::vector<float> areaVertices;
  std::optional<Texture> white;
  std::optional<ShaderParameters> copyMaterial;
  std::optional<ShaderParameters> quadMaterial;
  std::optional<RenderTexture> target;
  PixelRect viewport;

  ~Impl() {
    // GL deletes act on whichever context is current, so the device's own is made current first in
    // case other code has switched.
    if (egl.display != EGL_NO_DISPLAY) {
      eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context);
    }
    // Our own resources go while the context can still delete them; the user's outliving
    // handles see the lifetime gone and only let go.
    target.reset();
    copyMaterial.reset();
    quadMaterial.reset();
    white.reset();
    if (vertexBuffer != 0) glDeleteBuffers(1, &vertexBuffer);
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    if (areaBuffer != 0) glDeleteBuffers(1, &areaBuffer);
    if (areaArray != 0) glDeleteVertexArrays(1, &areaArray);
    // Dropped after the device's own textures and shaders are gone, because resources delete their
    // GL objects only while the lifetime exists, and before the context closes.
    lifetime.reset();
    closeEgl(egl);
    // Comes last, so that a new create() is not admitted while this context is still being taken
    // down.
    deviceAlive = false;
  }

  // Sends the four corners to the vertex buffer and draws them as a strip.
  void drawStrip(const QuadVertices& vertices) const {
    // Expects the caller to have set framebuffer, viewport and shader already. The bindings made
    // here are not undone here; blitOver() and drawQuadWith() hold a SavedGlState around the call.
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(QuadVertices), vertices.data());
    debugCheckGl("uploading quad vertices");
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    debugCheckGl("drawing quad");
  }

  // Draws the triangles of `area` (texture coordinates 0 .. 1 of the viewport), each corner
  // placed at its own coordinate. The buffers keep their size, so a steady frame allocates
  // nothing.
  void drawArea(std::span<const glm::vec2> area) {
    // Made on first use, so a program that never blits over triangles creates neither object.
    if (areaArray == 0) {
      makePositionUvArray(areaArray, areaBuffer);
      debugCheckGl("creating the area vertex array");
    }
    // clear() keeps the vector's memory for the next call.
    areaVertices.clear();
    for (const glm::vec2& uv : area) {
      // Maps 0 .. 1 to clip space's -1 .. 1: the coordinate (0.25, 1) lands at (-0.5, 1). The
      // unmapped pair goes along as the texture coordinate, so the picture does not shift with the
      // shape of the area.
      areaVertices.insert(areaVertices.end(), {uv.x * 2.0f - 1.0f, uv.y * 2.0f - 1.0f, uv.x, uv.y});
    }
    glBindVertexArray(areaArray);
    glBindBuffer(GL_ARRAY_BUFFER, areaBuffer);
    const std::size_t bytes = areaVertices.size() * sizeof(float);
    // Six corners take 6 * 4 * 4 = 96 bytes; a later call with three needs 48 and reuses the
    // storage. glBufferSubData cannot enlarge a buffer, so growth has to happen before the upload.
    if (bytes > areaCapacity) {
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
      areaCapacity = bytes;
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), areaVertices.data());
    debugCheckGl("uploading area vertices");
    // Rounds down to whole triangles: 7 corners give 7 / 3 * 3 = 6, and the odd one is uploaded
    // but not drawn. An empty area draws nothing.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(area.size() / 3 * 3));
    debugCheckGl("drawing an area");
  }

  // Has to come before any use of `*target`, which is undefined while the optional is empty.
  // `call` names the public method in the log.
  bool requireTarget(const char* call) const {
    if (target) return true;
    log::error(std::string("GraphicsDevice::") + call + ": no render target is active");
    return false;
  }
};

GraphicsDevice::GraphicsDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here rather than in the header because unique_ptr needs the complete Impl to destroy
// it.
GraphicsDevice::~GraphicsDevice() = default;
GraphicsDevice::GraphicsDevice(GraphicsDevice&& other) noexcept = default;
GraphicsDevice& GraphicsDevice::operator=(GraphicsDevice&& other) noexcept = default;

std::optional<GraphicsDevice> GraphicsDevice::create(const DeviceOptions& options) {
  // Tests and sets the flag in one atomic step, so of two threads calling at once just one gets
  // through. Every later failure has to clear it again, directly or through Impl's destructor.
  if (deviceAlive.exchange(true)) {
    log::error("Graphics device: one already exists in this process; a second is refused");
    return std::nullopt;
  }
  auto impl = std::make_unique<Impl>();
  std::string reasons;
  std::optional<EglSetup> egl;
  if (!options.platform || *options.platform == DisplayPlatform::Surfaceless) {
    std::string why;
    egl = openSurfaceless(why);
    impl->platform = DisplayPlatform::Surfaceless;
    if (!egl) reasons = "surfaceless: " + why;
  }
  // Runs as the fallback when no platform was requested, or as the sole attempt when this one was.
  // With both failed, `reasons` reads "surfaceless: ...; default display: ...".
  if (!egl && (!options.platform || *options.platform == DisplayPlatform::DefaultDisplay)) {
    std::string why;
    egl = openDefaultDisplay(why);
    impl->platform = DisplayPlatform::DefaultDisplay;
    if (!egl) reasons += (reasons.empty() ? "" : "; ") + std::string("default display: ") + why;
  }
  if (!egl) {
    deviceAlive = false;
    log::error("Graphics device: no OpenGL ES 3 context (" + reasons + "); running without rendering");
    return std::nullopt;
  }
  // From here Impl's destructor closes the context, so later failures can simply return.
  impl->egl = *egl;
  impl->renderer = glString(GL_RENDERER);
  impl->version = glString(GL_VERSION);
  impl->shadingLanguageVersion = glString(GL_SHADING_LANGUAGE_VERSION);
  GLint value = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
  impl->maxTextureSize = std::min(static_cast<int>(value), CpuTexture::kMaxSize);
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &value);
  // May be lower than the driver's figure, since it is also held to the number of units
  // SavedGlState can handle.
  impl->maxTextureUnits = std::min(static_cast<int>(value), SavedGlState::kMaxUnits);

  {
    // The inner block ends this guard's life before the texture and shaders are created below.
    SavedGlState saved;
    makePositionUvArray(impl->vertexArray, impl->vertexBuffer);
    // Fills the buffer that makePositionUvArray() left bound. The size is fixed for good, and
    // drawStrip() merely overwrites the contents.
    glBufferData(GL_ARRAY_BUFFER, sizeof(QuadVertices), nullptr, GL_DYNAMIC_DRAW);
    debugCheckGl("creating the quad vertex array");
  }

  // Texture::create and Shader::compile take a device, so one must exist before its own resources
  // do. Until they are set, whiteTexture(), copy() and the draws must not be used on it.
  GraphicsDevice device(std::move(impl));
  // Refers to the heap object, not to `device`, and so is not tied to where the device itself is
  // moved.
  Impl& self = *device.impl_;
  auto pixels = CpuTexture::create(1, 1);
  pixels->fill(Color(1.0f));
  // Repeat with a single texel gives white at any texture coordinate, inside 0 .. 1 or not.
  self.white = Texture::create(device, *pixels, {FilterMode::Point, WrapMode::Repeat});
  auto copyShader = Shader::compile(device, "Device/Copy", kStandardVertexShader, kCopyFragment);
  auto quadShader = Shader::compile(device, "Device/Quad", kStandardVertexShader, kQuadFragment);
  // Returning destroys `device`, and Impl's destructor then frees whatever was made and clears
  // deviceAlive.
  if (!self.white || !copyShader || !quadShader) {
    // The reasons are logged already; the device goes with `device`.
    log::error("Graphics device: the device's own texture and shaders could not be made; "
               "running without rendering");
    return std::nullopt;
  }
  self.copyMaterial.emplace(*copyShader);
  self.quadMaterial.emplace(*quadShader);
  log::info("Graphics device: " + self.renderer + ", " + self.version + " (" +
            std::string(displayPlatformName(self.platform)) + ")");
  return device;
}

const std::string& GraphicsDevice::renderer() const { return impl_->renderer; }
const std::string& GraphicsDevice::version() const { return impl_->version; }
const std::string& GraphicsDevice::shadingLanguageVersion() const {
  return impl_->shadingLanguageVersion;
}
DisplayPlatform GraphicsDevice::platform() const { return impl_->platform; }
int GraphicsDevice::maxTextureSize() const { return impl_->maxTextureSize; }
int GraphicsDevice::maxTextureUnits() const { return impl_->maxTextureUnits; }
// Dereferenced without a check: create() returns a device only after the texture has been made.
const Texture& GraphicsDevice::whiteTexture() const { return *impl_->white; }
std::weak_ptr<ContextLifetime> GraphicsDevice::lifetime() const { return impl_->lifetime; }

// Uses the same surface for drawing and reading; on a surfaceless context that is EGL_NO_SURFACE
// both times.
bool GraphicsDevice::makeCurrent() {
  const EglSetup& egl = impl_->egl;
  if (eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context)) return true;
  log::error("Graphics device: eglMakeCurrent failed (" + eglErrorName(eglGetError()) + ")");
  return false;
}

void GraphicsDevice::finish() { glFinish(); }

bool GraphicsDevice::checkErrors(std::string_view label) { return detail::drainGlErrors(label); }

void GraphicsDevice::setTarget(const RenderTexture& target) {
  impl_->target = target;
  impl_->viewport = PixelRect{0, 0, target.width(), target.height()};
  // GL_FRAMEBUFFER sets the draw and the read binding together. The device's own draws bind the
  // target again from Impl, so other GL code may change this binding without misdirecting them.
  glBindFramebuffer(GL_FRAMEBUFFER, target.nativeFramebuffer());
  glViewport(0, 0, target.width(), target.height());
  debugCheckGl("binding a render target");
}

void GraphicsDevice::clearTarget() {
  impl_->target.reset();
  impl_->viewport = PixelRect{};
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  debugCheckGl("unbinding the render target");
}

const RenderTexture* GraphicsDevice::target() const {
  // Points into Impl: clearTarget() or the device's end makes it invalid, and after another
  // setTarget() it shows the new target.
  return impl_->target ? &*impl_->target : nullptr;
}

bool GraphicsDevice::setViewport(const PixelRect& viewport) {
  if (!impl_->requireTarget("setViewport")) return false;
  const RenderTexture& target = *impl_->target;
  if (!viewport.fitsIn(target.width(), target.height())) {
    log::error("GraphicsDevice::setViewport: (" + std::to_string(viewport.x) + ", " +
               std::to_string(viewport.y) + ", " + std::to_string(viewport.width) + ", " +
               std::to_string(viewport.height) + ") does not fit in the " +
               std::to_string(target.width()) + "x" + std::to_string(target.height()) + " target");
    return false;
  }
  // The stored copy is what clear(), blit() and drawQuad() go by; they do not ask GL for its
  // viewport.
  impl_->viewport = viewport;
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  debugCheckGl("setting the viewport");
  return true;
}

PixelRect GraphicsDevice::viewport() const { return impl_->viewport; }

bool GraphicsDevice::clear(const Color& color, bool depth) {
  if (!impl_->requireTarget("clear")) return false;
  const RenderTexture& target = *impl_->target;
  const PixelRect& vp = impl_->viewport;
  // No texture is bound here, so no units are asked for, whereas blitOver() passes its shader's
  // count.
  SavedGlState saved(0);
  saved.useNeutralState();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.nativeFramebuffer());
  // glClear ignores the viewport; the scissor keeps it inside, as a camera's clear must.
  glEnable(GL_SCISSOR_TEST);
  // With the viewport (10, 20, 100, 50), the pixels from x 10 to 109 and y 20 to 69 are filled and
  // the rest of the target keeps its contents.
  glScissor(vp.x, vp.y, vp.width, vp.height);
  glClearColor(color.r, color.g, color.b, color.a);
  GLbitfield mask = GL_COLOR_BUFFER_BIT;
  // Stencil is cleared along with depth. glClear obeys the stencil write mask, so its eight bits
  // are opened first.
  if (depth && target.hasDepth()) {
    glClearDepthf(1.0f);
    glClearStencil(0);
    glStencilMask(0xFF);
    mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  }
  glClear(mask);
  debugCheckGl("clearing the target");
  return true;
}

bool GraphicsDevice::readPixels(const PixelRect& source, CpuTexture& destination, int destX,
                                int destY) {
  if (!impl_->requireTarget("readPixels")) return false;
  const RenderTexture& target = *impl_->target;
  if (!source.fitsIn(target.width(), target.height())) {
    log::error("GraphicsDevice::readPixels: the source rectangle does not fit in the " +
               std::to_string(target.width()) + "x" + std::to_string(target.height()) + " target");
    return false;
  }
  // Putting the landing area into a rectangle allows the same bounds test as for the source: a
  // 64x32 read at (10, 5) needs a destination of at least 74x37. Both tests precede the read
  // because glReadPixels writes through a raw pointer and knows no limit.
  const PixelRect landing{destX, destY, source.width, source.height};
  if (!landing.fitsIn(destination.width(), destination.height())) {
    log::error("GraphicsDevice::readPixels: a " + std::to_string(source.width) + "x" +
               std::to_string(source.height) + " read at (" + std::to_string(destX) + ", " +
               std::to_string(destY) + ") does not fit in the " +
               std::to_string(destination.width()) + "x" +
               std::to_string(destination.height()) + " destination");
    return false;
  }
  SavedGlState saved(0);
  saved.useNeutralState();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.nativeFramebuffer());
  // GL hands rows over bottom first, which is CpuTexture's order; the row length lets it write
  // straight into the destination's rows.
  glPixelStorei(GL_PACK_ROW_LENGTH, destination.width());
  // Four bytes per pixel: in a destination 100 wide, (10, 2) starts at byte (2 * 100 + 10) * 4 =
  // 840. The cast makes the arithmetic size_t, so large textures do not overflow int.
  std::uint8_t* first = destination.pixels().data() +
                        (static_cast<std::size_t>(destY) * destination.width() + destX) * 4;
  glReadPixels(source.x, source.y, source.width, source.height, GL_RGBA, GL_UNSIGNED_BYTE, first);
  debugCheckGl("reading pixels back");
  return true;
}

std::optional<CpuTexture> GraphicsDevice::readPixels() {
  if (!impl_->requireTarget("readPixels")) return std::nullopt;
  const RenderTexture& target = *impl_->target;
  auto pixels = CpuTexture::create(target.width(), target.height());
  // Hands over to the other overload; the new texture has the target's size, so the default offset
  // of (0, 0) fits.
  if (!pixels || !readPixels(PixelRect{0, 0, target.width(), target.height()}, *pixels)) {
    return std::nullopt;
  }
  return pixels;
}

bool GraphicsDevice::blit(const Texture& source, const ShaderParameters& material,
                          std::optional<PixelRect> rect) {
  return blit(source, material, rect, BlendMode::Opaque);
}

bool GraphicsDevice::blit(const Texture& source, const ShaderParameters& material,
                          std::optional<PixelRect> rect, BlendMode blend) {
  // No triangle list at all means the whole rectangle, which differs from an empty list.
  return blitOver(source, material, rect, blend, std::nullopt);
}

bool GraphicsDevice::blit(const Texture& source, const ShaderParameters& material,
                          const PixelRect& rect, BlendMode blend, std::span<const glm::vec2> area) {
  // The span is passed on even when empty, and blitOver() then draws nothing yet returns true.
  return blitOver(source, material, rect, blend, area);
}

bool GraphicsDevice::blitOver(const Texture& source, const ShaderParameters& material,
                              std::optional<PixelRect> rect, BlendMode blend,
                              std::optional<std::span<const glm::vec2>> triangles) {
  if (!impl_->requireTarget("blit")) return false;
  const RenderTexture& target = *impl_->target;
  // Sampling a texture while drawing into it is a feedback loop, whose result GL leaves undefined.
  if (source == target.color()) {
    log::error("GraphicsDevice::blit: the source is the active target's own texture");
    return false;
  }
  // A given rectangle is measured from the target's corner, not the viewport's, and takes the
  // viewport's place for this one draw.
  const PixelRect area = rect.value_or(impl_->viewport);
  if (!area.fitsIn(target.width(), target.height())) {
    log::error("GraphicsDevice::blit: the rectangle does not fit in the " +
               std::to_string(target.width()) + "x" + std::to_string(target.height()) + " target");
    return false;
  }
  // Constructed before any GL change, so its destructor also covers the early return below. At
  // least one unit is asked for, even if the shader samples nothing.
  SavedGlState saved(std::max(1, material.shader().textureUnitCount()));
  saved.useNeutralState();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.nativeFramebuffer());
  glViewport(area.x, area.y, area.width, area.height);
  if (blend == BlendMode::Alpha) {
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // Alpha gets its own source factor, GL_ONE. Source alpha 0.5 over an opaque target gives 0.5 +
    // 1 * 0.5 = 1; with GL_SRC_ALPHA it would be 0.25 + 0.5 = 0.75, and the target would turn
    // translucent.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    debugCheckGl("setting alpha blending");
  }
  // Holds plain pointers to the caller's texture and the device's white one, for the length of
  // this call; the material itself is taken as const.
  detail::DrawOverrides overrides;
  overrides.fallbackTexture = &*impl_->white;
  overrides.mainTexture = &source;
  if (!detail::bindShaderParameters(material, overrides)) return false;
  if (triangles) {
    impl_->drawArea(*triangles);
    return true;
  }
  // The corners span all of clip space, since glViewport above already places the picture in
  // `area`.
  const std::array<glm::vec2, 4> corners = {glm::vec2(-1.0f, -1.0f), glm::vec2(1.0f, -1.0f),
                                            glm::vec2(-1.0f, 1.0f), glm::vec2(1.0f, 1.0f)};
  impl_->drawStrip(quadVertices(corners, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)));
  return true;
}

bool GraphicsDevice::copy(const Texture& source, std::optional<PixelRect> rect) {
  return blit(source, *impl_->copyMaterial, rect);
}

bool GraphicsDevice::drawQuad(const QuadDraw& quad) {
  // The device's own shader declares _Color, so no lookup is needed before setting the tint.
  return drawQuadWith(quad, *impl_->quadMaterial, true);
}

bool GraphicsDevice::drawQuad(const QuadDraw& quad, const ShaderParameters& material) {
  // A shader without the tint uniform is still drawn, just without the quad's tint.
  return drawQuadWith(quad, material, material.shader().findUniform(kTintName).has_value());
}

bool GraphicsDevice::drawQuadWith(const QuadDraw& quad, const ShaderParameters& material,
                                  bool setTint) {
  if (!impl_->requireTarget("drawQuad")) return false;
  const RenderTexture& target = *impl_->target;
  if (quad.texture != nullptr && *quad.texture == target.color()) {
    log::error("GraphicsDevice::drawQuad: the texture is the active target's own texture");
    return false;
  }
  const PixelRect& vp = impl_->viewport;
  const float radians = quad.rotation * kPiF / 180.0f;
  const float cosine = std::cos(radians);
  const float sine = std::sin(radians);
  // Listed in the strip order that quadVertices() expects: lower-left, lower-right, upper-left,
  // upper-right.
  const glm::vec2 corners[4] = {quad.position, quad.position + glm::vec2(quad.size.x, 0.0f),
                                quad.position + glm::vec2(0.0f, quad.size.y),
                                quad.position + quad.size};
  std::array<glm::vec2, 4> clip;
  for (int i = 0; i < 4; ++i) {
    const glm::vec2 offset = corners[i] - quad.pivot;
    // Rotates in pixels, before the division by the viewport's size; in clip space a viewport that
    // is not square would skew the quad. At 90 degrees about (0, 0), the corner (10, 0) turns to
    // (0, 10).
    const glm::vec2 turned(offset.x * cosine - offset.y * sine, offset.x * sine + offset.y * cosine);
    const glm::vec2 pixel = quad.pivot + turned;
    // In a 200x100 viewport the pixel (0, 10) becomes (0 / 200 * 2 - 1, 10 / 100 * 2 - 1) = (-1,
    // -0.8). Corners beyond the viewport fall outside -1 .. 1, and GL clips the quad there.
    clip[i] = glm::vec2(pixel.x / vp.width * 2.0f - 1.0f, pixel.y / vp.height * 2.0f - 1.0f);
  }

  SavedGlState saved(std::max(1, material.shader().textureUnitCount()));
  saved.useNeutralState();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.nativeFramebuffer());
  glViewport(vp.x, vp.y, vp.width, vp.height);
  if (quad.blend == BlendMode::Alpha) {
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    debugCheckGl("setting alpha blending");
  }
  detail::DrawOverrides overrides;
  overrides.fallbackTexture = &*impl_->white;
  overrides.mainTexture = quad.texture != nullptr ? quad.texture : &*impl_->white;
  // A null tint leaves the material's own parameters to decide.
  overrides.tint = setTint ? &quad.tint : nullptr;
  if (!detail::bindShaderParameters(material, overrides)) return false;
  impl_->drawStrip(quadVertices(clip, quad.uvRect));
  return true;
}

}  // namespace engine::render
