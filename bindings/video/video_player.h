#pragma once
// The video player component: plays a film file whose pictures the screens of the scene show.
// It decodes into CPU pixels (RGBA8, rows from the top down) that the renderer uploads to a
// texture and the lamps sample; it never touches the GPU itself.
//
// The picture is the frame due at the game clock, taken in the frame that needs it: the
// per-frame hook takes it, and so does any read of the picture earlier in the frame, so every
// reader sees the frame for this frame's clock. The decoding itself runs on the player's own
// thread one frame ahead, towards the time the next frame will most likely have (this frame's
// length later), so taking the picture is a copy when the guess holds and a decode in place
// when it does not; the pictures are the same either way (bindings/video/film_look_ahead.h).
// Sequential play decodes one film frame at a time; a loop back to the start or a long jump
// seeks first (bindings/video/film_decoder.h).
//
// The playback time follows the game clock (scaled seconds; the time scale speeds it up and 0
// holds it) and has one value for the whole frame, wherever it is read: a film played in frame N
// stands at 0 for the rest of frame N and one frame time in, in frame N + 1. Each change of state
// writes one info line: "video: play <path>", "video: pause <path>", "video: stop <path>",
// "video: end <path>" (a non-looping film reached its end).
//
// The film's sound track plays through a sound source (audioOutput, else the one on the
// player's own object; with neither the film is silent), started, paused, resumed and stopped
// with the pictures. The picture clock drives: the sound is the follower, put back on the
// film's time whenever it strays by more than kSoundSyncSeconds, so what is heard is never more
// than that from what is shown (on the stepped clock the two never part). The track is decoded
// whole when the film is opened; a track that cannot be decoded is one error line and a silent
// film, a film without one is simply silent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/video/film_decoder.h"
#include "bindings/video/film_look_ahead.h"
#include "engine/audio/sound_source.h"
#include "engine/component.h"

namespace bindings {

class VideoPlayer final : public engine::ComponentBase<VideoPlayer> {
 public:
  static constexpr double kSoundSyncSeconds = 0.02;

  VideoPlayer();
  // A copy has the settings; it is stopped, with its own black picture, until it plays.
  VideoPlayer(const VideoPlayer& other);
  ~VideoPlayer() override;

  // Settings. The film file; a change takes effect at the next prepare() or play() from stopped.
  std::string path;
  // Whether the film starts again at its end.
  bool loop = false;
  // Plays whenever the component becomes enabled in an active object (at creation too, and on a
  // copy of a template). Default false: in the cabin the switch starts the film.
  bool playOnAwake = false;
  // Where the film's sound plays (its place, volume, 3D or 2D); unset: the sound source on the
  // player's own object, if it has one. Read at play() from stopped.
  engine::Ref<engine::SoundSource> audioOutput;

  // Opens the film so its length and size are known; true once it is open. A film that cannot be
  // opened gives one error line, once for that path (until `path` changes), and false.
  bool prepare();
  // From the start when stopped or ended, from the held time when paused; nothing while playing.
  // With a film that cannot be opened, nothing else happens: the picture stays black.
  void play();
  // Holds the time and the picture; only while playing.
  void pause();
  // Back to the start; the last picture stays until the next play decodes a new one.
  void stop();

  // True from play() until pause(), stop() or the end of a non-looping film; false from the frame
  // in which the time reaches the film's length (within a tenth of a millisecond, so the rounding
  // in a sum of frame times never costs a frame).
  bool isPlaying() const;
  bool isPaused() const { return state_ == State::Paused; }
  // Seconds into the film, 0 .. length: held while paused, 0 after stop(), the length once a
  // non-looping film has ended.
  double time() const;
  // Seconds; 0 until the film is open.
  double length() const;
  // Frames per second; 0 until the film is open or when it does not say.
  double frameRate() const;

  // The current picture. Until a film is open it is one opaque black pixel; once open, the film's
  // size, black until the first frame is decoded (play() decodes it at once).
  int width();
  int height();
  const std::vector<std::uint8_t>& pixels();
  // The film frame shown, -1 while the picture is black.
  std::int64_t frameIndex();
  // Grows by one whenever the picture changes to a newly decoded frame, so a reader can skip
  // the upload or the sample when it has not.
  std::uint64_t frameCounter();
  // Seeks the film's decoder has made since the film was opened (0 without one).
  int seekCount();
  // The film's sound track; none until the film is open, or when it has no track that decodes.
  const std::shared_ptr<const engine::AudioClip>& sound() const { return sound_; }

 protected:
  void onEnable() override;
  void onUpdate() override;
  // A disabled player stops, as the film's screens go dark with it.
  void onDisable() override;

 private:
  enum class State { Stopped, Playing, Paused };
  struct Playhead {
    double position;
    bool ended;
  };

  Playhead playhead() const;
  // Brings a playing film to the game clock: the time, the end of a non-looping film and the
  // picture due.
  void catchUp();
  void showBlack(int width, int height);
  // The source the sound plays through now, or none.
  engine::SoundSource* output();
  double now() const;
  void note(const char* what) const;

  State state_ = State::Stopped;
  double position_ = 0.0;
  double since_ = 0.0;
  std::unique_ptr<FilmLookAhead> film_;
  // The path a failed open was reported for, so a second play() does not repeat the line.
  std::optional<std::string> failedPath_;
  std::vector<std::uint8_t> pixels_;
  int width_ = 1;
  int height_ = 1;
  std::int64_t frameIndex_ = -1;
  std::uint64_t frameCounter_ = 0;
  std::uint64_t shownSerial_ = 0;
  // Whether the picture is the one due at since_ (the clock has not moved since it was taken).
  bool pictureCurrent_ = false;
  // Game seconds the last frame lasted: how far ahead the decoding runs.
  double step_ = 0.0;
  std::shared_ptr<const engine::AudioClip> sound_;
  // The source of the current play, kept so a change of audioOutput waits for the next play.
  engine::Ref<engine::SoundSource> speaking_;
};

}  // namespace bindings
