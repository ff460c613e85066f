// The film's sound, mixed on the loopback device as a run mixes it: the click of the start
// comes with the film's first picture, and in a recording of the screen and the mix the film's
// marker tones sound with the pictures that show their marker.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bindings/video/film_decoder.h"
#include "bindings/video/video_encoder.h"
#include "bindings/video/video_player.h"
#include "content/tools/film_picture.h"
#include "content/tools/film_timeline.h"
#include "engine/audio/audio_clip_decoder.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/sound_source.h"
#include "engine/log.h"
#include "engine/world.h"
#include "tests/bindings/video/test_film.h"

namespace bindings {
namespace {

constexpr int kFps = 60;
constexpr int kRate = 48000;
constexpr int kSamplesPerFrame = kRate / kFps;

// Starts the film and copies the click template in one per-frame call, as the cabin's switch does.
class Starter final : public engine::ComponentBase<Starter> {
 public:
  engine::Ref<VideoPlayer> player;
  std::shared_ptr<engine::Object> click;
  std::int64_t atFrame = 0;
  std::int64_t startedInFrame = -1;

 protected:
  void onUpdate() override {
    if (world().time().frameCount() != atFrame) return;
    player->play();
    world().instantiate(*click);
    startedInFrame = world().time().frameCount();
  }
};

std::shared_ptr<engine::Object> clickTemplate(float volume) {
  auto knock = std::make_shared<engine::AudioClip>();
  knock->name = "click";
  knock->sampleRate = kRate;
  for (int i = 0; i < kRate / 10; ++i)
    knock->samples.push_back(static_cast<std::int16_t>(
        20000.0 * std::exp(-i / 480.0) * std::sin(2.0 * std::numbers::pi * 1800.0 * i / kRate)));
  knock->length = 0.1;
  auto click = engine::Object::makeTemplate("Click");
  auto& sound = click->addComponent<engine::SoundSource>();
  sound.clip = knock;
  sound.playOnAwake = true;
  sound.volume = volume;
  click->transform().setLocalPosition({0.5f, 0.0f, 0.5f});
  return click;
}

// A cabin in brief: ears at the origin, the film's sound from a speaker in front, and the
// starter. Every frame's mix is kept.
class FilmSoundTest : public ::testing::Test {
 protected:
  void build(float filmVolume, float clickVolume, std::int64_t startFrame) {
    device_ = engine::AudioDevice::openLoopback({kRate, true});
    ASSERT_NE(device_, nullptr);
    device_->attach(world_);
    world_.createObject("Head").addComponent<engine::AudioListener>();
    engine::Object& speaker = world_.createObject("Speaker");
    speaker.transform().setLocalPosition({0.0f, 0.0f, 2.0f});
    auto& sound = speaker.addComponent<engine::SoundSource>();
    sound.volume = filmVolume;
    sound.minDistance = 3.0f;
    player_ = &world_.createObject("FilmPlayer").addComponent<VideoPlayer>();
    player_->path = test::testFilm();
    player_->audioOutput = sound;
    ASSERT_TRUE(player_->prepare());
    starter_ = &world_.createObject("Switch").addComponent<Starter>();
    starter_->player = *player_;
    starter_->click = clickTemplate(clickVolume);
    starter_->atFrame = startFrame;
  }
  ~FilmSoundTest() override {
    if (device_) device_->detach();
  }
  // The first sample of the kept mix louder than `level` in either channel, or -1.
  std::int64_t onset(double level) const {
    for (std::size_t i = 0; i < mix_.size(); ++i)
      if (std::abs(mix_[i]) > level) return static_cast<std::int64_t>(i / 2);
    return -1;
  }
  void runFrame() {
    world_.runFrame();
    auto m = device_->frameMix();
    mix_.insert(mix_.end(), m.begin(), m.end());
  }

