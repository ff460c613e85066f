/*
 * Stores the screens and sound of a run and draws its sheet of key moments. ScreenRecording counts
 * the frames it has kept, and that count is its clock: it names the PNG files, tells addAt() how
 * many copies are due and places the sound. A failed write sets failed_, after which the adding
 * methods return false and keep nothing more; finish() still closes the video. ContactSheet
 * shrinks pictures as they come and lays them out only in compose(). Textures have their rows
 * bottom-up, while layout counts from the top, so the drawing code flips rows.
 */
#include "app/run_recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/gui/font.h"
#include "engine/log.h"
#include "engine/render/png_file.h"

namespace run {

using engine::render::CpuTexture;

std::unique_ptr<ScreenRecording> ScreenRecording::open(RecordMode mode,
                                                       const std::filesystem::path& folder, int width,
                                                       int height, int fps, std::string& error,
                                                       int sampleRate) {
  auto self = std::unique_ptr<ScreenRecording>(new ScreenRecording());
  self->mode_ = mode;
  self->folder_ = folder;
  self->width_ = width;
  self->height_ = height;
  self->fps_ = fps;
  if (mode == RecordMode::Video) {
    // Set for a video only, so the rate stays 0 in the other modes even when the caller passes
    // one.
    self->sampleRate_ = sampleRate;
    bindings::VideoRecorderSettings settings;
    settings.path = (folder / "run.mp4").string();
    settings.width = width;
    settings.height = height;
    settings.fps = fps;
    settings.audioSampleRate = sampleRate;
    settings.audioChannels = 2;
    self->video_ = bindings::VideoRecorder::open(settings);
    if (!self->video_) {
      error = "the video " + settings.path + " cannot be written (see log.txt)";
      return nullptr;
    }
  } else if (mode == RecordMode::Frames) {
    std::error_code ec;
    std::filesystem::create_directories(folder / "frames", ec);
    if (ec) {
      error = "the folder " + (folder / "frames").string() + " cannot be made: " + ec.message();
      return nullptr;
    }
  }
  return self;
}

bool ScreenRecording::sizeFits(int width, int height) {
  if (width == width_ && height == height_) return true;
  if (!sizeReported_) {
    engine::log::error("run: the screen changed size to " + std::to_string(width) + "x" +
                       std::to_string(height) + "; the recording keeps " + std::to_string(width_) +
                       "x" + std::to_string(height_) + " frames only");
    sizeReported_ = true;
  }
  return false;
}

bool ScreenRecording::add(const CpuTexture& screen) {
  if (failed_ || mode_ == RecordMode::None) return !failed_;
  // Returns true although the screen is dropped: a change of size does not make the recording
  // fail, and no frame is counted for it.
  if (!sizeFits(screen.width(), screen.height())) return true;
  // Counted before the write, so the first PNG is frame-000001.
  ++frames_;
  if (mode_ == RecordMode::Video) {
    if (!video_->append(screen.pixels(), bindings::FrameRows::BottomUp)) failed_ = true;
  } else {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(frames_));
    if (!engine::render::writePng(screen, folder_ / "frames" / name)) failed_ = true;
  }
  return !failed_;
}

bool ScreenRecording::addAt(const CpuTexture& screen, double seconds) {
  if (failed_ || mode_ == RecordMode::None) return !failed_;
  // A screen of another size is refused by add(), once.
  if (screen.width() != width_ || screen.height() != height_) return add(screen);
  // The caller's clock need not start at zero; later times are measured from the first screen of
  // the right size.
  if (!start_) start_ = seconds;
  // Frame k (from 0) of the recording shows from k / fps on: by `seconds` the frames up to
  // floor(elapsed * fps) are due, this screen in those not kept yet.
  const double elapsed = std::max(0.0, seconds - *start_);
  // At 30 fps, a screen 0.1 s after the first makes floor(3.0) + 1 = 4 frames due; if one was kept
  // so far, this screen is added three times. A screen at 0.02 s gives floor(0.6) + 1 = 1 and is
  // dropped. The 1e-6 keeps a product such as 2.9999999 from losing a frame.
  const auto due = static_cast<std::int64_t>(std::floor(elapsed * fps_ + 1e-6)) + 1;
  if (due <= frames_) return true;
  while (frames_ < due)
    if (!add(screen)) return false;
  // Copied only for a screen that was kept, so holdUntil() repeats what the recording last showed
  // and not a dropped screen.
  last_ = screen;
  return !failed_;
}

bool ScreenRecording::holdUntil(double seconds) {
  if (failed_ || !start_ || !last_) return !failed_;
  // Here the count is the whole length, with no extra frame: an end 2 s after the start at 30 fps
  // makes 60 frames. A recording that already has as many is not shortened.
  const auto due = static_cast<std::int64_t>(std::llround((seconds - *start_) * fps_));
  while (frames_ < due)
    if (!add(*last_)) return false;
  return !failed_;
}

