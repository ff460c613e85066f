// The scenario reader: what a good file gives, and one clear message naming the line for each
// kind of bad input.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "app/run_options.h"
#include "app/run_scenario.h"
#include "app/run_timeline.h"

namespace {

using run::Scenario;
using run::ScenarioError;

// The path is only a label here, as the text is handed over directly. Its stem gives the
// scenario's name, "case", and the whole of it opens every error message that the tests below
// expect.
std::variant<Scenario, ScenarioError> parse(const std::string& text) {
  return run::parseScenario(text, "scenarios/case.toml");
}

// One text sets something in each table, and the checks then pick values from the parsed scenario.
// The fractions compared with EXPECT_EQ, such as 0.25 and 2.5, are exact in binary, so no
// tolerance is needed.
TEST(ScenarioReader, ReadsEveryPartOfAScenario) {
  auto read = parse(R"(
description = "a look around"
seconds = 20
fps = 30
relaunch_seconds = 4
expect_scenes = [0, 1, 2]

[phone]
screen = [640, 360]
dpi = 300
language = "German"
gyroscope = false

[head]
keyframes = [ { at = 0, yaw = 0 }, { at = 2.5, yaw = 90, pitch = -10 } ]
gyro_bias = [0, 0.1, 0]
noise = false
seed = 7

[film]
seconds = 4
size = [160, 90]

[ads]
initialize_seconds = 0.25
[ads.default]
show_seconds = 3
[ads.unit.Rewarded_Android]
completion = "SKIPPED"

[[step]]
at = 1.5
tap = [0.25, 0.75]

[[step]]
at = 2
scene = "Cabin"
visit = 2
key = "joystick button 3"
hold = 0.5

[[step]]
at = 3
type = "{demo_email}"

[[step]]
at = 4
fault = "slow"
path = "/v3/events"
delay_ms = 200

[[step]]
at = 5
install = true
)");
  // The text after << is evaluated only when the assertion fails. Only then does the variant hold
  // a ScenarioError, so std::get does not throw on a good read.
  ASSERT_TRUE(std::holds_alternative<Scenario>(read)) << std::get<ScenarioError>(read).message;
  // This refers into read, which must stay alive and unchanged for the rest of the test.
  const Scenario& s = std::get<Scenario>(read);
  EXPECT_EQ(s.name, "case");
  EXPECT_EQ(s.seconds, 20.0);
  EXPECT_EQ(s.fps, 30);
  EXPECT_EQ(s.relaunchSeconds, 4.0);
  EXPECT_THAT(s.expectScenes, testing::ElementsAre(0, 1, 2));
  EXPECT_EQ(s.phone.screenWidth, 640);
  EXPECT_EQ(s.phone.language, engine::SystemLanguage::German);
  EXPECT_FALSE(s.phone.gyroscope);
  ASSERT_EQ(s.head.keyframes.size(), 2u);
  EXPECT_EQ(s.head.keyframes[1].yaw, 90.0);
  EXPECT_EQ(s.head.keyframes[1].pitch, -10.0);
  EXPECT_FALSE(s.head.noise);
  // The film is optional, so this has to stop the test before the next line dereferences it.
  ASSERT_TRUE(s.film);
  EXPECT_EQ(s.film->width, 160);
  EXPECT_EQ(s.ads.initializeSeconds, 0.25);
  // A unit's table starts from the default one.
  EXPECT_EQ(s.ads.unit("Rewarded_Android").showSeconds, 3.0);
  // The unit's own table sets only this value. The 3 seconds above come from [ads.default].
  EXPECT_EQ(s.ads.unit("Rewarded_Android").completion, bindings::ads::ShowCompletionState::Skipped);
  // The steps are reached by index below, so a wrong count must end the test here. They keep the
  // order of the text.
  ASSERT_EQ(s.steps.size(), 5u);
  const auto& tap = std::get<run::TapAction>(s.steps[0].action);
  EXPECT_EQ(tap.x, 0.25f);
  EXPECT_EQ(s.steps[1].line, 35);
  // Naming a scene gives the step an anchor: its time then counts from a visit to that scene and
  // not from the start of the run.
  ASSERT_TRUE(s.steps[1].anchor);
  EXPECT_EQ(std::get<std::string>(s.steps[1].anchor->scene), "Cabin");
  EXPECT_EQ(s.steps[1].anchor->visit, 2);
  EXPECT_EQ(std::get<run::KeyAction>(s.steps[1].action).hold, 0.5);
  EXPECT_EQ(std::get<run::FaultAction>(s.steps[3].action).type, run::FaultType::Slow);
  EXPECT_TRUE(std::holds_alternative<run::InstallAction>(s.steps[4].action));
}

TEST(ScenarioReader, BadInputGivesOneMessageNamingTheLine) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  // Each text is meant to be wrong in one way only, so that the expected message cannot be
  // displaced by another. This is why nearly all of them begin with a valid length.
  const Case cases[] = {
      {"not TOML", "seconds = = 3\n", "scenarios/case.toml:1: "},
      {"no length", "fps = 30\n", "scenarios/case.toml:1: \"seconds\" is missing"},
      {"a length of zero", "\nseconds = 0\n", "scenarios/case.toml:2: seconds: more than 0"},
      {"a misspelt key", "seconds = 5\nrelaunch = 3\n",
       "scenarios/case.toml:2: unknown key \"relaunch\""},
      {"an odd screen", "seconds = 5\n[phone]\nscreen = [641, 360]\n",
       "scenarios/case.toml:3: screen: width and height must be even"},
      {"a portrait screen", "seconds = 5\n[phone]\nscreen = [360, 640]\n",
       "scenarios/case.toml:3: screen: give the landscape size"},
      {"an unknown language", "seconds = 5\n[phone]\nlanguage = \"Klingon\"\n",
       "scenarios/case.toml:3: language: unknown language \"Klingon\""},
      {"keyframes out of order", "seconds = 5\n[head]\nkeyframes = [{at = 2}, {at = 1}]\n",
       "scenarios/case.toml:3: keyframe: times must increase"},
      {"keyframes and a recording",
       "seconds = 5\n[head]\nkeyframes = [{at = 0}]\nimu = \"a.csv\"\n",
       "scenarios/case.toml:4: head: give keyframes or imu, not both"},
      {"a step without time", "seconds = 5\n[[step]]\ntap = [0.5, 0.5]\n",
       "scenarios/case.toml:2: step: \"at\" is missing"},
      {"a step with two actions", "seconds = 5\n[[step]]\nat = 1\ntap = [0.5, 0.5]\nquit = true\n",
       "scenarios/case.toml:2: step: one action per step"},
      {"a step with none", "seconds = 5\n[[step]]\nat = 1\n",
       "scenarios/case.toml:2: step: no action"},
      {"a tap off the screen", "seconds = 5\n[[step]]\nat = 1\ntap = [1.5, 0.5]\n",
       "scenarios/case.toml:4: tap: 1.5 is outside 0 .. 1"},
      {"an unknown key", "seconds = 5\n[[step]]\nat = 1\nkey = \"spacebar\"\n",
       "scenarios/case.toml:4: key: unknown key name \"spacebar\""},
      {"an axis without value", "seconds = 5\n[[step]]\nat = 1\naxis = \"Axis3\"\n",
       "scenarios/case.toml:4: axis: \"value\" is missing"},
      {"a hold on a tap", "seconds = 5\n[[step]]\nat = 1\ntap = [0.5, 0.5]\nhold = 1\n",
       "scenarios/case.toml:5: hold: does not apply to tap"},
      {"an install that is not true", "seconds = 5\n[[step]]\nat = 1\ninstall = false\n",
       "scenarios/case.toml:4: install: write install = true, or leave the step out"},
      {"a visit without scene", "seconds = 5\n[[step]]\nat = 1\nvisit = 2\nquit = true\n",
       "scenarios/case.toml:4: visit: counts the visits of a scene"},
      {"an unknown fault", "seconds = 5\n[[step]]\nat = 1\nfault = \"flaky\"\n",
       "scenarios/case.toml:4: fault: unknown fault \"flaky\""},
      {"an unknown ads error", "seconds = 5\n[ads.default]\nload_error = \"NOFILL\"\n",
       "scenarios/case.toml:3: load_error: unknown name \"NOFILL\""},
      {"a text where a number goes", "seconds = \"long\"\n",
       "scenarios/case.toml:1: seconds: must be a number"},
      {"an expectation without subject", "seconds = 5\n[[expect]]\nnot_empty = true\n",
       "scenarios/case.toml:2: expect: no subject"},
      {"an expectation with two subjects",
       "seconds = 5\n[[expect]]\npref = \"A\"\nevent = \"Login\"\n",
       "scenarios/case.toml:2: expect: one subject per expectation"},
      {"a preference without test", "seconds = 5\n[[expect]]\npref = \"UserName\"\n",
       "scenarios/case.toml:2: expect: pref needs a test"},
      {"a text without a moment", "seconds = 5\n[[expect]]\ntext_of = \"A\"\nequals = \"x\"\n",
       "scenarios/case.toml:2: expect: text_of is looked at a moment"},
      {"an unknown event type", "seconds = 5\n[[expect]]\nevent = \"Logout\"\n",
       "scenarios/case.toml:3: event: unknown event type \"Logout\""},
      {"an event number", "seconds = 5\n[[expect]]\nevent = \"5\"\n",
       "scenarios/case.toml:3: event: unknown event type \"5\""},
      {"a count on a preference",
       "seconds = 5\n[[expect]]\npref = \"A\"\nnot_empty = true\ncount = 1\n",
       "scenarios/case.toml:5: count: does not apply to pref"},
      {"log errors not none", "seconds = 5\n[[expect]]\nlog_errors = \"few\"\n",
       "scenarios/case.toml:3: log_errors: write log_errors = \"none\""},
      {"an allowance of everything",
       "seconds = 5\n[[expect]]\nlog_errors = \"none\"\nallow = [\"\"]\n",
       "scenarios/case.toml:4: allow: an empty text would allow every line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = parse(c.text);
    // A failed ASSERT leaves the whole test, not just this round of the loop, so the cases after
    // it are not tried.
    ASSERT_TRUE(std::holds_alternative<ScenarioError>(read));
    const std::string& message = std::get<ScenarioError>(read).message;
    // Only the beginning is compared. For the text that is not TOML this pins the file and the
    // line and leaves the wording after them open.
    EXPECT_THAT(message, testing::StartsWith(c.message));
    // A message has to fit on one line, even where it passes on what went wrong in the TOML.
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

// Four expectations are written, but the one with a time is turned into a step, because it has to
// be looked at during the run. So three are left in expectations and one lands in steps.
TEST(ScenarioReader, ReadsExpectationsTheTimedOnesAsSteps) {
  auto read = parse(
      "seconds = 5\n"
      "[[expect]]\npref = \"UserName\"\nequals = \"Demo User\"\n"
      "[[expect]]\ntext_of = \"UserName\"\nat = 2.5\nscene = \"Cabin\"\nvisit = 2\ncontains = "
      "\"Demo\"\n"
      "[[expect]]\nevent = \"SessionStart\"\ncount = 1\n"
      "[[expect]]\nlog_errors = \"none\"\nallow = [\"Advertisement\"]\n");
  ASSERT_TRUE(std::holds_alternative<run::Scenario>(read)) << std::get<ScenarioError>(read).message;
  const auto& s = std::get<run::Scenario>(read);
  ASSERT_EQ(s.expectations.size(), 3u);
  const auto& pref = std::get<run::PrefExpectation>(s.expectations[0].what);
  EXPECT_EQ(pref.key, "UserName");
  EXPECT_EQ(s.expectations[0].line, 2);
  EXPECT_TRUE(pref.test.holds("Demo User"));
  // equals compares the whole text, so a part of "Demo User" is not enough. The contains test
  // below accepts that same text because "Demo" occurs in it.
  EXPECT_FALSE(pref.test.holds("Demo"));
  EXPECT_EQ(std::get<run::EventExpectation>(s.expectations[1].what).count, 1);
  // Each allow entry is a piece of text. An empty one is refused by the reader, as the bad cases
  // above show.
  EXPECT_EQ(std::get<run::LogExpectation>(s.expectations[2].what).allowed,
            std::vector<std::string>{"Advertisement"});
  ASSERT_EQ(s.steps.size(), 1u);
  const auto& text = std::get<run::ExpectTextAction>(s.steps[0].action);
  EXPECT_EQ(text.object, "UserName");
  EXPECT_EQ(s.steps[0].at, 2.5);
  EXPECT_EQ(s.steps[0].anchor->visit, 2);
  EXPECT_TRUE(text.test.holds("Demo User"));
  EXPECT_FALSE(text.test.holds(""));
  // Blanks are empty to a user.
  EXPECT_FALSE(run::TextTest{}.holds(" \t"));
  // No step here types the demo account, unlike in the tours checked below.
  EXPECT_FALSE(s.needsDemoAccount());
}

// With no text to count lines in, the message has the path alone and no line number.
TEST(ScenarioReader, AMissingFileIsNamed) {
  auto read = run::readScenario("/nonexistent/zarvex/none.toml");
  ASSERT_TRUE(std::holds_alternative<ScenarioError>(read));
  EXPECT_EQ(std::get<ScenarioError>(read).message, "/nonexistent/zarvex/none.toml: cannot be read");
}

TEST(ScenarioReader, TheProjectsScenariosAllRead) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(run::scenarioFolder())) {
    // Other files may lie in the folder. They are passed over and do not count towards the minimum
    // below.
    if (entry.path().extension() != ".toml") continue;
    SCOPED_TRACE(entry.path().string());
    auto read = run::readScenario(entry.path());
    EXPECT_TRUE(std::holds_alternative<Scenario>(read))
        << std::get<ScenarioError>(read).message;
    ++count;
  }
  // Without this, a folder holding no scenarios would pass, since the loop would check nothing.
  EXPECT_GE(count, 2);
  // The tours sign in, so they say what a signed-in run shows; one that finishes without it
  // must not pass.
  for (const char* tour : {"tour", "short"}) {
    SCOPED_TRACE(tour);
    auto read = run::readScenario(run::resolveScenario(tour));
    ASSERT_TRUE(std::holds_alternative<Scenario>(read));
    const Scenario& s = std::get<Scenario>(read);
    EXPECT_TRUE(s.needsDemoAccount());
    // Each flag is gathered with |= over the whole list, so the order of the expectations in the
    // file does not matter and one match is enough.
    bool name = false, log = false, session = false, onScreen = false;
    for (const run::Expectation& e : s.expectations) {
      if (const auto* p = std::get_if<run::PrefExpectation>(&e.what)) name |= p->key == "UserName";
      // Type and count must match in the same expectation: SessionStart with another count, or
      // with none, does not do.
      if (const auto* v = std::get_if<run::EventExpectation>(&e.what))
        session |= v->type == "SessionStart" && v->count == 1;
      log |= std::holds_alternative<run::LogExpectation>(e.what);
    }
    // An expectation about a text on screen has a moment, so the reader has put it among the
    // steps. Looking through expectations would not find it.
    for (const run::Step& step : s.steps) {
      if (const auto* t = std::get_if<run::ExpectTextAction>(&step.action))
        onScreen |= t->object == "UserName";
    }
    EXPECT_TRUE(name && log && session && onScreen);
  }
}

// A bare word is looked up in the scenario folder with .toml added. A name that already ends in
// .toml is taken as a path as it stands, even without a slash, so "local.toml" is not sought in
// the scenario folder.
TEST(RunOptions, NamesAndPathsOfScenarios) {
  EXPECT_EQ(run::resolveScenario("tour"), run::scenarioFolder() / "tour.toml");
  EXPECT_EQ(run::resolveScenario("mine/other.toml"), std::filesystem::path("mine/other.toml"));
  EXPECT_EQ(run::resolveScenario("local.toml"), std::filesystem::path("local.toml"));
}

TEST(RunOptions, ReadsTheCommandLine) {
  std::vector<std::string_view> args = {"short", "--out", "o", "--seconds", "2.5", "--frames"};
  auto parsed = run::parseRunOptions(args);
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.scenario, run::scenarioFolder() / "short.toml");
  EXPECT_EQ(parsed.options.out, std::filesystem::path("o"));
  EXPECT_EQ(parsed.options.seconds, 2.5);
  EXPECT_EQ(parsed.options.record, run::RecordMode::Frames);
  // With no arguments at all, the tour is chosen.
  EXPECT_EQ(run::parseRunOptions({}).options.scenario, run::scenarioFolder() / "tour.toml");
}

