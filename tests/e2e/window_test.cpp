// `zarvex run --window` on a virtual display (Xvfb): the window shows the cabin, and moving the
// mouse turns the head. The test is an X client of its own: it moves the pointer and reads the
// screen back as a person would see it. The cabin's picture is never quite the same from one
// frame to the next, so a turn is told from scene motion by how far each eye's picture slides
// sideways, and a return by the picture coming back to where it was.

#include <gtest/gtest.h>
// After GoogleTest, whose types Xlib's macros would rename.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <regex>
#include <thread>
#include <vector>

#include "bindings/video/film_decoder.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A test's folder for the run's files, kept for a look when the test failed.
struct WindowTestFolder : testing_support::TempFolder {
  WindowTestFolder() : TempFolder("zarvex-window") {}
  ~WindowTestFolder() {
    if (::testing::Test::HasFailure()) keep();
  }
};

// The phone of tests/e2e/window.toml.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 360;
// Pointer positions, in pixels right of the window's centre, at the window's 0.2 degrees of head
// turn per pixel. The cabin slowly pulls a head that looks less than 30 degrees away from
// forward back to it (AtrCam), so every pose is further round than that: 35 degrees to the
// right (the front-right corner and the switch's wall in view), 45, and 62, past the switch
// (at 53) without resting on it, which would start the film.
constexpr int kBase = 175;
constexpr int kTurned = 225;
constexpr int kAway = 310;
// Each eye's picture is centred in its half of the screen. The measures look at a square around
// that centre, well inside the lens's barrel outline, which stays put whatever the head does.
constexpr int kSquareHalf = 70;
constexpr int kMaxSlide = 80;
// Mean luminance differences over an eye's square (0 .. 255). When nothing moves, the cabin's
// pulsing warning lamp changes the picture by up to three levels; a turn of 10 degrees changes it
// by more than ten.
constexpr double kSettled = 2.0;  // between two captures 200 ms apart
constexpr double kSame = 5.0;
constexpr double kMoved = 6.0;
// The lamp's changing light can pass for a slide of a pixel or two; a degree of turn is three.
constexpr int kStillSlide = 3;

// Polls `done` with a 50 ms back-off until it holds or `limit` has passed.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return done();
}

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program the test started; it ends with the test, by SIGTERM and, 10 s later, SIGKILL.
// `env` holds "NAME=value" to set and plain names to unset; stdout and stderr go to `log`, or
// stderr to `errors` when given.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env,
        const fs::path& log, const fs::path& errors = {}) {
    pid_ = fork();
    if (pid_ != 0) return;
    for (const auto& e : env) {
      if (e.find('=') == std::string::npos) unsetenv(e.c_str());
      else putenv(const_cast<char*>(e.c_str()));
    }
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = errors.empty() ? out : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
  }
  // The exit status once it ended by itself within `limit`; none otherwise.
  std::optional<int> exitCode(std::chrono::milliseconds limit) {
    if (!waitFor([&] { return !running(); }, limit)) return std::nullopt;
    return exitCode_;
  }
  void stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    if (!waitFor([&] { return !running(); }, seconds(10))) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

// Xvfb on a display number it picks itself (-displayfd), so runs side by side never collide.
// The display's name, or nothing when the server did not say within 20 s.
std::optional<std::string> startXvfb(std::unique_ptr<Child>& server, const fs::path& log) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  server = std::make_unique<Child>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                               "0", "1024x768x24", "-nolisten", "tcp"},
      std::vector<std::string>{}, log);
  close(fds[1]);
  std::string number;
  const auto end = Clock::now() + seconds(20);
  while (Clock::now() < end && number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) return std::nullopt;
  return ":" + number.substr(0, number.find('\n'));
}

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  ::Window id = 0;
};

// The top-level window of the phone's size, where the screen shows it.
std::optional<Rect> findWindow(Display* x) {
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Rect> found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable &&
        a.width == kScreenWidth && a.height == kScreenHeight)
      found = Rect{a.x, a.y, a.width, a.height, children[i]};
  }
  if (children) XFree(children);
  return found;
}

// What the window shows, as luminance 0 .. 255, rows top first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<float> luma;
  float at(int x, int y) const { return luma[static_cast<std::size_t>(y) * width + x]; }
};

