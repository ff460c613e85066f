// The video recorder: what it appends plays back with the decoder, the right way up, for the
// right length; bad settings and pictures are refused with one line each.

#include "bindings/video/video_recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bindings/video/film_decoder.h"
#include "engine/audio/audio_clip_decoder.h"
#include "engine/log.h"
#include "engine/render/graphics_device.h"
#include "engine/render/render_texture.h"
#include "tests/bindings/video/test_film.h"
#include "tests/support/graphics_device_or_skip.h"

namespace bindings {
namespace {

using engine::LogCapture;
using engine::LogLevel;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFps = 30;

using Rgb = std::array<int, 3>;

// A picture in GPU row order (bottom row first): `bottom` in the lower half, `top` above it.
std::vector<std::uint8_t> halves(Rgb bottom, Rgb top) {
  // Four bytes for each pixel: 64 * 48 * 4 = 12,288, the size append expects for these settings.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    // With 48 rows, rows 0 to 23 take `bottom` and rows 24 to 47 take `top`.
    const Rgb& c = y < kHeight / 2 ? bottom : top;
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      p[0] = static_cast<std::uint8_t>(c[0]);
      p[1] = static_cast<std::uint8_t>(c[1]);
      p[2] = static_cast<std::uint8_t>(c[2]);
      p[3] = 255;
    }
  }
  return rgba;
}

// The mean colour of rows [rowBegin, rowEnd) of a decoded picture (rows from the top), away
// from the edge between the halves where the encoder blurs.
Rgb meanOfRows(const FilmPicture& picture, int rowBegin, int rowEnd) {
  std::array<double, 3> sum{};
  int count = 0;
  for (int y = rowBegin; y < rowEnd; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++count;
    }
  }
  // Adding 0.5 before the cast rounds to the nearest level; the channels are never negative.
  return {static_cast<int>(sum[0] / count + 0.5), static_cast<int>(sum[1] / count + 0.5),
          static_cast<int>(sum[2] / count + 0.5)};
}

