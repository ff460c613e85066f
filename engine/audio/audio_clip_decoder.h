#pragma once
// Reads sound files into clips with FFmpeg behind this header: WAV, Ogg/Vorbis, MP3, and the
// sound track of a film (its best audio stream). Channels are mixed down to one and the samples
// kept at the file's own rate (the device resamples); sample 0 is the file's time 0, so a film's
// track lines up with its pictures (a stream that starts late is led in with silence).

#include <memory>
#include <optional>
#include <string>

#include "engine/audio/audio_clip.h"

namespace engine {

struct DecodedAudio {
  // None when the file could not be decoded, or holds no audio stream.
  std::optional<AudioClip> clip;
  // Why not, in one line; empty when it worked.
  std::string error;
  // The file was read, but has no audio stream at all (a silent film): not an error.
  bool noAudioStream = false;
};

// Decodes the whole of the best audio stream of `path`; the clip is named `name`. Logs nothing.
DecodedAudio decodeAudio(const std::string& path, std::string name);

// A clip for a sound source: the decoded file, or, when it cannot be decoded, one error line
// ("sound: cannot decode \"<path>\": <why>") and a silent clip of that name, so the source that
// plays it stays silent and nothing else changes.
std::shared_ptr<AudioClip> loadAudioClip(const std::string& path, std::string name,
                                         bool loop = false);

}  // namespace engine