Picture capture(Display* x, const Rect& w) {
  Picture p;
  XImage* image =
      XGetImage(x, DefaultRootWindow(x), w.x, w.y, w.width, w.height, AllPlanes, ZPixmap);
  if (!image) return p;
  p.width = w.width;
  p.height = w.height;
  p.luma.reserve(static_cast<std::size_t>(w.width) * w.height);
  for (int y = 0; y < w.height; ++y)
    for (int c = 0; c < w.width; ++c) {
      const unsigned long v = XGetPixel(image, c, y);
      p.luma.push_back(0.299f * ((v >> 16) & 0xff) + 0.587f * ((v >> 8) & 0xff) +
                       0.114f * (v & 0xff));
    }
  XDestroyImage(image);
  return p;
}

int eyeCentre(int eye) { return kScreenWidth / 4 + eye * kScreenWidth / 2; }

// Mean luminance difference over the eye's square between `from` and `to` slid by `slide`.
double squareDifference(const Picture& from, const Picture& to, int eye, int slide) {
  const int cx = eyeCentre(eye);
  const int cy = kScreenHeight / 2;
  double sum = 0.0;
  for (int y = cy - kSquareHalf; y < cy + kSquareHalf; ++y)
    for (int x = cx - kSquareHalf; x < cx + kSquareHalf; ++x)
      sum += std::abs(from.at(x, y) - to.at(x + slide, y));
  return sum / (4.0 * kSquareHalf * kSquareHalf);
}

double difference(const Picture& a, const Picture& b) {
  return (squareDifference(a, b, 0, 0) + squareDifference(a, b, 1, 0)) / 2.0;
}

// How far one eye's picture slid sideways from `from` to `to`: the slide that best lays the
// square of `from` over `to`.
struct Slide {
  int pixels = 0;         // to the right; a turn of the head to the right slides it left
  double residual = 0.0;  // the difference left at that slide
  double unmoved = 0.0;   // the difference with no slide
};

Slide slideOf(const Picture& from, const Picture& to, int eye) {
  Slide best{0, squareDifference(from, to, eye, 0), 0.0};
  best.unmoved = best.residual;
  for (int s = -kMaxSlide; s <= kMaxSlide; ++s) {
    const double d = squareDifference(from, to, eye, s);
    if (d < best.residual) {
      best.pixels = s;
      best.residual = d;
    }
  }
  return best;
}

// The window holds the mouse in relative mode: SDL (told to by SDL_MOUSE_RELATIVE_MODE_WARP,
// since a warped pointer makes no raw motion) puts the pointer back at the window's centre after
// each move and turns the head by how far it went. So the pointer "at" dx is a move from the
// centre by the difference to where it was.
int pointerAt = 0;

void pointAt(Display* x, const Rect& w, int dx) {
  XWarpPointer(x, 0L, DefaultRootWindow(x), 0, 0, 0, 0, w.x + w.width / 2 + (dx - pointerAt),
               w.y + w.height / 2);
  XSync(x, False);
  pointerAt = dx;
}

// The picture once it holds still: two captures 200 ms apart that all but agree (10 s at most).
std::optional<Picture> settled(Display* x, const Rect& w) {
  Picture last = capture(x, w);
  const auto end = Clock::now() + seconds(10);
  while (Clock::now() < end) {
    std::this_thread::sleep_for(milliseconds(200));
    Picture next = capture(x, w);
    if (next.width == kScreenWidth && last.width == kScreenWidth &&
        difference(last, next) < kSettled)
      return next;
    last = std::move(next);
  }
  return std::nullopt;
}

// Puts the pointer `dx` pixels right of the window's centre and returns the picture once it has
// changed from `before` and settled; nothing when it never changed in 10 s.
std::optional<Picture> afterMove(Display* x, const Rect& w, int dx, const Picture& before) {
  pointAt(x, w, dx);
  const bool changed = waitFor(
      [&] {
        const Picture now = capture(x, w);
        return now.width == kScreenWidth && difference(before, now) > kMoved;
      },
      seconds(10));
  if (!changed) return std::nullopt;
  return settled(x, w);
}

double meanOfSquare(const Picture& p, int eye) {
  const int cx = eyeCentre(eye);
  double sum = 0.0;
  for (int y = kScreenHeight / 2 - kSquareHalf; y < kScreenHeight / 2 + kSquareHalf; ++y)
    for (int c = cx - kSquareHalf; c < cx + kSquareHalf; ++c) sum += p.at(c, y);
  return sum / (4.0 * kSquareHalf * kSquareHalf);
}

