// The parts of a run that can be pinned without running the experience: frame-time figures, the
// summary's shape, the preferences read back, the contact sheet, the recording's sound track and
// the progress line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/run_progress.h"
#include "app/run_recording.h"
#include "app/run_service.h"
#include "app/run_summary.h"
#include "engine/audio/audio_clip_decoder.h"
#include "engine/gui/font.h"
#include "engine/prefs.h"
#include "tests/support/temp_folder.h"

namespace {

struct TempFolder : testing_support::TempFolder {
  TempFolder() : testing_support::TempFolder("zarvex-run-test") {}
};

// The samples go in from 100 down to 1, so the figures cannot depend on arrival order. Nearest
// rank picks an existing sample: the median of 1 to 100 is 50, not 50.5.
TEST(FrameTimes, MedianAndP99AreNearestRank) {
  run::FrameTimes times;
  EXPECT_EQ(times.median(), 0.0);
  for (int i = 100; i >= 1; --i) times.add(i);
  EXPECT_EQ(times.median(), 50.0);
  EXPECT_EQ(times.percentile(99.0), 99.0);
  EXPECT_EQ(times.percentile(100.0), 100.0);
  times.add(1000.0);
  // With 101 samples, 99% is rank 99.99, rounded up to 100, so the answer is 100 and the outlier
  // of 1000 stays out.
  EXPECT_EQ(times.percentile(99.0), 100.0);
}

TEST(Summary, HoldsTheScenesInOrderAndNullsWhatWasNotMeasured) {
  run::Summary s;
  s.scenario = "short";
  s.frames = 120;
  s.scenes = {{0, "Start", 0.0, 1}, {1, "Intro", 1.25, 1}};
  s.prefs = {{"UserName", std::string("Demo")}, {"ZRV_lensDistance", 62.5f}};
  s.logic.add(2.0);
  auto json = run::toJson(s);
  EXPECT_EQ(json["frames"], 120);
  ASSERT_EQ(json["scenes"].size(), 2u);
  EXPECT_EQ(json["scenes"][1]["index"], 1);
  EXPECT_EQ(json["scenes"][1]["name"], "Intro");
  EXPECT_EQ(json["scenes"][1]["at"], 1.25);
  // The event count and the video path were not set above; they must come out as null, not as zero
  // or an empty text.
  EXPECT_TRUE(json["events_stored"].is_null());
  EXPECT_EQ(json["prefs"]["UserName"], "Demo");
  EXPECT_EQ(json["prefs"]["ZRV_lensDistance"], 62.5);
  EXPECT_EQ(json["frame_ms"]["logic"]["median"], 2.0);
  EXPECT_TRUE(json["outputs"]["video"].is_null());
}

TEST(StoredPrefs, AreReadBackWithTheirTypes) {
  TempFolder folder;
  const auto file = folder.path() / "prefs.sqlite";
  {
    // The inner block destroys this handle before the file is read back below.
    auto opened = engine::Prefs::open(file.string());
    ASSERT_TRUE(opened.ok()) << opened.error;
    ASSERT_TRUE(opened.prefs->setFloat("ZRV_lensDistance", 61.5f));
    ASSERT_TRUE(opened.prefs->setInt("Count", 3));
    ASSERT_TRUE(opened.prefs->setString("UserName", "Ann \"A\" Lee"));
  }
  auto prefs = run::readStoredPrefs(file);
  ASSERT_EQ(prefs.size(), 3u);
  EXPECT_EQ(std::get<float>(prefs["ZRV_lensDistance"]), 61.5f);
  EXPECT_EQ(std::get<int>(prefs["Count"]), 3);
  EXPECT_EQ(std::get<std::string>(prefs["UserName"]), "Ann \"A\" Lee");
  // A missing file gives an empty map, not an error.
  EXPECT_TRUE(run::readStoredPrefs(folder.path() / "none.sqlite").empty());
}

TEST(ContactSheet, LaysPicturesOutInRowsUnderTheirLabels) {
  engine::gui::Font font;
  if (!font.available()) GTEST_SKIP() << "DejaVu Sans is not installed";
  run::ContactSheet sheet;
  auto red = *engine::render::CpuTexture::create(800, 450);
  red.fill({1.0f, 0.0f, 0.0f, 1.0f});
  for (int i = 0; i < 5; ++i) sheet.add(red, "2 Cabin  12.0 s");
  auto composed = sheet.compose(font);
  ASSERT_TRUE(composed);
  // Four columns, two rows; each picture halved to the thumbnail width.
  const int cellW = run::kThumbnailWidth + 6;
  // 225 is half of 450. Each cell carries a gap of 6 and the sheet one more at its far edge: with
  // thumbnails 400 wide, 4 * 406 + 6 = 1630.
  const int cellH = 225 + run::kLabelHeight + 6;
  EXPECT_EQ(composed->width(), 4 * cellW + 6);
  EXPECT_EQ(composed->height(), 2 * cellH + 6);
  // Top-left picture: red below its strip (texel rows count from the bottom).
  const int top = composed->height() - 1;
  auto inPicture = composed->texel(6 + 100, top - (6 + run::kLabelHeight + 100));
  EXPECT_FLOAT_EQ(inPicture.r, 1.0f);
  EXPECT_FLOAT_EQ(inPicture.g, 0.0f);
  // Its label strip holds white text on the dark ground.
  int bright = 0;
  // Green tells the white text from the red picture, whose green is 0.
  for (int y = 6; y < 6 + run::kLabelHeight; ++y)
    for (int x = 6; x < 6 + 200; ++x)
      if (composed->texel(x, top - y).g > 0.9f) ++bright;
  EXPECT_GT(bright, 50);
  // The sixth cell is empty ground.
  auto empty = composed->texel(6 + cellW * 2 + 100, top - (6 + cellH + run::kLabelHeight + 100));
  // The fifth picture fills just the first column of the second row; this texel lies in the third.
  EXPECT_LT(empty.r, 0.2f);
}

TEST(ScreenRecording, TheSoundTrackKeepsToThePicturesWhenAScreenIsKeptTwice) {
  TempFolder folder;
  constexpr int kFps = 30;
  constexpr int kRate = 48000;
  constexpr int kBlock = kRate / kFps;
  std::string error;
  auto recording =
      run::ScreenRecording::open(run::RecordMode::Video, folder.path(), 32, 32, kFps, error, kRate);
  ASSERT_NE(recording, nullptr) << error;
  ASSERT_TRUE(recording->wantsSound());
  auto screen = *engine::render::CpuTexture::create(32, 32);
  const std::vector<float> quiet(2 * kBlock, 0.0f);
  std::vector<float> loud(2 * kBlock);
  for (int i = 0; i < kBlock; ++i)
    loud[2 * i] = loud[2 * i + 1] = 0.5f * static_cast<float>(std::sin(0.2 * i));
  // Three frames with their sound, a screen kept a second time (as the last picture of a
  // launch is), then a frame whose sound is loud, then two frames of screen only.
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(recording->addSound(quiet));
    ASSERT_TRUE(recording->add(screen));
  }
  ASSERT_TRUE(recording->add(screen));
  ASSERT_TRUE(recording->addSound(loud));
  ASSERT_TRUE(recording->add(screen));
  ASSERT_TRUE(recording->add(screen));
  ASSERT_TRUE(recording->add(screen));
  ASSERT_TRUE(recording->finish());

