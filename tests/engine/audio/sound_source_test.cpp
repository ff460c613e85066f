// The sound source without an audio device: what plays when, on the game clock, as the log and
// the playback position tell it.

#include "engine/audio/sound_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"

namespace engine {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;

constexpr double kStep = 0.1;

// The fixed name "click" is what the expected log lines contain.
std::shared_ptr<const AudioClip> clip(double length, bool loop = false) {
  return std::make_shared<const AudioClip>(AudioClip{"click", length, loop});
}

class SoundSourceTest : public ::testing::Test {
 protected:
  // Puts the source on a new object named "Switch", the other name the log lines carry. The world
  // owns both, so the reference is good only while the fixture's world lives.
  SoundSource& source(std::shared_ptr<const AudioClip> c) {
    SoundSource& s = world_.createObject("Switch").addComponent<SoundSource>();
    s.clip = std::move(c);
    return s;
  }
  // Declared before the world, so it is capturing before the world is built and until after it is
  // destroyed.
  LogCapture log_;
  World world_{std::make_unique<SteppedClock>(kStep)};
};

TEST_F(SoundSourceTest, PlayIsLoggedAndTheTimeFollowsTheGameClock) {
  SoundSource& s = source(clip(1.0));
  s.play();
  EXPECT_TRUE(s.isPlaying());
  EXPECT_EQ(s.time(), 0.0);
  world_.runFrames(3);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_THAT(s.time(), DoubleNear(0.3, 1e-9));
  EXPECT_THAT(log_.lines(LogLevel::Info), ElementsAre("sound: play click on Switch"));
}

TEST_F(SoundSourceTest, NonLoopingClipStopsInTheFrameItReachesItsEnd) {
  SoundSource& s = source(clip(0.5));
  s.play();
  // Four frames reach 0.4 s, still short of the end; the fifth reaches 0.5 s and stops the clip
  // within that same frame.
  world_.runFrames(4);
  EXPECT_TRUE(s.isPlaying());
  world_.runFrame();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.time(), 0.0);
  // Further frames must not log the end a second time.
  world_.runFrames(3);
  EXPECT_THAT(log_.lines(LogLevel::Info),
              ElementsAre("sound: play click on Switch", "sound: end click on Switch"));
}

struct LoopCase {
  const char* name;
  bool clipLoops;
  // Empty leaves the choice to the clip; a value, even false, overrides it.
  std::optional<bool> sourceLoops;
  bool playingAfterOnePass;
};

class SoundSourceLoopTest : public SoundSourceTest,
                            public ::testing::WithParamInterface<LoopCase> {};

TEST_P(SoundSourceLoopTest, LoopingComesFromTheSourceOrElseTheClip) {
  SoundSource& s = source(clip(0.5, GetParam().clipLoops));
  s.loop = GetParam().sourceLoops;
  s.play();
  // Seven frames are 0.7 s: a looping 0.5 s clip is 0.2 s into its second pass, while one that
  // does not loop has ended and reads 0.
  world_.runFrames(7);
  EXPECT_EQ(s.isPlaying(), GetParam().playingAfterOnePass);
  EXPECT_THAT(s.time(), DoubleNear(GetParam().playingAfterOnePass ? 0.2 : 0.0, 1e-9));
}

