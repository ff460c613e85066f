#pragma once
// The immediate-mode GUI overlay: components draw textures, labels, boxes and buttons over the
// screen from their GUI hooks, and a button answers whether it was pressed in that same call.
//
// One pass per frame, driven by the renderer in the frame's Gui phase:
//   beginFrame(world)   at the start of the phase: takes this frame's pointer and press state and
//                       the screen size, resets the colour and the matrix, and drops whatever an
//                       earlier pass recorded and nobody rendered;
//   onGui hooks         draw: each call records commands (no device needed, so a run without GL
//                       still answers its buttons);
//   render(device, ..)  at the end of the phase: draws the pass's commands in order over the
//                       screen and forgets them.
// The app attaches the overlay as a world service (world.services().attach(gui)); a component
// reaches it with guiOf(world()), which is null in a world without one.
//
// Coordinates are GUI pixels from the top-left corner of the screen, y down (rect.h); render
// flips them into the device's lower-left frame with the height of the target it is given.
//
// The matrix is a 2D affine transform in homogeneous form (glm::mat3, column vectors, last row
// 0 0 1) applied to everything drawn, and inverted to find where the pointer is for buttons.
// rotateAroundPivot multiplies a rotation about a screen point in front of it, so the rotation
// applies after what the matrix did before. A positive angle turns clockwise on the screen (from
// x towards y-down). Any affine matrix may be set, shears included.
//
// The colour (white by default) multiplies every texture, fill and text colour drawn.
//
// Matrix and colour start from their defaults in every component's GUI hook: the renderer calls
// beginHook() before each one (FrameRenderer::beforeGuiHook), so one component's rotation never
// carries into the next one's drawing. Within a hook, StateScope saves and restores them.
//
// Main thread only: recording in the Gui phase, render with the device's context current.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/gui/font.h"
#include "engine/gui/gui_skin.h"
#include "engine/gui/rect.h"
#include "engine/render/color.h"
#include "engine/render/graphics_device.h"
#include "engine/render/render_texture.h"
#include "engine/render/screen_overlay.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/world.h"

namespace engine::gui {

enum class ScaleMode {
  // The whole texture stretched over the whole rectangle.
  StretchToFill,
  // Covers the rectangle keeping the texture's aspect ratio; what overflows is cut off evenly
  // on both sides.
  ScaleAndCrop,
  // The whole texture inside the rectangle keeping its aspect ratio, centred.
  ScaleToFit,
};

class Gui final : public render::ScreenOverlay {
 public:
  // Attached as a world service, the renderer finds it under its interface as well.
  using ServiceInterface = render::ScreenOverlay;

  // More commands than this in one pass are dropped (logged once per pass): what a pass that is
  // never rendered or begun again could otherwise pile up.
  static constexpr std::size_t kMaxCommands = 1u << 16;

  // Text uses `font`; none gives DejaVu Sans (kDefaultFontPath), read at the first text drawn.
  explicit Gui(std::shared_ptr<Font> font = nullptr);
  ~Gui() override;
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  // Starts a pass with this frame's input and the device's screen size (world.device()). The
  // pointer is the mouse (mouse button 0 and position); when touches do not already stand in
  // for the mouse (Input::simulateMouseWithTouches off), the first touch that begins while no
  // press is under way is a press as well, ended when that finger lifts and abandoned, with no
  // click, when the touch is cancelled.
  void beginFrame(World& world) override;
  // Before each component's GUI hook: the colour back to white, the matrix to the identity.
  void beginHook() override;
  // Draws the pass's commands in order into `screen` and clears them. The device's active
  // target and viewport are put back as they were.
  void render(render::GraphicsDevice& device, const render::RenderTexture& screen) override;

  // The screen size taken by the last beginFrame, pixels.
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }

  const render::Color& color() const { return color_; }
  void setColor(const render::Color& color) { color_ = color; }
  const glm::mat3& matrix() const { return matrix_; }
  void setMatrix(const glm::mat3& matrix) { matrix_ = matrix; }
  // Degrees; `pivot` in GUI pixels.
  void rotateAroundPivot(float degrees, glm::vec2 pivot);

  GuiSkin& skin() { return skin_; }
  Font& font() { return *font_; }
  // A null font is ignored. The old font lives on until this pass's text is drawn.
  void setFont(std::shared_ptr<Font> font);

