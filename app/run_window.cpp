#include "app/run_window.h"

#include <cstdio>

namespace run {

std::string_view windowControls() {
  return R"(In the window (--window):
  mouse                   turns the head; the window captures the mouse to do so
  F1                      releases the mouse (the pointer is free, the head stays);
                          F1 again captures it
  right button, F2        a tap at the gaze point (the centre of the screen); so is the
                          left button while the mouse is captured
  left button, released   a tap where the pointer is
  keys                    the phone's keys: letters, digits, arrows, Space, Return, Tab,
                          Backspace, Shift, Control, Alt
  Escape                  the phone's back key: the menus' cancel; held in the cabin it
                          quits the app, which ends the run like closing the window
  gamepads                the phone's gamepads: axes "Axis1".., buttons "joystick button 0"..
)";
}

}  // namespace run

#if defined(ZARVEX_RUN_WITH_SDL)

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/run_head.h"
#include "app/run_runner.h"
#include "engine/log.h"
#include "sim/head_trajectory.h"
#include "sim/imu_synthesis.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL's session-bus connection (libdbus) keeps a buffer that libdbus itself never frees; a sanitized
// run's leak check would otherwise fail every window run on it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// Quietly: a window that cannot open says so in one line on stderr.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace run {

namespace {

// Degrees the head turns per pixel the mouse moves.
constexpr double kDegreesPerPixel = 0.2;
// The head reaches a new pose this long after the mouse put it there: one frame at 60 Hz, so
// the sensors see a rotation rate rather than a jump.
constexpr double kEaseSeconds = 1.0 / 60.0;
constexpr double kImuRate = 200.0;

std::optional<engine::Key> keyOf(SDL_Keycode code) {
  using engine::Key;
  if (code >= SDLK_a && code <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
  if (code >= SDLK_0 && code <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (code - SDLK_0));
  switch (code) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN: return Key::Return;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_TAB: return Key::Tab;
    case SDLK_UP: return Key::UpArrow;
    case SDLK_DOWN: return Key::DownArrow;
    case SDLK_LEFT: return Key::LeftArrow;
    case SDLK_RIGHT: return Key::RightArrow;
    case SDLK_LSHIFT: return Key::LeftShift;
    case SDLK_RSHIFT: return Key::RightShift;
    case SDLK_LCTRL: return Key::LeftControl;
    case SDLK_RCTRL: return Key::RightControl;
    case SDLK_LALT: return Key::LeftAlt;
    case SDLK_RALT: return Key::RightAlt;
    default: return std::nullopt;
  }
}

// The desktop's input as the phone's: what SDL reported, kept as a source's counters.
class WindowInput final : public engine::InputSource {
 public:
  void press(engine::Key key) { press(keys_[index(key)]); }
  void release(engine::Key key) { release(keys_[index(key)]); }
  void fingerDown(glm::vec2 at) {
    touch_.down = true;
    touch_.position = at;
    ++touch_.begins;
  }
  void fingerMove(glm::vec2 at) {
    if (touch_.down) touch_.position = at;
  }
  void fingerUp() {
    if (!touch_.down) return;
    touch_.down = false;
    ++touch_.ends;
    touch_.lastEndCancelled = false;
  }
  void setAxis(engine::InputAxis axis, float value) { axes_[static_cast<std::size_t>(axis)] = value; }
  void setJoysticks(std::vector<std::string> names) { joysticks_ = std::move(names); }

  engine::SourceControl key(engine::Key key) const override { return keys_[index(key)]; }
  engine::SourceControl mouseButton(int) const override { return {}; }
  float axis(engine::InputAxis axis) const override { return axes_[static_cast<std::size_t>(axis)]; }
  glm::vec2 mousePosition() const override { return touch_.position; }
  engine::SourceTouch touch(int fingerId) const override {
    return fingerId == 0 ? touch_ : engine::SourceTouch{};
  }
  int joystickSlotCount() const override { return static_cast<int>(joysticks_.size()); }
  std::string_view joystickName(int slot) const override {
    return slot >= 0 && slot < joystickSlotCount() ? std::string_view(joysticks_[static_cast<std::size_t>(slot)])
                                                   : std::string_view();
  }

 private:
  static std::size_t index(engine::Key key) { return static_cast<std::size_t>(key); }
  static void press(engine::SourceControl& c) {
    if (c.held) return;
    c.held = true;
    ++c.presses;
  }
  static void release(engine::SourceControl& c) {
    if (!c.held) return;
    c.held = false;
    ++c.releases;
  }
  std::array<engine::SourceControl, engine::kKeyCount> keys_{};
  std::array<float, engine::kInputAxisCount> axes_{};
  engine::SourceTouch touch_;
  std::vector<std::string> joysticks_;
};

class WindowFrontend final : public RunFrontend {
 public:
  WindowFrontend(int width, int height) : width_(width), height_(height) {}