  const std::string file = (folder.path() / "run.mp4").string();
  const engine::DecodedAudio sound = engine::decodeAudio(file, "run");
  ASSERT_TRUE(sound.clip) << sound.error;
  // The container keeps lengths to the millisecond.
  EXPECT_NEAR(sound.clip->length, 7.0 / kFps, 0.0015);
  // The loud block sounds with the fifth picture, not the fourth.
  std::size_t first = 0;
  while (first < sound.clip->samples.size() && std::abs(sound.clip->samples[first]) < 2000) ++first;
  EXPECT_NEAR(static_cast<double>(first), 4.0 * kBlock, 64.0);
}

TEST(Reduce, AveragesBoxes) {
  auto picture = *engine::render::CpuTexture::create(4, 2);
  picture.setTexel(0, 0, {1.0f, 1.0f, 1.0f, 1.0f});
  picture.setTexel(1, 0, {1.0f, 1.0f, 1.0f, 1.0f});
  // Each 2x2 box becomes one texel: the left box has two white texels of four, so 0.5.
  auto small = run::reduce(picture, 2);
  ASSERT_EQ(small.width(), 2);
  ASSERT_EQ(small.height(), 1);
  EXPECT_NEAR(small.texel(0, 0).r, 0.5f, 0.01f);
  EXPECT_NEAR(small.texel(1, 0).r, 0.0f, 0.01f);
}

TEST(ProgressLine, NamesSceneTimeFramesAndShare) {
  // The time is rounded, 34.56 to 34.6, but the share is cut, 28.9% to 28%. A share above 1 shows
  // as 100%.
  EXPECT_EQ(run::ProgressLine::format("2 Cabin", 34.56, 2074, 0.289), "2 Cabin  34.6 s  2074 frames  28%");
  EXPECT_EQ(run::ProgressLine::format("0 Start", 0.0, 0, 1.5), "0 Start  0.0 s  0 frames  100%");
}

TEST(RandomSecret, IsLettersAndDigitsAndNeverRepeats) {
  const std::string a = run::randomSecret(40);
  const std::string b = run::randomSecret(40);
  ASSERT_EQ(a.size(), 40u);
  EXPECT_NE(a, b);
  // MatchesRegex must match the whole text, so one other character fails it.
  EXPECT_THAT(a, testing::MatchesRegex("[A-Za-z0-9]+"));
}

}  // namespace

namespace {

TEST(DemoAccount, ComesFromTheAccountFileOrElseTheEnvironment) {
  TempFolder folder;
  const auto file = folder.path() / "account.toml";
  std::ofstream(file) << "[account]\nemail = \"file@example.com\"\npassword = \"from-the-file\"\n";
  ::setenv(run::kDemoEmailVariable, "env@example.com", 1);
  ::setenv(run::kDemoPasswordVariable, "from-the-environment", 1);
  std::string error;
  auto account = run::externalDemoAccount(file, error);
  ASSERT_TRUE(account) << error;
  EXPECT_EQ(account->email, "file@example.com");
  EXPECT_EQ(account->password, "from-the-file");
  account = run::externalDemoAccount(std::nullopt, error);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->password, "from-the-environment");

  // Half an account is none; a file that does not hold both says so, without its contents.
  ::unsetenv(run::kDemoPasswordVariable);
  EXPECT_FALSE(run::externalDemoAccount(std::nullopt, error));
  EXPECT_TRUE(error.empty());
  std::ofstream(file) << "[account]\npassword = \"secret-password\"\nemail = \n";
  EXPECT_FALSE(run::externalDemoAccount(file, error));
  EXPECT_THAT(error, testing::HasSubstr("account.toml:3: not a TOML file"));
  EXPECT_EQ(error.find("secret-password"), std::string::npos);
  ::unsetenv(run::kDemoEmailVariable);
}

}  // namespace
