#pragma once
// Writes the cabin film (content/tools/film_timeline.h), its pictures and its sound track of
// marker tones (mono AAC at kFilmSampleRate), as a video file with FFmpeg. The output
// repeats exactly for the same settings on the same FFmpeg: bit-exact flags, no dates or
// versions in the file, and encoder threading that does not change the bytes.

#include <cstdint>
#include <string>

#include "bindings/video/video_encoder.h"

namespace content {

// Best: H.264 through libx264 when this FFmpeg has it, else MPEG-4 Visual; H264: libx264 or a
// failure; Mpeg4: MPEG-4 Visual, which every FFmpeg has.
using FilmCodec = bindings::VideoCodec;

struct FilmSettings {
  // The file; its extension picks the container (.mp4, .mkv, ...). Missing folders are made.
  std::string path = "cabin_film.mp4";
  // Seconds of the timeline to write, from its start: 0 < seconds <= 3600.
  double seconds = 60.0;
  // Frames per second, 1 .. 240.
  int fps = 30;
  // Pixels, even (the encoders halve them for colour), 16 .. 4096.
  int width = 640;
  int height = 360;
  FilmCodec codec = FilmCodec::Best;
};

struct FilmWriteResult {
  bool ok = false;
  // Why it failed, in one line; empty when it worked.
  std::string error;
  // The encoder used ("libx264", "mpeg4").
  std::string codec;
  std::int64_t frames = 0;
};

// The reason settings are refused, or empty when they are fine.
std::string checkFilmSettings(const FilmSettings& settings);

// Writes round(seconds * fps) frames to a temporary file beside `path` and renames it into place
// at the end, so a failed or interrupted run never leaves a partial film under the real name.
FilmWriteResult writeFilm(const FilmSettings& settings);

}  // namespace content
