#pragma once
// A sound source: plays one clip on its object. What a source does is its playback position on
// the game clock, its voice on the world's audio device when one is attached
// (engine/audio/audio_device.h: placed at the object, heard through the listener), and one info
// line in the log per change of what is heard, so tests and recordings can see what plays when:
//
//   sound: play <clip> on <object>      play(), and playOnAwake
//   sound: stop <clip> on <object>      stop() while playing or paused, and disabling
//   sound: pause <clip> on <object>     pause() while playing
//   sound: resume <clip> on <object>    resume() while paused
//   sound: end <clip> on <object>       a non-looping clip reached its end
//
// The position follows the game clock (scaled seconds, so the time scale speeds it up and 0
// holds it) and has one value for the whole frame, wherever it is read: a clip played in frame N
// reads 0 for the rest of frame N and one frame time in frame N + 1, whatever the order of the
// components that play and read it. The voice follows that position: it starts in the frame of
// play() and is silent from the frame of stop() or pause(), its speed is the pitch times the
// time scale (0 holds it), and where it drifts from the game clock by more than kDriftSeconds
// (a real clock's frames against the device's own) it is put back on it.

#include <memory>
#include <optional>

#include "engine/audio/audio_clip.h"
#include "engine/component.h"

namespace engine {

class AudioDevice;

class SoundSource final : public ComponentBase<SoundSource> {
 public:
  // Seconds the voice may stray from the game clock before it is put back on it: more than a
  // sound device mixes ahead of what is heard (a few blocks of 1024 samples), so its own
  // steps never count as drift.
  static constexpr double kDriftSeconds = 0.1;

  SoundSource() = default;
  // A copy has the settings; it is stopped until it plays for itself.
  SoundSource(const SoundSource& other);
  ~SoundSource() override;

  // Settings. Changing the clip takes effect at the next play().
  std::shared_ptr<const AudioClip> clip;
  // Whether the clip starts again at its end; unset leaves it to the clip's own flag. Read every
  // frame, so switching it off while playing lets the current pass end.
  std::optional<bool> loop;
  // Plays from the start whenever the component becomes enabled in an active object: at creation
  // (a copy of a template plays at once) and each time it is enabled again. Default false.
  bool playOnAwake = false;
  // Read every frame: loudness 0 .. 1 (more is clamped to 1); placed in the world at the object
  // (true) or heard as is, at the listener, as menus are (false); and a 3D source's attenuation
  // in metres: full volume up to minDistance, then falling as minDistance / distance, and no
  // further beyond maxDistance.
  float volume = 1.0f;
  bool spatial = true;
  float minDistance = 1.0f;
  float maxDistance = 500.0f;

  // Speed of playback, 1 the clip's own; the position runs at this rate too. Values not above 0
  // are refused (kept as they were), more than 4 is taken as 4.
  void setPitch(float pitch);
  float pitch() const { return pitch_; }

  // From the start, also while playing or paused. Without a clip, or on a template, one error line
  // and nothing else.
  void play();
  // Back to the start, silent. Nothing happens (and nothing is logged) when already stopped.
  void stop();
  // Holds the position; only while playing.
  void pause();
  // Goes on from the held position; only while paused.
  void resume();
  // Moves the position to `seconds` into the clip (clamped to 0 .. length) while playing or
  // paused; nothing otherwise.
  void setTime(double seconds);

  // True from play() until stop(), pause() or the end of a non-looping clip; false from the frame
  // in which the position reaches the clip's length (within a tenth of a millisecond, so the
  // rounding in a sum of frame times never costs a frame).
  bool isPlaying() const;
  bool isPaused() const { return state_ == State::Paused; }
  // Seconds into the clip, 0 .. length; 0 when stopped or ended.
  double time() const;
  // The looping in force: the source's flag, or else the flag of the clip playing (or set).
  bool looping() const;

 protected:
  void onEnable() override;
  // Settles the end of a non-looping clip, so its "end" line is written in the frame it ends.
  void onUpdate() override;
  // A disabled source is silent: it stops.
  void onDisable() override;

 private:
  friend class AudioDevice;
  enum class State { Stopped, Playing, Paused };
  struct Playhead {
    double position;
    bool ended;
  };

  // Where the playing clip stands at the game clock of this frame.
  Playhead playhead() const;
  // Writes the playhead back and turns an ended play into a stopped one.
  void settle();
  double now() const;
  void note(const char* what) const;

  State state_ = State::Stopped;
  // The clip of the current play, kept so a change of `clip` waits for the next play().
  std::shared_ptr<const AudioClip> playing_;
  // Position at `since`, a game clock reading.
  double position_ = 0.0;
  double since_ = 0.0;
  float pitch_ = 1.0f;
  // The device this source has a voice on, and the voice (an OpenAL source name); the device
  // clears both when it goes first.
  AudioDevice* device_ = nullptr;
  unsigned voice_ = 0;
  // Started since the device last mixed: a play() between two frames belongs to the frame before
  // (the game clock has not moved), so the first mix starts the voice where the clock stands.
  bool voiceFresh_ = false;
};

}  // namespace engine
