#pragma once
// Appends pictures to a video file with FFmpeg, one after another at a fixed frame rate: how a
// run keeps what its screen showed. H.264 (libx264) when this FFmpeg has it, else MPEG-4
// Visual, which every FFmpeg has.
//
// The file is written under its name with ".part" added and renamed into place by finish(), so
// a run that fails or is killed never leaves a half film under the real name.
//
// Off the frame: the pictures are converted and encoded on a thread of the recorder's own, in
// the order they came, from a queue of kQueueDepth pictures whose buffers are made once, and
// the sound with them; a caller waits only while the queue is full. A screen handed over as a
// render texture (appendScreen) is read back through pixel-buffer objects
// (engine/render/pixel_readback.h): its read starts at once and lands in the queue a frame
// later, so the frame waits neither for the copy nor for the drawing. Pictures go into the film
// exactly as they would one by one in the caller's thread. Main thread for every call.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "bindings/video/video_encoder.h"

namespace engine::render {
class GraphicsDevice;
class RenderTexture;
}  // namespace engine::render

namespace bindings {

struct VideoRecorderSettings {
  // The extension picks the container (.mp4, .mkv, ...); missing folders are made.
  std::string path;
  // Pixels, even (the encoders halve them for colour), 16 .. 8192.
  int width = 0;
  int height = 0;
  // Frames per second, 1 .. 240.
  int fps = 30;
  VideoCodec codec = VideoCodec::Best;
  // A sound track (bindings/video/video_encoder.h): samples per second, 0 for none, and channels.
  int audioSampleRate = 0;
  int audioChannels = 2;
};

class VideoRecorder {
 public:
  static constexpr int kQueueDepth = 4;

  // Opens the encoder and the partial file; none, with one error line naming the file, when
  // the settings are out of range, no encoder fits, or the file cannot be written.
  static std::unique_ptr<VideoRecorder> open(const VideoRecorderSettings& settings);
  // Finishes the file when finish() was not called.
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // Appends one picture of width x height RGBA8 texels (alpha ignored), shown for 1 / fps
  // seconds; the bytes are copied. A wrong byte count logs an error and appends nothing. A
  // failure to encode or write logs an error at the next call, and the recording then refuses
  // everything and finish() removes the file.
  bool append(std::span<const std::uint8_t> rgba, FrameRows rows = FrameRows::BottomUp);
  // Appends sound to the sound track, as VideoEncoder::appendAudio; the samples are copied and
  // encoded on the recorder's thread as well, so the caller never waits for a picture being
  // encoded. A film without a sound track, or a count that is no whole number of sample frames,
  // is refused at once; any other failure fails the recording as a picture's does.
  bool appendAudio(std::span<const float> interleaved, std::int64_t first);
  // Appends the picture `screen` holds now (width x height, read back bottom row first), with
  // `device`'s context current. A screen of another size logs an error and appends nothing.
  bool appendScreen(engine::render::GraphicsDevice& device,
                    const engine::render::RenderTexture& screen);
  // Takes in the screens still being read, lets the encoder finish the queue, flushes it,
  // writes the end of the file and moves it to its name; false, logged, when that fails or the
  // recording failed before (the partial file is removed then). Further appends are refused.
  // With screens handed over, the device must still be there (and its context current).
  bool finish();

  const std::string& path() const;
  // The encoder in use: "libx264" or "mpeg4".
  const std::string& codecName() const;
  // The pictures taken so far (some may still be on their way into the file).
  std::int64_t frameCount() const;
  bool finished() const;

 private:
  struct Impl;
  explicit VideoRecorder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace bindings
