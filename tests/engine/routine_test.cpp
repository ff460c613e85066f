// Resumable routines: when they resume, how they end, and that their frames are never leaked.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/world.h"

namespace engine {
namespace {

using Journal = std::vector<std::string>;
using ::testing::ElementsAre;

// Counts live instances; a routine keeps one as a local, so its count shows whether the
// routine's frame was destroyed.
struct Counted {
  // Shared by the whole program, so each test sets it back to zero before it starts routines.
  static inline int live = 0;
  Counted() { ++live; }
  ~Counted() { --live; }
  // An implicit copy would not raise the count, yet its destructor would lower it.
  Counted(const Counted&) = delete;
};

class Runner : public ComponentBase<Runner> {
 public:
  // Keeps only a pointer, so the journal must outlive the component.
  explicit Runner(Journal& j) : journal(&j) {}
  Journal* journal;
  bool flag = false;
  bool noteGui = false;

  void note(std::string s) { journal->push_back(std::move(s)); }

  Routine seconds(double s) {
    Counted keep;
    note("begin");
    co_await waitSeconds(s);
    note("after " + std::to_string(world().time().frameCount()));
  }
  // Notes n frames but needs one more resume to finish: after the last note it is still waiting,
  // and it ends in the frame after that.
  Routine frames(int n) {
    Counted keep;
    for (int i = 0; i < n; ++i) {
      note("frame " + std::to_string(world().time().frameCount()));
      co_await waitFrame();
    }
  }
  Routine untilFlag() {
    // The condition captures this and is tested again in later frames, so the component has to
    // live as long as the wait.
    co_await waitUntil([this] { return flag; });
    note("flag seen " + std::to_string(world().time().frameCount()));
  }
  Routine endOfFrame() {
    co_await waitEndOfFrame();
    note("end of frame");
  }
  Routine outer() {
    note("outer starts");
    co_await startRoutine(frames(2));
    note("outer resumes " + std::to_string(world().time().frameCount()));
  }
  Routine failing() {
    // Waiting first makes the exception come out during a world frame and not inside
    // startRoutine().
    co_await waitFrame();
    throw std::runtime_error("boom");
  }

