#pragma once
// What a run keeps of the phone's screen: every frame into run.mp4 (bindings/video) with the
// phone's sound as its sound track, or into numbered PNG files (no sound), or nothing; and the
// contact sheet, a grid of key moments, each picture under a strip naming its scene and game
// time.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bindings/video/video_recorder.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/graphics_device.h"
#include "engine/render/render_texture.h"

namespace engine::gui {
class Font;
}

namespace run {

enum class RecordMode { Video, Frames, None };

class ScreenRecording {
 public:
  // Video: `folder`/run.mp4 at `fps`, with a stereo sound track at `sampleRate` unless it is 0;
  // Frames: `folder`/frames/frame-000001.png, ...; None keeps nothing. None, with `error`, when
  // the video cannot be opened.
  static std::unique_ptr<ScreenRecording> open(RecordMode mode, const std::filesystem::path& folder,
                                               int width, int height, int fps, std::string& error,
                                               int sampleRate = 0);
  // Appends one screen (rows bottom-up, as read back). A screen of another size than opened is
  // refused (logged once); false once the recording has failed.
  bool add(const engine::render::CpuTexture& screen);
  // The sound of the frame whose screen comes next (interleaved stereo, as the loopback device
  // mixes it). It starts where the sound so far ends, or where that screen starts when pictures
  // went ahead without sound (a screen kept twice); nothing without a sound track.
  bool addSound(std::span<const float> stereo);
  // A screen seen `seconds` (real time) into the run, for a recording that plays at the speed it
  // was seen: kept as many times as the constant frame rate needs by then, so a slow frame is
  // repeated and frames faster than the rate are dropped. The first screen gives the start.
  bool addAt(const engine::render::CpuTexture& screen, double seconds);
  // The last screen addAt() kept lasts until `seconds`, where the run ended.
  bool holdUntil(double seconds);
  // Whether run.mp4 has a sound track.
  bool wantsSound() const { return sampleRate_ > 0 && mode_ == RecordMode::Video; }
  // Video only: appends what `screen` shows now, read back without waiting (the recorder's
  // appendScreen); the same refusals as add.
  bool addScreen(engine::render::GraphicsDevice& device, const engine::render::RenderTexture& screen);
  // Closes the video; false, logged, when it failed at any point.
  bool finish();

  RecordMode mode() const { return mode_; }
  bool wantsFrames() const { return mode_ != RecordMode::None; }
  std::int64_t frames() const { return frames_; }
  // Relative to the out folder: "run.mp4" or "frames"; none for None.
  std::optional<std::string> output() const;

 private:
  // A screen of the size opened; another is reported once.
  bool sizeFits(int width, int height);

  RecordMode mode_ = RecordMode::None;
  std::filesystem::path folder_;
  int width_ = 0;
  int height_ = 0;
  int fps_ = 0;
  int sampleRate_ = 0;
  std::int64_t soundSamples_ = 0;
  std::unique_ptr<bindings::VideoRecorder> video_;
  std::int64_t frames_ = 0;
  bool failed_ = false;
  bool sizeReported_ = false;
  // Of addAt(): the time of the first screen and the last screen kept.
  std::optional<double> start_;
  std::optional<engine::render::CpuTexture> last_;
};

// Pixels of one picture of the sheet, its label and its strip.
inline constexpr int kThumbnailWidth = 400;
inline constexpr int kLabelHeight = 26;
inline constexpr int kSheetColumns = 4;

class ContactSheet {
 public:
  // Keeps a reduced copy of `screen` with its label.
  void add(const engine::render::CpuTexture& screen, std::string label);
  std::size_t size() const { return pictures_.size(); }
  // The grid, or none without pictures. Labels are drawn with `font`.
  std::optional<engine::render::CpuTexture> compose(engine::gui::Font& font) const;
  // compose() written as a PNG; false, logged, when there is nothing or it cannot be written.
  bool write(const std::filesystem::path& file, engine::gui::Font& font) const;

 private:
  struct Picture {
    engine::render::CpuTexture pixels;
    std::string label;
  };
  std::vector<Picture> pictures_;
};

// `source` scaled down to `width` (its aspect kept, at least 1 pixel high) by averaging boxes.
engine::render::CpuTexture reduce(const engine::render::CpuTexture& source, int width);

// Draws `text` in white at (x, y) from the top-left of `target` (whose rows go bottom-up), the
// top of the line's box at y.
void drawLabel(engine::render::CpuTexture& target, engine::gui::Font& font, std::string_view text,
               int x, int y, int pixelSize);

}  // namespace run
