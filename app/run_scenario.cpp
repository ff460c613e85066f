/*
 * Turns a scenario's TOML text into a Scenario, and later carries out its steps on the running
 * phone. Reading goes from readScenario through parseScenario and readRoot into a reader for each
 * table; the first bad value throws a Problem, which parseScenario turns into one "file:line:
 * message" error, so a Scenario comes back whole or not at all. The table in actionRows joins both
 * halves: readStep picks a row by its key, runStep by the index of the action's variant
 * alternative. The run functions rely on checks made while reading, such as key names, and report
 * trouble at run time to the StepRunner.
 */
#include "app/run_scenario.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <vector>

#include <toml++/toml.h>

#include "engine/input_source.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"
#include "engine/ui/text.h"
#include "platform/app_custom_event.h"
#include "platform/zarvex_api.h"
#include "service/service.h"

namespace run {

namespace {

// A problem at a line; turned into the one message the reader returns.
struct Problem {
  // Counted from 1, as toml++ counts; parseScenario puts it between the file's name and the
  // message.
  int line;
  std::string message;
};

// The line where the node begins, so a complaint about a missing key, which has no node of its
// own, can point at the table that lacks it.
int lineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// Leaves the whole reading at once. Since it never returns, readers with a result can end in a
// call to it without a return statement.
[[noreturn]] void fail(const toml::node& node, std::string message) {
  throw Problem{lineOf(node), std::move(message)};
}

// Puts the text in as it stands; line breaks and other control characters in it are replaced
// later, by oneLine.
std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Takes `30` as well as `30.0`. value_exact does no conversion, so a quoted "30" or a boolean is
// refused instead of being turned into a number.
double number(const toml::node& node, std::string_view key) {
  if (auto i = node.value_exact<std::int64_t>()) return static_cast<double>(*i);
  if (auto d = node.value_exact<double>()) {
    // TOML has inf and nan as floats. A NaN must stop here, because its comparisons are all false
    // and it would pass the range test in numberIn.
    if (!std::isfinite(*d)) fail(node, std::string(key) + ": must be a finite number");
    return *d;
  }
  fail(node, std::string(key) + ": must be a number");
}

// Both ends belong to the range. The limits are parameters so that the message can show them.
double numberIn(const toml::node& node, std::string_view key, double low, double high) {
  double value = number(node, key);
  if (value < low || value > high) {
    // A stream prints short numbers where std::to_string would print six decimals: "tap: 1.5 is
    // outside 0 .. 1", not "1.500000".
    std::ostringstream text;
    text << key << ": " << value << " is outside " << low << " .. " << high;
    fail(node, text.str());
  }
  return value;
}

// Refuses `3.0`, since value_exact takes only a TOML integer. Callers cast the result to int, so
// the `high` they pass must fit the type they cast to.
std::int64_t integerIn(const toml::node& node, std::string_view key, std::int64_t low,
                       std::int64_t high) {
  auto value = node.value_exact<std::int64_t>();
  if (!value) fail(node, std::string(key) + ": must be a whole number");
  if (*value < low || *value > high) {
    fail(node, std::string(key) + ": " + std::to_string(*value) + " is outside " +
                   std::to_string(low) + " .. " + std::to_string(high));
  }
  return *value;
}

// An empty text is accepted here; a caller that needs a name has to test for that itself.
std::string text(const toml::node& node, std::string_view key) {
  auto value = node.value_exact<std::string>();
  if (!value) fail(node, std::string(key) + ": must be a text in quotes");
  return *value;
}

bool boolean(const toml::node& node, std::string_view key) {
  auto value = node.value_exact<bool>();
  if (!value) fail(node, std::string(key) + ": must be true or false");
  return *value;
}

// The reference points into the parsed document, so it is good only while the root table in
// parseScenario lives. What goes into the Scenario has to be copied out.
const toml::table& table(const toml::node& node, std::string_view key) {
  const toml::table* t = node.as_table();
  if (!t) fail(node, std::string(key) + ": must be a table");
  return *t;
}

// A `size` of 0 accepts a list of whatever length. With another size the callers can dereference
// `get(i)` below it without a test. The types of the elements are left for the caller to check.
const toml::array& array(const toml::node& node, std::string_view key, std::size_t size = 0) {
  const toml::array* a = node.as_array();
  if (!a) fail(node, std::string(key) + ": must be a list in brackets");
  if (size != 0 && a->size() != size)
    fail(node, std::string(key) + ": must hold " + std::to_string(size) + " values");
  return *a;
}

// Unknown keys are refused: a misspelt key would otherwise be silently ignored.
void onlyKeys(const toml::table& t, std::string_view where, std::set<std::string_view> allowed) {
  for (auto&& [key, value] : t) {
    if (!allowed.contains(key.str())) {
      // The line given is that of the key's value. An empty `where`, used for the root table,
      // drops the prefix: "phone: unknown key "dpis"" inside [phone], but just "unknown key
      // "dpis"" at the top.
      fail(value, std::string(where.empty() ? "" : std::string(where) + ": ") + "unknown key " +
                      inQuotes(key.str()));
    }
  }
}

// Shared by the phone's screen and the film, so it does not ask for landscape; readPhone adds that
// rule.
std::pair<int, int> size(const toml::node& node, std::string_view key) {
  const toml::array& a = array(node, key, 2);
  int width = static_cast<int>(integerIn(*a.get(0), key, 16, 8192));
  int height = static_cast<int>(integerIn(*a.get(1), key, 16, 8192));
  // integerIn has already held both sides to 16 .. 8192, so only an odd side can still fail here,
  // which is why the message speaks of evenness alone.
  if (!validScreenSize(width, height)) fail(node, std::string(key) + ": width and height must be even");
  return {width, height};
}

// A key that is not given leaves the field as PhoneSettings set it up. The same holds for the
// other readers that fill a struct passed in.
void readPhone(const toml::table& t, PhoneSettings& phone) {
  onlyKeys(t, "phone", {"screen", "dpi", "language", "gyroscope"});
  if (const toml::node* n = t.get("screen")) {
    auto [w, h] = size(*n, "screen");
    // A square screen passes; only a width below the height is refused.
    if (w < h) fail(*n, "screen: give the landscape size, the long side first");
    phone.screenWidth = w;
    phone.screenHeight = h;
  }
  if (const toml::node* n = t.get("dpi"))
    phone.dpi = static_cast<float>(numberIn(*n, "dpi", 1.0, 2000.0));
  if (const toml::node* n = t.get("language")) {
    std::string name = text(*n, "language");
    auto language = engine::systemLanguageFromName(name);
    if (!language) fail(*n, "language: unknown language " + inQuotes(name));
    phone.language = *language;
  }
  if (const toml::node* n = t.get("gyroscope")) phone.gyroscope = boolean(*n, "gyroscope");
}

// Returns at least one pose, with strictly increasing times. Two keyframes at the same time are
// refused, like those out of order.
std::vector<sim::HeadPose> readKeyframes(const toml::node& node) {
  const toml::array& list = array(node, "keyframes");
  if (list.empty()) fail(node, "keyframes: the list is empty");
  std::vector<sim::HeadPose> out;
  // Below the lowest time allowed, so that a first keyframe at 0 passes the `<= last` test.
  double last = -1.0;
  for (const toml::node& entry : list) {
    const toml::table& k = table(entry, "keyframes");
    onlyKeys(k, "keyframe", {"at", "yaw", "pitch", "roll"});
    const toml::node* at = k.get("at");
    if (!at) fail(entry, "keyframe: \"at\" is missing");
    // A fresh pose for each entry: an angle left out takes HeadPose's initial value and is not
    // carried over from the keyframe before.
    sim::HeadPose pose;
    pose.time = numberIn(*at, "at", 0.0, 1e6);
    if (pose.time <= last) fail(*at, "keyframe: times must increase from one keyframe to the next");
    last = pose.time;
    if (const toml::node* n = k.get("yaw")) pose.yaw = numberIn(*n, "yaw", -1e5, 1e5);
    if (const toml::node* n = k.get("pitch")) pose.pitch = numberIn(*n, "pitch", -90.0, 90.0);
    if (const toml::node* n = k.get("roll")) pose.roll = numberIn(*n, "roll", -180.0, 180.0);
    out.push_back(pose);
  }
  return out;
}

// The caller has already found the `scene` node, since its absence means different things: an
// error in head.after, but a plain time without an anchor in a step. The caller also checks the
// table's keys.
SceneAnchor readAnchor(const toml::table& t, const toml::node& scene) {
  SceneAnchor anchor;
  // The type of the value decides: `scene = 2` is an index, while `scene = "2"` is a name made of
  // a digit.
  if (scene.is_integer()) {
    anchor.scene = static_cast<int>(integerIn(scene, "scene", 0, 1000));
  } else {
    std::string name = text(scene, "scene");
    if (name.empty()) fail(scene, "scene: the name is empty");
    anchor.scene = name;
  }
  if (const toml::node* visit = t.get("visit"))
    anchor.visit = static_cast<int>(integerIn(*visit, "visit", 1, 1000));
  return anchor;
}

// The motion comes either from keyframes or from a recording. `folder` is the scenario's own
// folder, needed for the recording's path.
void readHead(const toml::table& t, HeadMotion& head, const std::filesystem::path& folder) {
  onlyKeys(t, "head", {"keyframes", "after", "imu", "gyro_bias", "noise", "seed"});
  const toml::node* keyframes = t.get("keyframes");
  const toml::node* imu = t.get("imu");
  if (keyframes && imu) fail(*imu, "head: give keyframes or imu, not both");
  if (imu) {
    std::string path = text(*imu, "imu");
    if (path.empty()) fail(*imu, "imu: the file name is empty");
    // A relative path starts from the scenario's folder, not from the working directory:
    // "walk.csv" named in tests/a.toml becomes tests/walk.csv. The file is not opened here, so a
    // missing one is not noticed while reading.
    head.imuFile = std::filesystem::path(path).is_absolute() ? std::filesystem::path(path)
                                                             : folder / path;
    // Refused instead of ignored, so that a scenario cannot seem to add noise or a bias to a
    // recording. `keyframes` is missing from this list because the test above has caught it.
    for (std::string_view key : {"after", "gyro_bias", "noise", "seed"})
      if (const toml::node* n = t.get(key))
        fail(*n, std::string(key) + ": applies to keyframes, not to a recording");
  }
  if (keyframes) head.keyframes = readKeyframes(*keyframes);
  if (const toml::node* after = t.get("after")) {
    const toml::array* list = after->as_array();
    // Once this has passed, each entry is known to be a table, and the loop can dereference
    // as_table() without a test.
    if (!list || !list->is_array_of_tables()) fail(*after, "after: write each part as [[head.after]]");
    for (const toml::node& entry : *list) {
      const toml::table& part = *entry.as_table();
      onlyKeys(part, "head.after", {"scene", "visit", "keyframes"});
      const toml::node* scene = part.get("scene");
      if (!scene) fail(part, "head.after: \"scene\" is missing");
      const toml::node* k = part.get("keyframes");
      if (!k) fail(part, "head.after: \"keyframes\" is missing");
      head.segments.push_back({readAnchor(part, *scene), readKeyframes(*k), lineOf(part)});
    }
  }
  if (const toml::node* n = t.get("gyro_bias")) {
    const toml::array& a = array(*n, "gyro_bias", 3);
    for (int i = 0; i < 3; ++i)
      head.gyroBias[i] = static_cast<float>(numberIn(*a.get(i), "gyro_bias", -100.0, 100.0));
  }
  if (const toml::node* n = t.get("noise")) head.noise = boolean(*n, "noise");
  // A TOML integer is signed with 64 bits, so the seed ends at INT64_MAX although the field is
  // unsigned.
  if (const toml::node* n = t.get("seed"))
    head.seed = static_cast<std::uint64_t>(integerIn(*n, "seed", 0, INT64_MAX));
}

void readFilm(const toml::table& t, FilmRequest& film) {
  onlyKeys(t, "film", {"seconds", "size"});
  if (const toml::node* n = t.get("seconds")) {
    film.seconds = number(*n, "seconds");
    // Checked by hand because numberIn would let its lower end, 0, through.
    if (film.seconds <= 0.0 || film.seconds > 3600.0)
      fail(*n, "seconds: a film lasts more than 0 and at most 3600 seconds");
  }
  if (const toml::node* n = t.get("size")) {
    auto [w, h] = size(*n, "size");
    // size() has already refused odd sides and sides under 16; the film only lowers the upper
    // limit from 8192 to 4096.
    if (w > 4096 || h > 4096) fail(*n, "size: a film is at most 4096 pixels a side");
    film.width = w;
    film.height = h;
  }
}

// The enum value whose service name (bindings/ads) is the node's text.
template <class E>
E adsName(const toml::node& node, std::string_view key, std::initializer_list<E> values) {
  // Compares the text with the service name of each value the caller lists, so the caller's list
  // decides what is accepted: a value left out of it is refused even if the enum has it. The names
  // passed over are collected on the way, and when none matches the message shows the full choice.
  std::string name = text(node, key);
  std::string known;
  for (E value : values) {
    if (bindings::ads::errorName(value) == name) return value;
    known += (known.empty() ? "" : ", ") + std::string(bindings::ads::errorName(value));
  }
  fail(node, std::string(key) + ": unknown name " + inQuotes(name) + " (" + known + ")");
}

// Overwrites only the fields whose keys are given. readAds depends on that: it calls this with a
// unit that already holds the default script.
void readAdUnit(const toml::table& t, bindings::ads::AdUnitScript& unit) {
  using namespace bindings::ads;
  onlyKeys(t, "ad unit", {"load_seconds", "filled", "load_error", "show_seconds", "completion",
                          "show_error", "click_at", "skippable"});
  if (const toml::node* n = t.get("load_seconds")) unit.loadSeconds = numberIn(*n, "load_seconds", 0.0, 3600.0);
  if (const toml::node* n = t.get("filled")) unit.filled = boolean(*n, "filled");
  if (const toml::node* n = t.get("load_error")) {
    unit.loadError = adsName<LoadError>(*n, "load_error",
                                        {LoadError::Unknown, LoadError::InitializeFailed,
                                         LoadError::InternalError, LoadError::InvalidArgument,
                                         LoadError::NoFill, LoadError::Timeout});
  }
  if (const toml::node* n = t.get("show_seconds")) unit.showSeconds = numberIn(*n, "show_seconds", 0.0, 3600.0);
  if (const toml::node* n = t.get("completion")) {
    std::string name = text(*n, "completion");
    bool found = false;
    // The names come from completionStateName and not from errorName, so adsName cannot do this
    // search.
    for (ShowCompletionState s : {ShowCompletionState::Skipped, ShowCompletionState::Completed,
                                  ShowCompletionState::Unknown}) {
      if (completionStateName(s) == name) {
        unit.completion = s;
        found = true;
      }
    }
    if (!found) fail(*n, "completion: unknown state " + inQuotes(name) + " (COMPLETED, SKIPPED, UNKNOWN)");
  }
  if (const toml::node* n = t.get("show_error")) {
    unit.showError = adsName<ShowError>(
        *n, "show_error",
        {ShowError::Unknown, ShowError::NotInitialized, ShowError::NotReady,
         ShowError::VideoPlayerError, ShowError::InvalidArgument, ShowError::NoConnection,
         ShowError::AlreadyShowing, ShowError::InternalError});
  }
  if (const toml::node* n = t.get("click_at")) unit.clickAtSeconds = numberIn(*n, "click_at", 0.0, 3600.0);
  if (const toml::node* n = t.get("skippable")) unit.skippable = boolean(*n, "skippable");
}

void readAds(const toml::table& t, bindings::ads::AdsScript& ads) {
  using namespace bindings::ads;
  onlyKeys(t, "ads", {"supported", "initialize_seconds", "initialization_error", "default", "unit"});
  if (const toml::node* n = t.get("supported")) ads.supported = boolean(*n, "supported");
  if (const toml::node* n = t.get("initialize_seconds"))
    ads.initializeSeconds = numberIn(*n, "initialize_seconds", 0.0, 3600.0);
  if (const toml::node* n = t.get("initialization_error")) {
    ads.initializationError = adsName<InitializationError>(
        *n, "initialization_error",
        {InitializationError::Unknown, InitializationError::InternalError,
         InitializationError::InvalidArgument, InitializationError::AdBlockerDetected});
  }
  // Has to be read before `unit`, because each unit copies defaultUnit as it is at that moment.
  // The order in the scenario file does not matter. With load_seconds = 2 in the default and only
  // filled = false in a unit, that unit loads in 2 seconds and is not filled.
  if (const toml::node* n = t.get("default")) readAdUnit(table(*n, "default"), ads.defaultUnit);
  if (const toml::node* n = t.get("unit")) {
    for (auto&& [id, unit] : table(*n, "unit")) {
      // A unit starts from the default script, so a table names only what differs.
      AdUnitScript script = ads.defaultUnit;
      readAdUnit(table(unit, "unit"), script);
      ads.units[std::string(id.str())] = std::move(script);
    }
  }
}

// "none" is a value like the others and travels on to the service as FaultKind::None. A new fault
// needs an entry here, in the message below and in faultKind.
FaultType faultType(const toml::node& node) {
  static const std::map<std::string, FaultType, std::less<>> kTypes = {
      {"none", FaultType::None},
      {"refuse", FaultType::Refuse},
      {"reset", FaultType::Reset},
      {"never_answer", FaultType::NeverAnswer},
      {"slow", FaultType::Slow},
      {"garbage", FaultType::Garbage},
      {"server_error", FaultType::ServerError}};
  std::string name = text(node, "fault");
  auto it = kTypes.find(name);
  if (it == kTypes.end()) {
    fail(node, "fault: unknown fault " + inQuotes(name) +
                   " (none, refuse, reset, never_answer, slow, garbage, server_error)");
  }
  return it->second;
}

// A missing `hold` reads as 0, the same as `hold = 0`. runKey takes that as a short tap, and
// runAxis as a value with no release planned.
double holdOf(const toml::table& t) {
  const toml::node* n = t.get("hold");
  return n ? numberIn(*n, "hold", 0.0, 1e6) : 0.0;
}

// Where the UI element on the active object `name` shows on the screen (pixels from the
// lower-left corner): the centre of its rectangle, through its canvas's camera unless the canvas
// is an overlay.
std::optional<engine::Vec2> screenCentreOf(engine::World& world, const std::string& name) {
  // Looked up when the step runs and not while reading, as the scene may create its objects late.
  // Without the object, a RectTransform on it, or a canvas on it or above it, there is no place to
  // give and the result is empty.
  engine::Object* object = world.find(name);
  if (!object) return std::nullopt;
  auto* rect = object->getComponent<engine::ui::RectTransform>();
  auto* canvas = object->getComponentInParent<engine::ui::Canvas>();
  if (!rect || !canvas) return std::nullopt;
  // The root canvas settles the render mode and the camera, as the nearest canvas may be nested in
  // another.
  engine::ui::Canvas& root = canvas->rootCanvas();
  const engine::render::Camera* camera =
      root.renderMode() == engine::ui::RenderMode::ScreenOverlay ? nullptr : root.worldCamera();
  // Must come before the corners are read: worldCornersAsLaidOut gives them as the last layout
  // left them, so a change made since then would put the tap in the wrong place.
  rect->updateLayout();
  // Corners are projected first and averaged afterwards. Corners at (100, 50), (300, 50), (300,
  // 150) and (100, 150) add up to (800, 400), and a quarter of that is the centre, (200, 100).
  engine::Vec2 sum{0.0f};
  for (const engine::Vec3& corner : rect->worldCornersAsLaidOut())
    sum += engine::ui::worldToScreenPoint(camera, corner);
  return sum * 0.25f;
}

// Translates the scenario's own enum to the service's. The return after the switch is for a value
// that none of the cases names.
service::FaultKind faultKind(FaultType type) {
  switch (type) {
    case FaultType::None: return service::FaultKind::None;
    case FaultType::Refuse: return service::FaultKind::Refuse;
    case FaultType::Reset: return service::FaultKind::ResetMidAnswer;
    case FaultType::NeverAnswer: return service::FaultKind::NeverAnswer;
    case FaultType::Slow: return service::FaultKind::SlowAnswer;
    case FaultType::Garbage: return service::FaultKind::Garbage;
    case FaultType::ServerError: return service::FaultKind::ServerError;
  }
  return service::FaultKind::None;
}

// The scripted input of the run; none (and the step left out, said so) for a window's.
engine::ScriptedInputSource* scriptedInput(StepRunner& r, std::string_view what) {
  engine::ScriptedInputSource* input = r.input();
  if (!input) r.problem("the input is not scripted in this run; the " + std::string(what) + " is left out");
  return input;
}

// Serves both `tap` and `tap_on`: an object name that is not empty takes precedence over the
// coordinates. The scripted input is only tested for here; the touch itself goes through the
// runner.
void runTap(const Step& step, StepRunner& r) {
  const auto& a = std::get<TapAction>(step.action);
  if (!scriptedInput(r, "tap")) return;
  engine::World& world = r.world();
  // The scenario measures y from the top and the screen from the bottom, hence the 1 - y. On a
  // screen of 2000 by 1000, tap = [0.25, 0.1] lands at (500, 900).
  engine::Vec2 at{a.x * static_cast<float>(world.device().screenWidth()),
                  (1.0f - a.y) * static_cast<float>(world.device().screenHeight())};
  if (!a.object.empty()) {
    auto centre = screenCentreOf(world, a.object);
    if (!centre) return r.problem("no active UI element \"" + a.object + "\" to tap on");
    at = *centre;
    engine::log::info("run: a tap on \"" + a.object + "\" at (" +
                      std::to_string(static_cast<int>(at.x)) + ", " +
                      std::to_string(static_cast<int>(at.y)) + ")");
  }
  r.touch(at);
}

// Without a hold the input source does both press and release. With one, the release is handed to
// the runner, so this returns at once and the frames go on while the key is down.
void runKey(const Step& step, StepRunner& r) {
  const auto& a = std::get<KeyAction>(step.action);
  engine::ScriptedInputSource* input = scriptedInput(r, "key");
  if (!input) return;
  // The dereference relies on the `key` reader, which refuses names that keyFromName does not
  // know. An action built in another way must keep to that.
  const engine::Key key = *engine::keyFromName(a.key);
  if (a.hold <= 0.0) {
    input->tapKey(key);
  } else {
    input->pressKey(key);
    // In the world's game time: a hold of 0.5 begun at 3.0 is released at 3.5.
    r.releaseAt(r.world().time().time() + a.hold, key, std::nullopt);
  }
}

// With no hold, nothing here sets the axis back, so the value stands until something else changes
// it. The axis name was checked while reading, which makes the dereference below valid.
void runAxis(const Step& step, StepRunner& r) {
  const auto& a = std::get<AxisAction>(step.action);
  engine::ScriptedInputSource* input = scriptedInput(r, "axis");
  if (!input) return;
  const engine::InputAxis axis = *engine::axisFromName(a.axis);
  input->setAxis(axis, a.value);
  if (a.hold > 0.0) r.releaseAt(r.world().time().time() + a.hold, std::nullopt, axis);
}

void runGamepad(const Step& step, StepRunner& r) {
  const auto& a = std::get<GamepadAction>(step.action);
  engine::ScriptedInputSource* input = scriptedInput(r, "gamepad");
  if (!input) return;
  if (a.connect) {
    // A negative slot means that none was free. The step is then reported and the run goes on.
    if (input->connectJoystick(a.name) < 0) r.problem("no free gamepad slot for \"" + a.name + "\"");
    return;
  }
  // Slots are searched from 0 and the search ends at the first match, so of two gamepads with the
  // same name the one in the lower slot goes first.
  for (int slot = 0; slot < input->joystickSlotCount(); ++slot) {
    if (input->joystickName(slot) == a.name) {
      input->disconnectJoystick(slot);
      return;
    }
  }
  r.problem("no gamepad \"" + a.name + "\" is connected");
}

// Puts the text straight into the field instead of sending key presses, so an earlier step must
// have given a field the focus.
void runType(const Step& step, StepRunner& r) {
  const auto& a = std::get<TypeAction>(step.action);
  engine::ui::InputField* focused = nullptr;
  // Looks through all the fields without stopping, so if more than one reports the focus, the last
  // one found gets the text.
  for (engine::ui::InputField* field : r.world().findAll<engine::ui::InputField>())
    if (field->isFocused()) focused = field;
  if (!focused) return r.problem("no input field has the focus for the typed text");
  // Substitution happens at run time; the Scenario keeps the placeholders, which is what
  // needsDemoAccount searches for.
  focused->insertText(r.substitute(a.text));
}

// Faults are played by the service that runs inside this program, so a run against another service
// can only report the step as a problem.
void runFault(const Step& step, StepRunner& r) {
  const auto& a = std::get<FaultAction>(step.action);
  service::Service* embedded = r.embeddedService();
  if (!embedded) return r.problem("network faults need the embedded service");
  service::Fault fault;
  fault.kind = faultKind(a.type);
  // Handed over as a prefix, not as an exact path. The reader has made sure that a path given
  // starts with "/".
  fault.pathPrefix = a.path;
  fault.delay = std::chrono::milliseconds(a.delayMs);
  fault.message = a.message;
  embedded->setFault(fault);
}

// Only starts the installation as a routine on the ZarvexAPI object; the step does not wait for
// its outcome. The flag tells Install whether a device token is already there.
void runInstall(const Step&, StepRunner& r) {
  ZarvexAPI* api = ZarvexAPI::Instance.get();
  if (!api) return r.problem("the app has no ZarvexAPI to register its installation with");
  api->startRoutine(api->Install(ZarvexAPI::DeviceToken.has_value()));
}

// The picture is taken after the frame has rendered (the run's frame loop).
void runSnapshot(const Step&, StepRunner&) {}

void runQuit(const Step&, StepRunner& r) { r.world().device().quit(); }

// Judges the text as it is in the frame when the step runs. A missing object or text counts as a
// failed expectation, not as a problem with the step, so it shows up among the results.
void runExpectText(const Step& step, StepRunner& r) {
  const auto& a = std::get<ExpectTextAction>(step.action);
  const std::string what = "the text of " + inQuotes(a.object) + " " + a.test.describe();
  engine::Object* object = r.world().find(a.object);
  engine::ui::Text* text = object ? object->getComponent<engine::ui::Text>() : nullptr;
  // The object's own text comes first, then one below it, so that an expectation can name a button
  // whose label is a child object.
  if (object && !text) text = object->getComponentInChildren<engine::ui::Text>();
  if (!text) return r.textExpectation(what, false, "no active UI text of that name");
  r.textExpectation(what, a.test.holds(text->text()), inQuotes(text->text()));
}

// The index of `A` among the actions.
template <class A, std::size_t I = 0>
constexpr std::size_t kindOf() {
  // Steps through the variant's alternatives while compiling, and gives the same number as index()
  // on an Action that holds an `A`. A type that is not in Action runs past the last alternative
  // and does not compile, so a row cannot carry a wrong kind unnoticed.
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Action>, A>)
    return I;
  else
    return kindOf<A, I + 1>();
}

// The actions: the key that names each in a step, the keys of the step that belong to it
// alone, how its value (`a`, under that key) and those keys are read, the kind of action that
// makes, and how the run carries it out. A row without a key is an action read elsewhere (the
// timed expectations, with the other expectations).
struct ActionRow {
  // Serves as the key in the scenario file and as the word used in messages.
  std::string_view name;
  // `hold` stands in two rows, key and axis, so readStep asks whether the chosen row has a key,
  // not which row owns it.
  std::vector<std::string_view> ownKeys;
  // Null for an action that a [[step]] cannot name. readStep leaves such rows out, so they appear
  // neither among the allowed keys nor in messages.
  Action (*read)(const toml::table& t, const toml::node& a);
  // Two rows may share a kind when they make the same action type, as tap and tap_on do. They must
  // then have the same `run`, since runStep stops at the first match.
  std::size_t kind;
  void (*run)(const Step& step, StepRunner& runner);
};

// Built on the first call and never changed afterwards, so readStep can keep pointers to the rows.
// A new action needs a row here to be both readable and runnable. The order of the rows is the
// order of the names in the "no action" message.
const std::vector<ActionRow>& actionRows() {
  static const std::vector<ActionRow> kRows = {
      {"tap", {},
       [](const toml::table&, const toml::node& a) -> Action {
         const toml::array& p = array(a, "tap", 2);
         // The empty object name at the end is what makes runTap use the coordinates.
         return TapAction{static_cast<float>(numberIn(*p.get(0), "tap", 0.0, 1.0)),
                          static_cast<float>(numberIn(*p.get(1), "tap", 0.0, 1.0)), {}};
       },
       kindOf<TapAction>(), runTap},
      {"tap_on", {},
       [](const toml::table&, const toml::node& a) -> Action {
         // x and y stay as TapAction set them up; runTap replaces the position with the object's
         // centre, or gives up if there is none.
         TapAction tap;
         tap.object = text(a, "tap_on");
         if (tap.object.empty()) fail(a, "tap_on: the object's name is empty");
         return tap;
       },
       kindOf<TapAction>(), runTap},
      {"key", {"hold"},
       [](const toml::table& t, const toml::node& a) -> Action {
         const double hold = holdOf(t);
         std::string name = text(a, "key");
         // Checked here so that a misspelt name is refused with its line before the run starts,
         // and so that runKey can look it up again without a test. The axis row does the same for
         // runAxis.
         if (!engine::keyFromName(name)) fail(a, "key: unknown key name " + inQuotes(name));
         return KeyAction{name, hold};
       },
       kindOf<KeyAction>(), runKey},
      {"axis", {"hold", "value"},
       [](const toml::table& t, const toml::node& a) -> Action {
         const double hold = holdOf(t);
         std::string name = text(a, "axis");
         if (!engine::axisFromName(name)) fail(a, "axis: unknown axis name " + inQuotes(name));
         const toml::node* value = t.get("value");
         // An axis has no natural default, unlike `hold`, so the value must be written out, even
         // when it is 0.
         if (!value) fail(a, "axis: \"value\" is missing");
         return AxisAction{name, static_cast<float>(numberIn(*value, "value", -1.0, 1.0)), hold};
       },
       kindOf<AxisAction>(), runAxis},
      {"connect_gamepad", {},
       [](const toml::table&, const toml::node& a) -> Action {
         std::string name = text(a, "connect_gamepad");
         if (name.empty()) fail(a, "connect_gamepad: the gamepad's name is empty");
         // Connecting and disconnecting share one action type and one run function; this flag
         // alone tells them apart.
         return GamepadAction{name, true};
       },
       kindOf<GamepadAction>(), runGamepad},
      {"disconnect_gamepad", {},
       [](const toml::table&, const toml::node& a) -> Action {
         std::string name = text(a, "disconnect_gamepad");
         if (name.empty()) fail(a, "disconnect_gamepad: the gamepad's name is empty");
         return GamepadAction{name, false};
       },
       kindOf<GamepadAction>(), runGamepad},
      {"type", {}, [](const toml::table&, const toml::node& a) -> Action { return TypeAction{text(a, "type")}; },
       kindOf<TypeAction>(), runType},
      {"fault", {"path", "delay_ms", "message"},
       [](const toml::table& t, const toml::node& a) -> Action {
         FaultAction fault;
         fault.type = faultType(a);
         if (const toml::node* n = t.get("path")) {
           fault.path = text(*n, "path");
           if (!fault.path.starts_with("/")) fail(*n, "path: a request path starts with \"/\"");
         }
         if (const toml::node* n = t.get("delay_ms"))
           fault.delayMs = static_cast<int>(integerIn(*n, "delay_ms", 0, 60'000));
         if (const toml::node* n = t.get("message")) fault.message = text(*n, "message");
         return fault;
       },
       kindOf<FaultAction>(), runFault},
      {"install", {},
       [](const toml::table&, const toml::node& a) -> Action {
         // The presence of the key already chooses the action, so `install = false` would still
         // name an installation. It is refused instead of guessed at; `quit` is treated the same
         // way.
         if (!boolean(a, "install")) fail(a, "install: write install = true, or leave the step out");
         return InstallAction{};
       },
       kindOf<InstallAction>(), runInstall},
      {"snapshot", {},
       [](const toml::table&, const toml::node& a) -> Action { return SnapshotAction{text(a, "snapshot")}; },
       kindOf<SnapshotAction>(), runSnapshot},
      {"quit", {},
       [](const toml::table&, const toml::node& a) -> Action {
         if (!boolean(a, "quit")) fail(a, "quit: write quit = true, or leave the step out");
         return QuitAction{};
       },
       kindOf<QuitAction>(), runQuit},
      {{}, {}, nullptr, kindOf<ExpectTextAction>(), runExpectText},
  };
  return kRows;
}

// Works in stages: refuse unknown keys, read when the step happens, find its single action, refuse
// keys of other actions, and only then read the action itself. The last stage relies on the
// earlier ones, as it dereferences the chosen row and its node.
Step readStep(const toml::table& t) {
  // The actions a step names.
  std::vector<const ActionRow*> rows;
  for (const ActionRow& row : actionRows())
    if (row.read) rows.push_back(&row);
  // These three belong to whatever action the step has. The remaining keys come from the rows, so
  // a new row makes its keys known without a change here.
  std::set<std::string_view> allowed = {"at", "scene", "visit"};
  for (const ActionRow* row : rows) {
    allowed.insert(row->name);
    allowed.insert(row->ownKeys.begin(), row->ownKeys.end());
  }
  onlyKeys(t, "step", allowed);
  Step step;
  step.line = lineOf(t);
  const toml::node* at = t.get("at");
  if (!at) fail(t, "step: \"at\" is missing");
  step.at = numberIn(*at, "at", 0.0, 1e6);

  if (const toml::node* scene = t.get("scene")) {
    // Without a scene the anchor stays unset.
    step.anchor = readAnchor(t, *scene);
  } else if (const toml::node* visit = t.get("visit")) {
    fail(*visit, "visit: counts the visits of a scene; give \"scene\" too");
  }

  // Two actions are named in the order of their keys' names, whatever the table's order.
  std::set<std::string_view> given;
  for (const ActionRow* row : rows)
    if (t.contains(row->name)) given.insert(row->name);
  // A step with both `tap` and `key` is reported as "key and tap". With three or more actions only
  // the first two are named.
  if (given.size() > 1) {
    fail(t, "step: one action per step (" + std::string(*given.begin()) + " and " +
                std::string(*std::next(given.begin())) + ")");
  }
  const ActionRow* chosen = nullptr;
  std::string names;
  for (const ActionRow* row : rows) {
    if (given.contains(row->name)) chosen = row;
    // Builds "tap, tap_on, ... snapshot or quit". The " or " goes before the last row of the
    // filtered list, not of the whole table, whose last row has no name.
    names += std::string(names.empty() ? "" : row == rows.back() ? " or " : ", ") +
             std::string(row->name);
  }
  if (!chosen) fail(t, "step: no action (" + names + ")");

  // Keys that belong to other actions than the chosen one.
  for (const ActionRow* row : rows) {
    // onlyKeys has let the keys of all the actions through, so `hold` beside `tap` gets this far
    // and is refused here. Beside `axis` it passes, also when it is met in the row of `key`,
    // because the test looks at the chosen row's keys.
    for (std::string_view key : row->ownKeys) {
      const toml::node* n = t.get(key);
      if (n && std::find(chosen->ownKeys.begin(), chosen->ownKeys.end(), key) == chosen->ownKeys.end())
        fail(*n, std::string(key) + ": does not apply to " + std::string(chosen->name));
    }
  }
  step.action = chosen->read(t, *t.get(chosen->name));
  return step;
}

// The one key of `names` that `t` holds; empty when it holds none, refused when it holds two.
std::string_view oneOf(const toml::table& t, std::initializer_list<std::string_view> names,
                       std::string_view what) {
  std::string_view chosen;
  for (std::string_view name : names) {
    if (!t.contains(name)) continue;
    // An empty `chosen` means nothing has been found yet. The names come out in the order of the
    // caller's list, whatever their order in the table.
    if (!chosen.empty())
      fail(t, "expect: one " + std::string(what) + " per expectation (" + std::string(chosen) +
                  " and " + std::string(name) + ")");
    chosen = name;
  }
  return chosen;
}

// `subject` is only used in the message. The caller has already checked that the three test keys
// apply to its subject.
TextTest readTextTest(const toml::table& t, std::string_view subject) {
  const std::string_view chosen = oneOf(t, {"not_empty", "equals", "contains"}, "test");
  if (chosen.empty())
    fail(t, "expect: " + std::string(subject) + " needs a test (not_empty, equals or contains)");
  const toml::node& n = *t.get(chosen);
  if (chosen == "not_empty") {
    // `not_empty = false` could be read as "must be empty", which is not a test that exists, so it
    // is refused.
    if (!boolean(n, "not_empty")) fail(n, "not_empty: write not_empty = true");
    return {TextTest::Kind::NotEmpty, {}};
  }
  return {chosen == "equals" ? TextTest::Kind::Equals : TextTest::Kind::Contains, text(n, chosen)};
}

// Tries the numbers 1 to 99 and compares the name EventTypeName gives for each. A match counts
// only if its first character sorts after '9', so a text of digits such as "42" is refused even
// where that is what comes back for a number.
bool knownEventType(const std::string& name) {
  for (int number = 1; number < 100; ++number)
    if (EventTypeName(static_cast<EventType>(number)) == name)
      return !name.empty() && name[0] > '9';
  return false;
}

// One [[expect]]: a timed one becomes a step of the timeline, the others wait for the end.
void readExpectation(const toml::table& t, Scenario& s) {
  // Allows the keys of all the subjects at first; the `belongs` calls below then narrow them to
  // the chosen one.
  onlyKeys(t, "expect",
           {"pref", "text_of", "event", "log_errors", "at", "scene", "visit", "not_empty", "equals",
            "contains", "count", "allow"});
  const std::string_view chosen = oneOf(t, {"pref", "text_of", "event", "log_errors"}, "subject");
  if (chosen.empty()) fail(t, "expect: no subject (pref, text_of, event or log_errors)");
  // Refuses `key` when it is present and the chosen subject is not in its set. `count` beside
  // `pref` gives "count: does not apply to pref".
  auto belongs = [&](std::string_view key, std::set<std::string_view> subjectsOfKey) {
    if (const toml::node* n = t.get(key); n && !subjectsOfKey.contains(chosen))
      fail(*n, std::string(key) + ": does not apply to " + std::string(chosen));
  };
  for (std::string_view key : {"at", "scene", "visit"}) belongs(key, {"text_of"});
  for (std::string_view key : {"not_empty", "equals", "contains"})
    belongs(key, {"pref", "text_of"});
  belongs("count", {"event"});
  belongs("allow", {"log_errors"});
  const toml::node& subject = *t.get(chosen);
  const int line = lineOf(t);
  // Made in place: g++ 12 warns falsely about a moved variant in a temporary.
  auto add = [&](auto what) {
    // Called only once the expectation has been read in full, so a refused one never leaves a
    // half-filled entry in the list.
    Expectation& e = s.expectations.emplace_back();
    e.line = line;
    e.what.template emplace<decltype(what)>(std::move(what));
  };

  if (chosen == "text_of") {
    Step step;
    step.line = line;
    const toml::node* at = t.get("at");
    if (!at) fail(t, "expect: text_of is looked at a moment: \"at\" is missing");
    step.at = numberIn(*at, "at", 0.0, 1e6);
    if (const toml::node* scene = t.get("scene"))
      step.anchor = readAnchor(t, *scene);
    else if (const toml::node* visit = t.get("visit"))
      fail(*visit, "visit: counts the visits of a scene; give \"scene\" too");
    ExpectTextAction expect{text(subject, "text_of"), readTextTest(t, "text_of")};
    if (expect.object.empty()) fail(subject, "text_of: the object's name is empty");
    step.action = std::move(expect);
    // Appended after the steps already read, whatever its time: nothing here sorts the steps by
    // `at`.
    s.steps.push_back(std::move(step));
  } else if (chosen == "pref") {
    PrefExpectation pref{text(subject, "pref"), readTextTest(t, "pref")};
    if (pref.key.empty()) fail(subject, "pref: the preference's name is empty");
    add(std::move(pref));
  } else if (chosen == "event") {
    // A missing `count` stays nullopt, which keeps it apart from `count = 0`.
    EventExpectation event{text(subject, "event"), std::nullopt};
    if (!knownEventType(event.type))
      fail(subject, "event: unknown event type " + inQuotes(event.type));
    if (const toml::node* n = t.get("count"))
      event.count = static_cast<int>(integerIn(*n, "count", 0, 1'000'000));
    add(std::move(event));
  } else {
    if (text(subject, "log_errors") != "none")
      fail(subject, "log_errors: write log_errors = \"none\" (with allow = [...] for the allowed)");
    LogExpectation log;
    if (const toml::node* n = t.get("allow")) {
      for (const toml::node& entry : array(*n, "allow")) {
        log.allowed.push_back(text(entry, "allow"));
        if (log.allowed.back().empty()) fail(entry, "allow: an empty text would allow every line");
      }
    }
    add(std::move(log));
  }
}

// `seconds` is the only key that must be there. Everything is copied into the Scenario, which
// therefore does not depend on `root` after the return.
Scenario readRoot(const toml::table& root, const std::filesystem::path& file) {
  onlyKeys(root, "",
           {"description", "seconds", "fps", "relaunch_seconds", "expect_scenes", "phone", "head",
            "film", "ads", "step", "expect"});
  Scenario s;
  s.file = file;
  // The file's name without folder and extension: "tests/walk.toml" gives "walk".
  s.name = file.stem().string();
  const std::filesystem::path folder = file.parent_path();
  if (const toml::node* n = root.get("description")) s.description = text(*n, "description");
  const toml::node* seconds = root.get("seconds");
  // Thrown directly because there is no node to take a line from; the message points at the first
  // line.
  if (!seconds) throw Problem{1, "\"seconds\" is missing: how long the scenario runs"};
  s.seconds = number(*seconds, "seconds");
  // 0 is refused, while exactly 86400 seconds, a full day, is accepted.
  if (s.seconds <= 0.0 || s.seconds > 24 * 3600.0)
    fail(*seconds, "seconds: more than 0 and at most a day");
  if (const toml::node* n = root.get("fps")) s.fps = static_cast<int>(integerIn(*n, "fps", 1, 240));
  if (const toml::node* n = root.get("relaunch_seconds"))
    s.relaunchSeconds = numberIn(*n, "relaunch_seconds", 0.0, 3600.0);
  if (const toml::node* n = root.get("expect_scenes")) {
    // Scenes are given by index only here, unlike in an anchor, which also takes a name.
    for (const toml::node& e : array(*n, "expect_scenes"))
      s.expectScenes.push_back(static_cast<int>(integerIn(e, "expect_scenes", 0, 1000)));
  }
  if (const toml::node* n = root.get("phone")) readPhone(table(*n, "phone"), s.phone);
  if (const toml::node* n = root.get("head")) readHead(table(*n, "head"), s.head, folder);
  if (const toml::node* n = root.get("film")) {
    // The table's presence is the request: an empty [film] gives a film with FilmRequest's own
    // settings, and without the table `film` stays empty.
    s.film.emplace();
    readFilm(table(*n, "film"), *s.film);
  }
  if (const toml::node* n = root.get("ads")) readAds(table(*n, "ads"), s.ads);
  // Comes before `expect`, so the steps made from text_of expectations follow all those written as
  // [[step]].
  if (const toml::node* n = root.get("step")) {
    const toml::array* steps = n->as_array();
    if (!steps || !steps->is_array_of_tables()) fail(*n, "step: write each step as [[step]]");
    for (const toml::node& entry : *steps) s.steps.push_back(readStep(*entry.as_table()));
  }
  if (const toml::node* n = root.get("expect")) {
    const toml::array* list = n->as_array();
    if (!list || !list->is_array_of_tables()) fail(*n, "expect: write each one as [[expect]]");
    for (const toml::node& entry : *list) readExpectation(*entry.as_table(), s);
  }
  return s;
}

}  // namespace

// Judges the value as it stands, with case and spaces counting for Equals and Contains. "Hi " does
// not equal "Hi", but contains it.
bool TextTest::holds(std::string_view value) const {
  switch (kind) {
    case Kind::NotEmpty:
      // A text of blanks and line breaks alone counts as empty.
      return value.find_first_not_of(" \t\r\n") != std::string_view::npos;
    case Kind::Equals:
      return value == text;
    case Kind::Contains:
      return value.find(text) != std::string_view::npos;
  }
  return false;
}

// Worded to follow a subject, as in: the text of "Title" equals "Hello".
std::string TextTest::describe() const {
  switch (kind) {
    case Kind::NotEmpty:
      return "is not empty";
    case Kind::Equals:
      return "equals " + inQuotes(text);
    case Kind::Contains:
      return "contains " + inQuotes(text);
  }
  return {};
}

// Only typed text is searched, as that is what runType substitutes. One of the two placeholders is
// enough, also in the middle of a longer text.
bool Scenario::needsDemoAccount() const {
  for (const Step& step : steps) {
    if (const auto* type = std::get_if<TypeAction>(&step.action)) {
      if (type->text.find("{demo_email}") != std::string::npos ||
          type->text.find("{demo_password}") != std::string::npos)
        return true;
    }
  }
  return false;
}

// Says nothing about orientation: 1080 by 2340 is as valid as 2340 by 1080, while 1081 on either
// side fails for being odd.
bool validScreenSize(int width, int height) {
  return width >= 16 && height >= 16 && width <= 8192 && height <= 8192 && width % 2 == 0 &&
         height % 2 == 0;
}

namespace {

// A message quotes the file's own text; its control characters (a line break inside a quoted
// value) would break the message's one line, so they show as "?".
std::string oneLine(std::string_view message) {
  // Works byte by byte. The cast to unsigned matters where char is signed: the bytes of a UTF-8
  // letter would be negative there, hence below 0x20, and would turn into "?".
  std::string out(message);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

}  // namespace

// `file` is not opened; it only gives the name for messages and the folder for relative paths.
// Errors of TOML syntax and of the scenario's own rules come out in the same form, such as
// "walk.toml:12: tap: 1.5 is outside 0 .. 1".
std::variant<Scenario, ScenarioError> parseScenario(std::string_view text,
                                                    const std::filesystem::path& file) {
  const std::string name = file.string();
  try {
    toml::table root = toml::parse(text, name);
    return readRoot(root, file);
  } catch (const toml::parse_error& e) {
    return ScenarioError{name + ":" + std::to_string(e.source().begin.line) + ": " +
                         oneLine(e.description())};
  } catch (const Problem& p) {
    return ScenarioError{name + ":" + std::to_string(p.line) + ": " + oneLine(p.message)};
  }
}

std::variant<Scenario, ScenarioError> readScenario(const std::filesystem::path& file) {
  // Binary mode hands the parser the file's bytes unchanged, line endings included.
  std::ifstream in(file, std::ios::binary);
  if (!in) return ScenarioError{file.string() + ": cannot be read"};
  std::stringstream content;
  content << in.rdbuf();
  // Tells a read that broke off from one that reached the end, so that half a file is not parsed
  // as a whole one. An empty file is not an error here; it ends in the message about the missing
  // `seconds`.
  if (in.bad()) return ScenarioError{file.string() + ": cannot be read"};
  return parseScenario(content.str(), file);
}

// The first row with the action's index carries it out, which for a tap is the `tap` row even if
// the step was written as tap_on. Timed text expectations come this way too, through the row
// without a name. An action without a row would do nothing.
void runStep(const Step& step, StepRunner& runner) {
  for (const ActionRow& row : actionRows())
    if (row.kind == step.action.index()) return row.run(step, runner);
}

}  // namespace run