  engine::LogCapture log_;
  engine::World world_{std::make_unique<engine::SteppedClock>(1.0 / kFps)};
  std::unique_ptr<engine::AudioDevice> device_;
  VideoPlayer* player_ = nullptr;
  Starter* starter_ = nullptr;
  std::vector<float> mix_;
};

TEST_F(FilmSoundTest, TheClickStartsWithinOneFrameOfTheFilmsStartFrame) {
  build(0.0f, 1.0f, 10);
  for (int i = 0; i < 20; ++i) runFrame();
  ASSERT_EQ(starter_->startedInFrame, 10);
  // Frame N's mix holds samples (N - 1) .. N of the frame length.
  const std::int64_t filmStart = (starter_->startedInFrame - 1) * kSamplesPerFrame;
  const std::int64_t click = onset(0.01);
  ASSERT_GE(click, 0);
  EXPECT_GE(click, filmStart);
  EXPECT_LT(click, filmStart + kSamplesPerFrame) << click - filmStart << " samples late";
  ASSERT_NE(player_->sound(), nullptr);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 0u);
}

TEST_F(FilmSoundTest, ThePausedFilmIsSilentAndGoesOnWithItsPictureWhenPlayedAgain) {
  build(1.0f, 0.0f, 1);
  for (int i = 0; i < 30; ++i) runFrame();  // half a second: past the first marker
  player_->pause();
  mix_.clear();
  for (int i = 0; i < 60; ++i) runFrame();  // across the film's second 1, held at 0.5
  EXPECT_EQ(onset(1e-4), -1);
  mix_.clear();
  player_->play();
  for (int i = 0; i < 40; ++i) runFrame();
  // The marker of second 1 comes half a second after the film goes on.
  EXPECT_NEAR(static_cast<double>(onset(0.05)) / kRate, 0.5, 1.0 / kFps);
  player_->stop();
  mix_.clear();
  for (int i = 0; i < 90; ++i) runFrame();
  EXPECT_EQ(onset(1e-4), -1);
}

struct Onsets {
  std::vector<double> picture;  // seconds of the recording
  std::vector<double> sound;
};

// The recording read back: where the marker appears in its pictures and its tone in its sound.
Onsets readBack(const std::string& file, int frames) {
  Onsets found;
  auto decoder = FilmDecoder::open(file);
  EXPECT_NE(decoder, nullptr);
  if (!decoder) return found;
  const content::PixelRect cell = content::markerBox(decoder->width(), decoder->height());
  bool was = false;
  for (int k = 0; k < frames; ++k) {
    const FilmPicture* p = decoder->frameAt((k + 0.5) / kFps);
    if (!p) break;
    double sum = 0.0;
    for (int y = cell.y; y < cell.y + cell.height; ++y)
      for (int x = cell.x; x < cell.x + cell.width; ++x)
        sum += p->rgba[(static_cast<std::size_t>(y) * p->width + x) * 4 + 1];
    const bool on = sum / (cell.width * cell.height) > 128.0;
    if (on && !was) found.picture.push_back(static_cast<double>(k) / kFps);
    was = on;
  }
  engine::DecodedAudio sound = engine::decodeAudio(file, "recording");
  EXPECT_TRUE(sound.clip) << sound.error;
  if (!sound.clip) return found;
  const auto& pcm = sound.clip->samples;
  const int rate = sound.clip->sampleRate;
  std::int64_t quietSince = -rate;
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const bool loud = std::abs(pcm[i]) > 3000;
    if (!loud) continue;
    // A tone begins after at least a quarter second of quiet.
    if (static_cast<std::int64_t>(i) - quietSince > rate / 4)
      found.sound.push_back(static_cast<double>(i) / rate);
    quietSince = static_cast<std::int64_t>(i);
  }
  return found;
}

TEST_F(FilmSoundTest, TheMarkerTonesLandWithinTwentyMillisecondsOfTheirPicturesInTheRecording) {
  build(1.0f, 0.0f, 7);
  const std::string file = test::scratchFolder() + "/run.mp4";
  auto opened = VideoEncoder::open({file, "", test::kFilmWidth, test::kFilmHeight, kFps,
                                    VideoCodec::Best, VideoPurpose::Live, kRate, 2});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<VideoEncoder>>(opened))
      << std::get<std::string>(opened);
  VideoEncoder& encoder = *std::get<std::unique_ptr<VideoEncoder>>(opened);
  // The screen is the player's picture; the film is 4 s, with its markers at 0, 1, 2 and 3 s.
  const int frames = 4 * kFps + 20;
  for (int k = 0; k < frames; ++k) {
    runFrame();
    ASSERT_EQ(encoder.appendAudio(device_->frameMix(), device_->frameMixStart()), "");
    ASSERT_EQ(player_->width(), test::kFilmWidth);
    ASSERT_EQ(encoder.append(player_->pixels(), FrameRows::TopDown), "");
  }
  ASSERT_EQ(encoder.finish(), "");

  const Onsets onsets = readBack(file, frames);
  ASSERT_EQ(onsets.picture.size(), 4u);
  ASSERT_EQ(onsets.sound.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("marker " + std::to_string(i));
    EXPECT_NEAR(onsets.sound[i], onsets.picture[i], 0.020);
  }
  // The film began with the frame that started it, 6 frames into the recording.
  EXPECT_NEAR(onsets.picture[0], 6.0 / kFps, 1e-9);
}

}  // namespace
}  // namespace bindings
