#include "bindings/video/video_player.h"

#include <algorithm>
#include <cmath>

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

VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : engine::ComponentBase<VideoPlayer>(other),
      path(other.path),
      loop(other.loop),
      playOnAwake(other.playOnAwake) {
  showBlack(1, 1);
}

VideoPlayer::~VideoPlayer() = default;

bool VideoPlayer::prepare() {
  if (decoder_ && decoder_->path() == path) return true;
  if (failedPath_ == path) return false;
  decoder_ = FilmDecoder::open(path);
  shownSerial_ = 0;
  if (!decoder_) {
    failedPath_ = path;
    showBlack(1, 1);
    return false;
  }
  failedPath_.reset();
  showBlack(decoder_->width(), decoder_->height());
  return true;
}

void VideoPlayer::play() {
  if (!inWorld()) {
    engine::log::error("video: play on template \"" + object().name() + "\" ignored");
    return;
  }
  if (state_ == State::Playing) return;
  if (state_ == State::Stopped) {
    if (!prepare()) return;
    position_ = 0.0;
  }
  state_ = State::Playing;
  since_ = now();
  note("play");
  catchUp();
}

void VideoPlayer::pause() {
  catchUp();
  if (state_ != State::Playing) return;
  state_ = State::Paused;
  note("pause");
}

void VideoPlayer::stop() {
  catchUp();
  const bool wasRunning = state_ != State::Stopped;
  state_ = State::Stopped;
  position_ = 0.0;
  if (wasRunning) note("stop");
}

bool VideoPlayer::isPlaying() const { return state_ == State::Playing && !playhead().ended; }

double VideoPlayer::time() const {
  return state_ == State::Playing ? playhead().position : position_;
}

double VideoPlayer::length() const { return decoder_ ? decoder_->length() : 0.0; }

double VideoPlayer::frameRate() const { return decoder_ ? decoder_->frameRate() : 0.0; }

int VideoPlayer::width() {
  catchUp();
  return width_;
}

int VideoPlayer::height() {
  catchUp();
  return height_;
}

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
  const double passes = std::floor((position + kEndTolerance) / length);
  return {std::max(0.0, position - passes * length), false};
}

void VideoPlayer::catchUp() {
  if (state_ != State::Playing || !decoder_) return;
  const Playhead head = playhead();
  position_ = head.position;
  since_ = now();
  if (head.ended) {
    state_ = State::Stopped;
    note("end");
  }
  const FilmPicture* picture = decoder_->frameAt(position_);
  if (!picture || picture->serial == shownSerial_) return;
  shownSerial_ = picture->serial;
  pixels_ = picture->rgba;
  width_ = picture->width;
  height_ = picture->height;
  frameIndex_ = picture->index;
  ++frameCounter_;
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
  engine::log::info(std::string("video: ") + what + " " + (decoder_ ? decoder_->path() : path));
}

}  // namespace bindings
