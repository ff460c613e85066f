// HttpRequestChain: steps strictly one after another, each waited for until its routine ends,
// failures reported only by the steps, and the chain gone once it is done.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/world.h"
#include "platform/http_request_chain.h"

namespace {

using ::testing::ElementsAre;
using Journal = std::vector<std::string>;

// A step's routine: calls back (or not) at once, then keeps running for `framesAfter` frames,
// so the chain's wait for the routine's end is seen apart from its callback.
class StepSource final : public engine::ComponentBase<StepSource> {
 public:
  // Steps, their callbacks and the chain's end all write to this one list, so a single comparison
  // checks the order of everything.
  Journal journal;
  enum class Outcome { Success, Failure, Silent };

  engine::Routine step(std::string name, Outcome outcome, int framesAfter,
                       HttpRequestChain::Callback onSuccess, HttpRequestChain::Callback onFail) {
    journal.push_back(name + " starts");
    // The callback comes a frame after the start, so a step that has begun can be told from one
    // that has answered.
    co_await engine::waitFrame();
    if (outcome == Outcome::Success && onSuccess) onSuccess();
    if (outcome == Outcome::Failure && onFail) onFail();
    for (int i = 0; i < framesAfter; ++i) co_await engine::waitFrame();
    journal.push_back(name + " ends");
  }
};

// The order of the members matters: source is created in world, and chain is added to source's
// object, so each initializer needs the member before it.
struct ChainFixture : ::testing::Test {
  engine::World world;
  StepSource* source = &world.createObject("api").addComponent<StepSource>();
  HttpRequestChain* chain = &source->object().addComponent<HttpRequestChain>();

  // Queues a step without running it. The lambdas copy the name because they are called long after
  // add() has returned.
  void add(std::string name, StepSource::Outcome outcome, int framesAfter = 0) {
    chain->RequestChain.push_back({[this, name, outcome, framesAfter](
                                       HttpRequestChain::Callback s, HttpRequestChain::Callback f) {
                                     return source->step(name, outcome, framesAfter, std::move(s),
                                                         std::move(f));
                                   },
                                   [this, name] { source->journal.push_back(name + " succeeded"); },
                                   [this, name] { source->journal.push_back(name + " failed"); }});
  }
  void start() {
    // The chain needs its Source before it runs. The last test skips this helper to leave it
    // unset.
    chain->Source = source;
    chain->startRoutine(chain->StartChain([this] { source->journal.push_back("done"); },
                                          [this] { source->journal.push_back("chain failed"); }));
  }
  bool chainGone() const { return source->object().getComponent<HttpRequestChain>() == nullptr; }
};

// With nothing to wait for, done is called inside startRoutine, before any frame has run.
TEST_F(ChainFixture, AnEmptyChainRemovesItselfAndCallsDone) {
  start();
  EXPECT_THAT(source->journal, ElementsAre("done"));
  EXPECT_FALSE(chainGone());  // removal happens at the end of the frame
  world.runFrame();
  EXPECT_TRUE(chainGone());
}

TEST_F(ChainFixture, AFailedMiddleStepStillLetsTheThirdRunThenDone) {
  add("first", StepSource::Outcome::Success);
  add("second", StepSource::Outcome::Failure);
  add("third", StepSource::Outcome::Success);
  start();
  world.runFrames(6);
  EXPECT_THAT(
      source->journal,
      ElementsAre("first starts", "first succeeded", "first ends", "second starts", "second failed",
                  "second ends", "third starts", "third succeeded", "third ends", "done"));
  EXPECT_TRUE(chainGone());
}

// The silent step calls neither callback, so its entries have no result between start and end. The
// end of its routine is enough for the chain to take the next step.
TEST_F(ChainFixture, AStepThatNeverCallsBackLetsTheChainGoOn) {
  add("silent", StepSource::Outcome::Silent);
  add("next", StepSource::Outcome::Success);
  start();
  world.runFrames(4);
  EXPECT_THAT(source->journal, ElementsAre("silent starts", "silent ends", "next starts",
                                           "next succeeded", "next ends", "done"));
}

TEST_F(ChainFixture, TheNextStepWaitsForTheRoutineToEndNotForItsCallback) {
  add("slow", StepSource::Outcome::Success, 3);
  add("next", StepSource::Outcome::Success);
  start();
  // The callback has come, but the routine still has some of its three extra frames to wait. So
  // "slow ends" is missing, the next step has not started, and current still points at the first.
  world.runFrames(2);
  EXPECT_THAT(source->journal, ElementsAre("slow starts", "slow succeeded"));
  EXPECT_EQ(chain->current, 0);
  world.runFrames(4);
  EXPECT_THAT(source->journal, ElementsAre("slow starts", "slow succeeded", "slow ends",
                                           "next starts", "next succeeded", "next ends", "done"));
}

// The step is queued but start() is not used, so Source stays unset. The empty journal shows that
// the step was not even begun and that done was not called.
TEST_F(ChainFixture, WithoutASourceTheChainStopsWithOneErrorAndNoDone) {
  engine::LogCapture log;
  add("first", StepSource::Outcome::Success);
  chain->startRoutine(chain->StartChain([this] { source->journal.push_back("done"); }, nullptr));
  world.runFrames(2);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u);
  EXPECT_TRUE(source->journal.empty());
}

}  // namespace
