// A scenario file of `zarvex run`, whatever it holds, as the scenario reader takes it: either one
// message that names the file and a line, or a scenario whose every value lies in the range the
// format promises (app/run_scenario.h), so the run never starts from a value it cannot use.

#include <cmath>
#include <string>
#include <variant>

#include "app/run_scenario.h"
#include "fuzz/fuzz_support.h"

namespace {

// Times must strictly rise: 0, 0.5, 0.5 stops at the third keyframe. Starting last at -1 lets a
// first keyframe at 0 pass, and an empty list passes untouched.
void checkKeyframes(const std::vector<sim::HeadPose>& keyframes) {
  double last = -1.0;
  for (const sim::HeadPose& k : keyframes) {
    FUZZ_CHECK(std::isfinite(k.time) && k.time > last && k.time <= 1e6);
    last = k.time;
    FUZZ_CHECK(std::isfinite(k.yaw) && std::abs(k.yaw) <= 1e5);
    // Pitch and roll need no isfinite: NaN fails both comparisons, and an infinity lies outside
    // the limits.
    FUZZ_CHECK(k.pitch >= -90.0 && k.pitch <= 90.0);
    FUZZ_CHECK(k.roll >= -180.0 && k.roll <= 180.0);
  }
}

void checkAnchor(const run::SceneAnchor& anchor) {
  FUZZ_CHECK(anchor.visit >= 1);
  // A scene is named either by index or by text, so only the alternative the variant holds is
  // tested. Index 0 is valid, an empty name is not.
  if (const int* index = std::get_if<int>(&anchor.scene)) FUZZ_CHECK(*index >= 0);
  else FUZZ_CHECK(!std::get<std::string>(anchor.scene).empty());
}

void checkScenario(const run::Scenario& s) {
  FUZZ_CHECK(s.seconds > 0.0 && s.seconds <= 24 * 3600.0);
  FUZZ_CHECK(s.fps >= 1 && s.fps <= 240);
  FUZZ_CHECK(s.relaunchSeconds >= 0.0 && s.relaunchSeconds <= 3600.0);
  for (int scene : s.expectScenes) FUZZ_CHECK(scene >= 0);
  FUZZ_CHECK(run::validScreenSize(s.phone.screenWidth, s.phone.screenHeight));
  // Landscape only: the width may equal the height but not be smaller. The film size below has no
  // such rule.
  FUZZ_CHECK(s.phone.screenWidth >= s.phone.screenHeight);
  FUZZ_CHECK(std::isfinite(s.phone.dpi) && s.phone.dpi > 0.0f);
  checkKeyframes(s.head.keyframes);
  for (const run::HeadSegment& segment : s.head.segments) {
    checkAnchor(segment.anchor);
    // A segment must have keyframes, while the list at the top level may be empty. Each segment's
    // times are checked from a fresh start, so they may begin again near 0.
    FUZZ_CHECK(!segment.keyframes.empty());
    checkKeyframes(segment.keyframes);
  }
  // A sensor file excludes both other sources of head movement, so the three can't compete in one
  // scenario.
  if (!s.head.imuFile.empty()) FUZZ_CHECK(s.head.keyframes.empty() && s.head.segments.empty());
  for (int i = 0; i < 3; ++i) FUZZ_CHECK(std::isfinite(s.head.gyroBias[i]));
  if (s.film) {
    FUZZ_CHECK(s.film->seconds > 0.0 && s.film->seconds <= 3600.0);
    FUZZ_CHECK(run::validScreenSize(s.film->width, s.film->height));
    FUZZ_CHECK(s.film->width <= 4096 && s.film->height <= 4096);
  }
  for (const run::Step& step : s.steps) {
    FUZZ_CHECK(std::isfinite(step.at) && step.at >= 0.0);
    FUZZ_CHECK(step.line >= 1);
    if (step.anchor) checkAnchor(*step.anchor);
    // The variant holds one action, so at most one branch runs; an action of a type not listed
    // here passes with only the step's own checks.
    if (const auto* tap = std::get_if<run::TapAction>(&step.action)) {
      FUZZ_CHECK(tap->x >= 0.0f && tap->x <= 1.0f && tap->y >= 0.0f && tap->y <= 1.0f);
    } else if (const auto* key = std::get_if<run::KeyAction>(&step.action)) {
      FUZZ_CHECK(std::isfinite(key->hold) && key->hold >= 0.0);
    } else if (const auto* axis = std::get_if<run::AxisAction>(&step.action)) {
      FUZZ_CHECK(axis->value >= -1.0f && axis->value <= 1.0f);
      FUZZ_CHECK(std::isfinite(axis->hold) && axis->hold >= 0.0);
    } else if (const auto* gamepad = std::get_if<run::GamepadAction>(&step.action)) {
      FUZZ_CHECK(!gamepad->name.empty());
    } else if (const auto* fault = std::get_if<run::FaultAction>(&step.action)) {
      // The empty test comes first because front() on an empty string is undefined.
      FUZZ_CHECK(fault->path.empty() || fault->path.front() == '/');
      FUZZ_CHECK(fault->delayMs >= 0 && fault->delayMs <= 60'000);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silenceLog();
  const std::string_view text = fuzz::text(data, size);
  const auto read = run::parseScenario(text, "scenarios/fuzz.toml");
  if (const auto* error = std::get_if<run::ScenarioError>(&read)) {
    // "FILE:LINE: what is wrong", on one line whatever the input quoted.
    const std::string_view prefix = "scenarios/fuzz.toml:";
    FUZZ_CHECK(error->message.starts_with(prefix));
    // Finds the end of the line number. In "scenarios/fuzz.toml:12: bad" the prefix is 20
    // characters long, so the search starts at 20 and stops at 22, where ": " must follow. A
    // result equal to 20 would mean that there is no number.
    const std::size_t digits = error->message.find_first_not_of("0123456789", prefix.size());
    FUZZ_CHECK(digits != std::string::npos && digits > prefix.size());
    FUZZ_CHECK(error->message.compare(digits, 2, ": ") == 0);
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would
    // otherwise be negative and fail. Line breaks and other control characters do fail.
    for (char c : error->message) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return 0;
  }
  checkScenario(std::get<run::Scenario>(read));
  return 0;
}
