// Delayed and repeating calls of named operations.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/world.h"

namespace engine {
namespace {

using ::testing::ElementsAre;

// Notes each call together with the frame it ran in, so one expected list checks order and timing
// at once. Scheduling goes by the names in operations(), not by function pointers.
class Caller : public ComponentBase<Caller> {
 public:
  std::vector<std::string> calls;
  void Tick() { calls.push_back("Tick@" + std::to_string(world().time().frameCount())); }
  void Tock() { calls.push_back("Tock@" + std::to_string(world().time().frameCount())); }
  // Schedules from inside a running call, which is what lets a test see whether a zero delay can
  // run again within the same frame.
  void Chain() {
    calls.push_back("Chain@" + std::to_string(world().time().frameCount()));
    callLater("Tick", 0.0);
  }
  std::span<const NamedOperation> operations() const override {
    // The table is static because the returned span only points at it; a local array would be gone
    // once the function returned.
    static constexpr NamedOperation table[] = {operation<&Caller::Tick>("Tick"),
                                               operation<&Caller::Tock>("Tock"),
                                               operation<&Caller::Chain>("Chain")};
    return table;
  }
};

struct DelayedCallTest : ::testing::Test {
  // The clock steps 0.1 seconds a frame, so at normal scale frame n runs at game time n * 0.1. The
  // world must be declared before the caller, which is created in it.
  World world{std::make_unique<SteppedClock>(0.1)};
  Caller& caller = world.createObject("caller").addComponent<Caller>();
};

TEST_F(DelayedCallTest, ComesDueWhenTheScaledGameClockReachesIt) {
  // At half scale a frame adds 0.05 game seconds, so 0.2 is reached in frame 4. Frame 3 stands at
  // 0.15 and must not fire.
  world.time().setTimeScale(0.5f);
  ASSERT_TRUE(caller.callLater("Tick", 0.2));
  EXPECT_TRUE(caller.isCallPending("Tick"));
  world.runFrames(3);
  EXPECT_TRUE(caller.calls.empty());
  world.runFrame();
  EXPECT_THAT(caller.calls, ElementsAre("Tick@4"));
  EXPECT_FALSE(caller.isCallPending("Tick"));
}

TEST_F(DelayedCallTest, DueCallsRunInDueOrderThenScheduleOrder) {
  caller.callLater("Tock", 0.15);
  caller.callLater("Tick", 0.05);
  caller.callLater("Tock", 0.05);
  world.runFrames(2);
  // Frame 1 stands at 0.1 and takes both calls due at 0.05, in the order they were made. The call
  // due at 0.15 was scheduled first but waits for frame 2.
  EXPECT_THAT(caller.calls, ElementsAre("Tick@1", "Tock@1", "Tock@2"));
}

TEST_F(DelayedCallTest, ACallScheduledByACallWaitsForTheNextFrame) {
  caller.callLater("Chain", 0.0);
  world.runFrames(2);
  // Tick is already due when Chain schedules it in frame 1, yet it runs in frame 2, so a call that
  // reschedules itself with no delay cannot trap a frame.
  EXPECT_THAT(caller.calls, ElementsAre("Chain@1", "Tick@2"));
}

TEST_F(DelayedCallTest, RepeatingCallsKeepTheirRhythmUntilCancelled) {
  // The first call is due at 0.1 and the later ones every 0.2 after it: 0.1, 0.3 and 0.5, which
  // are frames 1, 3 and 5.
  caller.callRepeating("Tick", 0.1, 0.2);
  world.runFrames(6);
  EXPECT_THAT(caller.calls, ElementsAre("Tick@1", "Tick@3", "Tick@5"));
  caller.cancelCalls("Tick");
  world.runFrames(4);
  EXPECT_EQ(caller.calls.size(), 3u);
}

TEST_F(DelayedCallTest, CancelByNameLeavesOtherNames) {
  caller.callLater("Tick", 0.1);
  caller.callLater("Tock", 0.1);
  caller.cancelCalls("Tick");
  EXPECT_FALSE(caller.isCallPending("Tick"));
  EXPECT_TRUE(caller.isAnyCallPending());
  world.runFrame();
  EXPECT_THAT(caller.calls, ElementsAre("Tock@1"));
}

TEST_F(DelayedCallTest, CallsDieWithTheirObjectButNotWithDeactivation) {
  caller.callLater("Tick", 0.1);
  caller.object().setActive(false);
  world.runFrame();
  EXPECT_THAT(caller.calls, ElementsAre("Tick@1"));

  Caller& other = world.createObject("other").addComponent<Caller>();
  // A repeating call never runs out by itself, so an empty queue at the end can only come from the
  // destroy.
  other.callRepeating("Tick", 0.1, 0.1);
  world.destroy(other.object());
  world.runFrames(3);
  EXPECT_EQ(world.calls().size(), 0u);
}

TEST_F(DelayedCallTest, AnUnknownNameLogsAnErrorAndSchedulesNothing) {
  LogCapture log;
  EXPECT_FALSE(caller.callLater("Missing", 0.1));
  // Tick is a known name; the zero interval is what gets this one refused.
  EXPECT_FALSE(caller.callRepeating("Tick", 0.1, 0.0));
  EXPECT_FALSE(caller.callNow("Missing"));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 3u);
  EXPECT_THAT(log.lines(LogLevel::Error).front(), ::testing::HasSubstr("Missing"));
  EXPECT_EQ(world.calls().size(), 0u);
}

TEST_F(DelayedCallTest, MessagesReachEveryComponentThatAnswersTheName) {
  LogCapture log;
  Caller& second = caller.object().addComponent<Caller>();
  EXPECT_EQ(caller.object().sendMessage("Tick"), 2);
  EXPECT_EQ(caller.calls.size(), 1u);
  EXPECT_EQ(second.calls.size(), 1u);
  // With an optional receiver, zero answers are no error. The same message sent without that flag
  // also returns 0 but logs one.
  EXPECT_EQ(caller.object().sendMessage("DisableLensCorrection", MessageReceiver::Optional), 0);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 0u);
  EXPECT_EQ(caller.object().sendMessage("DisableLensCorrection"), 0);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
}

}  // namespace
}  // namespace engine