::testing::AssertionResult nearRgb(const Rgb& actual, const Rgb& expected, int tolerance = 6) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(actual[c] - expected[c]) > tolerance) {
      return ::testing::AssertionFailure() << "got (" << actual[0] << ", " << actual[1] << ", "
                                           << actual[2] << "), expected (" << expected[0] << ", "
                                           << expected[1] << ", " << expected[2] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

class VideoRecorderTest : public ::testing::TestWithParam<VideoCodec> {
 protected:
  // Every call makes a new scratch folder, so keep the returned path; a second call with the same
  // name gives another file.
  std::string film(const std::string& name) { return test::scratchFolder() + "/" + name; }
};

TEST_P(VideoRecorderTest, WhatIsAppendedPlaysBackTheRightWayUpForItsLength) {
  const std::string path = film(GetParam() == VideoCodec::Mpeg4 ? "mpeg4.mp4" : "best.mp4");
  // Only the lower half changes colour while the upper stays grey, so one film shows both an
  // upside-down picture and a wrong order of frames.
  const Rgb red{200, 40, 40}, green{40, 200, 40}, blue{40, 40, 200}, grey{128, 128, 128};
  {
    auto recorder = VideoRecorder::open({path, kWidth, kHeight, kFps, GetParam()});
    ASSERT_NE(recorder, nullptr);
    // Three colours of ten pictures at 30 per second make one second of film: red up to 0.33 s,
    // green up to 0.67 s, then blue.
    for (const Rgb& c : {red, green, blue}) {
      for (int i = 0; i < 10; ++i) ASSERT_TRUE(recorder->append(halves(c, grey)));
    }
    EXPECT_EQ(recorder->frameCount(), 30);
    // Until it is finished the film is under its partial name only.
    EXPECT_FALSE(std::filesystem::exists(path));
    // Finishing gives the film its final name, so the checks for the file and the decoder must
    // come after it.
    ASSERT_TRUE(recorder->finish());
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));

  auto decoder = FilmDecoder::open(path);
  ASSERT_NE(decoder, nullptr);
  // The length may be off by one frame, as containers round their times.
  EXPECT_NEAR(decoder->length(), 1.0, 1.0 / kFps);
  EXPECT_EQ(decoder->width(), kWidth);
  struct Expected {
    double seconds;
    Rgb colour;
  };
  // Each time lies well inside its colour's third: at 30 frames a second they fall on frames 4, 15
  // and 25, away from the changes at 10 and 20.
  for (const Expected e : {Expected{0.15, red}, Expected{0.5, green}, Expected{0.85, blue}}) {
    const FilmPicture* picture = decoder->frameAt(e.seconds);
    ASSERT_NE(picture, nullptr);
    // The film's first rows are the picture's top: the grey half.
    EXPECT_TRUE(nearRgb(meanOfRows(*picture, 2, kHeight / 2 - 4), grey)) << e.seconds;
    // Reads rows 28 to 45, leaving out four rows beside the edge at row 24 and two at the
    // picture's border.
    EXPECT_TRUE(nearRgb(meanOfRows(*picture, kHeight / 2 + 4, kHeight - 2), e.colour)) << e.seconds;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoRecorderTest,
                         ::testing::Values(VideoCodec::Best, VideoCodec::Mpeg4),
                         [](const auto& info) {
                           // The name becomes part of the test's name, where googletest takes only
                           // letters, digits and underscores.
                           return std::string(info.param == VideoCodec::Best ? "Best" : "Mpeg4");
                         });

TEST(VideoRecorder, TopDownPicturesKeepTheirTopOnTop) {
  const std::string path = test::scratchFolder() + "/top_down.mkv";
  {
    // There is no call to finish in this block: the recorder's destruction at its end has to
    // complete the film before the decoder opens it.
    auto recorder = VideoRecorder::open({path, kWidth, kHeight, kFps, VideoCodec::Mpeg4});
    ASSERT_NE(recorder, nullptr);
    // In top-down order the first rows are the top, so "bottom" lands on top.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(recorder->append(halves({250, 250, 250}, {5, 5, 5}), FrameRows::TopDown));
  }
  auto decoder = FilmDecoder::open(path);
  ASSERT_NE(decoder, nullptr);
  const FilmPicture* picture = decoder->frameAt(0.0);
  ASSERT_NE(picture, nullptr);
  // The first argument of halves fills rows 0 to 23 of the buffer, and with TopDown those stay the
  // first rows of the film, so the bright colour is expected here.
  EXPECT_TRUE(nearRgb(meanOfRows(*picture, 2, kHeight / 2 - 4), {250, 250, 250}));
}

TEST(VideoRecorder, BadSettingsAreRefusedWithOneLineEach) {
  const std::string path = test::scratchFolder() + "/refused.mp4";
  LogCapture log;
  // Each call spoils one setting: the width, the overall size, the rate, the path and finally the
  // file extension. The codec is left at its default.
  EXPECT_EQ(VideoRecorder::open({path, 63, 48, kFps}), nullptr);
  EXPECT_EQ(VideoRecorder::open({path, 8, 8, kFps}), nullptr);
  EXPECT_EQ(VideoRecorder::open({path, kWidth, kHeight, 0}), nullptr);
  EXPECT_EQ(VideoRecorder::open({"", kWidth, kHeight, kFps}), nullptr);
  EXPECT_EQ(VideoRecorder::open({test::scratchFolder() + "/film.unknownformat", kWidth, kHeight, kFps}), nullptr);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 5u);
  // A refused recording must not leave a file under the final name.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(VideoRecorder, AWrongPictureIsDroppedAndAFinishedRecordingTakesNoMore) {
  const std::string path = test::scratchFolder() + "/dropped.mp4";
  auto recorder = VideoRecorder::open({path, kWidth, kHeight, kFps, VideoCodec::Mpeg4});
  ASSERT_NE(recorder, nullptr);
  // The capture starts after open, so the count below covers only append and finish.
  LogCapture log;
  // Ten bytes are not a picture of 12,288. The picture is dropped without being counted, and the
  // recording stays usable for the next one.
  EXPECT_FALSE(recorder->append(std::vector<std::uint8_t>(10, 0)));
  EXPECT_EQ(recorder->frameCount(), 0);
  ASSERT_TRUE(recorder->append(halves({0, 0, 0}, {0, 0, 0})));
  ASSERT_TRUE(recorder->finish());
  // Finishing again is harmless and repeats the success.
  EXPECT_TRUE(recorder->finish());
  EXPECT_FALSE(recorder->append(halves({0, 0, 0}, {0, 0, 0})));
  EXPECT_FALSE(recorder->append(halves({0, 0, 0}, {0, 0, 0})));
  // One error is for the picture of the wrong size and one for the first append after finish. The
  // second late append also returns false but adds no line, so a caller that goes on sending
  // pictures does not flood the log.
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
  EXPECT_EQ(recorder->frameCount(), 1);
}

