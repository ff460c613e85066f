// The mix as the loopback device renders it: where a source is heard from, when it is silent,
// how many samples a frame gives, and clips decoded from files.

#include "engine/audio/audio_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/audio/audio_clip_decoder.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/sound_source.h"
#include "engine/log.h"
#include "tests/engine/audio/audio_files.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

// Builds sounds and small scenes in memory and checks the samples the audio device gives back, so
// no speaker is needed. A Mix ties a world on a stepped clock to a loopback device; a test puts
// sources in it, runs frames through it and judges the left and right loudness or the raw samples.
// Device tests check that the device opened before they run a frame, because running one reads the
// mix through it. The decoder tests at the end go through real files in the temporary directory
// instead.
constexpr int kRate = 48000;

// The peak of 12000 is about 0.37 of the 16-bit full scale. The frequencies and lengths used with
// looping sources give whole numbers of cycles, such as 440 Hz for 1 s, so the last sample leads
// smoothly back into the first and a loop adds no click.
std::shared_ptr<const AudioClip> tone(double frequency, double seconds, const char* name = "tone") {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->sampleRate = kRate;
  clip->samples.resize(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < clip->samples.size(); ++i)
    clip->samples[i] = static_cast<std::int16_t>(
        12000.0 * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / kRate));
  clip->length = seconds;
  return clip;
}

struct Loudness {
  double left = 0.0;
  double right = 0.0;
  double total() const { return left + right; }
};

// The mix is interleaved, left sample first: 1600 floats are 800 stereo frames. An empty mix
// leaves both sides at 0, and pure silence gives exactly 0, which lets tests compare with 0.0 for
// equality.
Loudness rms(std::span<const float> mix) {
  Loudness l;
  const std::size_t frames = mix.size() / 2;
  for (std::size_t i = 0; i < frames; ++i) {
    l.left += mix[2 * i] * mix[2 * i];
    l.right += mix[2 * i + 1] * mix[2 * i + 1];
  }
  if (frames > 0) {
    l.left = std::sqrt(l.left / frames);
    l.right = std::sqrt(l.right / frames);
  }
  return l;
}

// Members are destroyed in reverse order, so the device goes before the world it was attached to,
// and the destructor detaches it before either goes. The device may be null when loopback did not
// open.
class Mix {
 public:
  explicit Mix(bool hrtf = false) {
    device_ = AudioDevice::openLoopback({kRate, hrtf});
    if (device_) device_->attach(world_);
    head_ = &world_.createObject("Head");
    head_->addComponent<AudioListener>();
  }
  ~Mix() {
    if (device_) device_->detach();
  }
  AudioDevice* device() { return device_.get(); }
  World& world() { return world_; }
  Object& head() { return *head_; }
  // The source is returned without being started, so a test can still change its pitch or spatial
  // flag before it calls play(). The world owns the component; the reference is good only while
  // the Mix lives.
  SoundSource& source(Vec3 at, std::shared_ptr<const AudioClip> clip, bool loop = true) {
    Object& o = world_.createObject("Speaker");
    o.transform().setLocalPosition(at);
    auto& s = o.addComponent<SoundSource>();
    s.clip = std::move(clip);
    s.loop = loop;
    return s;
  }
  // The loudness of the next `frames` frames together.
  Loudness listen(int frames) {
    // Samples of all the frames are gathered before the RMS is taken, so 20 frames give one level
    // over a third of a second rather than an average of 20 levels.
    std::vector<float> all;
    for (int i = 0; i < frames; ++i) {
      world_.runFrame();
      auto m = device_->frameMix();
      all.insert(all.end(), m.begin(), m.end());
    }
    return rms(all);
  }

 private:
  // Each frame advances the clock by 1/60 s however long it really takes, which makes a frame
  // 48000 / 60 = 800 samples long.
  World world_{std::make_unique<SteppedClock>(1.0 / 60.0)};
  std::unique_ptr<AudioDevice> device_;
  Object* head_ = nullptr;
};

// The parameter switches HRTF on or off; the same expectation must hold for both ways of placing a
// sound.
class AudioDeviceTest : public ::testing::TestWithParam<bool> {};

