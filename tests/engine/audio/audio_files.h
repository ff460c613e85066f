#pragma once
// Sound files for the decoder's tests, encoded here with FFmpeg: a sine tone in a container and
// codec of the caller's choice.

#include <string>

namespace engine::test {

// Writes `seconds` of a `frequency` Hz sine at half scale, `channels` channels at `rate`, with
// the FFmpeg encoder named `encoder` ("pcm_s16le", "libvorbis", "libmp3lame") into `path` (its
// extension picks the container). Empty, or why not (an encoder this FFmpeg lacks among them).
std::string writeTone(const std::string& path, const std::string& encoder, double frequency,
                      double seconds, int rate, int channels);

// Zero crossings per second of `samples` at `rate`, halved: the frequency of a clean tone.
double toneFrequency(const short* samples, std::size_t count, int rate);

}  // namespace engine::test
