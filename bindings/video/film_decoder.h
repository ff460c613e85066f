#pragma once
// Decodes a film file into RGBA8 pictures, one per film frame, with FFmpeg behind this header.
// Decoding is synchronous: frameAt() decodes on the calling thread, in the call that asks for a
// frame. Sequential playback (each time a little later than the last) only decodes forward from
// where the decoder stands, one or two packets per film frame; a time before the current frame,
// or more than kSeekAheadSeconds past it, first seeks to the key frame at or before that time.
// A time before the first frame that could be decoded from where the decoder last started (a
// film whose opening pictures are damaged) has no earlier frame to seek for: that first frame
// shows, without a seek.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bindings {

struct FilmPicture {
  int width = 0;
  int height = 0;
  // width * height * 4 bytes: red, green, blue, alpha (255), rows from the top row down.
  std::vector<std::uint8_t> rgba;
  // The film frame shown: round(time * frame rate), 0 when the rate is unknown.
  std::int64_t index = -1;
  // Seconds from the film's start at which this frame begins to show.
  double time = 0.0;
  // Grows by one whenever new pixels are written, so readers can tell a new picture apart.
  std::uint64_t serial = 0;
};

class FilmDecoder {
 public:
  // A jump ahead by more than this many seconds seeks rather than decoding every frame between.
  static constexpr double kSeekAheadSeconds = 2.0;

  // None, with one error line in the log, when the file cannot be opened or read, has no video
  // stream, or has one that no decoder here understands.
  static std::unique_ptr<FilmDecoder> open(const std::string& path);
  ~FilmDecoder();
  FilmDecoder(const FilmDecoder&) = delete;
  FilmDecoder& operator=(const FilmDecoder&) = delete;

  const std::string& path() const;
  // Seconds, as the container states it (the last frame ends there); 0 when it does not say.
  double length() const;
  // Frames per second; 0 when the file does not say.
  double frameRate() const;
  int width() const;
  int height() const;

  // The frame on screen `seconds` after the film's start: the last frame that begins at or
  // before it (within a tenth of a millisecond). Times are clamped to 0 .. length; past the last
  // frame the last one stays. None when no frame can be decoded at all; a damaged packet is
  // skipped, and the first such failure of the film is logged as one error line.
  const FilmPicture* frameAt(double seconds);

  // Seeks frameAt() has made so far; sequential playback makes none.
  int seekCount() const;

 private:
  struct Impl;
  explicit FilmDecoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace bindings