TEST_P(AudioDeviceTest, ASourceToTheRightIsLouderOnTheRightUntilTheHeadTurnsRound) {
  Mix mix(GetParam());
  ASSERT_NE(mix.device(), nullptr);
  EXPECT_EQ(mix.device()->hrtfEnabled(), GetParam());
  mix.source({2.0f, 0.0f, 0.0f}, tone(440.0, 1.0)).play();
  const Loudness facing = mix.listen(20);
  EXPECT_GT(facing.right, 1.5 * facing.left) << facing.left << " " << facing.right;
  mix.head().transform().setLocalEulerAngles({0.0f, 180.0f, 0.0f});
  mix.listen(2);  // the turn reaches the ears in its own frame; skip the frame it happens in
  const Loudness turned = mix.listen(20);
  EXPECT_GT(turned.left, 1.5 * turned.right) << turned.left << " " << turned.right;
}

INSTANTIATE_TEST_SUITE_P(, AudioDeviceTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hrtf" : "StereoPanning"; });

TEST(AudioDevice, FarSourcesAreQuieterAndTwoDimensionalOnesAreNotPlaced) {
  Mix near;
  Mix far;
  Mix menu;
  ASSERT_NE(near.device(), nullptr);
  near.source({0.0f, 0.0f, 2.0f}, tone(440.0, 1.0)).play();
  far.source({0.0f, 0.0f, 8.0f}, tone(440.0, 1.0)).play();
  // This source is 30 units to the right. Were it placed, it would be faint and lean to one side;
  // equal channels and a level above the source at 2 units show that its position is ignored.
  SoundSource& flat = menu.source({30.0f, 0.0f, 0.0f}, tone(440.0, 1.0));
  flat.spatial = false;
  flat.play();
  const Loudness n = near.listen(10), f = far.listen(10), m = menu.listen(10);
  // Inverse distance: four times as far, a quarter of the level.
  EXPECT_NEAR(f.total() / n.total(), 0.25, 0.05);
  EXPECT_NEAR(m.left, m.right, 1e-6);
  EXPECT_GT(m.total(), n.total());
}

TEST(AudioDevice, AStoppedOrPausedSourceIsSilentFromTheNextFrame) {
  Mix mix;
  ASSERT_NE(mix.device(), nullptr);
  SoundSource& s = mix.source({0.0f, 0.0f, 1.0f}, tone(440.0, 2.0));
  s.play();
  EXPECT_GT(mix.listen(3).total(), 0.01);
  s.stop();
  EXPECT_EQ(mix.listen(1).total(), 0.0);
  s.play();
  EXPECT_GT(mix.listen(3).total(), 0.01);
  s.pause();
  EXPECT_EQ(mix.listen(3).total(), 0.0);
  s.resume();
  EXPECT_GT(mix.listen(1).total(), 0.01);
  // A stopped game clock holds what plays.
  mix.world().time().setTimeScale(0.0f);
  // The level of this frame is dropped, so sound left in the frame where the time scale changes
  // does not fail the test.
  mix.listen(1);
  EXPECT_EQ(mix.listen(2).total(), 0.0);
}

TEST(AudioDevice, EachFrameMixesExactlyTheSamplesItLastsAndTheSameRunGivesTheSameSamples) {
  std::vector<std::vector<float>> runs;
  for (int run = 0; run < 2; ++run) {
    Mix mix(true);
    ASSERT_NE(mix.device(), nullptr);
    // The half-second clip plays through twice in the 60 frames, so the comparison of the two runs
    // covers the loop's seam too.
    mix.source({1.0f, 0.5f, 2.0f}, tone(300.0, 0.5)).play();
    std::vector<float> all;
    for (int frame = 1; frame <= 60; ++frame) {
      mix.world().runFrame();
      ASSERT_EQ(mix.device()->frameMix().size(), 2u * 800u);
      // Frame 1 starts at sample 0 and frame 60 at 47200; its 800 samples bring the total to
      // 48000, with no gap or overlap between frames.
      ASSERT_EQ(mix.device()->frameMixStart(), (frame - 1) * 800);
      all.insert(all.end(), mix.device()->frameMix().begin(), mix.device()->frameMix().end());
    }
    EXPECT_EQ(mix.device()->mixedSamples(), kRate);
    runs.push_back(std::move(all));
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST(AudioDevice, PitchAndTheTimeScaleRunTheClockAndTheVoiceAlike) {
  Mix mix;
  ASSERT_NE(mix.device(), nullptr);
  // Four seconds without looping leave room for the one second of clip that is played, so neither
  // position can wrap or reach the end.
  SoundSource& s = mix.source({0.0f, 0.0f, 1.0f}, tone(440.0, 4.0), false);
  s.setPitch(2.0f);
  mix.world().time().setTimeScale(0.5f);
  s.play();
  mix.listen(60);
  // One second of frames at half the game's speed and twice the clip's: one second of clip.
  EXPECT_NEAR(s.time(), 1.0, 1e-6);
  // The voice's position is held to 0.02 s, or 960 samples at 48000 Hz, a little more than one
  // frame; the source's own clock above must agree far more closely.
  EXPECT_NEAR(mix.device()->voiceOffset(s), 1.0, 0.02);
}

TEST(AudioDevice, WithoutASoundDeviceTheOutputIsNoneWithOneInfoLineAndNoError) {
  // The capture has to exist before the output is opened, or the line logged on opening would be
  // missed. Either branch below passes, so the test runs on machines with and without a sound
  // device.
  LogCapture log;
  auto output = AudioDevice::openOutput();
  EXPECT_EQ(log.countLevel(LogLevel::Error) + log.countLevel(LogLevel::Warning), 0u);
  ASSERT_EQ(log.lines().size(), 1u);
  if (output) {
    EXPECT_THAT(log.lines()[0], ::testing::StartsWith("audio: playing through"));
    EXPECT_FALSE(output->isLoopback());
    EXPECT_TRUE(output->frameMix().empty());
  } else {
    EXPECT_EQ(log.lines()[0], "audio: no sound device; the run goes on silently");
  }
}

TEST(AudioClipDecoder, ReadsWavOggAndMp3AsMonoClipsOfTheirLength) {
  const testing_support::TempFolder temp("zarvex-audio");
  const std::filesystem::path& folder = temp.path();
  struct Case {
    const char* file;
    const char* encoder;
    int channels;
  };
  for (const Case& c : {Case{"tone.wav", "pcm_s16le", 1}, Case{"tone.ogg", "libvorbis", 2},
                        Case{"tone.mp3", "libmp3lame", 2}}) {
    SCOPED_TRACE(c.file);
    const std::string path = (folder / c.file).string();
    const std::string written = test::writeTone(path, c.encoder, 1000.0, 1.0, 44100, c.channels);
    // An empty string means the file was written. A failure moves on to the next format, so one
    // missing encoder does not hide the results of the others.
    if (!written.empty()) {
      ADD_FAILURE() << "cannot write the test file: " << written;
      continue;
    }
    DecodedAudio decoded = decodeAudio(path, "tone");
    ASSERT_TRUE(decoded.clip) << decoded.error;
    EXPECT_EQ(decoded.clip->sampleRate, 44100);
    // Codecs pad to whole blocks of their own.
    EXPECT_NEAR(decoded.clip->length, 1.0, 0.06);
    const auto& pcm = decoded.clip->samples;
    // Skips the first 4410 samples (0.1 s), where a codec's padding may lie, and measures the next
    // 22050, which end at 26460, well inside a clip of about 44100.
    EXPECT_NEAR(test::toneFrequency(pcm.data() + 4410, 44100 / 2, 44100), 1000.0, 5.0);
  }
}

TEST(AudioClipDecoder, AFileThatCannotBeDecodedIsOneErrorLineAndASilentSource) {
  // The process id in the name keeps test processes that run at the same time from sharing the
  // file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("zarvex-not-audio-" + std::to_string(::getpid()) + ".ogg");
  // The unnamed stream closes at the end of the statement, so the text is on disk before the clip
  // is loaded.
  std::ofstream(path) << "this is no Ogg stream";
  LogCapture log;
  auto clip = loadAudioClip(path.string(), "broken", true);
  // Removed before the first assertion, so a failing test leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_NE(clip, nullptr);
  EXPECT_FALSE(clip->audible());
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  EXPECT_THAT(log.lines(LogLevel::Error)[0], ::testing::HasSubstr("sound: cannot decode"));

  Mix mix;
  ASSERT_NE(mix.device(), nullptr);
  SoundSource& s = mix.source({0.0f, 0.0f, 1.0f}, clip);
  s.play();
  EXPECT_EQ(mix.listen(3).total(), 0.0);
  // Still the one error from loading: playing the broken clip for three frames adds none.
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
}

}  // namespace
}  // namespace engine
