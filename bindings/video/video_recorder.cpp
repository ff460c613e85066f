#include "bindings/video/video_recorder.h"

#include <filesystem>
#include <system_error>

#include "engine/log.h"

namespace bindings {

struct VideoRecorder::Impl {
  VideoRecorderSettings settings;
  std::string partial;
  std::unique_ptr<VideoEncoder> encoder;
  bool failed = false;
  bool finished = false;
  bool reportedFinished = false;

  void fail(const std::string& why) {
    engine::log::error("VideoRecorder: " + settings.path + ": " + why);
    failed = true;
  }
};

VideoRecorder::VideoRecorder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

VideoRecorder::~VideoRecorder() {
  if (impl_ && !impl_->finished) finish();
}

std::unique_ptr<VideoRecorder> VideoRecorder::open(const VideoRecorderSettings& settings) {
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  impl->partial = settings.path + ".part";
  std::error_code ec;
  const std::filesystem::path target(settings.path);
  if (!settings.path.empty() && target.has_parent_path())
    std::filesystem::create_directories(target.parent_path(), ec);
  auto opened = VideoEncoder::open({impl->partial, settings.path, settings.width, settings.height,
                                    settings.fps, settings.codec, VideoPurpose::Live,
                                    settings.audioSampleRate, settings.audioChannels});
  if (auto* why = std::get_if<std::string>(&opened)) {
    engine::log::error("VideoRecorder: " + settings.path + ": " + *why);
    std::filesystem::remove(impl->partial, ec);
    return nullptr;
  }
  impl->encoder = std::move(std::get<std::unique_ptr<VideoEncoder>>(opened));
  return std::unique_ptr<VideoRecorder>(new VideoRecorder(std::move(impl)));
}

bool VideoRecorder::append(std::span<const std::uint8_t> rgba, FrameRows rows) {
  Impl& r = *impl_;
  // A broken recording said why when it broke; a finished one says so once.
  if (r.failed) return false;
  if (r.finished) {
    if (!r.reportedFinished) {
      r.reportedFinished = true;
      engine::log::error("VideoRecorder: " + r.settings.path +
                         ": the recording is finished; pictures are dropped");
    }
    return false;
  }
  const std::size_t expected =
      static_cast<std::size_t>(r.settings.width) * static_cast<std::size_t>(r.settings.height) * 4;
  std::string why = r.encoder->append(rgba, rows);
  if (why.empty()) return true;
  // A picture of the wrong size is dropped; the recording goes on.
  if (rgba.size() != expected) {
    engine::log::error("VideoRecorder: " + r.settings.path + ": " + why + "; the picture is dropped");
  } else {
    r.fail(why);
  }
  return false;
}

bool VideoRecorder::appendAudio(std::span<const float> interleaved, std::int64_t first) {
  Impl& r = *impl_;
  if (r.failed || r.finished) return false;
  if (std::string why = r.encoder->appendAudio(interleaved, first); !why.empty()) {
    r.fail(why);
    return false;
  }
  return true;
}

bool VideoRecorder::finish() {
  Impl& r = *impl_;
  if (r.finished) return !r.failed;
  r.finished = true;
  std::error_code ec;
  if (!r.failed) {
    if (std::string why = r.encoder->finish(); !why.empty()) r.fail(why);
  }
  if (r.failed) {
    std::filesystem::remove(r.partial, ec);
    return false;
  }
  std::filesystem::rename(r.partial, r.settings.path, ec);
  if (ec) {
    r.fail("cannot move the film into place: " + ec.message());
    std::filesystem::remove(r.partial, ec);
    return false;
  }
  return true;
}

const std::string& VideoRecorder::path() const { return impl_->settings.path; }
const std::string& VideoRecorder::codecName() const { return impl_->encoder->codecName(); }
std::int64_t VideoRecorder::frameCount() const { return impl_->encoder->frameCount(); }
bool VideoRecorder::finished() const { return impl_->finished; }

}  // namespace bindings
