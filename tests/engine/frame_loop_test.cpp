// The frame loop's lifecycle: hook order, first-active timing, the late phase feeding the next
// frame, destroys at the end of the frame and application quit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/frame_renderer.h"
#include "engine/log.h"
#include "engine/world.h"
#include "tests/engine/probe.h"

namespace engine {
namespace {

using test::Journal;
using test::Probe;
using ::testing::ElementsAre;

// Starts a named call and two routines from its first hook and journals them beside its own hooks,
// so a single frame shows where each kind of work falls.
class Recorder : public ComponentBase<Recorder> {
 public:
  explicit Recorder(Journal& j) : journal(&j) {}
  // Not owned. The tests declare the journal before the world, so it outlives the components that
  // write to it.
  Journal* journal;

  Routine waitOneFrame() {
    co_await waitFrame();
    journal->push_back("routine.frame");
  }
  Routine waitEndOfFrame() {
    // The engine:: prefix is needed: inside the class the bare name finds this member function,
    // which would then await a new routine of itself without end.
    co_await engine::waitEndOfFrame();
    journal->push_back("routine.endOfFrame");
  }
  void Ping() { journal->push_back("call.Ping"); }
  std::span<const NamedOperation> operations() const override {
    static constexpr NamedOperation table[] = {operation<&Recorder::Ping>("Ping")};
    return table;
  }

 protected:
  void onStart() override {
    // Scheduled from the start hook, a call with no delay still runs in the same frame, because
    // due calls are taken after the updates.
    callLater("Ping", 0.0);
    (void)startRoutine(waitOneFrame());
    (void)startRoutine(waitEndOfFrame());
  }
  void onUpdate() override { journal->push_back("update"); }
  void onLateUpdate() override { journal->push_back("late"); }
  void onGui() override { journal->push_back("gui"); }
};

TEST(FrameLoop, PhasesRunInTheDocumentedOrder) {
  Journal journal;
  World world;
  world.createObject("r").addComponent<Recorder>(journal);
  world.runFrame();
  // The routine waiting for a frame is missing here: it was started in this frame and so resumes
  // in the next one. The routine waiting for the end of the frame resumes after the GUI hooks.
  EXPECT_THAT(journal, ElementsAre("update", "call.Ping", "late", "gui", "routine.endOfFrame"));
  journal.clear();
  world.runFrame();
  // The call and both routines are used up after one run, so from the third frame on only the
  // hooks would remain.
  EXPECT_THAT(journal, ElementsAre("update", "routine.frame", "late", "gui"));
}

// Journals each point at which the world calls its renderer, in the same list as the component
// hooks, so their relative order can be compared.
class RecordingRenderer final : public FrameRenderer {
 public:
  explicit RecordingRenderer(Journal& j) : journal(&j) {}
  Journal* journal;
  void render(World&) override { journal->push_back("render"); }
  void beginGui(World&) override { journal->push_back("beginGui"); }
  void beforeGuiHook(World&) override { journal->push_back("beforeGuiHook"); }
  void endGui(World&) override { journal->push_back("endGui"); }
};

TEST(FrameLoop, RenderingComesAfterTheLatePhaseAndEveryGuiHookStartsAfresh) {
  Journal journal;
  World world;
  RecordingRenderer renderer(journal);
  world.setRenderer(&renderer);
  world.createObject("r").addComponent<Recorder>(journal);
  world.createObject("s").addComponent<Recorder>(journal);
  world.runFrame();
  // Drops the calls and routines, whose places the test above already checks. Searching backwards
  // from position 0 matches only at the start of the string, so this is a prefix test.
  journal.erase(std::remove_if(journal.begin(), journal.end(),
                               [](const std::string& s) { return s.rfind("routine", 0) == 0 || s == "call.Ping"; }),
                journal.end());
  // Each phase finishes for both components before the next begins, and beforeGuiHook comes once
  // for each component rather than once for the phase.
  EXPECT_THAT(journal, ElementsAre("update", "update", "late", "late", "render", "beginGui",
                                   "beforeGuiHook", "gui", "beforeGuiHook", "gui", "endGui"));
}

TEST(FrameLoop, SceneObjectsGetCreationHooksAfterTheSceneIsBuiltAndStartNextFrame) {
  Journal journal;
  World world;
  // The builder journals between its two objects, so a hook that ran while the scene was still
  // half built would show up between those entries.
  world.setScenes(SceneList({{"only", [&](World& w) {
                                Object& a = w.createObject("a");
                                a.addComponent<Probe>(journal, "a");
                                journal.push_back("built a");
                                a.addChild("b").addComponent<Probe>(journal, "b");
                                journal.push_back("built b");
                              }}}));
  ASSERT_TRUE(world.openScene(0));
  // Creation and enabling come in pairs, one component after the other, so a's enable hook runs
  // before b's create hook. The start hooks wait for the first frame.
  EXPECT_THAT(journal, ElementsAre("built a", "built b", "a.create", "a.enable", "b.create", "b.enable"));
  journal.clear();
  world.runFrame();
  EXPECT_THAT(journal, ElementsAre("a.start", "b.start", "a.update", "b.update", "a.late", "b.late",
                                   "a.gui", "b.gui"));
}

class Spawner : public ComponentBase<Spawner> {
 public:
  explicit Spawner(Journal& j) : journal(&j) {}
  Journal* journal;
  bool spawned = false;