  // Opens the window. Called once the run has made its graphics device: a window system's
  // display opened first leaves EGL's surfaceless platform unable to make its context current.
  bool openWindow() {
    if (texture_) return true;
    if (!failure_.empty()) return false;
    // Without a display SDL would pick a headless driver and run on with no window to see: only
    // a driver the user names in SDL_VIDEODRIVER may be one.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool driverChosen = chosen && *chosen;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX11 = x11 && *x11;
    if (!driverChosen && !hasX11 && !(wayland && *wayland))
      return cannotOpen("there is no display (DISPLAY and WAYLAND_DISPLAY are not set)");
    // The display the environment names, and no other driver tried after it.
    if (!driverChosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, hasX11 ? "x11" : "wayland");
    // The window's surface without GL as well (SDL would otherwise put it on a GL context).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) != 0) {
      if (driverChosen) return cannotOpen(SDL_GetError());
      return cannotOpen("the display " + std::string(hasX11 ? x11 : wayland) + " does not answer (" +
                        SDL_GetError() + ")");
    }
    sdl_ = true;
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!driverChosen && (driver == "offscreen" || driver == "dummy" || driver == "evdev"))
      return cannotOpen("SDL found no display, only its headless driver \"" + driver +
                        "\" (set SDL_VIDEODRIVER to use it anyway)");
    window_ = SDL_CreateWindow("Zarvex VR: the simulated phone", SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, width_, height_, SDL_WINDOW_RESIZABLE);
    // A software renderer: the phone's pictures come from our own GL context, which a second
    // GL context of SDL's would only compete with.
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_)
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                   width_, height_);
    if (!texture_) return cannotOpen(SDL_GetError());
    captureMouse(true);
    return true;
  }

  std::string failure() const override { return failure_; }
  int framesPerSecond() const override { return kWindowFps; }

  ~WindowFrontend() override {
    for (SDL_Joystick* j : joysticks_)
      if (j) SDL_JoystickClose(j);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdl_) SDL_Quit();
  }

  std::unique_ptr<sim::ImuStream> motion() override {
    openWindow();
    head_ = std::make_shared<ScriptedHead>();
    yaw_ = 0.0;
    pitch_ = 0.0;
    // Exact sensors: the mouse has no drift.
    sim::ImuSynthesisSettings settings = sim::exactImuSettings();
    settings.rateHz = kImuRate;
    return std::make_unique<ScriptedHeadStream>(head_, settings);
  }
  std::unique_ptr<engine::InputSource> input() override {
    auto source = std::make_unique<WindowInput>();
    input_ = source.get();
    refreshJoysticks();
    return source;
  }

  bool beforeFrame(engine::World& world) override {
    if (!texture_) return false;
    pace();
    SDL_Event e;
    bool turned = false;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: return false;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
          break;
        case SDL_KEYDOWN:
          if (e.key.repeat) break;
          if (e.key.keysym.sym == SDLK_F1) captureMouse(!captured_);
          else if (e.key.keysym.sym == SDLK_F2) input_->fingerDown(gazePoint());
          else if (auto key = keyOf(e.key.keysym.sym)) input_->press(*key);
          break;
        case SDL_KEYUP:
          if (e.key.keysym.sym == SDLK_F2) input_->fingerUp();
          else if (auto key = keyOf(e.key.keysym.sym)) input_->release(*key);
          break;
        case SDL_MOUSEMOTION:
          if (captured_) {
            yaw_ += e.motion.xrel * kDegreesPerPixel;
            pitch_ = std::clamp(pitch_ + e.motion.yrel * kDegreesPerPixel, -85.0, 85.0);
            turned = true;
          } else {
            input_->fingerMove(phonePosition(e.motion.x, e.motion.y));
          }
          break;
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.button == SDL_BUTTON_RIGHT || (captured_ && e.button.button == SDL_BUTTON_LEFT))
            input_->fingerDown(gazePoint());
          else if (e.button.button == SDL_BUTTON_LEFT)
            input_->fingerDown(phonePosition(e.button.x, e.button.y));
          break;
        case SDL_MOUSEBUTTONUP:
          if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT) input_->fingerUp();
          break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED: refreshJoysticks(); break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
          if (auto key = engine::joystickButtonKey(e.jbutton.button)) {
            if (e.type == SDL_JOYBUTTONDOWN) input_->press(*key);
            else input_->release(*key);
          }
          break;
        default: break;
      }
    }
    readAxes();
    // The turn starts one sample after the last frame's time: each sensor has already read the
    // first sample past that time (to find it not yet due), and a turn begun before it would
    // lose its first part, so the head would end short of where the mouse put it.
    if (turned)
      head_->turnTo(world.time().realtimeSinceStartup() + 1.0 / kImuRate, yaw_, pitch_, kEaseSeconds);
    return true;
  }

  void show(const engine::render::CpuTexture& screen) override {
    if (!texture_ || screen.width() != width_ || screen.height() != height_) return;
    SDL_UpdateTexture(texture_, nullptr, screen.pixels().data(), width_ * 4);
    SDL_RenderClear(renderer_);
    // The read-back's rows go bottom-up; the window's top-down.
    SDL_RenderCopyEx(renderer_, texture_, nullptr, nullptr, 0.0, nullptr, SDL_FLIP_VERTICAL);
    SDL_RenderPresent(renderer_);
  }

 private:
  bool cannotOpen(const std::string& why) {
    failure_ = "the window cannot be opened: " + why;
    engine::log::error("run: " + failure_);
    return false;
  }

  // Relative mouse mode: the pointer is hidden and held in the window, and every move turns the
  // head however far it goes.
  void captureMouse(bool on) {
    captured_ = SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0 && on;
  }

  // Where a tap lands when the head aims it: the middle of the phone's screen.
  glm::vec2 gazePoint() const {
    return {static_cast<float>(width_) / 2.0f, static_cast<float>(height_) / 2.0f};
  }

  // Holds each frame back to the window's frame rate, on a fixed schedule: a frame that ran a
  // little late is made up by the next ones starting at once, so the rate holds on average. After
  // a long stall (a scene loading) the schedule starts anew rather than racing to catch up.
  void pace() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kWindowFps));
    const auto now = Clock::now();
    if (!nextFrame_ || now > *nextFrame_ + 6 * period)
      nextFrame_ = now;
    else
      std::this_thread::sleep_until(*nextFrame_);
    *nextFrame_ += period;
  }

  glm::vec2 phonePosition(int x, int y) const {
    int w = width_;
    int h = height_;
    SDL_GetWindowSize(window_, &w, &h);
    const float px = static_cast<float>(x) * static_cast<float>(width_) / static_cast<float>(std::max(w, 1));
    const float py = static_cast<float>(y) * static_cast<float>(height_) / static_cast<float>(std::max(h, 1));
    return {px, static_cast<float>(height_) - py};
  }

  void refreshJoysticks() {
    for (SDL_Joystick* j : joysticks_)
      if (j) SDL_JoystickClose(j);
    joysticks_.clear();
    std::vector<std::string> names;
    for (int i = 0; i < SDL_NumJoysticks() && i < engine::kMaxJoysticks; ++i) {
      SDL_Joystick* j = SDL_JoystickOpen(i);
      joysticks_.push_back(j);
      const char* name = j ? SDL_JoystickName(j) : nullptr;
      names.emplace_back(name ? name : "Gamepad");
    }
    if (input_) input_->setJoysticks(std::move(names));
  }

  // Each of the first 20 axes of every gamepad, the largest deflection winning, in -1 .. 1.
  void readAxes() {
    if (!input_) return;
    std::array<float, engine::kJoystickAxisCount> values{};
    for (SDL_Joystick* j : joysticks_) {
      if (!j) continue;
      const int count = std::min(SDL_JoystickNumAxes(j), engine::kJoystickAxisCount);
      for (int a = 0; a < count; ++a) {
        const float v = std::clamp(SDL_JoystickGetAxis(j, a) / 32767.0f, -1.0f, 1.0f);
        if (std::abs(v) > std::abs(values[static_cast<std::size_t>(a)])) values[static_cast<std::size_t>(a)] = v;
      }
    }
    for (int a = 0; a < engine::kJoystickAxisCount; ++a)
      if (auto axis = engine::joystickAxis(a + 1)) input_->setAxis(*axis, values[static_cast<std::size_t>(a)]);
  }

  bool sdl_ = false;
  int width_;
  int height_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<SDL_Joystick*> joysticks_;
  std::shared_ptr<ScriptedHead> head_;
  WindowInput* input_ = nullptr;
  double yaw_ = 0.0;
  double pitch_ = 0.0;
  bool captured_ = false;
  std::string failure_;
  std::optional<std::chrono::steady_clock::time_point> nextFrame_;
};

}  // namespace

int runWindow(const Scenario& scenario, const RunOptions& options) {
  std::printf("zarvex run: %s in a window, %d frames a second\n%s", scenario.name.c_str(), kWindowFps,
              windowControls().data());
  std::fflush(stdout);
  WindowFrontend frontend(scenario.phone.screenWidth, scenario.phone.screenHeight);
  RunResult result = runScenario(scenario, options, &frontend);
  if (result.exitCode != 0) {
    std::fprintf(stderr, "zarvex run: %s\n", result.reason.c_str());
    return result.exitCode;
  }
  std::printf("zarvex run: the window ran %lld frames, %.1f seconds, %d frames a second\n",
              static_cast<long long>(result.summary.frames), result.summary.gameSeconds,
              result.summary.fps);
  return 0;
}

}  // namespace run

#else

namespace run {

int runWindow(const Scenario&, const RunOptions&) {
  std::fprintf(stderr, "zarvex run: this build has no window (SDL2 was not found)\n");
  return 1;
}

}  // namespace run

#endif
