#pragma once
// A scenario of `zarvex run`: what the simulated phone is, how the head moves, and what the user
// and the world do when (taps, keys, gamepads, typed text, ads outcomes, network faults), read
// from one TOML file of content/scenarios. The format, with every key optional unless marked:
//
//   description = "one line for people"
//   seconds = 150              # required: game seconds the first launch runs, > 0
//   fps = 60                   # frames per game second of the stepped clock, 1 .. 240
//   relaunch_seconds = 6       # after the quit, the app starts once more on the same phone for
//                              # this long (0: not), so what the first launch cached uploads
//   expect_scenes = [0, 1, 2]  # build indices the run must enter first, in this order
//
//   [phone]
//   screen = [1280, 720]       # landscape pixels, even, 16 .. 8192
//   dpi = 420.0                # > 0
//   language = "English"       # the engine's spelling of the system language
//   gyroscope = true
//
//   [head]                     # either keyframes or imu
//   keyframes = [ { at = 0.0, yaw = 0.0, pitch = 0.0, roll = 0.0 }, ... ]  # at: real seconds,
//                              # strictly increasing; angles in degrees, yaw to the right,
//                              # pitch down
//   [[head.after]]             # from a scene's visit on, the head follows other keyframes,
//   scene = "Cabin"            # their "at" counted from the moment the scene began (real
//   visit = 1                  # seconds); what came later before is dropped
//   keyframes = [ ... ]
//   imu = "recording.csv"      # an IMU recording (sim/imu_recording.h), relative to this file
//   gyro_bias = [0.0, 0.3, 0.0]  # degrees per second, head frame; with keyframes only
//   noise = true               # the synthesis' white noise; with keyframes only
//   seed = 1
//
//   [film]                     # a film of its own instead of the content's
//   seconds = 8.0              # 0 < seconds <= 3600
//   size = [320, 180]
//
//   [ads]                      # what the ads service stand-in answers (bindings/ads)
//   supported = true
//   initialize_seconds = 0.5   # real seconds
//   initialization_error = "INTERNAL_ERROR"   # the service's own names of its errors
//   [ads.default]              # every ad unit without a table of its own; and
//   [ads.unit.Rewarded_Android]  # one unit, by its identifier:
//   load_seconds = 1.0         # real seconds from a load to its answer
//   filled = true              # false: loads are answered NO_FILL
//   load_error = "TIMEOUT"
//   show_seconds = 5.0         # how long a shown ad runs
//   completion = "COMPLETED"   # or "SKIPPED", "UNKNOWN"
//   show_error = "NOT_READY"
//   click_at = 2.0             # seconds into the show at which the user clicks it
//   skippable = true           # a tap ends the show as skipped
//
//   [[step]]                   # the timeline, any number of steps, any order
//   at = 12.5                  # required: game seconds, >= 0; from the run's start, or from
//   scene = 2                  # the moment this scene was entered (build index or name) for
//   visit = 1                  # the visit-th time (1 = the first)
//   # and exactly one action:
//   tap = [0.5, 0.5]           # a finger down and up; fractions of the screen from top-left
//   tap_on = "LoginButton"     # the same at the centre of the UI element on the active object
//                              # of that name (the step fails when there is none)
//   key = "space"              # a key or "joystick button N"; hold = seconds held (default: a
//                              # tap between two frames)
//   axis = "Axis1"             # with value = -1 .. 1; hold = seconds, then back to 0
//   connect_gamepad = "Zarvex Gamepad"
//   disconnect_gamepad = "Zarvex Gamepad"
//   type = "text"              # into the focused input field, as an on-screen keyboard would;
//                              # "{demo_email}" and "{demo_password}" stand for the demo account
//   fault = "refuse"           # a network fault of the reference service: refuse, reset,
//                              # never_answer, slow (delay_ms), garbage, server_error (message),
//                              # none (clears it); path = "/v3/events" limits it to a prefix
//   install = true             # the app registers its installation (ZarvexAPI.Install), with
//                              # the device token it holds, if any; a sign-in needs one
//   snapshot = "label"         # a key moment for the contact sheet
//   quit = true                # the app quits: the launch ends at the end of this frame
//
//   [[expect]]                 # what must hold, any number; a run that misses one fails
//                              # (exit 1, the expectation's line and what was found in the
//                              # summary's reason and on stderr). Exactly one subject:
//   pref = "UserName"          # a stored preference when the run ends
//   text_of = "UserName"       # the text of the active UI element of that name, looked at
//   at = 7.0                   # as a step is carried out (at, scene, visit; required here)
//   # and for both of those exactly one test:
//   not_empty = true           #   a value with more than blanks in it
//   equals = "Demo User"       #   exactly this text
//   contains = "Demo"          #   this text somewhere in it
//   event = "SessionStart"     # an event type (app/app_custom_event.h names) stored at the
//   count = 1                  # service when the run ends: exactly `count`, or at least one;
//                              # looked at only where the run owns the service
//   log_errors = "none"        # no error line in log.txt but those that contain one of
//   allow = ["text", ...]      # these texts
//
// Expectations are not looked at in a run cut short by --seconds.
//
// Reading stops at the first problem: one message naming the file and the line, e.g.
// "content/scenarios/tour.toml:14: key: unknown key name \"spacebar\"".

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bindings/ads/ads_service.h"
#include "engine/device.h"
#include "engine/input_source.h"
#include "engine/math.h"
#include "engine/world.h"
#include "sim/head_trajectory.h"

namespace service {
class Service;
}

