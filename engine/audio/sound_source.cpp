/*
 * Keeps a clip's position as a base value plus the game time since that base was taken, so nothing
 * has to be advanced each frame. Reads such as time() work the position out afresh, while changes
 * first call settle(), which folds the elapsed time into the base and turns a finished play into a
 * stopped one. The device's voice is told after the state has changed, and without a device the
 * same bookkeeping runs silently.
 */
#include "engine/audio/sound_source.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/audio/audio_device.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace engine {

namespace {

// Game clocks are sums of rounded frame times: a clip whose end falls on a frame boundary should
// end in that frame, not one later for the want of a rounding error.
constexpr double kEndTolerance = 1e-4;

}  // namespace

// Play state, device and voice keep their defaults, so the copy never shares the original's voice.
SoundSource::SoundSource(const SoundSource& other)
    : ComponentBase<SoundSource>(other),
      clip(other.clip),
      loop(other.loop),
      playOnAwake(other.playOnAwake),
      volume(other.volume),
      spatial(other.spatial),
      minDistance(other.minDistance),
      maxDistance(other.maxDistance),
      pitch_(other.pitch_) {}

SoundSource::~SoundSource() {
  if (device_) device_->leave(*this);
}

void SoundSource::setPitch(float pitch) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(pitch > 0.0f)) {
    log::error("sound: pitch " + std::to_string(pitch) + " on " + object().name() + " refused");
    return;
  }
  // Time already elapsed must be banked at the old pitch; otherwise the new pitch would rescale it
  // and the position would jump.
  settle();
  pitch_ = std::min(pitch, 4.0f);
}

void SoundSource::setTime(double seconds) {
  settle();
  if (state_ == State::Stopped || !playing_) return;
  position_ = std::clamp(seconds, 0.0, std::max(0.0, playing_->length));
  since_ = now();
  if (device_) device_->seek(*this, position_);
}

void SoundSource::play() {
  if (!inWorld()) {
    log::error("sound: play on template \"" + object().name() + "\" ignored");
    return;
  }
  if (!clip) {
    log::error("sound: play on " + object().name() + " has no clip");
    return;
  }
  playing_ = clip;
  state_ = State::Playing;
  position_ = 0.0;
  since_ = now();
  note("play");
  if (AudioDevice* device = world().services().get<AudioDevice>(); device != device_) {
    if (device_) device_->leave(*this);
    if (device) device->enrol(*this);
  }
  if (device_) device_->start(*this, playing_, 0.0);
}

void SoundSource::stop() {
  settle();
  if (state_ == State::Stopped) return;
  state_ = State::Stopped;
  position_ = 0.0;
  note("stop");
  if (device_) device_->stop(*this);
}

void SoundSource::pause() {
  // Settling may find that the clip has ended, and then there is nothing left to pause.
  settle();
  if (state_ != State::Playing) return;
  state_ = State::Paused;
  note("pause");
  if (device_) device_->hold(*this, true);
}

void SoundSource::resume() {
  if (state_ != State::Paused) return;
  state_ = State::Playing;
  // Restarting the reference here keeps the paused time out of the position.
  since_ = now();
  note("resume");
  if (device_) device_->hold(*this, false);
}

// Asks the playhead as well, because the state stays Playing until something settles an ended
// clip.
bool SoundSource::isPlaying() const { return state_ == State::Playing && !playhead().ended; }

double SoundSource::time() const {
  switch (state_) {
    case State::Stopped:
      return 0.0;
    case State::Paused:
      return position_;
    case State::Playing:
      return playhead().position;
  }
  return 0.0;
}

bool SoundSource::looping() const {
  if (loop) return *loop;
  const AudioClip* current = playing_ ? playing_.get() : clip.get();
  return current && current->loop;
}

void SoundSource::onEnable() {
  if (playOnAwake) play();
}

void SoundSource::onUpdate() { settle(); }

void SoundSource::onDisable() { stop(); }

SoundSource::Playhead SoundSource::playhead() const {
  const double length = playing_ ? playing_->length : 0.0;
  const double position = position_ + (now() - since_) * pitch_;
  if (position < length - kEndTolerance) return {position, false};
  if (!looping()) return {0.0, true};
  // A looping clip without length has nowhere to go but its start.
  if (length <= 0.0) return {0.0, false};
  // For a 2 s clip, position 5 gives 2 passes and 1 s. Position 3.99995 also counts as 2 passes,
  // and the clamp turns the remainder of -0.00005 into 0.
  const double passes = std::floor((position + kEndTolerance) / length);
  return {std::max(0.0, position - passes * length), false};
}

void SoundSource::settle() {
  if (state_ != State::Playing) return;
  const Playhead head = playhead();
  position_ = head.position;
  since_ = now();
  if (head.ended) {
    state_ = State::Stopped;
    note("end");
    if (device_) device_->stop(*this);
  }
}

double SoundSource::now() const { return inWorld() ? world().time().time() : 0.0; }

void SoundSource::note(const char* what) const {
  log::info(std::string("sound: ") + what + " " +
            (playing_ ? playing_->name : std::string("(no clip)")) + " on " + object().name());
}

}  // namespace engine
