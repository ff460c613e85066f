/*
 * Plays a film against the game clock and keeps the current picture as CPU pixels, with the sound
 * following through a sound source. While playing, the film time is position_ plus the clock time
 * passed since since_; playhead() works that out without changing anything. catchUp() commits it,
 * ends a film that has run out, corrects the sound and copies in the picture due. The update hook,
 * the picture getters, pause() and stop() all go through it, so whichever comes first in a frame
 * does the work. play() needs an open film, which prepare() supplies.
 */
#include "bindings/video/video_player.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_clip_decoder.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace bindings {

namespace {

// Game clocks are sums of rounded frame times; the film's end falling on a frame boundary ends it
// in that frame (the decoder picks frames with the same tolerance).
constexpr double kEndTolerance = 1e-4;

}  // namespace

VideoPlayer::VideoPlayer() { showBlack(1, 1); }

// The open film, the clock state and the sound are left out: film_ has a single owner, so the copy
// opens its own at its first play.
VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : engine::ComponentBase<VideoPlayer>(other),
      path(other.path),
      loop(other.loop),
      playOnAwake(other.playOnAwake),
      audioOutput(other.audioOutput) {
  showBlack(1, 1);
}

VideoPlayer::~VideoPlayer() = default;

bool VideoPlayer::prepare() {
  if (film_ && film_->path() == path) return true;
  // Trying again needs a different path, since a failure is remembered until another open
  // succeeds.
  if (failedPath_ == path) return false;
  film_.reset();
  shownSerial_ = 0;
  pictureCurrent_ = false;
  auto decoder = FilmDecoder::open(path);
  if (!decoder) {
    failedPath_ = path;
    showBlack(1, 1);
    return false;
  }
  film_ = std::make_unique<FilmLookAhead>(std::move(decoder));
  failedPath_.reset();
  sound_.reset();
  engine::DecodedAudio track = engine::decodeAudio(path, "film");
  if (track.clip)
    sound_ = std::make_shared<const engine::AudioClip>(std::move(*track.clip));
  else if (!track.noAudioStream)
    engine::log::error("video: the sound of \"" + path + "\" cannot be decoded: " + track.error);
  showBlack(film_->width(), film_->height());
  return true;
}

void VideoPlayer::play() {
  if (!inWorld()) {
    engine::log::error("video: play on template \"" + object().name() + "\" ignored");
    return;
  }
  if (state_ == State::Playing) return;
  const bool fromStart = state_ == State::Stopped;
  if (fromStart) {
    if (!prepare()) return;
    position_ = 0.0;
  }
  // Makes catchUp() below take a picture even though no clock time has passed since since_ was
  // set.
  pictureCurrent_ = false;
  state_ = State::Playing;
  // Restarts the count, so time spent paused is not added: held at 3 s, the film goes on from 3 s
  // however long the pause was.
  since_ = now();
  note("play");
  if (fromStart) {
    // Must come before speaking_ is replaced, as output() looks the old source up through it.
    if (engine::SoundSource* speaker = output()) speaker->stop();
    speaking_ = audioOutput ? audioOutput : engine::Ref<engine::SoundSource>(
                                                object().getComponent<engine::SoundSource>());
    if (engine::SoundSource* speaker = speaking_.get(); speaker && sound_) {
      speaker->clip = sound_;
      speaker->loop = loop;
      speaker->play();
    }
  } else if (engine::SoundSource* speaker = output()) {
    speaker->resume();
  }
  catchUp();
}

void VideoPlayer::pause() {
  // Commits the time up to now before holding it; this may also end the film, hence the state
  // check after it.
  catchUp();
  if (state_ != State::Playing) return;
  state_ = State::Paused;
  note("pause");
  if (engine::SoundSource* speaker = output()) speaker->pause();
}

void VideoPlayer::stop() {
  // A film that has already run out is logged as "end" here, and then not as "stop" too.
  catchUp();
  const bool wasRunning = state_ != State::Stopped;
  state_ = State::Stopped;
  position_ = 0.0;
  if (wasRunning) note("stop");
  if (engine::SoundSource* speaker = output()) speaker->stop();
}

