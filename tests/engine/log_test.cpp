/*
 * Checks who receives a log line: captures, which keep lines in memory for as long as they live,
 * and a file sink, which writes them between being added and being removed.
 */
#include "engine/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

// An inner capture does not hide lines from the outer one, which ends with the three inner lines
// and "after", four in total. Contains compares whole lines, so "Pla" does not match "Play".
TEST(Log, CaptureSeesLevelsAndLinesWhileItLives) {
  LogCapture outer;
  {
    LogCapture inner;
    log::info("Play");
    log::warning("careful");
    log::error("broken");
    EXPECT_EQ(inner.lines(), (std::vector<std::string>{"Play", "careful", "broken"}));
    EXPECT_EQ(inner.countLevel(LogLevel::Warning), 1u);
    EXPECT_TRUE(inner.contains("Play"));
    EXPECT_FALSE(inner.contains("Pla"));
  }
  log::info("after");
  EXPECT_EQ(outer.count("after"), 1u);
  EXPECT_EQ(outer.lines().size(), 4u);
}

TEST(Log, FileSinkAppendsOneLinePerEntry) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("zarvex-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
  // The sink appends, so a file left by an earlier run would add its lines to the expected text.
  std::filesystem::remove(path);
  {
    auto sink = std::make_shared<FileSink>(path.string());
    ASSERT_TRUE(sink->isOpen());
    LogCapture quiet;  // keeps the test's lines off stderr
    log::addSink(sink);
    log::info("NOW_START");
    log::error("no scene 4");
    // Leaves the local pointer as the test's last hold on the sink; it goes at the end of the
    // block, before the file is read back.
    log::removeSink(sink);
    log::info("not in the file");
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[info] NOW_START\n[error] no scene 4\n");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace engine