// Sound given between the pictures goes in on the recorder's thread beside them: the track
// lasts as long as the pictures, with the loud block where it was placed. A block that is no
// whole number of stereo samples, and sound for a film without a track, are refused at once.
TEST(VideoRecorder, SoundGivenBetweenPicturesLandsWhereItWasPlaced) {
  constexpr int kRate = 48000;
  constexpr int kBlock = kRate / kFps;
  const std::string path = test::scratchFolder() + "/with_sound.mp4";
  {
    VideoRecorderSettings settings{path, kWidth, kHeight, kFps, VideoCodec::Mpeg4};
    settings.audioSampleRate = kRate;
    auto recorder = VideoRecorder::open(settings);
    ASSERT_NE(recorder, nullptr);
    std::vector<float> block(2 * kBlock, 0.0f);
    for (int i = 0; i < kFps; ++i) {
      // Frame 20's sound is loud.
      for (int k = 0; k < kBlock; ++k) {
        const float value = i == 20 ? 0.5f * static_cast<float>(std::sin(0.2 * k)) : 0.0f;
        block[2 * k] = block[2 * k + 1] = value;
      }
      ASSERT_TRUE(recorder->appendAudio(block, std::int64_t{i} * kBlock));
      ASSERT_TRUE(recorder->append(halves({0, 0, 0}, {0, 0, 0})));
    }
    ASSERT_TRUE(recorder->finish());
  }
  const engine::DecodedAudio sound = engine::decodeAudio(path, "with_sound");
  ASSERT_TRUE(sound.clip) << sound.error;
  EXPECT_NEAR(sound.clip->length, 1.0, 0.0015);
  std::size_t first = 0;
  while (first < sound.clip->samples.size() && std::abs(sound.clip->samples[first]) < 2000) ++first;
  EXPECT_NEAR(static_cast<double>(first), 20.0 * kBlock, 64.0);

  LogCapture log;
  VideoRecorderSettings stereo{test::scratchFolder() + "/odd.mp4", kWidth, kHeight, kFps,
                               VideoCodec::Mpeg4};
  stereo.audioSampleRate = kRate;
  auto odd = VideoRecorder::open(stereo);
  ASSERT_NE(odd, nullptr);
  EXPECT_FALSE(odd->appendAudio(std::vector<float>(3, 0.0f), 0));
  auto silent = VideoRecorder::open(
      {test::scratchFolder() + "/silent.mp4", kWidth, kHeight, kFps, VideoCodec::Mpeg4});
  ASSERT_NE(silent, nullptr);
  EXPECT_FALSE(silent->appendAudio(std::vector<float>(2, 0.0f), 0));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
}

// Screens handed over as render textures (read back through pixel buffers, encoded on the
// recorder's thread) give the same film, frame for frame, as the same screens read back at once
// and appended one by one; more frames than the queue holds, and a picture appended between
// them, keep their order.
TEST(VideoRecorder, ScreensReadBackLaterGiveTheSameFilmFrameForFrame) {
  auto device = testing_support::graphicsDeviceOrSkip();
  if (!device) return;
  auto screen = engine::render::RenderTexture::create(*device, kWidth, kHeight,
                                                      engine::render::DepthBuffer::None);
  ASSERT_TRUE(screen.has_value());
  constexpr int kFrames = 3 * VideoRecorder::kQueueDepth;
  const auto draw = [&](int i) {
    device->setTarget(*screen);
    device->clear(engine::render::Color(0.1f * (i % 10), 0.5f, 1.0f - 0.08f * i, 1.0f));
    device->setViewport({0, 0, kWidth / 2, kHeight / 4 + i});
    device->clear(engine::render::Color(1.0f, 0.05f * i, 0.0f, 1.0f));
  };
  const std::string later = test::scratchFolder() + "/read_later.mkv";
  const std::string atOnce = test::scratchFolder() + "/read_at_once.mkv";
  {
    auto a = VideoRecorder::open({later, kWidth, kHeight, kFps, VideoCodec::Mpeg4});
    auto b = VideoRecorder::open({atOnce, kWidth, kHeight, kFps, VideoCodec::Mpeg4});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < kFrames; ++i) {
      draw(i);
      device->setTarget(*screen);
      auto pixels = device->readPixels();
      ASSERT_TRUE(pixels.has_value());
      ASSERT_TRUE(b->append(pixels->pixels()));
      // The middle frame goes in as bytes, between screens still being read.
      ASSERT_TRUE(i == kFrames / 2 ? a->append(pixels->pixels()) : a->appendScreen(*device, *screen));
    }
    EXPECT_EQ(a->frameCount(), kFrames);
    ASSERT_TRUE(a->finish());
    ASSERT_TRUE(b->finish());
  }
  auto fromLater = FilmDecoder::open(later);
  auto fromOnce = FilmDecoder::open(atOnce);
  ASSERT_NE(fromLater, nullptr);
  ASSERT_NE(fromOnce, nullptr);
  EXPECT_NEAR(fromLater->length(), static_cast<double>(kFrames) / kFps, 0.5 / kFps);
  for (int i = 0; i < kFrames; ++i) {
    const double at = (i + 0.5) / kFps;
    const FilmPicture* x = fromLater->frameAt(at);
    ASSERT_NE(x, nullptr) << i;
    const std::vector<std::uint8_t> first = x->rgba;
    const FilmPicture* y = fromOnce->frameAt(at);
    ASSERT_NE(y, nullptr) << i;
    EXPECT_TRUE(first == y->rgba) << "frame " << i;
  }
}

}  // namespace
}  // namespace bindings