  // Draws `texture` into `rect` with the colour and the matrix. Negative sizes mirror it. A null
  // texture draws nothing and logs nothing (a picture that is not loaded). `alphaBlend` false
  // writes the texels as they are, alpha included.
  void drawTexture(const Rect& rect, const render::Texture* texture,
                   ScaleMode scaleMode = ScaleMode::StretchToFill, bool alphaBlend = true);
  // Text in a rectangle, laid out by the style (skin's "label" when not given). Rectangles of
  // text, boxes and buttons are normalized: their text is never mirrored but by the matrix.
  void label(const Rect& rect, std::string_view text);
  void label(const Rect& rect, std::string_view text, const GuiStyle& style);
  // The style's fill with its text over it (skin's "box" when not given).
  void box(const Rect& rect, std::string_view text = {});
  void box(const Rect& rect, std::string_view text, const GuiStyle& style);
  // True in the pass in which a press that began inside `rect` ends inside it, both points
  // taken through the inverse of the current matrix. A press completes one button only: the
  // first one of the pass it lies inside. The style's fill is drawn (its active fill while a
  // press that began inside is held inside), then the picture scaled to fit the rectangle less
  // the padding, keeping its aspect ratio, placed by the style's alignment; or the text. A null
  // picture draws none, and the button still answers.
  bool button(const Rect& rect, const render::Texture* picture);
  bool button(const Rect& rect, const render::Texture* picture, const GuiStyle& style);
  bool button(const Rect& rect, std::string_view text);
  bool button(const Rect& rect, std::string_view text, const GuiStyle& style);
  // A straight band `width` pixels wide centred on the segment, in the colour; with a texture,
  // the texture stretched along it (u from `from` to `to`).
  void drawLine(glm::vec2 from, glm::vec2 to, float width,
                const render::Texture* texture = nullptr);

  // The size of `text` on one line per "\n" in `style`, padding included.
  glm::vec2 measure(std::string_view text, const GuiStyle& style);

  // Commands recorded in this pass so far.
  std::size_t pendingCommands() const { return commands_.size(); }

  // Saves the colour and the matrix, and puts them back when it goes out of scope.
  class StateScope {
   public:
    explicit StateScope(Gui& gui) : gui_(gui), color_(gui.color()), matrix_(gui.matrix()) {}
    ~StateScope() {
      gui_.setColor(color_);
      gui_.setMatrix(matrix_);
    }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;

   private:
    Gui& gui_;
    render::Color color_;
    glm::mat3 matrix_;
  };

 private:
  struct Command {
    // The drawn parallelogram in GUI pixels, after the matrix: a corner and its two edges.
    glm::vec2 origin{0.0f};
    glm::vec2 edge1{0.0f};
    glm::vec2 edge2{0.0f};
    // Texture coordinates at the origin, and their change along edge1 (u) and edge2 (v).
    glm::vec4 uv{0.0f};
    render::Color tint{1.0f};
    std::optional<render::Texture> texture;
    GlyphPage* page = nullptr;
    render::BlendMode blend = render::BlendMode::Alpha;
  };
  struct Press {
    bool touch = false;
    int fingerId = -1;
    glm::vec2 start{0.0f};
  };
  struct Click {
    glm::vec2 start{0.0f};
    glm::vec2 end{0.0f};
  };

  // `region` is the part of the texture shown: left, bottom, right, top (v up).
  void pushQuad(const Rect& rect, const glm::vec4& region, const render::Color& tint,
                const render::Texture* texture, GlyphPage* page, render::BlendMode blend);
  void pushParallelogram(glm::vec2 origin, glm::vec2 edge1, glm::vec2 edge2,
                         const glm::vec4& region, const render::Color& tint,
                         const render::Texture* texture, GlyphPage* page,
                         render::BlendMode blend);
  void drawStyled(const Rect& rect, const GuiStyle& style, std::string_view text,
                  const render::Texture* picture, bool active);
  std::optional<glm::mat3> inverseMatrix() const;
  bool takeClick(const Rect& rect);
  bool heldInside(const Rect& rect) const;
  void drawCommand(render::GraphicsDevice& device, const Command& command, float targetHeight);
  void drawSheared(render::GraphicsDevice& device, const render::QuadDraw& quad, glm::vec2 corner,
                   glm::vec2 edge1, glm::vec2 edge2, const glm::vec4& uv);

  std::shared_ptr<Font> font_;
  std::vector<std::shared_ptr<Font>> retiredFonts_;
  GuiSkin skin_;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  render::Color color_{1.0f};
  glm::mat3 matrix_{1.0f};

  std::optional<Press> press_;
  std::optional<Click> click_;
  bool clickTaken_ = false;
  glm::vec2 pointer_{0.0f};

  std::vector<Command> commands_;
  bool overflowLogged_ = false;
  std::vector<PlacedGlyph> glyphs_;

  // The program for sheared parallelograms, made on first need for each device.
  std::optional<render::ShaderParameters> shearMaterial_;
  std::weak_ptr<render::ContextLifetime> shearDevice_;
  bool shearFailed_ = false;
};

// The world's overlay, or null when none is attached.
inline Gui* guiOf(const World& world) { return world.services().get<Gui>(); }

}  // namespace engine::gui