 protected:
  void onUpdate() override {
    // The flag limits this to one child; without it the second frame would add another and its
    // hooks would mix with the first child's.
    if (spawned) return;
    spawned = true;
    journal->push_back("spawning");
    world().createObject("child").addComponent<Probe>(*journal, "new");
    journal->push_back("spawned");
  }
};

TEST(FrameLoop, ComponentAddedDuringAFrameStartsBeforeItsFirstUpdateNextFrame) {
  Journal journal;
  World world;
  world.createObject("spawner").addComponent<Spawner>(journal);
  world.runFrame();
  // Outside scene building, the create and enable hooks run inside addComponent, before it
  // returns. The newcomer gets no start, update, late or GUI hook in the frame that made it.
  EXPECT_THAT(journal, ElementsAre("spawning", "new.create", "new.enable", "spawned"));
  journal.clear();
  world.runFrame();
  EXPECT_THAT(journal, ElementsAre("new.start", "new.update", "new.late", "new.gui"));
}

TEST(FrameLoop, InactiveObjectStartsOnlyOnceActivatedAndOnlyOnce) {
  Journal journal;
  World world;
  Object& o = world.createObject("o");
  // The object is switched off before the component is added, so the component gets its create
  // hook but no enable hook, and start is held back however many frames pass.
  o.setActive(false);
  o.addComponent<Probe>(journal, "p");
  world.runFrames(2);
  EXPECT_THAT(journal, ElementsAre("p.create"));
  journal.clear();
  o.setActive(true);
  world.runFrame();
  // Going off and on between two frames gives one disable and one enable hook, but no second
  // start.
  o.setActive(false);
  o.setActive(true);
  world.runFrame();
  EXPECT_THAT(journal, ElementsAre("p.enable", "p.start", "p.update", "p.late", "p.gui", "p.disable",
                                   "p.enable", "p.update", "p.late", "p.gui"));
}

// Switches other objects from its own enable and disable hooks, so activity changes nest.
class Switcher : public ComponentBase<Switcher> {
 public:
  // Both targets are null unless a test sets them, so a plain Switcher does nothing and can serve
  // as mere bulk.
  Object* onEnableHide = nullptr;
  Object* onDisableShow = nullptr;

