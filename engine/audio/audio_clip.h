#pragma once
// A sound asset as the engine knows it without an audio device: a name for the log and a length
// for the playback clock. Clips are immutable and shared (resources hold them by path), so any
// number of sound sources may play one clip at once.

#include <string>

namespace engine {

struct AudioClip {
  // What the log calls the clip ("sound: play click on Switch").
  std::string name;
  // Seconds of game time one pass lasts; 0 or less ends a non-looping play in its first frame.
  double length = 0.0;
  // How a source plays this clip when the source leaves looping to the clip (SoundSource::loop).
  bool loop = false;
};

}  // namespace engine
