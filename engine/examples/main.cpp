// A tour of the engine core in two scenes: a title scene whose delayed call loads the game
// scene, a music object that survives the change and beats from a routine, and a countdown
// routine in the game scene that quits the app. Runs headless on a stepped clock.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/log.h"
#include "engine/world.h"

namespace {

using namespace engine;

// The delayed call refers to its method by name, so the string given to callLater must match the
// one in the operations table.
class Title final : public ComponentBase<Title> {
 public:
  double showSeconds = 0.5;

  void Advance() {
    log::info("title: loading the game");
    // Only requests the change: the scene is replaced in the SceneLoad phase, at the end of the
    // frame.
    world().loadScene("game");
  }
  std::span<const NamedOperation> operations() const override {
    static constexpr NamedOperation table[] = {operation<&Title::Advance>("Advance")};
    return table;
  }

 protected:
  void onStart() override {
    log::info("title: shown");
    callLater("Advance", showSeconds);
  }
};

class Music final : public ComponentBase<Music> {
 public:
  double beatSeconds = 0.25;
  int beats = 0;

 protected:
  void onStart() override {
    // Has to happen while the title scene is still open, or the object would go away with it.
    world().keepAcrossScenes(object());
    (void)startRoutine(play());
  }

 private:
  Routine play() {
    // The loop has no exit of its own. Waiting comes first, so the first beat is logged one
    // interval after the start.
    for (;;) {
      co_await waitSeconds(beatSeconds);
      ++beats;
      log::info("music: beat " + std::to_string(beats) + " in scene " + world().activeSceneName());
    }
  }
};

class Countdown final : public ComponentBase<Countdown> {
 public:
  int from = 3;

 protected:
  void onStart() override { (void)startRoutine(count()); }

 private:
  // With from = 3 it logs 3, 2 and 1, waiting 0.2 seconds after each, and quits about 0.6 seconds
  // after its start. A value of zero or less quits without counting.
  Routine count() {
    for (int i = from; i > 0; --i) {
      log::info("game: " + std::to_string(i));
      co_await waitSeconds(0.2);
    }
    log::info("game: done after frame " + std::to_string(world().time().frameCount()));
    world().quit();
  }
};

void printHelp() {
  std::puts(
      "usage: engine_example [--max-frames N]\n"
      "Runs two small scenes on a stepped 60 Hz clock and logs what happens.\n"
      "  --max-frames N   stop after N frames even if the app has not quit (default 600)");
}

}  // namespace

int main(int argc, char** argv) {
  int maxFrames = 600;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      printHelp();
      return 0;
    }
    // A missing, non-numeric or non-positive count falls through to the error below. As the index
    // has already moved on, "--max-frames abc" reports "abc" as the bad argument.
    if (arg == "--max-frames" && i + 1 < argc) {
      maxFrames = std::atoi(argv[++i]);
      if (maxFrames > 0) continue;
    }
    std::fprintf(stderr, "engine_example: bad argument \"%s\"\n", argv[i]);
    printHelp();
    return 2;
  }

  // Each frame is one sixtieth of a second, so the title's 0.5 seconds take about 30 frames and
  // the countdown about 36, well within the default limit.
  World world(std::make_unique<SteppedClock>(1.0 / 60.0));
  SceneList scenes;
  scenes.add("title", [](World& w) {
    w.createObject("title").addComponent<Title>();
    w.createObject("music").addComponent<Music>();
  });
  scenes.add("game", [](World& w) { w.createObject("countdown").addComponent<Countdown>(); });
  world.setScenes(std::move(scenes));
  if (!world.openScene(0)) return 1;

  int frames = 0;
  while (world.running() && frames < maxFrames) {
    world.runFrame();
    ++frames;
  }
  // Tells the two ways out of the loop apart: quitting during the last permitted frame still
  // counts as success.
  if (world.running()) {
    log::error("engine_example: still running after " + std::to_string(frames) + " frames");
    return 1;
  }
  return 0;
}