 protected:
  void onEnable() override {
    if (onEnableHide) onEnableHide->setActive(false);
  }
  void onDisable() override {
    if (onDisableShow) onDisableShow->setActive(true);
  }
};

TEST(FrameLoop, ActivityChangesMadeInsideEnableAndDisableHooksReachEveryComponent) {
  Journal journal;
  World world;
  Object& outer = world.createObject("outer");
  Object& first = world.createObject("first");
  Object& second = world.createObject("second");
  outer.addComponent<Probe>(journal, "a");
  auto& switcher = outer.addComponent<Switcher>();
  outer.addComponent<Probe>(journal, "b");
  first.addComponent<Probe>(journal, "first");
  second.addComponent<Probe>(journal, "second");
  // More components than the outer change touches: a nested change that reused the outer
  // change's list would have to grow it under the outer loop.
  for (int i = 0; i < 8; ++i) second.addComponent<Switcher>();
  // The second object starts hidden so that the disable hook has something to show.
  second.setActive(false);
  switcher.onEnableHide = &first;
  switcher.onDisableShow = &second;
  // This frame gets the start hooks out of the way, so only activity changes are journaled in the
  // rounds below.
  world.runFrame();
  journal.clear();

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    outer.setActive(false);
    outer.setActive(true);
    // The outer change went on with its own list after each nested one: both of the outer
    // object's probes were switched off and on again.
    EXPECT_THAT(journal, ElementsAre("a.disable", "second.enable", "b.disable", "a.enable",
                                     "first.disable", "b.enable"));
    journal.clear();
    // Puts first and second back as they were before the round, so the next one meets the same
    // starting state. The second clear drops the hooks this causes.
    first.setActive(true);
    second.setActive(false);
    journal.clear();
  }
}

TEST(FrameLoop, DisabledComponentGetsNoPerFrameCalls) {
  Journal journal;
  World world;
  Probe& p = world.createObject("o").addComponent<Probe>(journal, "p");
  world.runFrame();
  journal.clear();
  p.setEnabled(false);
  world.runFrame();
  p.setEnabled(true);
  // The frame run while disabled leaves no entry between the two. Enabling again brings only the
  // enable hook; updates wait for the next frame.
  EXPECT_THAT(journal, ElementsAre("p.disable", "p.enable"));
}

// Writes the frame number in the late phase; the reader samples it in the per-frame phase.
struct Pose {
  // Zero is what the reader sees in frame 1, before any late phase has written.
  std::int64_t written = 0;
};
class LateWriter : public ComponentBase<LateWriter> {
 public:
  explicit LateWriter(Pose& p) : pose(&p) {}
  Pose* pose;

 protected:
  void onLateUpdate() override { pose->written = world().time().frameCount(); }
};
class Reader : public ComponentBase<Reader> {
 public:
  explicit Reader(Pose& p) : pose(&p) {}
  Pose* pose;
  std::vector<std::int64_t> seen;

 protected:
  void onUpdate() override { seen.push_back(pose->written); }
};

TEST(FrameLoop, WhatTheLatePhaseWritesIsReadByTheNextFramesUpdate) {
  World world;
  Pose pose;
  // The writer is created first, so creation order cannot explain the result.
  world.createObject("w").addComponent<LateWriter>(pose);
  Reader& reader = world.createObject("r").addComponent<Reader>(pose);
  world.runFrames(3);
  // Frame 1 reads the initial 0 and then writes 1, frame 2 reads that 1 and writes 2, and frame 3
  // reads 2. Each read lags one frame behind.
  EXPECT_THAT(reader.seen, ElementsAre(0, 1, 2));
}

TEST(FrameLoop, DestroyTakesEffectAtTheEndOfTheFrame) {
  Journal journal;
  World world;
  Object& o = world.createObject("o");
  Probe& p = o.addComponent<Probe>(journal, "p");
  Ref<Object> objectRef(o);
  Ref<Probe> probeRef(p);
  world.runFrame();
  journal.clear();
  world.destroy(o);
  EXPECT_TRUE(objectRef);
  EXPECT_TRUE(o.destroyRequested());
  world.runFrame();
  // The request was made between frames, so the object still gets a full frame of hooks. Disable
  // comes before destroy, and both references are empty afterwards.
  EXPECT_THAT(journal, ElementsAre("p.update", "p.late", "p.gui", "p.disable", "p.destroy"));
  EXPECT_FALSE(objectRef);
  EXPECT_FALSE(probeRef);
  EXPECT_EQ(world.find("o"), nullptr);
}

TEST(FrameLoop, DelayedDestroyWaitsForGameTime) {
  World world(std::make_unique<SteppedClock>(0.1));
  Object& o = world.createObject("o");
  Ref<Object> ref(o);
  // The clock stands at 0.1, 0.2 and 0.3 in the three frames, so the delay of 0.25 first runs out
  // in the third.
  world.destroy(o, 0.25);
  world.runFrames(2);
  EXPECT_TRUE(ref);
  world.runFrame();
  EXPECT_FALSE(ref);
}

TEST(FrameLoop, DestroyingAParentTakesItsChildren) {
  Journal journal;
  World world;
  Object& parent = world.createObject("parent");
  Ref<Probe> child(parent.addChild("child").addComponent<Probe>(journal, "c"));
  // Only the parent is named. The child's component has to go with it, and no orphan may turn up
  // among the roots.
  world.destroy(parent);
  world.runFrame();
  EXPECT_FALSE(child);
  EXPECT_TRUE(world.roots().empty());
}

TEST(FrameLoop, DestroyingOneComponentLeavesTheObject) {
  Journal journal;
  World world;
  Object& o = world.createObject("o");
  Probe& p = o.addComponent<Probe>(journal, "p");
  Ref<Probe> ref(p);
  world.destroy(p);
  world.runFrame();
  EXPECT_FALSE(ref);
  EXPECT_EQ(o.getComponent<Probe>(), nullptr);
  EXPECT_EQ(world.find("o"), &o);
}

class Faulty : public ComponentBase<Faulty> {
 public:
  Ref<Object> gone;
  int updates = 0;

