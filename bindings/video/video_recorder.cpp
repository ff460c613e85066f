#include "bindings/video/video_recorder.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/render/graphics_device.h"
#include "engine/render/pixel_readback.h"
#include "engine/render/render_texture.h"

namespace bindings {
namespace {

// Screens under way at once: copied this frame, moved into its buffer, taken in.
constexpr int kReadsUnderWay = 3;

}  // namespace

struct VideoRecorder::Impl {
  VideoRecorderSettings settings;
  std::string partial;
  // Called by the encoder's thread alone once that runs, and again by finish() once it ended.
  std::unique_ptr<VideoEncoder> encoder;
  bool failed = false;
  bool finished = false;
  bool reportedFinished = false;
  std::int64_t taken = 0;
  // How often, and how long in all, a caller waited for a free buffer: the queue was full.
  std::int64_t waits = 0;
  std::chrono::steady_clock::duration waited{};
  std::optional<engine::render::PixelReadback> readback;

  // The queue: buffers made at the first picture, each either free or queued (or being
  // encoded), in a ring the encoder's thread takes from in order.
  struct Picture {
    std::vector<std::uint8_t> rgba;
    FrameRows rows = FrameRows::BottomUp;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::array<Picture, kQueueDepth> pictures;
  std::array<int, kQueueDepth> freeSlots{};
  int freeCount = 0;
  std::array<int, kQueueDepth> queue{};
  int queueFirst = 0;
  int queued = 0;
  // Sound for the encoder's thread: the samples of the blocks given, one after another, and
  // where each block starts (a sample frame) and how many values it has. The thread swaps them
  // with its own pair, so their room is kept from one batch to the next.
  struct SoundBlock {
    std::int64_t first = 0;
    std::size_t values = 0;
  };
  std::vector<float> soundQueued;
  std::vector<SoundBlock> soundBlocks;
  std::vector<float> soundTaken;
  std::vector<SoundBlock> soundBlocksTaken;
  bool stopping = false;
  // What the encoder's thread met; said by the main thread, which owns the log.
  std::string encoderError;
  std::thread worker;

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
  }

  std::size_t pictureBytes() const {
    return static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height) * 4;
  }

  void fail(const std::string& why) {
    engine::log::error("VideoRecorder: " + settings.path + ": " + why);
    failed = true;
  }

  // Says a failure of the encoder's thread, once; true while the recording is sound.
  bool sound() {
    if (failed) return false;
    std::string why;
    {
      std::lock_guard lock(mutex);
      why = encoderError;
    }
    if (why.empty()) return true;
    fail(why);
    return false;
  }

  void startWorker() {
    for (int i = 0; i < kQueueDepth; ++i) {
      pictures[static_cast<std::size_t>(i)].rgba.resize(pictureBytes());
      freeSlots[static_cast<std::size_t>(i)] = i;
    }
    freeCount = kQueueDepth;
    worker = std::thread([this] { encodeQueued(); });
  }

  // The sound taken from the queue, into the encoder; the reason it failed, or empty.
  std::string encodeSound() {
    std::size_t from = 0;
    for (const SoundBlock& block : soundBlocksTaken) {
      std::string why = encoder->appendAudio(
          std::span<const float>(soundTaken).subspan(from, block.values), block.first);
      if (!why.empty()) return why;
      from += block.values;
    }
    return {};
  }

  void encodeQueued() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return queued > 0 || !soundBlocks.empty() || stopping; });
      if (!soundBlocks.empty()) {
        soundQueued.swap(soundTaken);
        soundBlocks.swap(soundBlocksTaken);
        lock.unlock();
        // Once the encoder failed the rest is dropped; the main thread says why.
        std::string why = encoderError.empty() ? encodeSound() : std::string();
        soundTaken.clear();
        soundBlocksTaken.clear();
        lock.lock();
        if (!why.empty() && encoderError.empty()) encoderError = std::move(why);
        continue;
      }
      if (queued == 0) return;
      const int slot = queue[static_cast<std::size_t>(queueFirst)];
      lock.unlock();
      Picture& picture = pictures[static_cast<std::size_t>(slot)];
      std::string why;
      if (encoderError.empty()) why = encoder->append(picture.rgba, picture.rows);
      lock.lock();
      if (!why.empty() && encoderError.empty()) encoderError = std::move(why);
      queueFirst = (queueFirst + 1) % kQueueDepth;
      --queued;
      freeSlots[static_cast<std::size_t>(freeCount++)] = slot;
      changed.notify_all();
    }
  }

  // A free buffer, waiting while the queue is full; none once the encoder has failed.
  std::optional<int> acquire() {
    if (!worker.joinable()) startWorker();
    std::unique_lock lock(mutex);
    if (freeCount == 0 && encoderError.empty()) {
      const auto start = std::chrono::steady_clock::now();
      changed.wait(lock, [&] { return freeCount > 0 || !encoderError.empty(); });
      ++waits;
      waited += std::chrono::steady_clock::now() - start;
    }
    if (!encoderError.empty()) return std::nullopt;
    return freeSlots[static_cast<std::size_t>(--freeCount)];
  }

  void enqueue(int slot) {
    {
      std::lock_guard lock(mutex);
      queue[static_cast<std::size_t>((queueFirst + queued) % kQueueDepth)] = slot;
      ++queued;
    }
    changed.notify_all();
    ++taken;
  }

  // The oldest screen being read, into the queue.
  bool takeScreen() {
    const auto slot = acquire();
    if (!slot) return sound();
    Picture& picture = pictures[static_cast<std::size_t>(*slot)];
    picture.rows = FrameRows::BottomUp;
    if (!readback->take(picture.rgba)) {
      std::lock_guard lock(mutex);
      freeSlots[static_cast<std::size_t>(freeCount++)] = *slot;
      fail("a screen could not be read back");
      return false;
    }
    enqueue(*slot);
    return true;
  }

  // Every screen still being read, into the queue before what comes next.
  bool takeScreens() {
    while (readback && readback->pending() > 0) {
      if (!takeScreen()) return false;
    }
    return true;
  }

  // Refuses a finished or failed recording, saying so once.
  bool accepting() {
    if (!sound()) return false;
    if (finished) {
      if (!reportedFinished) {
        reportedFinished = true;
        engine::log::error("VideoRecorder: " + settings.path +
                           ": the recording is finished; pictures are dropped");
      }
      return false;
    }
    return true;
  }
};