// Each list is refused for its own reason: a value that is negative, no number or unknown, two
// choices of recording, --service or --settings without the other, an option without its value, an
// unknown option, or two scenarios. Only the presence of an error is checked, not its wording.
TEST(RunOptions, RefusesBadCommandLines) {
  const std::vector<std::vector<std::string_view>> cases = {
      {"--seconds", "-1"},       {"--seconds", "soon"},        {"--record", "all"},
      {"--frames", "--record", "none"}, {"--service", "https://127.0.0.1:9"},
      {"--settings", "s.toml"},  {"--service", "http://x", "--settings", "s"},
      {"--out"},                 {"--fast"},                   {"one", "two"}};
  for (const auto& args : cases) {
    // front() needs at least one argument, so an empty list must not be added to the cases.
    SCOPED_TRACE(std::string(args.front()));
    EXPECT_NE(run::parseRunOptions(args).error, "");
  }
}

// The steps are written out of order on purpose, so what comes due depends on their times and
// scenes and not on their place in the file. The test plays the part of the run: it reports scene
// entries with sceneEntered and asks with takeDue, both in seconds from the start.
TEST(Timeline, StepsComeDueFromTheStartOrFromASceneVisit) {
  auto read = parse(R"(
seconds = 30
[[step]]
at = 2
scene = 1
snapshot = "second visit"
visit = 2
[[step]]
at = 1
snapshot = "start"
[[step]]
at = 0.5
scene = "Intro"
snapshot = "intro"
)");
  ASSERT_TRUE(std::holds_alternative<Scenario>(read)) << std::get<ScenarioError>(read).message;
  const Scenario& s = std::get<Scenario>(read);
  // The order of adding gives the index: Start is 0 and Intro is 1. So scene = 1 and scene =
  // "Intro" in the text mean the same scene.
  engine::SceneList scenes;
  scenes.add("Start", [](engine::World&) {});
  scenes.add("Intro", [](engine::World&) {});
  std::string error;
  run::Timeline timeline(s, scenes, error);
  // The constructor reports trouble through error, so this comes before the timeline is used.
  ASSERT_EQ(error, "");
  // This works for snapshot steps only, since std::get throws for any other action.
  auto labels = [](const std::vector<const run::Step*>& steps) {
    std::vector<std::string> out;
    for (const run::Step* step : steps) out.push_back(std::get<run::SnapshotAction>(step->action).label);
    return out;
  };
  EXPECT_TRUE(timeline.takeDue(0.9).empty());
  EXPECT_THAT(labels(timeline.takeDue(1.0)), testing::ElementsAre("start"));
  // This is the first visit, at 4.0, so the step 0.5 seconds into Intro is due at 4.5. The step
  // with visit = 2 goes on waiting.
  timeline.sceneEntered(1, 4.0);
  EXPECT_THAT(labels(timeline.takeDue(4.5)), testing::ElementsAre("intro"));
  // However late it gets, a step waiting for a second visit is not due while there has been only
  // one, and the steps already taken are not given out again.
  EXPECT_TRUE(timeline.takeDue(100.0).empty());
  timeline.sceneEntered(1, 10.0);
  // The second visit began at 10.0, so its step is due at 10 + 2 = 12. The "intro" step does not
  // come back: without a visit number it belongs to the first visit.
  EXPECT_THAT(labels(timeline.takeDue(12.0)), testing::ElementsAre("second visit"));
  EXPECT_EQ(timeline.remaining(), 0u);
}

TEST(Timeline, AnUnknownSceneIsNamedWithItsLine) {
  auto read = parse("seconds = 3\n[[step]]\nat = 1\nscene = \"Cellar\"\nquit = true\n");
  ASSERT_TRUE(std::holds_alternative<Scenario>(read));
  engine::SceneList scenes;
  scenes.add("Start", [](engine::World&) {});
  std::string error;
  run::Timeline timeline(std::get<Scenario>(read), scenes, error);
  EXPECT_EQ(error, "scenarios/case.toml:2: scene: no scene named \"Cellar\" in the build list");
}

}  // namespace
