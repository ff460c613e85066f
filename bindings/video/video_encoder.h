#pragma once
// Encodes RGBA pictures into a video file with FFmpeg, one after another at a fixed frame rate:
// the part the recorder (a run's screen) and the film generator (the cabin's film) share. It
// writes exactly the file it is given and logs nothing; every failure comes back as a reason
// in one line, and what to do with a file that failed is the caller's choice.
//
// The stream says of itself what it holds: studio-range YUV 4:2:0 with the SD (BT.601) matrix,
// converted from full-range RGB, a key frame every second, no B-frames.
//
// With an audio sample rate set, the file also has a sound track (AAC), fed in blocks of
// samples that say where they start; the two streams are interleaved in the file by their times,
// sample 0 sounding with picture 0.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "bindings/video/yuv_conversion.h"

namespace bindings {

enum class VideoCodec {
  // H.264 through libx264 when this FFmpeg has it, else MPEG-4 Visual.
  Best,
  // libx264 or a failure.
  H264,
  // MPEG-4 Visual, which every FFmpeg has.
  Mpeg4,
};

enum class VideoPurpose {
  // Pictures are encoded as they come and reach the file at once (no look-ahead queue), on
  // one thread at x264's fastest preset, their colours converted by yuv_conversion.h: a
  // recorder's encoder runs beside the frame it records.
  Live,
  // The same settings give the same bytes on the same FFmpeg (bit-exact flags, threading that
  // does not change the output), at a finer quality: content that is built, not recorded.
  Master,
};

struct VideoEncoderSettings {
  // The file written; its extension picks the container (.mp4, .mkv, ...). Its folder exists.
  std::string path;
  // The extension that picks the container when `path` has another one (a partial name such
  // as "run.mp4.part"); empty: the path's own.
  std::string containerName;
  // Pixels, even (the encoders halve them for colour), 16 .. 8192.
  int width = 0;
  int height = 0;
  // Frames per second, 1 .. 240.
  int fps = 30;
  VideoCodec codec = VideoCodec::Best;
  VideoPurpose purpose = VideoPurpose::Live;
  // Samples per second of the sound track, 8000 .. 96000; 0: no sound track.
  int audioSampleRate = 0;
  // Channels of the sound track: 1 or 2.
  int audioChannels = 2;
};

class VideoEncoder {
 public:
  // The encoder with its file open and the header written, or why not: settings out of range,
  // no container for the name, no encoder that fits, a file that cannot be written.
  static std::variant<std::unique_ptr<VideoEncoder>, std::string> open(
      const VideoEncoderSettings& settings);
  // Closes the file (without the trailer when finish() was not called).
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Encodes one picture of width x height RGBA8 texels (alpha ignored), shown for 1 / fps
  // seconds; empty, or why it failed (a wrong byte count changes nothing).
  std::string append(std::span<const std::uint8_t> rgba, FrameRows rows);
  // Encodes samples into the sound track: `interleaved` holds whole sample frames (one value per
  // channel, -1 .. 1) of which the first sounds at sample `first` (first / audioSampleRate
  // seconds after picture 0). A gap before `first` is filled with silence; samples before the
  // end of what was given already are dropped. Empty, or why it failed (no sound track, a
  // count that is no whole number of sample frames, a gap of more than an hour).
  std::string appendAudio(std::span<const float> interleaved, std::int64_t first);
  // Flushes the encoder, writes the end of the file and closes it; empty, or why not. Called once.
  std::string finish();

  // "libx264" or "mpeg4".
  const std::string& codecName() const;
  std::int64_t frameCount() const;
  // Sample frames in the sound track so far, silence put into gaps included.
  std::int64_t audioSampleCount() const;

 private:
  struct Impl;
  explicit VideoEncoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace bindings
