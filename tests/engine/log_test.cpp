/*
 * Follows log entries from the log functions to whatever sinks are installed: captures held in
 * memory, a file, or none when the level is too low. A LogCapture listens from its construction to
 * the end of its scope, so where each block closes decides what it sees. A running World adds a
 * frame stamp to the entries, and that stamp ends with the world.
 */
#include "engine/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/world.h"

namespace engine {
namespace {

TEST(Log, CaptureSeesLevelsAndLinesWhileItLives) {
  // Captures nest without hiding entries from each other: outer gets the three lines logged while
  // inner lives plus "after", hence 4.
  LogCapture outer;
  {
    LogCapture inner;
    log::info("Play");
    log::warning("careful");
    log::error("broken");
    EXPECT_EQ(inner.lines(), (std::vector<std::string>{"Play", "careful", "broken"}));
    EXPECT_EQ(inner.countLevel(LogLevel::Warning), 1u);
    EXPECT_TRUE(inner.contains("Play"));
    // A line has to match as a whole; "Pla" is only the start of "Play" and so is not found.
    EXPECT_FALSE(inner.contains("Pla"));
  }
  log::info("after");
  EXPECT_EQ(outer.count("after"), 1u);
  EXPECT_EQ(outer.lines().size(), 4u);
}

TEST(Log, FileSinkAppendsOneLinePerEntry) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("zarvex-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
  // The name depends only on the seed, so a file from an earlier run may exist, and the sink would
  // append to it.
  std::filesystem::remove(path);
  {
    auto sink = std::make_shared<FileSink>(path.string());
    ASSERT_TRUE(sink->isOpen());
    LogCapture quiet;  // keeps the test's lines off stderr
    log::addSink(sink);
    log::info("NOW_START");
    log::error("no scene 4");
    log::removeSink(sink);
    log::info("not in the file");
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // Each line starts with the wall clock's time of day, HH:MM:SS.mmm.
  EXPECT_THAT(text.str(), testing::MatchesRegex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9] \\[info\\] NOW_START\n"
                                                "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9] \\[error\\] no scene 4\n"));
  std::filesystem::remove(path);
}

// A helper component that logs from its per-frame hook.
class Chatty final : public ComponentBase<Chatty> {
 public:
  void onUpdate() override { log::info("tick"); }
};

TEST(Log, LinesWrittenInAFrameCarryItsNumberAndGameTime) {
  std::optional<LogStamp> inFrame;
  {
    World world(std::make_unique<SteppedClock>(0.25));
    world.createObject("chatty").addComponent<Chatty>();
    world.runFrames(3);
    // Copied out while the world is alive, because currentStamp() is empty once the block ends.
    // Three frames of 0.25 s give 0.75.
    inFrame = log::currentStamp();
  }
  ASSERT_TRUE(inFrame);
  EXPECT_EQ(inFrame->frame, 3);
  EXPECT_DOUBLE_EQ(inFrame->gameSeconds, 0.75);
  EXPECT_EQ(formatLogLine(LogLevel::Warning, "tick", inFrame), "frame 3 0.750 s [warning] tick");
  // Once the world is gone its frames no longer stamp what is written.
  EXPECT_FALSE(log::currentStamp());
  EXPECT_EQ(formatLogLine(LogLevel::Info, "done", log::currentStamp()), "[info] done");
}

TEST(Log, LinesBelowTheMinimumLevelReachNoSink) {
  LogCapture capture;
  // The minimum level belongs to the log as a whole, not to the capture, so it is put back for the
  // tests that follow.
  const LogLevel before = log::minimumLevel();
  log::setMinimumLevel(LogLevel::Warning);
  log::info("quiet");
  log::warning("loud");
  log::setMinimumLevel(before);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"loud"}));
  EXPECT_EQ(logLevelFromName("error"), LogLevel::Error);
  EXPECT_EQ(logLevelFromName("verbose"), std::nullopt);
}

}  // namespace
}  // namespace engine
