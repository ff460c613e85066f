// The scenes' sounds as the build writes them: each as long as its table says, the loops without
// a seam, and the files read back, sample for sample, by the engine's decoder.

#include "content/tools/scene_sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/audio/audio_clip_decoder.h"
#include "tests/support/temp_folder.h"

namespace content {
namespace {

TEST(SceneSounds, EachIsAudibleForItsLengthAndTheLoopsJoinWithoutAJump) {
  for (const SceneSound& sound : kSceneSounds) {
    SCOPED_TRACE(sound.file);
    const auto samples = synthesise(sound);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(sound.seconds * kSoundSampleRate));
    int loudest = 0;
    for (std::int16_t s : samples) loudest = std::max(loudest, std::abs(int{s}));
    EXPECT_GT(loudest, 3000);
    EXPECT_LT(loudest, 32767) << "clipped";
    const bool loops = std::string(sound.file) == kHoldSound.file ||
                       std::string(sound.file) == kAdsMusicSound.file;
    if (loops) {
      // The step from the last sample back to the first is no bigger than a step inside.
      int largestStep = 0;
      for (std::size_t i = 1; i < samples.size(); ++i)
        largestStep = std::max(largestStep, std::abs(samples[i] - samples[i - 1]));
      EXPECT_LE(std::abs(samples.front() - samples.back()), largestStep);
    }
  }
  EXPECT_TRUE(synthesise({"unknown.wav", 1.0}).empty());
}

TEST(SceneSounds, TheWrittenFilesDecodeToTheSameSamples) {
  const testing_support::TempFolder temp("zarvex-sounds");
  const std::filesystem::path& folder = temp.path();
  ASSERT_EQ(writeSceneSounds(folder.string()), "");
  for (const SceneSound& sound : kSceneSounds) {
    SCOPED_TRACE(sound.file);
    const engine::DecodedAudio decoded = engine::decodeAudio((folder / sound.file).string(), "s");
    ASSERT_TRUE(decoded.clip) << decoded.error;
    EXPECT_EQ(decoded.clip->sampleRate, kSoundSampleRate);
    EXPECT_EQ(decoded.clip->samples, synthesise(sound));
  }
  EXPECT_NE(writeWav("/nonexistent-folder/x.wav", {}, kSoundSampleRate), "");
}

}  // namespace
}  // namespace content