// The generator turns each case's name into the test's suffix, so the names must be unique and
// made of characters valid in a test name.
INSTANTIATE_TEST_SUITE_P(, SoundSourceLoopTest,
                         ::testing::Values(LoopCase{"ClipLoops", true, std::nullopt, true},
                                           LoopCase{"SourceLoops", false, true, true},
                                           LoopCase{"SourceRefusesTheClipsLoop", true, false,
                                                    false},
                                           LoopCase{"NeitherLoops", false, std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundSourceTest, SwitchingLoopOffLetsTheCurrentPassEnd) {
  SoundSource& s = source(clip(0.5));
  s.loop = true;
  s.play();
  world_.runFrames(7);  // 0.2 s into the second pass
  s.loop = false;
  // Two frames bring the second pass from 0.2 s to 0.4 s, so it still plays; the next one reaches
  // 0.5 s and, with looping off, ends it.
  world_.runFrames(2);
  EXPECT_TRUE(s.isPlaying());
  world_.runFrames(1);
  EXPECT_FALSE(s.isPlaying());
}

TEST_F(SoundSourceTest, StopRewindsAndIsLoggedOnlyWhenSomethingWasPlaying) {
  SoundSource& s = source(clip(1.0));
  // Nothing is playing yet, so this stop must leave the log empty.
  s.stop();
  EXPECT_TRUE(log_.lines().empty());
  s.play();
  world_.runFrames(2);
  s.stop();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(s.time(), 0.0);
  s.play();
  // Disabling the component has the same effect as stop(), down to the second stop line in the
  // log.
  s.setEnabled(false);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_THAT(log_.lines(LogLevel::Info),
              ElementsAre("sound: play click on Switch", "sound: stop click on Switch",
                          "sound: play click on Switch", "sound: stop click on Switch"));
}

TEST_F(SoundSourceTest, PauseHoldsThePositionAndResumeGoesOnFromIt) {
  SoundSource& s = source(clip(1.0));
  s.play();
  world_.runFrames(3);
  s.pause();
  // The game clock moves on by 0.5 s while the position stays at 0.3 s; after resuming, two frames
  // add only their own 0.2 s.
  world_.runFrames(5);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_TRUE(s.isPaused());
  EXPECT_THAT(s.time(), DoubleNear(0.3, 1e-9));
  s.resume();
  world_.runFrames(2);
  EXPECT_THAT(s.time(), DoubleNear(0.5, 1e-9));
  EXPECT_TRUE(s.isPlaying());
}

TEST_F(SoundSourceTest, SetTimeMovesAPlayingOrPausedClipAndPitchSetsItsSpeed) {
  SoundSource& s = source(clip(1.0));
  s.setTime(0.5);  // stopped: nothing to move
  EXPECT_EQ(s.time(), 0.0);
  s.play();
  s.setTime(0.6);
  // One frame on from the new position: 0.6 + 0.1 = 0.7.
  world_.runFrame();
  EXPECT_THAT(s.time(), DoubleNear(0.7, 1e-9));
  s.pause();
  s.setTime(2.0);  // beyond the end: the end
  EXPECT_THAT(s.time(), DoubleNear(1.0, 1e-9));
  s.setTime(0.2);
  s.resume();
  // At double speed two frames of 0.1 s advance the clip by 0.4 s, from 0.2 to 0.6.
  s.setPitch(2.0f);
  world_.runFrames(2);
  EXPECT_THAT(s.time(), DoubleNear(0.6, 1e-9));
  // A pitch of zero is refused: the earlier value stays and one error is logged.
  s.setPitch(0.0f);
  EXPECT_EQ(s.pitch(), 2.0f);
  EXPECT_EQ(log_.countLevel(LogLevel::Error), 1u);
}

TEST_F(SoundSourceTest, PlayingAgainStartsFromTheBeginning) {
  SoundSource& s = source(clip(1.0));
  s.play();
  world_.runFrames(4);
  // Called at 0.4 s without a stop in between; the position drops to 0 at once, before another
  // frame runs.
  s.play();
  EXPECT_EQ(s.time(), 0.0);
  world_.runFrame();
  EXPECT_THAT(s.time(), DoubleNear(0.1, 1e-9));
}

TEST_F(SoundSourceTest, PlayWithoutAClipLogsOneErrorAndStaysSilent) {
  // A null clip is a legal state of the component; the failure shows up in play() as one error,
  // with no "play" line.
  SoundSource& s = source(nullptr);
  s.play();
  world_.runFrame();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_EQ(log_.countLevel(LogLevel::Error), 1u);
  EXPECT_EQ(log_.countLevel(LogLevel::Info), 0u);
}

TEST_F(SoundSourceTest, ACopyOfATemplatePlaysOnAwakeAtOnce) {
  auto click = Object::makeTemplate("ClickSound");
  SoundSource& tmpl = click->addComponent<SoundSource>();
  tmpl.clip = clip(0.3);
  tmpl.playOnAwake = true;
  auto quiet = Object::makeTemplate("Quiet");
  quiet->addComponent<SoundSource>().clip = clip(0.3);

  // No frame is run after this, so the playing state checked below must come from instantiate
  // itself. The single log line names the copy's object and shows that the template and the quiet
  // copy did not play.
  Object& copy = world_.instantiate(*click);
  Object& silent = world_.instantiate(*quiet);
  EXPECT_TRUE(copy.getComponent<SoundSource>()->isPlaying());
  EXPECT_FALSE(silent.getComponent<SoundSource>()->isPlaying());
  EXPECT_THAT(log_.lines(LogLevel::Info), ElementsAre("sound: play click on ClickSound"));
}

// Plays the source in its first per-frame call and notes the time it reads every frame.
class Presser : public ComponentBase<Presser> {
 public:
  Ref<SoundSource> source;
  std::vector<double> seen;

 protected:
  void onUpdate() override {
    // An empty list marks the first call, so the source is started just once, and its time is read
    // in that same call.
    if (seen.empty()) source->play();
    seen.push_back(source->time());
  }
};

// Runs the same scene with the source on the earlier and then on the later created object. If the
// time depended on whether the source had already updated in the current frame, the two rounds
// would read 0.1 s apart.
TEST(SoundSourceClock, TimeReadsTheSameWhicheverComponentRunsFirst) {
  for (bool sourceFirst : {true, false}) {
    SCOPED_TRACE(sourceFirst ? "source created first" : "presser created first");
    LogCapture log;
    World world(std::make_unique<SteppedClock>(kStep));
    Object& a = world.createObject("a");
    Object& b = world.createObject("b");
    SoundSource& s = (sourceFirst ? a : b).addComponent<SoundSource>();
    s.clip = clip(1.0);
    // The source is added first in both rounds; what changes is which of the two objects holds it.
    Presser& presser = (sourceFirst ? b : a).addComponent<Presser>();
    presser.source = Ref<SoundSource>(s);
    world.runFrames(3);
    ASSERT_EQ(presser.seen.size(), 3u);
    EXPECT_EQ(presser.seen[0], 0.0);
    EXPECT_THAT(presser.seen[1], DoubleNear(0.1, 1e-9));
    EXPECT_THAT(presser.seen[2], DoubleNear(0.2, 1e-9));
  }
}

}  // namespace
}  // namespace engine
