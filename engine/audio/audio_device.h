#pragma once
// Where the sound sources of a world are heard: an OpenAL Soft device and its context, behind
// this header. Two kinds:
//
//   loopback  renders the mix on demand, on the world's clock: every frame exactly the samples
//             that frame lasts (unscaled time; the sum over the run rounds once, so 60 frames at
//             1/60 s give exactly one second of samples), so the same run gives the same samples.
//             A recording takes them frame by frame (frameMix()).
//   output    the machine's sound device, played by OpenAL's own thread in real time.
//
// Attached to a world, the device works at the start of the Render phase, after the late phase
// has written the head pose: the listener takes the place and the turn of the first enabled
// AudioListener (its object's world pose), every sound source takes its object's position, and a
// loopback device mixes the frame. 3D sources are attenuated by distance (inverse distance,
// clamped) and rendered binaurally through OpenAL Soft's HRTF when `hrtf` is on and the device
// grants it, by plain stereo panning otherwise; 2D sources play at the listener, unattenuated.
//
// Everything is for the main thread. Several devices may live at once (one per world); each
// makes its context current before it calls OpenAL.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/world.h"

namespace engine {

class SoundSource;

struct AudioSettings {
  // Samples per second of the mix; 48000 and 44100 have HRTF data sets in OpenAL Soft.
  int sampleRate = 48000;
  // Binaural rendering of 3D sources; off: stereo panning.
  bool hrtf = true;
};

class AudioDevice {
 public:
  // None, with one error line, when OpenAL Soft has no loopback device here.
  static std::unique_ptr<AudioDevice> openLoopback(const AudioSettings& settings = {});
  // None, with one info line, when the machine has no sound device: that is no error, the run
  // goes on silently.
  static std::unique_ptr<AudioDevice> openOutput(const AudioSettings& settings = {});
  // Detaches, silences every source that plays on it and closes the device.
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Joins `world`'s services and its Render phase (see above); one world at a time. Detach (or
  // let the device go) before the world goes.
  void attach(World& world);
  void detach();

  bool isLoopback() const { return loopback_; }
  // Whether 3D sources are rendered through HRTF (asked for and granted).
  bool hrtfEnabled() const { return hrtf_; }
  int sampleRate() const { return sampleRate_; }

  // Loopback: the samples mixed in the last frame, interleaved left, right, as floats in
  // -1 .. 1; empty for an output device or before the first frame.
  std::span<const float> frameMix() const { return {mix_.data(), mixedNow_ * 2}; }
  // Loopback: samples per channel mixed since the device was attached (sample 0 is the world's
  // real time at attach()), and the first of the last frame's.
  std::int64_t mixedSamples() const { return mixed_; }
  std::int64_t frameMixStart() const { return mixed_ - static_cast<std::int64_t>(mixedNow_); }

  // The listener, the sources and (loopback) the frame's mix, as the Render phase does it.
  void update();

  // Seconds into its clip that `source` is heard, as the device plays it; 0 without a voice here.
  double voiceOffset(const SoundSource& source) const;

 private:
  friend class SoundSource;
  struct Voice;
  AudioDevice() = default;

  // The sound source's side, all on the main thread.
  void enrol(SoundSource& source);
  void leave(SoundSource& source);
  // Starts `clip` on the source's voice at `offset` seconds into it.
  void start(SoundSource& source, const std::shared_ptr<const AudioClip>& clip, double offset);
  void stop(SoundSource& source);
  void hold(SoundSource& source, bool held);
  void seek(SoundSource& source, double offset);

  void makeCurrent() const;
  unsigned bufferFor(const std::shared_ptr<const AudioClip>& clip);
  void applyListener();
  void applyVoice(SoundSource& source);
  void render(std::size_t samples);

  void* device_ = nullptr;   // ALCdevice
  void* context_ = nullptr;  // ALCcontext
  void* renderSamples_ = nullptr;
  bool loopback_ = false;
  bool hrtf_ = false;
  int sampleRate_ = 0;
  World* world_ = nullptr;
  World::PollerConnection poll_;
  std::vector<SoundSource*> sources_;
  struct Buffer {
    std::weak_ptr<const AudioClip> clip;
    unsigned id = 0;
  };
  std::unordered_map<const AudioClip*, Buffer> buffers_;
  std::vector<float> mix_;
  std::size_t mixedNow_ = 0;
  std::int64_t mixed_ = 0;
  // Real time of the world when the device was attached: its sample 0.
  double origin_ = 0.0;
};

}  // namespace engine