// A test on a virtual X display of its own (Xvfb; skipped where it is not installed), with a
// folder for what it writes.
class RunWindowOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0)
      GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb); skipped";
    display = startXvfb(server, folder / "xvfb.txt");
    ASSERT_TRUE(display) << "Xvfb did not come up: " << readText(folder / "xvfb.txt");
  }

  const WindowTestFolder temp;
  const fs::path& folder = temp.path();
  std::unique_ptr<Child> server;
  std::optional<std::string> display;
};

TEST_F(RunWindowOnXvfb, ShowsTheCabinAndTurnsWithTheMouse) {
  std::unique_ptr<Display, int (*)(Display*)> x(nullptr, XCloseDisplay);
  ASSERT_TRUE(
      waitFor([&] { return (x.reset(XOpenDisplay(display->c_str())), x != nullptr); }, seconds(20)))
      << "no connection to " << *display;

  Child run({ZARVEX_BINARY, "run", ZARVEX_WINDOW_SCENARIO, "--window", "--seconds", "600", "--out",
             (folder / "out").string()},
            {"DISPLAY=" + *display, "SDL_MOUSE_RELATIVE_MODE_WARP=1"}, folder / "run.txt");
  std::optional<Rect> window;
  ASSERT_TRUE(waitFor([&] { return (window = findWindow(x.get())).has_value() || !run.running(); },
                      seconds(60)) &&
              window)
      << "no window of " << kScreenWidth << "x" << kScreenHeight
      << " opened: " << readText(folder / "run.txt");
  // The window has the focus, as a window manager would give it, and so the mouse. SDL takes
  // the first move it sees as where the pointer starts, so one small move comes first: before
  // the cabin, which takes whatever way the head faces when it begins as straight ahead.
  XSetInputFocus(x.get(), window->id, RevertToParent, CurrentTime);
  XSync(x.get(), False);
  pointAt(x.get(), *window, 1);
  std::this_thread::sleep_for(milliseconds(300));
  pointerAt = 0;
  const auto inCabin = [&] {
    return readText(folder / "out" / "log.txt").find("run: scene 2 Cabin entered") !=
           std::string::npos;
  };
  const bool cabin = waitFor([&] { return inCabin() || !run.running(); }, seconds(120)) &&
                     inCabin() && run.running();
  ASSERT_TRUE(cabin) << "the window never reached the cabin: " << readText(folder / "run.txt");

  const std::optional<Picture> ahead = settled(x.get(), *window);
  ASSERT_TRUE(ahead) << "the cabin's picture never held still";
  // Two lens images on black: each eye's centre shows the lit cabin, the screen's corners nothing.
  for (int eye = 0; eye < 2; ++eye)
    EXPECT_GT(meanOfSquare(*ahead, eye), 40.0) << "eye " << eye << " is dark";
  for (const auto& [cx, cy] : {std::pair{0, 0}, {kScreenWidth - 1, 0}, {0, kScreenHeight - 1}})
    EXPECT_LT(ahead->at(cx, cy), 10.0f) << "the corner " << cx << "," << cy << " is lit";

  // The front wall straight ahead is nearly plain grey; the corner gives the picture something to
  // follow.
  const std::optional<Picture> base = afterMove(x.get(), *window, kBase, *ahead);
  ASSERT_TRUE(base) << "the picture did not change when the mouse moved " << kBase << " px";
  std::this_thread::sleep_for(seconds(1));
  const Picture still = capture(x.get(), *window);
  ASSERT_EQ(still.width, kScreenWidth) << "the screen could not be read";
  const std::optional<Picture> turned = afterMove(x.get(), *window, kTurned, *base);
  ASSERT_TRUE(turned) << "the picture did not change when the mouse moved " << kTurned - kBase
                      << " px";
  // Back, and back again from further away: a turn that lost or gained a little on the way
  // would not come back to the same picture.
  const std::optional<Picture> back = afterMove(x.get(), *window, kBase, *turned);
  ASSERT_TRUE(back) << "the picture did not change when the mouse moved back";
  const std::optional<Picture> away = afterMove(x.get(), *window, kAway, *back);
  ASSERT_TRUE(away) << "the picture did not change when the mouse moved " << kAway - kBase << " px";
  const std::optional<Picture> backAgain = afterMove(x.get(), *window, kBase, *away);
  ASSERT_TRUE(backAgain) << "the picture did not change when the mouse moved back";

  for (int eye = 0; eye < 2; ++eye) {
    SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
    const Slide s = slideOf(*base, still, eye);
    const Slide t = slideOf(*base, *turned, eye);
    const Slide b1 = slideOf(*base, *back, eye);
    const Slide b2 = slideOf(*base, *backAgain, eye);
    std::printf(
        "window: %s eye: still %+d px (%.2f), turned %+d px (%.2f, %.2f unmoved), "
        "back %+d px (%.2f), back again %+d px (%.2f)\n",
        eye == 0 ? "left" : "right", s.pixels, s.unmoved, t.pixels, t.residual, t.unmoved,
        b1.pixels, b1.unmoved, b2.pixels, b2.unmoved);
    // Without the mouse the picture stays where it is.
    EXPECT_LE(std::abs(s.pixels), kStillSlide);
    EXPECT_LT(s.unmoved, kSame);
    // 10 degrees to the right slide the picture left by about 35 px: 38 px at the centre of an
    // eye camera of 80 degrees over 360 rows, a little less once the lens correction has drawn
    // it. The slide must explain the change, not merely be the least bad.
    EXPECT_GE(t.pixels, -45);
    EXPECT_LE(t.pixels, -20);
    EXPECT_LT(t.residual, 0.5 * t.unmoved);
    // Where the mouse came back to, the picture came back to.
    EXPECT_LE(std::abs(b1.pixels), kStillSlide);
    EXPECT_LT(b1.unmoved, kSame);
    EXPECT_LE(std::abs(b2.pixels), kStillSlide);
    EXPECT_LT(b2.unmoved, kSame);
  }

  run.stop();
  x.reset();
  server->stop();
}

