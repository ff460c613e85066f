// The video player plays the generator's film on the game clock: the picture at t is the colour
// the generator wrote for t, the film ends or loops, and a film that cannot be opened stays black.

#include "bindings/video/video_player.h"
#include "bindings/video/film_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "content/tools/film_timeline.h"
#include "engine/log.h"
#include "engine/world.h"
#include "tests/bindings/video/test_film.h"

namespace content {
// Names the codec in test output.
void PrintTo(FilmCodec codec, std::ostream* out) {
  *out << (codec == FilmCodec::H264 ? "H.264" : "MPEG-4");
}
}  // namespace content

namespace bindings {
namespace {

using content::FilmCodec;
using engine::LogCapture;
using engine::LogLevel;
using engine::SteppedClock;
using engine::World;
using test::colourError;
using test::kFilmFps;
using test::meanColour;
using test::testFilm;

constexpr double kFrame = 1.0 / kFilmFps;
// Levels out of 255 that encoding and the two colour conversions may move a flat colour by (2 at
// most, measured); tight enough that the picture of the frame next to the right one fails in
// the steep gradient before the cut.
constexpr double kColourTolerance = 3.0;

class VideoPlayerTest : public ::testing::Test {
 protected:
  explicit VideoPlayerTest(double frameSeconds = kFrame)
      : world_(std::make_unique<SteppedClock>(frameSeconds)),
        player_(world_.createObject("Screen").addComponent<VideoPlayer>()) {
    player_.path = testFilm();
  }
  LogCapture log_;
  World world_;
  VideoPlayer& player_;
};

struct Moment {
  int frame;
  const char* what;
};

class VideoPlayerCodecTest : public VideoPlayerTest,
                             public ::testing::WithParamInterface<FilmCodec> {};

TEST_P(VideoPlayerCodecTest, ThePictureShowsTheColourWrittenForItsTime) {
  player_.path = testFilm(GetParam());
  player_.play();
  const Moment moments[] = {
      {0, "first frame"},
      {15, "steady"},
      {60, "gradient, a third in"},
      {80, "gradient, near its end"},
      {89, "last frame before the cut"},
      {90, "first frame after the cut"},
      {105, "steady after the cut"},
  };
  int frame = 0;
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    world_.runFrames(m.frame - frame);
    frame = m.frame;
    ASSERT_TRUE(player_.isPlaying());
    EXPECT_EQ(player_.frameIndex(), m.frame);
    const content::Rgb8 written = content::colourAt(m.frame * kFrame);
    EXPECT_LE(colourError(meanColour(player_.pixels(), player_.width(), player_.height()), written),
              kColourTolerance);
  }
  EXPECT_EQ(log_.countLevel(LogLevel::Error), 0u);
}

TEST_P(VideoPlayerCodecTest, PrepareGivesTheFilmsLengthSizeAndRate) {
  player_.path = testFilm(GetParam());
  ASSERT_TRUE(player_.prepare());
  EXPECT_NEAR(player_.length(), test::kFilmSeconds, kFrame);
  EXPECT_DOUBLE_EQ(player_.frameRate(), kFilmFps);
  EXPECT_EQ(player_.width(), test::kFilmWidth);
  EXPECT_EQ(player_.height(), test::kFilmHeight);
  EXPECT_EQ(player_.frameIndex(), -1) << "black until it plays";
}

INSTANTIATE_TEST_SUITE_P(, VideoPlayerCodecTest,
                         ::testing::Values(FilmCodec::H264, FilmCodec::Mpeg4),
                         [](const auto& info) {
                           return std::string(info.param == FilmCodec::H264 ? "H264" : "Mpeg4");
                         });

TEST_F(VideoPlayerTest, AFilmThatDoesNotLoopStopsOnItsLastFrame) {
  player_.play();
  world_.runFrames(test::kFilmFrames - 1);
  EXPECT_TRUE(player_.isPlaying());
  world_.runFrame();
  EXPECT_FALSE(player_.isPlaying());
  EXPECT_DOUBLE_EQ(player_.time(), player_.length());
  EXPECT_EQ(player_.frameIndex(), test::kFilmFrames - 1);
  const std::uint64_t counter = player_.frameCounter();
  world_.runFrames(10);
  EXPECT_EQ(player_.frameCounter(), counter);
  EXPECT_TRUE(log_.contains("video: end " + player_.path));
}

TEST_F(VideoPlayerTest, ALoopingFilmStartsAgainFromItsFirstFrame) {
  player_.loop = true;
  player_.play();
  world_.runFrames(test::kFilmFrames + 15);
  EXPECT_TRUE(player_.isPlaying());
  EXPECT_EQ(player_.frameIndex(), 15);
  EXPECT_NEAR(player_.time(), 15 * kFrame, 1e-6);
  EXPECT_LE(colourError(meanColour(player_.pixels(), player_.width(), player_.height()),
                        content::colourAt(15 * kFrame)),
            kColourTolerance);
}

TEST_F(VideoPlayerTest, PauseHoldsTheTimeAndPictureAndStopRewinds) {
  player_.play();
  world_.runFrames(30);
  player_.pause();
  const std::uint64_t counter = player_.frameCounter();
  world_.runFrames(20);
  EXPECT_FALSE(player_.isPlaying());
  EXPECT_NEAR(player_.time(), 1.0, 1e-6);
  EXPECT_EQ(player_.frameCounter(), counter);
  player_.play();
  world_.runFrames(15);
  EXPECT_EQ(player_.frameIndex(), 45);
  player_.stop();
  EXPECT_EQ(player_.time(), 0.0);
  EXPECT_FALSE(player_.isPlaying());
  player_.play();
  EXPECT_EQ(player_.frameIndex(), 0);
}

TEST_F(VideoPlayerTest, AMissingFilmLogsOneErrorAndThePictureStaysBlack) {
  player_.path = test::scratchFolder() + "/no_such_film.mp4";
  player_.play();
  world_.runFrames(5);
  player_.play();
  world_.runFrames(5);
  EXPECT_EQ(log_.countLevel(LogLevel::Error), 1u);
  EXPECT_EQ(log_.countLevel(LogLevel::Info), 0u);
  EXPECT_FALSE(player_.isPlaying());
  EXPECT_EQ(player_.length(), 0.0);
  EXPECT_EQ(player_.frameCounter(), 0u);
  EXPECT_EQ(player_.frameIndex(), -1);
  EXPECT_EQ(player_.width(), 1);
  EXPECT_EQ(player_.height(), 1);
  EXPECT_THAT(player_.pixels(), ::testing::ElementsAre(0, 0, 0, 255));
}

class VideoPlayerAt60Test : public VideoPlayerTest {
 protected:
  VideoPlayerAt60Test() : VideoPlayerTest(1.0 / 60.0) {}
};

TEST_F(VideoPlayerAt60Test, TheFrameCounterGrowsOnlyWithANewFilmFrame) {
  player_.play();
  const std::uint64_t first = player_.frameCounter();
  EXPECT_EQ(first, 1u);
  world_.runFrames(60);
  EXPECT_EQ(player_.frameCounter(), first + 30);
  EXPECT_EQ(player_.frameIndex(), 30);
}

// Reads the picture in its per-frame call, before the player's own (it is created first).
class EarlyReader : public engine::ComponentBase<EarlyReader> {
 public:
  engine::Ref<VideoPlayer> player;
  std::vector<std::int64_t> seen;