VideoRecorder::VideoRecorder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

VideoRecorder::~VideoRecorder() {
  // The result has no one to go to here, but a failure is still logged by fail().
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
  if (!r.accepting()) return false;
  // A picture of the wrong size is dropped; the recording goes on.
  if (rgba.size() != r.pictureBytes()) {
    engine::log::error("VideoRecorder: " + r.settings.path + ": a picture of " +
                       std::to_string(rgba.size()) + " bytes, where " + std::to_string(r.settings.width) +
                       "x" + std::to_string(r.settings.height) + " RGBA takes " +
                       std::to_string(r.pictureBytes()) + "; the picture is dropped");
    return false;
  }
  if (!r.takeScreens()) return false;
  const auto slot = r.acquire();
  if (!slot) return r.sound();
  Impl::Picture& picture = r.pictures[static_cast<std::size_t>(*slot)];
  std::memcpy(picture.rgba.data(), rgba.data(), rgba.size());
  picture.rows = rows;
  r.enqueue(*slot);
  return true;
}

bool VideoRecorder::appendScreen(engine::render::GraphicsDevice& device,
                                 const engine::render::RenderTexture& screen) {
  Impl& r = *impl_;
  if (!r.accepting()) return false;
  if (screen.width() != r.settings.width || screen.height() != r.settings.height) {
    engine::log::error("VideoRecorder: " + r.settings.path + ": a " + std::to_string(screen.width()) +
                       "x" + std::to_string(screen.height()) + " screen, where the film is " +
                       std::to_string(r.settings.width) + "x" + std::to_string(r.settings.height) +
                       "; the picture is dropped");
    return false;
  }
  if (!r.readback) r.readback.emplace(device, kReadsUnderWay);
  if (r.readback->pending() == r.readback->depth() && !r.takeScreen()) return false;
  if (!r.readback->start(screen)) {
    r.fail("the screen could not be read back");
    return false;
  }
  return true;
}

bool VideoRecorder::appendAudio(std::span<const float> interleaved, std::int64_t first) {
  Impl& r = *impl_;
  if (!r.sound() || r.finished) return false;
  const auto channels = static_cast<std::size_t>(r.settings.audioChannels);
  if (r.settings.audioSampleRate == 0 || interleaved.size() % channels != 0) {
    r.fail(r.settings.audioSampleRate == 0
               ? std::string("the film has no sound track")
               : std::to_string(interleaved.size()) + " values are no whole number of " +
                     std::to_string(channels) + "-channel samples");
    return false;
  }
  if (!r.worker.joinable()) r.startWorker();
  // The sound is placed by its own sample times, so it need not wait for the queued pictures:
  // the encoder's thread takes it before the next picture. A block that goes on where the last
  // one ended joins it.
  {
    std::lock_guard lock(r.mutex);
    Impl::SoundBlock* last = r.soundBlocks.empty() ? nullptr : &r.soundBlocks.back();
    if (last && last->first + static_cast<std::int64_t>(last->values / channels) == first)
      last->values += interleaved.size();
    else
      r.soundBlocks.push_back({first, interleaved.size()});
    r.soundQueued.insert(r.soundQueued.end(), interleaved.begin(), interleaved.end());
  }
  r.changed.notify_all();
  return true;
}

bool VideoRecorder::finish() {
  Impl& r = *impl_;
  if (r.finished) return !r.failed;
  if (!r.failed) r.takeScreens();
  r.finished = true;
  {
    std::lock_guard lock(r.mutex);
    r.stopping = true;
  }
  r.changed.notify_all();
  if (r.worker.joinable()) r.worker.join();
  r.readback.reset();
  std::error_code ec;
  if (r.sound()) {
    if (std::string why = r.encoder->finish(); !why.empty()) r.fail(why);
  }
  if (r.failed) {
    std::filesystem::remove(r.partial, ec);
    return false;
  }
  std::filesystem::rename(r.partial, r.settings.path, ec);
  engine::log::info("VideoRecorder: " + r.settings.path + ": " + std::to_string(r.taken) +
                    " pictures; " + std::to_string(r.waits) + " waited for the encoder, " +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(r.waited).count()) +
                    " ms in all");
  if (ec) {
    r.fail("cannot move the film into place: " + ec.message());
    std::filesystem::remove(r.partial, ec);
    return false;
  }
  return true;
}

const std::string& VideoRecorder::path() const { return impl_->settings.path; }
const std::string& VideoRecorder::codecName() const { return impl_->encoder->codecName(); }
std::int64_t VideoRecorder::frameCount() const {
  return impl_->taken + (impl_->readback ? impl_->readback->pending() : 0);
}
bool VideoRecorder::finished() const { return impl_->finished; }

}  // namespace bindings