bool ScreenRecording::addSound(std::span<const float> stereo) {
  if (failed_ || !wantsSound()) return !failed_;
  // Sample at which the next screen starts: a screen kept without sound leaves silence.
  const std::int64_t next = (frames_ * sampleRate_ * 2 + fps_) / (2 * fps_);
  // The larger of the two, so sound never goes back over samples already written, even when it is
  // ahead of the pictures.
  soundSamples_ = std::max(soundSamples_, next);
  if (!video_->appendAudio(stereo, soundSamples_)) failed_ = true;
  // The span counts single floats, two for each stereo sample, while positions count stereo
  // samples.
  soundSamples_ += static_cast<std::int64_t>(stereo.size() / 2);
  return !failed_;
}

bool ScreenRecording::addScreen(engine::render::GraphicsDevice& device,
                                const engine::render::RenderTexture& screen) {
  // In Frames mode this returns true without keeping the screen; PNG files come from add() only.
  if (failed_ || mode_ != RecordMode::Video) return !failed_;
  if (!sizeFits(screen.width(), screen.height())) return true;
  ++frames_;
  if (!video_->appendScreen(device, screen)) failed_ = true;
  return !failed_;
}

bool ScreenRecording::finish() {
  // The sound has to be completed before the video is closed. The finished() checks let finish()
  // be called again without closing the video twice.
  if (video_ && !video_->finished() && wantsSound() && !failed_) {
    // The sound track lasts as long as the pictures: the last screens' sound may be missing.
    const std::int64_t end = (frames_ * sampleRate_ * 2 + fps_) / (2 * fps_);
    // With 120 frames at 60 fps and 48000 Hz, `end` is 96000; sound that already reaches it needs
    // nothing more.
    if (end > soundSamples_ && !video_->appendAudio({}, end)) failed_ = true;
  }
  if (video_ && !video_->finished()) {
    if (!video_->finish()) failed_ = true;
  }
  return !failed_;
}

std::optional<std::string> ScreenRecording::output() const {
  switch (mode_) {
    case RecordMode::Video: return std::string("run.mp4");
    case RecordMode::Frames: return std::string("frames");
    case RecordMode::None: break;
  }
  return std::nullopt;
}

CpuTexture reduce(const CpuTexture& source, int width) {
  // Never enlarges: a source narrower than `width` keeps its own size.
  width = std::clamp(width, 1, source.width());
  // A 1080x2400 screen reduced to 400 becomes 889 high (888.9 rounded).
  const int height = std::max(1, static_cast<int>(std::lround(static_cast<double>(source.height()) *
                                                              width / source.width())));
  CpuTexture out = *CpuTexture::create(width, height);
  const double sx = static_cast<double>(source.width()) / width;
  const double sy = static_cast<double>(source.height()) / height;
  auto in = source.pixels();
  auto dst = out.pixels();
  for (int y = 0; y < height; ++y) {
    const int y0 = static_cast<int>(y * sy);
    const int y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
    for (int x = 0; x < width; ++x) {
      const int x0 = static_cast<int>(x * sx);
      // Each box ends where the next begins, so no source pixel is skipped or counted twice. From
      // 1000 to 400 pixels sx is 2.5: the first box takes columns 0 and 1, the second 2 to 4.
      const int x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
      unsigned sum[4] = {0, 0, 0, 0};
      unsigned count = 0;
      for (int yy = y0; yy < y1 && yy < source.height(); ++yy) {
        for (int xx = x0; xx < x1 && xx < source.width(); ++xx) {
          const std::size_t i = (static_cast<std::size_t>(yy) * source.width() + xx) * 4;
          for (int c = 0; c < 4; ++c) sum[c] += in[i + c];
          ++count;
        }
      }
      const std::size_t o = (static_cast<std::size_t>(y) * width + x) * 4;
      for (int c = 0; c < 4; ++c) dst[o + c] = static_cast<std::uint8_t>(sum[c] / std::max(count, 1u));
    }
  }
  return out;
}