 protected:
  void onUpdate() override { seen.push_back(player->frameIndex()); }
};

TEST(VideoPlayerClock, AReaderEarlierInTheFrameSeesTheFrameDueNow) {
  World world(std::make_unique<SteppedClock>(kFrame));
  EarlyReader& reader = world.createObject("Lamp").addComponent<EarlyReader>();
  VideoPlayer& player = world.createObject("Screen").addComponent<VideoPlayer>();
  player.path = testFilm();
  reader.player = engine::Ref<VideoPlayer>(player);
  player.play();
  world.runFrames(3);
  EXPECT_THAT(reader.seen, ::testing::ElementsAre(1, 2, 3));
}

// The decoding runs one frame ahead, guessing the next frame lasts as long as this one. Whether
// the guess holds (steady 90 Hz), falls short (a hitch) or overshoots (frames that get shorter),
// every picture is the one a decoder asked directly for the same time gives, and steady play
// never seeks.
TEST(VideoPlayerLookAhead, GivesThePicturesOfADirectDecoderWhateverTheFramesLast) {
  auto clock = std::make_unique<SteppedClock>(1.0 / 90.0);
  SteppedClock& steps = *clock;
  World world(std::move(clock));
  VideoPlayer& player = world.createObject("Screen").addComponent<VideoPlayer>();
  player.path = testFilm();
  auto direct = FilmDecoder::open(testFilm());
  ASSERT_TRUE(direct);
  player.play();
  auto check = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      world.runFrame();
      const FilmPicture* expected = direct->frameAt(player.time());
      ASSERT_TRUE(expected);
      ASSERT_EQ(player.frameIndex(), expected->index) << "at " << player.time() << " s";
      ASSERT_EQ(player.pixels(), expected->rgba) << "at " << player.time() << " s";
    }
  };
  check(90);
  EXPECT_EQ(player.seekCount(), 0) << "steady play decodes forward only";
  steps.setFrameSeconds(0.25);
  check(2);
  for (double seconds : {1.0 / 30.0, 1.0 / 60.0, 1.0 / 120.0, 1.0 / 240.0}) {
    steps.setFrameSeconds(seconds);
    check(3);
  }
}

}  // namespace
}  // namespace bindings
