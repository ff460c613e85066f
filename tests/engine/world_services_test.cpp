// The world's services as components meet them inside a frame: input and sensors sampled once
// at the start of the frame, the preference store in the persistent data folder, the device's
// quit ending the run.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/log.h"
#include "engine/world.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

// Asks for the escape key and the compass heading once in each update, so the two lists hold one
// entry per frame and a test can read off when a value arrived. Holding q makes it ask the device
// to quit, after that frame's entries are written.
class EscapeWatcher : public ComponentBase<EscapeWatcher> {
 public:
  std::vector<bool> downs;
  std::vector<float> headings;

 protected:
  void onUpdate() override {
    downs.push_back(world().input().keyDown("escape"));
    headings.push_back(world().device().compassHeading());
    if (world().input().keyHeld("q")) world().device().quit();
  }
};

TEST(WorldServices, InputAndSensorsAreSampledOncePerFrame) {
  World world;
  EscapeWatcher& w = world.createObject("w").addComponent<EscapeWatcher>();
  world.device().setCompassEnabled(true);
  world.runFrame();
  // The key and the heading are set between frames, so the next frame is the first that can see
  // them.
  world.input().scriptedSource()->tapKey("escape");
  world.device().scriptedSensorSource()->setCompassHeading(90.0f);
  world.runFrames(2);
  // The tap counts as going down in the second frame only, while the heading stays at 90 until it
  // is set again.
  EXPECT_EQ(w.downs, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(w.headings, (std::vector<float>{0.0f, 90.0f, 90.0f}));
}

TEST(WorldServices, TheSystemsQuitEndsTheRunAtTheEndOfTheFrame) {
  World world;
  EscapeWatcher& w = world.createObject("w").addComponent<EscapeWatcher>();
  world.runFrame();
  world.input().scriptedSource()->pressKey("q");
  // Five frames are asked for but one runs. The frame that sees q completes, and with the frame
  // before it that makes two entries.
  world.runFrames(5);
  EXPECT_FALSE(world.running());
  EXPECT_EQ(w.downs.size(), 2u);
}

TEST(WorldServices, PreferencesLiveInThePersistentDataFolderAndSurviveARestart) {
  const testing_support::TempFolder folder("zarvex-world");
  DeviceProfile profile;
  // The test does not create this folder; opening the store has to.
  profile.persistentDataPath = (folder.path() / "files").string();
  {
    // The inner scope destroys the first world, and with it its store, before the second world
    // opens the same file.
    World first(std::make_unique<SteppedClock>(), profile);
    ASSERT_NE(first.prefs(), nullptr);
    ASSERT_TRUE(first.prefs()->setFloat("ZRV_lensDistance", 62.5f));
  }
  // The store and its folder are their owner's alone, also when an older build left them open.
  namespace fs = std::filesystem;
  const fs::path file = folder.path() / "files" / "prefs.sqlite";
  // Widens the permissions on purpose, so the exact checks below pass only if opening the store
  // narrows them again.
  fs::permissions(file, fs::perms::others_read | fs::perms::group_read, fs::perm_options::add);
  fs::permissions(file.parent_path(), fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  World second(std::make_unique<SteppedClock>(), profile);
  ASSERT_NE(second.prefs(), nullptr);
  EXPECT_FLOAT_EQ(second.prefs()->getFloat("ZRV_lensDistance"), 62.5f);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
  // SQLite may keep a write-ahead log and a shared memory file beside the database. They can be
  // absent, so each is checked only if it exists, and only for the bits of other users.
  for (const char* companion : {"-wal", "-shm"}) {
    fs::path path = file.string() + companion;
    if (fs::exists(path)) {
      EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_all, fs::perms::none) << path;
    }
  }
}

TEST(WorldServices, AStoreThatCannotOpenIsReportedOnce) {
  const testing_support::TempFolder folder("zarvex-world");
  // A plain file where the data folder should be: nothing can be created below it.
  { std::FILE* f = std::fopen((folder.path() / "blocked").c_str(), "w"); std::fclose(f); }
  DeviceProfile profile;
  profile.persistentDataPath = (folder.path() / "blocked").string();
  World world(std::make_unique<SteppedClock>(), profile);
  // Capturing starts when the world already exists, so the one error counted comes from the first
  // prefs() call. The second call returns null again without logging.
  LogCapture log;
  EXPECT_EQ(world.prefs(), nullptr);
  EXPECT_EQ(world.prefs(), nullptr);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

class PollReader : public ComponentBase<PollReader> {
 public:
  // Read without a check in each update, so a test must set it before the first frame. The counter
  // stays the test's own.
  const int* polls = nullptr;
  std::vector<int> seen;

 protected:
  void onUpdate() override { seen.push_back(*polls); }
};

TEST(WorldServices, PollersRunBeforeComponentsAndStopWithTheirConnection) {
  World world;
  int polls = 0;
  PollReader& reader = world.createObject("r").addComponent<PollReader>();
  reader.polls = &polls;
  {
    // The poller lasts as long as this object. Its scope ends after two frames, so the third
    // leaves the counter at 2.
    World::PollerConnection connection = world.addPoller([&] { ++polls; });
    world.runFrames(2);
  }
  world.runFrame();
  // If the poller ran after the components, the reader would have seen 0, 1, 2.
  EXPECT_EQ(reader.seen, (std::vector<int>{1, 2, 2}));
}

// Writes the frame count in its late hook, as the rig writes the head pose.
class LateWriter : public ComponentBase<LateWriter> {
 public:
  std::int64_t written = 0;

 protected:
  void onLateUpdate() override { written = world().time().frameCount(); }
};

TEST(WorldServices, ARenderPollerRunsInTheRenderPhaseAndSeesWhatTheLatePhaseWrote) {
  World world;
  LateWriter& writer = world.createObject("w").addComponent<LateWriter>();
  std::vector<std::pair<FramePhase, std::int64_t>> seen;
  World::PollerConnection connection =
      world.addPoller([&] { seen.emplace_back(world.phase(), writer.written); }, FramePhase::Render);
  world.runFrames(2);
  // The frame count is 1 during the first frame. A poller running before the late hooks would have
  // recorded 0 and 1 instead.
  EXPECT_EQ(seen, (std::vector<std::pair<FramePhase, std::int64_t>>{{FramePhase::Render, 1},
                                                                     {FramePhase::Render, 2}}));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A type declared only in this test, so the lookup can rest on nothing but the type itself.
struct Overlay {
  int draws = 0;
};

TEST(WorldServices, HigherLayersAttachServicesByType) {
  World world;
  EXPECT_EQ(world.services().get<Overlay>(), nullptr);
  Overlay first, second;
  world.services().attach(first);
  // Attaching a second object of the same type replaces the first. The lookup gives back the
  // address of the caller's own object, not a copy.
  world.services().attach(second);
  EXPECT_EQ(world.services().get<Overlay>(), &second);
  world.services().detach<Overlay>();
  EXPECT_EQ(world.services().get<Overlay>(), nullptr);
}

// Counts the live copies, so a test sees when the world lets its kept state go.
struct KeptState {
  // Raised by the constructor and lowered by the destructor. Copying is deleted, so no instance
  // can appear uncounted.
  static inline int alive = 0;
  int value = 0;
  KeptState() { ++alive; }
  ~KeptState() { --alive; }
  KeptState(const KeptState&) = delete;
  KeptState& operator=(const KeptState&) = delete;
};

TEST(WorldServices, EachWorldKeepsStateOfItsOwnUntilItGoes) {
  {
    World first;
    // Held by pointer so that it can be destroyed while the first world lives on.
    auto second = std::make_unique<World>();
    first.services().kept<KeptState>().value = 7;
    // The state is made on first use and the same object is returned afterwards, so the 7 written
    // above is still there later.
    EXPECT_EQ(&first.services().kept<KeptState>(), &first.services().kept<KeptState>());
    EXPECT_EQ(second->services().kept<KeptState>().value, 0);
    EXPECT_EQ(KeptState::alive, 2);
    EXPECT_EQ(first.services().get<KeptState>(), nullptr) << "kept, not attached";
    second.reset();
    EXPECT_EQ(KeptState::alive, 1);
    EXPECT_EQ(first.services().kept<KeptState>().value, 7);
  }
  EXPECT_EQ(KeptState::alive, 0);
}

}  // namespace
}  // namespace engine
