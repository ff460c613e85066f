#pragma once
// Encodes RGBA pictures into a video file with FFmpeg, one after another at a fixed frame rate:
// the part the recorder (a run's screen) and the film generator (the cabin's film) share. It
// writes exactly the file it is given and logs nothing; every failure comes back as a reason
// in one line, and what to do with a file that failed is the caller's choice.
//
// The stream says of itself what it holds: studio-range YUV 4:2:0 with the SD (BT.601) matrix,
// converted from full-range RGB, a key frame every second, no B-frames.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>

namespace bindings {

enum class VideoCodec {
  // H.264 through libx264 when this FFmpeg has it, else MPEG-4 Visual.
  Best,
  // libx264 or a failure.
  H264,
  // MPEG-4 Visual, which every FFmpeg has.
  Mpeg4,
};

// The order of the rows handed to append: a read-back of the GPU gives the bottom row first.
enum class FrameRows { BottomUp, TopDown };

enum class VideoPurpose {
  // Pictures are encoded as they come and reach the file at once (no look-ahead queue).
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
  // Flushes the encoder, writes the end of the file and closes it; empty, or why not. Called once.
  std::string finish();

  // "libx264" or "mpeg4".
  const std::string& codecName() const;
  std::int64_t frameCount() const;

 private:
  struct Impl;
  explicit VideoEncoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace bindings
