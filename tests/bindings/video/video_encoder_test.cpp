// The encoder's sound track: blocks that say where they start, with gaps filled and overlaps
// dropped, read back as long as what was given; and what it refuses.

#include "bindings/video/video_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/audio_clip_decoder.h"
#include "tests/bindings/video/test_film.h"

namespace bindings {
namespace {

constexpr int kRate = 48000;

std::unique_ptr<VideoEncoder> openEncoder(const std::string& file, int rate, int channels,
                                          std::string& why) {
  auto opened = VideoEncoder::open(
      {file, "", 64, 48, 30, VideoCodec::Mpeg4, VideoPurpose::Live, rate, channels});
  if (auto* refused = std::get_if<std::string>(&opened)) {
    why = *refused;
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<VideoEncoder>>(opened));
}

TEST(VideoEncoderSound, GapsAreSilenceOverlapsAreDroppedAndTheTrackLastsAsLongAsGiven) {
  const std::string file = test::scratchFolder() + "/sound.mp4";
  std::string why;
  auto encoder = openEncoder(file, kRate, 2, why);
  ASSERT_NE(encoder, nullptr) << why;
  std::vector<float> tone(2 * kRate / 2);  // half a second of a 440 Hz tone, both channels
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i / 2) / kRate));
  std::vector<std::uint8_t> picture(64 * 48 * 4, 128);
  for (int k = 0; k < 45; ++k) ASSERT_EQ(encoder->append(picture, FrameRows::TopDown), "");
  ASSERT_EQ(encoder->appendAudio(tone, 0), "");
  // Again from a quarter second: the first half of it is sound already given.
  ASSERT_EQ(encoder->appendAudio(tone, kRate / 4), "");
  EXPECT_EQ(encoder->audioSampleCount(), kRate * 3 / 4);
  // A gap of a quarter second, then the rest.
  ASSERT_EQ(encoder->appendAudio(tone, kRate), "");
  EXPECT_EQ(encoder->audioSampleCount(), kRate * 3 / 2);
  ASSERT_EQ(encoder->finish(), "");

  const engine::DecodedAudio sound = engine::decodeAudio(file, "sound");
  ASSERT_TRUE(sound.clip) << sound.error;
  EXPECT_NEAR(sound.clip->length, 1.5, 0.005);
  // The gap is silent (away from the codec's smearing at its edges).
  const auto& pcm = sound.clip->samples;
  int loudestInGap = 0;
  for (int i = kRate * 3 / 4 + 2048; i < kRate - 2048; ++i)
    loudestInGap = std::max(loudestInGap, std::abs(int{pcm[static_cast<std::size_t>(i)]}));
  EXPECT_LT(loudestInGap, 100);
  EXPECT_GT(std::abs(int{pcm[kRate / 2 + 91]}) + std::abs(int{pcm[kRate / 2 + 30]}), 3000);
}

TEST(VideoEncoderSound, RefusesBadSoundSettingsAndBlocks) {
  const std::string folder = test::scratchFolder();
  std::string why;
  EXPECT_EQ(openEncoder(folder + "/a.mp4", 1000, 2, why), nullptr);
  EXPECT_NE(why.find("sample rate"), std::string::npos) << why;
  EXPECT_EQ(openEncoder(folder + "/b.mp4", kRate, 3, why), nullptr);
  EXPECT_NE(why.find("channels"), std::string::npos) << why;

  auto silent = openEncoder(folder + "/c.mp4", 0, 2, why);
  ASSERT_NE(silent, nullptr) << why;
  const std::vector<float> block(10, 0.0f);
  EXPECT_NE(silent->appendAudio(block, 0), "");
  auto stereo = openEncoder(folder + "/d.mp4", kRate, 2, why);
  ASSERT_NE(stereo, nullptr) << why;
  EXPECT_NE(stereo->appendAudio(std::vector<float>(9, 0.0f), 0), "");
  EXPECT_NE(stereo->appendAudio(block, std::int64_t{kRate} * 7200), "");
  EXPECT_EQ(stereo->audioSampleCount(), 0);
}

}  // namespace
}  // namespace bindings