namespace run {

// Where a step's time is counted from.
struct SceneAnchor {
  // A build index, or a name resolved against the build list when the run starts.
  std::variant<int, std::string> scene;
  int visit = 1;
};

struct TapAction {
  float x = 0.5f;  // fraction of the width from the left
  float y = 0.5f;  // fraction of the height from the top
  // When set, the tap goes to the centre of this object's UI rectangle instead.
  std::string object;
};
struct KeyAction {
  std::string key;
  double hold = 0.0;  // 0: pressed and released between two frames
};
struct AxisAction {
  std::string axis;
  float value = 0.0f;
  double hold = 0.0;  // 0: stays until another step changes it
};
struct GamepadAction {
  std::string name;
  bool connect = true;
};
struct TypeAction {
  std::string text;
};
enum class FaultType { None, Refuse, Reset, NeverAnswer, Slow, Garbage, ServerError };
struct FaultAction {
  FaultType type = FaultType::None;
  std::string path;
  int delayMs = 0;
  std::string message = "InternalError";
};
struct InstallAction {};
struct SnapshotAction {
  std::string label;
};
struct QuitAction {};

// The test an expectation puts to a text.
struct TextTest {
  enum class Kind { NotEmpty, Equals, Contains };
  Kind kind = Kind::NotEmpty;
  std::string text;
  bool holds(std::string_view value) const;
  // "is not empty", "equals \"x\"", "contains \"x\"".
  std::string describe() const;
};
// A timed expectation on the screen: the text of the active UI element `object`.
struct ExpectTextAction {
  std::string object;
  TextTest test;
};

using Action =
    std::variant<TapAction, KeyAction, AxisAction, GamepadAction, TypeAction, FaultAction,
                 InstallAction, SnapshotAction, QuitAction, ExpectTextAction>;

struct Step {
  double at = 0.0;
  std::optional<SceneAnchor> anchor;
  Action action;
  int line = 0;  // in the scenario file, for messages
};

// The expectations looked at when the run ends (the timed ones are steps).
struct PrefExpectation {
  std::string key;
  TextTest test;
};
struct EventExpectation {
  std::string type;          // the event type's name, e.g. "SessionStart"
  std::optional<int> count;  // none: at least one
};
struct LogExpectation {
  std::vector<std::string> allowed;  // an error line containing one of these is allowed
};
struct Expectation {
  std::variant<PrefExpectation, EventExpectation, LogExpectation> what;
  int line = 0;
};

struct HeadSegment {
  SceneAnchor anchor;
  std::vector<sim::HeadPose> keyframes;
  int line = 0;
};

struct HeadMotion {
  // Empty when the motion comes from a recording.
  std::vector<sim::HeadPose> keyframes;
  std::vector<HeadSegment> segments;
  std::filesystem::path imuFile;
  glm::vec3 gyroBias{0.0f, 0.3f, 0.0f};
  bool noise = true;
  std::uint64_t seed = 1;
};

struct FilmRequest {
  double seconds = 8.0;
  int width = 320;
  int height = 180;
};

struct PhoneSettings {
  int screenWidth = 1280;
  int screenHeight = 720;
  float dpi = 420.0f;
  engine::SystemLanguage language = engine::SystemLanguage::English;
  bool gyroscope = true;
};

struct Scenario {
  std::filesystem::path file;
  std::string name;  // the file's stem
  std::string description;
  double seconds = 0.0;
  int fps = 60;
  double relaunchSeconds = 0.0;
  std::vector<int> expectScenes;
  PhoneSettings phone;
  HeadMotion head;
  std::optional<FilmRequest> film;
  bindings::ads::AdsScript ads;
  // In file order; the timed expectations (ExpectTextAction) among them.
  std::vector<Step> steps;
  std::vector<Expectation> expectations;
  // Whether a step types "{demo_email}" or "{demo_password}": the run then needs the account.
  bool needsDemoAccount() const;
};

struct ScenarioError {
  // "FILE:LINE: what is wrong" (no line when the file cannot be read at all).
  std::string message;
};

// What carrying out a step reaches: the launch's world and input, and the run's own
// bookkeeping. The run implements it (app/run_runner.cpp); what each action does with it is the
// actions' table's (app/run_scenario.cpp), beside how the action is read.
class StepRunner {
 public:
  virtual engine::World& world() = 0;
  // None when the launch's input is not scripted (a window's).
  virtual engine::ScriptedInputSource* input() = 0;
  // The step could not be carried out: logged with its line, and the run fails.
  virtual void problem(const std::string& what) = 0;
  // A finger on the screen at `at` (pixels from the lower-left corner), lifted before the next
  // frame, as a tap is.
  virtual void touch(engine::Vec2 at) = 0;
  // The key is released, or the axis goes back to 0, once the game clock reaches `at`.
  virtual void releaseAt(double at, std::optional<engine::Key> key,
                         std::optional<engine::InputAxis> axis) = 0;
  // `text` with the run's placeholders ("{demo_email}", "{demo_password}") filled in.
  virtual std::string substitute(const std::string& text) = 0;
  // The service the run started in-process; none when it talks to another.
  virtual service::Service* embeddedService() = 0;
  // The outcome of a timed expectation on the screen.
  virtual void textExpectation(std::string what, bool met, std::string found) = 0;

 protected:
  ~StepRunner() = default;
};

// Carries out the step's action through `runner`, as the actions' table says.
void runStep(const Step& step, StepRunner& runner);

// Reads and checks the whole file.
std::variant<Scenario, ScenarioError> readScenario(const std::filesystem::path& file);
// The same from text; `file` names it in messages and anchors relative paths.
std::variant<Scenario, ScenarioError> parseScenario(std::string_view text,
                                                    const std::filesystem::path& file);

// The screen size of an even number of pixels that a recording accepts.
bool validScreenSize(int width, int height);

}  // namespace run