void drawLabel(CpuTexture& target, engine::gui::Font& font, std::string_view text, int x, int y,
               int pixelSize) {
  std::vector<engine::gui::PlacedGlyph> glyphs;
  engine::gui::TextSettings settings;
  settings.pixelSize = pixelSize;
  settings.clip = true;
  const engine::gui::Rect box{static_cast<float>(x), static_cast<float>(y),
                              static_cast<float>(target.width() - x),
                              static_cast<float>(font.metrics(pixelSize).lineHeight + 2)};
  font.layout(text, box, settings, glyphs);
  auto dst = target.pixels();
  for (const auto& g : glyphs) {
    if (!g.page) continue;
    const CpuTexture& page = g.page->pixels();
    // Glyphs sit on whole pixels at their own size: each destination pixel has one page texel.
    const int left = static_cast<int>(std::lround(g.uv.x * page.width()));
    // uv.w is the glyph's upper edge and page rows go bottom-up, so an edge at 40 makes row 39 the
    // first one, and the loop reads downwards from there.
    const int top = static_cast<int>(std::lround(g.uv.w * page.height())) - 1;
    const int gx = static_cast<int>(std::lround(g.rect.x));
    const int gy = static_cast<int>(std::lround(g.rect.y));
    const int w = static_cast<int>(std::lround(g.rect.width));
    const int h = static_cast<int>(std::lround(g.rect.height));
    for (int dy = 0; dy < h; ++dy) {
      // Turns a distance from the top into a bottom-up row: in a target 100 high, 10 from the top
      // is row 89. Pixels outside the target are skipped.
      const int row = target.height() - 1 - (gy + dy);
      if (row < 0 || row >= target.height()) continue;
      for (int dx = 0; dx < w; ++dx) {
        const int col = gx + dx;
        if (col < 0 || col >= target.width()) continue;
        const float coverage = page.texel(left + dx, top - dy).a;
        const std::size_t o = (static_cast<std::size_t>(row) * target.width() + col) * 4;
        // Blends towards white by the glyph's coverage: 100 at a coverage of 0.5 becomes 178. The
        // target's alpha is left alone.
        for (int c = 0; c < 3; ++c)
          dst[o + c] = static_cast<std::uint8_t>(std::lround(dst[o + c] * (1.0f - coverage) + 255.0f * coverage));
      }
    }
  }
}

void ContactSheet::add(const CpuTexture& screen, std::string label) {
  // Reducing here means that no full-size screen is held until the end of the run.
  pictures_.push_back({reduce(screen, kThumbnailWidth), std::move(label)});
}

std::optional<CpuTexture> ContactSheet::compose(engine::gui::Font& font) const {
  if (pictures_.empty()) return std::nullopt;
  int cellHeight = 0;
  // The tallest picture sets the height of every cell, so screens of different shapes share one
  // grid.
  for (const Picture& p : pictures_) cellHeight = std::max(cellHeight, p.pixels.height());
  constexpr int kGap = 6;
  const int columns = std::min<int>(kSheetColumns, static_cast<int>(pictures_.size()));
  // Rounds up, so a last row that is not full still gets its place: six pictures make four columns
  // and (6 + 3) / 4 = 2 rows.
  const int rows = static_cast<int>((pictures_.size() + columns - 1) / columns);
  const int cellW = kThumbnailWidth + kGap;
  const int cellH = cellHeight + kLabelHeight + kGap;
  // Each cell includes the gap after it; the extra kGap is the margin at the left and top. Four
  // columns make 4 * 406 + 6 = 1630 pixels.
  auto sheet = CpuTexture::create(columns * cellW + kGap, rows * cellH + kGap);
  if (!sheet) return std::nullopt;
  sheet->fill({0.12f, 0.12f, 0.14f, 1.0f});
  auto dst = sheet->pixels();
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    const Picture& p = pictures_[i];
    // Cells fill from left to right, then down: picture 5 is in column 1 of row 1, at left = 6 +
    // 406 = 412.
    const int left = kGap + static_cast<int>(i % columns) * cellW;
    const int top = kGap + static_cast<int>(i / columns) * cellH;
    drawLabel(*sheet, font, p.label, left + 4, top + 3, 16);
    // The picture under its strip; rows bottom-up in both textures.
    const int pictureTop = top + kLabelHeight;
    for (int y = 0; y < p.pixels.height(); ++y) {
      // Row 0 of the picture is its bottom one, so it goes furthest down the sheet. For a picture
      // 200 high at pictureTop 32, that is 231 rows below the sheet's top row.
      const int row = sheet->height() - 1 - (pictureTop + (p.pixels.height() - 1 - y));
      if (row < 0) continue;
      auto from = p.pixels.pixels().subspan(static_cast<std::size_t>(y) * p.pixels.width() * 4,
                                            static_cast<std::size_t>(p.pixels.width()) * 4);
      std::copy(from.begin(), from.end(),
                dst.begin() + (static_cast<std::ptrdiff_t>(row) * sheet->width() + left) * 4);
    }
  }
  return sheet;
}

bool ContactSheet::write(const std::filesystem::path& file, engine::gui::Font& font) const {
  auto sheet = compose(font);
  // Reached without pictures, and also when the sheet's texture could not be created.
  if (!sheet) {
    engine::log::error("run: no key moments for the contact sheet");
    return false;
  }
  return engine::render::writePng(*sheet, file);
}

}  // namespace run