// A number the summary gives `key`, or NaN.
double summaryNumber(const std::string& summary, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(summary, m, std::regex("\"" + key + "\": *([0-9.]+)"))) return NAN;
  return std::stod(m[1]);
}

// A window that cannot open ends the run at once: exit 1 and one line on stderr, whatever
// the reason, and no headless driver in its place.
TEST(RunWindow, AWindowThatCannotOpenIsExitOneWithOneMessage) {
  const WindowTestFolder temp;
  const fs::path& folder = temp.path();
  const struct {
    const char* what;
    std::vector<std::string> env;
    const char* says;
  } cases[] = {
      {"no display", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, "there is no display"},
      {"a display nobody serves", {"DISPLAY=:7953", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
       "the display :7953 does not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = folder / "out";
    Child run({ZARVEX_BINARY, "run", ZARVEX_WINDOW_SCENARIO, "--window", "--seconds", "30",
               "--out", out.string()},
              c.env, folder / "stdout.txt", folder / "stderr.txt");
    EXPECT_EQ(run.exitCode(seconds(60)), 1) << readText(folder / "stdout.txt");
    const std::string errors = readText(folder / "stderr.txt");
    EXPECT_TRUE(errors.starts_with("zarvex run: the window cannot be opened: ")) << errors;
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(readText(out / "summary.json").find("\"result\": \"failed\""), std::string::npos);
  }
}

// Four seconds in the window are a video of four seconds, whatever the frame rate, and the
// window keeps to its 60 frames a second, which summary.json reports.
TEST_F(RunWindowOnXvfb, RecordsAtTheSpeedItWasSeenAndRunsAtSixtyFramesASecond) {

  Child run({ZARVEX_BINARY, "run", ZARVEX_WINDOW_SCENARIO, "--window", "--seconds", "4",
             "--record", "video", "--out", (folder / "out").string()},
            {"DISPLAY=" + *display}, folder / "run.txt");
  ASSERT_EQ(run.exitCode(seconds(120)), 0) << readText(folder / "run.txt");
  const std::string summary = readText(folder / "out" / "summary.json");
  const double frames = summaryNumber(summary, "frames");
  const double gameSeconds = summaryNumber(summary, "game_seconds");
  const double fps = summaryNumber(summary, "fps");
  std::printf("window: %.0f frames in %.2f s, summary fps %.0f\n", frames, gameSeconds, fps);
  EXPECT_NEAR(frames / gameSeconds, 60.0, 5.0);
  EXPECT_NEAR(fps, 60.0, 5.0);

  auto video = bindings::FilmDecoder::open((folder / "out" / "run.mp4").string());
  ASSERT_NE(video, nullptr);
  std::printf("window: run.mp4 lasts %.3f s at %.1f frames a second\n", video->length(),
              video->frameRate());
  EXPECT_NEAR(video->length(), 4.0, 0.2);

  server->stop();
}

}  // namespace