// Asks playhead() as well, because state_ stays Playing past the end until catchUp() runs.
bool VideoPlayer::isPlaying() const { return state_ == State::Playing && !playhead().ended; }

double VideoPlayer::time() const {
  return state_ == State::Playing ? playhead().position : position_;
}

double VideoPlayer::length() const { return film_ ? film_->length() : 0.0; }

double VideoPlayer::frameRate() const { return film_ ? film_->frameRate() : 0.0; }

int VideoPlayer::seekCount() { return film_ ? film_->seekCount() : 0; }

int VideoPlayer::width() {
  catchUp();
  return width_;
}

int VideoPlayer::height() {
  catchUp();
  return height_;
}

// The reference is to the player's own buffer, which later pictures overwrite.
const std::vector<std::uint8_t>& VideoPlayer::pixels() {
  catchUp();
  return pixels_;
}

std::int64_t VideoPlayer::frameIndex() {
  catchUp();
  return frameIndex_;
}

std::uint64_t VideoPlayer::frameCounter() {
  catchUp();
  return frameCounter_;
}

void VideoPlayer::onEnable() {
  if (playOnAwake) play();
}

void VideoPlayer::onUpdate() { catchUp(); }

void VideoPlayer::onDisable() { stop(); }

VideoPlayer::Playhead VideoPlayer::playhead() const {
  const double length = this->length();
  const double position = position_ + (now() - since_);
  if (length <= 0.0 || position < length - kEndTolerance) return {position, false};
  if (!loop) return {length, true};
  // With a 2 s film, 5 s gives 2 passes and position 1 s. At 1.99995 s the tolerance already
  // counts one pass, and the slightly negative rest is clamped to 0.
  const double passes = std::floor((position + kEndTolerance) / length);
  return {std::max(0.0, position - passes * length), false};
}

void VideoPlayer::catchUp() {
  if (state_ != State::Playing || !film_) return;
  const double elapsed = now() - since_;
  // Later reads in the same frame find the picture they need already taken.
  if (elapsed == 0.0 && pictureCurrent_) return;
  const Playhead head = playhead();
  position_ = head.position;
  since_ = now();
  // A source at 5.03 s is put back when the film is at 5.00 s, one at 5.01 s is left. One that has
  // run out, neither playing nor paused, is not moved.
  if (head.ended) {
    state_ = State::Stopped;
    note("end");
    if (engine::SoundSource* speaker = output()) speaker->stop();
  } else if (engine::SoundSource* speaker = output();
             speaker && (speaker->isPlaying() || speaker->isPaused()) &&
             std::abs(speaker->time() - position_) > kSoundSyncSeconds) {
    // The picture clock leads; the sound follows it.
    speaker->setTime(position_);
  }
  const FilmPicture* picture = film_->frameAt(position_);
  pictureCurrent_ = true;
  // An unchanged serial means the same decoded picture, so the copy is skipped and frameCounter_
  // stays.
  if (picture && picture->serial != shownSerial_) {
    shownSerial_ = picture->serial;
    pixels_ = picture->rgba;
    width_ = picture->width;
    height_ = picture->height;
    frameIndex_ = picture->index;
    ++frameCounter_;
  }
  // The next frame most likely lasts as long as this one: its picture is decoded meanwhile.
  if (elapsed > 0.0) step_ = elapsed;
  if (state_ == State::Playing && step_ > 0.0) film_->lookAhead(position_ + step_);
}

// Without the check on sound_, a silent film would match a source that has no clip, as two nulls
// compare equal.
engine::SoundSource* VideoPlayer::output() {
  engine::SoundSource* speaker = speaking_.get();
  // A source that now plays another clip is no longer the film's.
  return speaker && speaker->clip == sound_ && sound_ ? speaker : nullptr;
}

void VideoPlayer::showBlack(int width, int height) {
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
  frameIndex_ = -1;
}

double VideoPlayer::now() const { return inWorld() ? world().time().time() : 0.0; }

void VideoPlayer::note(const char* what) const {
  engine::log::info(std::string("video: ") + what + " " + (film_ ? film_->path() : path));
}

}  // namespace bindings