 protected:
  void onUpdate() override {
    // Counted before the reference is used, so an update that fails there still counts.
    ++updates;
    gone->setName("never");
  }
};

TEST(FrameLoop, ReachingADestroyedObjectLogsOneErrorAndTheFrameGoesOn) {
  LogCapture log;
  Journal journal;
  World world;
  Object& victim = world.createObject("victim");
  Faulty& faulty = world.createObject("f").addComponent<Faulty>();
  faulty.gone = Ref<Object>(victim);
  // Created after the faulty component, so its updates come later in the frame. Two of them show
  // that the failure ended one hook and not the whole frame.
  world.createObject("after").addComponent<Probe>(journal, "after");
  world.destroy(victim);
  world.runFrame();  // victim still answers in this frame
  EXPECT_EQ(log.countLevel(LogLevel::Error), 0u);
  world.runFrame();
  EXPECT_EQ(faulty.updates, 2);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  // The error names the component and the hook, which is how a reader of the log finds the place.
  EXPECT_NE(log.lines(LogLevel::Error).front().find("Faulty.onUpdate"), std::string::npos);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "after.update"), 2);
}

TEST(FrameLoop, QuitCallsEveryComponentOnceAndStopsFrames) {
  Journal journal;
  World world;
  world.createObject("a").addComponent<Probe>(journal, "a");
  world.runFrame();
  journal.clear();
  world.quit();
  // A second quit must not call the hooks again, and the frame asked for afterwards runs none of
  // them.
  world.quit();
  world.runFrame();
  EXPECT_THAT(journal, ElementsAre("a.quit"));
  EXPECT_FALSE(world.running());
}

TEST(FrameLoop, TimeScaleScalesTheGameClockButNotRealTime) {
  World world(std::make_unique<SteppedClock>(0.5));
  world.time().setTimeScale(0.5f);
  world.runFrames(4);
  // Four frames of 0.5 real seconds make 2.0. At half scale each adds 0.25 game seconds, which
  // makes 1.0.
  EXPECT_DOUBLE_EQ(world.time().time(), 1.0);
  EXPECT_DOUBLE_EQ(world.time().realtimeSinceStartup(), 2.0);
  EXPECT_FLOAT_EQ(world.time().deltaTime(), 0.25f);
  EXPECT_EQ(world.time().frameCount(), 4);
  LogCapture log;
  // A negative scale is refused with an error, and the earlier 0.5 stays in force.
  world.time().setTimeScale(-1.0f);
  EXPECT_FLOAT_EQ(world.time().timeScale(), 0.5f);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
}

}  // namespace
}  // namespace engine
