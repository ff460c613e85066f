// Scene loads: at the end of the frame, survivors kept, everything else and its calls and
// routines gone, refused requests leaving the scene as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/world.h"
#include "tests/engine/probe.h"

namespace engine {
namespace {

using test::Journal;
using test::Probe;
using ::testing::ElementsAre;

// Keeps one repeating call and one endless routine pending, so that a scene load has both to clear
// away.
class Busy : public ComponentBase<Busy> {
 public:
  int ticks = 0;
  int routineSteps = 0;
  void Tick() { ++ticks; }
  std::span<const NamedOperation> operations() const override {
    // callRepeating() is given a name, and this table ties that name to the method. It is static
    // because the span returned only refers to it.
    static constexpr NamedOperation table[] = {operation<&Busy::Tick>("Tick")};
    return table;
  }
  Routine forever() {
    for (;;) {
      ++routineSteps;
      co_await waitFrame();
    }
  }

 protected:
  void onStart() override {
    callRepeating("Tick", 0.0, 0.1);
    (void)startRoutine(forever());
  }
};

// A scene's index is the order in which it was added: "start" is 0 and "intro" is 1. The builders
// capture this, and the journal is declared before the world so that it outlives the probes
// writing to it.
struct SceneTest : ::testing::Test {
  Journal journal;
  World world;
  SceneTest() {
    SceneList scenes;
    scenes.add("start", [this](World& w) {
      w.createObject("menu").addComponent<Probe>(journal, "menu");
      w.createObject("busy").addComponent<Busy>();
    });
    scenes.add("intro", [this](World& w) { w.createObject("intro").addComponent<Probe>(journal, "intro"); });
    world.setScenes(std::move(scenes));
  }
};

TEST_F(SceneTest, LoadHappensAtTheEndOfTheFrameAndKeepsSurvivors) {
  ASSERT_TRUE(world.openScene(0));
  Object* menu = world.find("menu");
  world.keepAcrossScenes(*menu);
  Ref<Busy> busy(world.find("busy")->getComponent<Busy>());
  // Lets Busy start, so that its call and routine exist before the load is requested.
  world.runFrame();
  journal.clear();

  // Only records the request; the old scene stays active and complete until the frame ends.
  ASSERT_TRUE(world.loadScene(1));
  EXPECT_EQ(world.activeSceneIndex(), 0);
  EXPECT_NE(world.find("busy"), nullptr);
  world.runFrame();
  EXPECT_EQ(world.activeSceneIndex(), 1);
  EXPECT_EQ(world.activeSceneName(), "intro");
  EXPECT_FALSE(busy);
  // The same pointer as before, so the survivor was kept and not built again.
  EXPECT_EQ(world.find("menu"), menu);
  EXPECT_EQ(world.calls().size(), 0u);
  EXPECT_EQ(world.routines().runningCount(), 0u);
  // The old frame runs through its GUI pass before the new scene is created and enabled; starting
  // waits for the next frame.
  EXPECT_THAT(journal, ElementsAre("menu.update", "menu.late", "menu.gui", "intro.create", "intro.enable"));
  journal.clear();
  world.runFrame();
  EXPECT_THAT(journal, ElementsAre("intro.start", "menu.update", "intro.update", "menu.late",
                                   "intro.late", "menu.gui", "intro.gui"));
}

// The second request replaces the first, so "intro" is never loaded.
TEST_F(SceneTest, LoadByNameAndTheLastRequestOfAFrameWins) {
  ASSERT_TRUE(world.openScene(0));
  EXPECT_TRUE(world.loadScene("intro"));
  EXPECT_TRUE(world.loadScene(0));
  world.runFrame();
  EXPECT_EQ(world.activeSceneIndex(), 0);
  EXPECT_NE(world.find("busy"), nullptr);
}

TEST_F(SceneTest, AMissingSceneIsRefusedAndTheCurrentOneStays) {
  ASSERT_TRUE(world.openScene(0));
  LogCapture log;
  // Two scenes have indices 0 and 1, so 2 is the first one past the end.
  EXPECT_FALSE(world.loadScene(2));
  EXPECT_FALSE(world.loadScene(-1));
  EXPECT_FALSE(world.loadScene("ads"));
  world.runFrame();
  EXPECT_EQ(log.countLevel(LogLevel::Error), 3u);
  EXPECT_THAT(log.lines(LogLevel::Error)[0], ::testing::HasSubstr("build index 2"));
  EXPECT_EQ(world.activeSceneIndex(), 0);
  EXPECT_NE(world.find("busy"), nullptr);
}

TEST_F(SceneTest, AnObjectDeepInASurvivorKeepsTheWholeTree) {
  ASSERT_TRUE(world.openScene(0));
  Object& child = world.find("menu")->addChild("panel");
  // Only the child is marked, yet its parent must survive too.
  world.keepAcrossScenes(child);
  world.loadScene(1);
  world.runFrame();
  EXPECT_NE(world.find("menu"), nullptr);
  EXPECT_NE(world.find("panel"), nullptr);
}

}  // namespace
}  // namespace engine
