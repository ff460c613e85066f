#pragma once
// A sound asset: its samples, decoded once (engine/audio/audio_clip_decoder.h) or written by
// code, and a name for the log. Clips are immutable and shared (resources hold them by path),
// so any number of sound sources may play one clip at once.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct AudioClip {
  // What the log calls the clip ("sound: play click on Switch").
  std::string name;
  // Seconds of game time one pass lasts; 0 or less ends a non-looping play in its first frame.
  // A decoded clip's length is its samples' (samples.size() / sampleRate).
  double length = 0.0;
  // How a source plays this clip when the source leaves looping to the clip (SoundSource::loop).
  bool loop = false;
  // Mono 16-bit samples at `sampleRate` per second: the engine places every source itself, so
  // a clip carries one channel. Empty: a silent clip (one that could not be decoded is one).
  std::vector<std::int16_t> samples{};
  int sampleRate = 0;

  bool audible() const { return !samples.empty() && sampleRate > 0; }
};

}  // namespace engine