 protected:
  void onGui() override {
    if (noteGui) note("gui");
  }
};

// The order of the members matters. The runner is made from the world, so the world comes first,
// and the journal is declared before both so that it is destroyed after the components that point
// to it.
struct RoutineTest : ::testing::Test {
  RoutineTest() { Counted::live = 0; }
  Journal journal;
  World world{std::make_unique<SteppedClock>(0.1)};
  Runner& runner = world.createObject("runner").addComponent<Runner>(journal);
};

TEST_F(RoutineTest, RunsToItsFirstWaitAtOnce) {
  RoutineRef r = runner.startRoutine(runner.seconds(1.0));
  EXPECT_THAT(journal, ElementsAre("begin"));
  EXPECT_TRUE(r.running());
}

TEST_F(RoutineTest, SecondsAreGameSecondsScaledByTheTimeScale) {
  world.time().setTimeScale(0.5f);
  // Each frame adds 0.1 * 0.5 = 0.05 game seconds, so 0.2 is reached in frame 4 and not yet in
  // frame 3, at 0.15.
  RoutineRef r = runner.startRoutine(runner.seconds(0.2));
  world.runFrames(3);
  EXPECT_TRUE(r.running());
  world.runFrame();  // game clock 0.2 in frame 4
  EXPECT_FALSE(r.running());
  EXPECT_EQ(journal.back(), "after 4");
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(RoutineTest, WaitFrameResumesOncePerFrame) {
  (void)runner.startRoutine(runner.frames(3));
  // The routine notes frame 0 when it starts, then frames 1 and 2, and frame 3 only lets it finish
  // and free its frame.
  world.runFrames(4);
  EXPECT_THAT(journal, ElementsAre("frame 0", "frame 1", "frame 2"));
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(RoutineTest, WaitUntilIsTestedEachFrameUntilItHolds) {
  runner.noteGui = true;
  (void)runner.startRoutine(runner.untilFlag());
  world.runFrames(2);
  runner.flag = true;
  world.runFrame();
  // The condition is tested before the GUI pass, so in frame 3 the routine's note comes ahead of
  // "gui".
  EXPECT_THAT(journal, ElementsAre("gui", "gui", "flag seen 3", "gui"));
}

TEST_F(RoutineTest, EndOfFrameResumesAfterTheGuiPass) {
  runner.noteGui = true;
  world.runFrame();
  // Drops the notes of the first frame, so that only the order within the second one is compared.
  journal.clear();
  (void)runner.startRoutine(runner.endOfFrame());
  world.runFrame();
  EXPECT_THAT(journal, ElementsAre("gui", "end of frame"));
}

TEST_F(RoutineTest, WaitingOnAnotherRoutineResumesWhenItEnds) {
  (void)runner.startRoutine(runner.outer());
  world.runFrames(3);
  // The inner routine ends in frame 2 and the outer one goes on in that same frame, without losing
  // another.
  EXPECT_THAT(journal, ElementsAre("outer starts", "frame 0", "frame 1", "outer resumes 2"));
}

TEST_F(RoutineTest, DeactivatingTheObjectStopsItsRoutinesAndFreesTheirFrames) {
  RoutineRef a = runner.startRoutine(runner.seconds(5.0));
  RoutineRef b = runner.startRoutine(runner.frames(100));
  EXPECT_EQ(Counted::live, 2);
  // Stops the routines within this call; the checks below pass without running a frame.
  runner.object().setActive(false);
  EXPECT_FALSE(a.running());
  EXPECT_FALSE(b.running());
  EXPECT_EQ(Counted::live, 0);
  runner.object().setActive(true);
  // Sixty frames of 0.1 make 6 seconds, past the 5 second wait, so a routine that came back to
  // life would have left a note.
  world.runFrames(60);
  EXPECT_THAT(journal, ElementsAre("begin", "frame 0"));
}

// Routines depend on the object being active, not on the component being enabled.
TEST_F(RoutineTest, DisablingTheComponentLetsRoutinesRun) {
  RoutineRef r = runner.startRoutine(runner.seconds(0.1));
  runner.setEnabled(false);
  world.runFrame();
  EXPECT_FALSE(r.running());
  EXPECT_EQ(journal.back(), "after 1");
}

TEST_F(RoutineTest, DestroyingTheObjectStopsItsRoutines) {
  RoutineRef r = runner.startRoutine(runner.frames(100));
  // The routine is checked only after the next frame has run, so the test does not require
  // destroy() to act at once.
  world.destroy(runner.object());
  world.runFrame();
  EXPECT_FALSE(r.running());
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(RoutineTest, StoppedByReferenceOrAllAtOnce) {
  RoutineRef a = runner.startRoutine(runner.frames(100));
  RoutineRef b = runner.startRoutine(runner.frames(100));
  runner.stopRoutine(a);
  EXPECT_FALSE(a.running());
  EXPECT_TRUE(b.running());
  runner.stopAllRoutines();
  EXPECT_FALSE(b.running());
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(RoutineTest, AFailingRoutineLogsAndEndsAlone) {
  LogCapture log;
  RoutineRef bad = runner.startRoutine(runner.failing());
  // Started after the failing routine, so it shows that the exception neither stops the others nor
  // escapes from runFrames().
  RoutineRef good = runner.startRoutine(runner.frames(3));
  world.runFrames(3);
  EXPECT_FALSE(bad.running());
  EXPECT_FALSE(good.running());
  ASSERT_EQ(log.countLevel(LogLevel::Error), 1u);
  EXPECT_THAT(log.lines(LogLevel::Error).front(), ::testing::HasSubstr("boom"));
}

TEST_F(RoutineTest, AnInactiveObjectCannotStartRoutines) {
  LogCapture log;
  runner.object().setActive(false);
  // The refused routine is handed over all the same, so its frame must be freed and the reference
  // returned must not be running.
  RoutineRef r = runner.startRoutine(runner.frames(1));
  EXPECT_FALSE(r.running());
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  EXPECT_EQ(Counted::live, 0);
}

TEST(RoutineLifetime, AWorldGoingAwayDestroysSuspendedFrames) {
  Counted::live = 0;
  // Declared outside the block so that it outlives the world, whose components write to it.
  Journal journal;
  {
    World world;
    Runner& r = world.createObject("r").addComponent<Runner>(journal);
    (void)r.startRoutine(r.frames(1000));
    (void)r.startRoutine(r.seconds(1000));
    EXPECT_EQ(Counted::live, 2);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(RoutineLifetime, ARoutineNeverStartedIsDestroyedWithItsObject) {
  Counted::live = 0;
  Journal journal;
  World world;
  Runner& r = world.createObject("r").addComponent<Runner>(journal);
  {
    // Calling the coroutine only creates it. Its body waits for startRoutine(), so nothing is
    // noted, and leaving the block destroys it unrun.
    Routine unstarted = r.frames(1);
    EXPECT_TRUE(unstarted.valid());
  }
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(Counted::live, 0);
}

}  // namespace
}  // namespace engine
