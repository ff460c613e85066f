#include "bindings/video/film_decoder.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "engine/log.h"

namespace bindings {

namespace {

// Frame times and clock readings are both sums of rounded fractions; a tenth of a millisecond
// is far below a frame and far above their rounding.
constexpr double kTimeTolerance = 1e-4;

std::string ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void quietFfmpeg() {
  // FFmpeg writes its own chatter to stderr, outside the engine's log; keep it to real errors.
  static const bool once = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
  }();
  (void)once;
}

}  // namespace

struct FilmDecoder::Impl {
  std::string path;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  // The decoded frame on screen and the one after it, still in the stream's own pixel format.
  AVFrame* current = nullptr;
  AVFrame* next = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  AVRational timeBase{0, 1};
  std::int64_t startPts = 0;
  double length = 0.0;
  double frameRate = 0.0;
  bool haveCurrent = false;
  bool haveNext = false;
  double currentTime = 0.0;
  double nextTime = 0.0;
  bool inputEnded = false;  // the demuxer is done and the decoder has been told
  bool drained = false;     // the decoder has given its last frame
  bool pictureIsCurrent = false;
  bool reportedDamage = false;
  int seeks = 0;
  // Where the decoder last started reading (0 at open, else a seek's target) and the time of the
  // first frame it found from there. Times between the two hold no frame that a seek could find,
  // as in a film whose opening pictures are damaged; asking for them again must not seek.
  double readFrom = 0.0;
  double firstFoundAt = 0.0;
  FilmPicture picture;

  ~Impl() {
    sws_freeContext(scaler);
    av_frame_free(&current);
    av_frame_free(&next);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  void reportDamage(const std::string& what) {
    if (reportedDamage) return;
    reportedDamage = true;
    engine::log::error("video: damaged film \"" + path + "\": " + what);
  }

  double frameTime(const AVFrame* frame) const {
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    if (ts == AV_NOPTS_VALUE)
      return haveCurrent ? currentTime + 1.0 / std::max(frameRate, 1.0) : 0.0;
    return static_cast<double>(ts - startPts) * av_q2d(timeBase);
  }

  // The next frame in decoding order into `into`; false once the film has no more.
  bool decodeNext(AVFrame* into) {
    while (!drained) {
      const int received = avcodec_receive_frame(codec, into);
      if (received == 0) return true;
      if (received == AVERROR_EOF) {
        drained = true;
        break;
      }
      if (received != AVERROR(EAGAIN)) {
        reportDamage(ffmpegError(received));
        drained = true;
        break;
      }
      if (inputEnded) {
        drained = true;
        break;
      }
      const int read = av_read_frame(format, packet);
      if (read < 0) {
        if (read != AVERROR_EOF) reportDamage(ffmpegError(read));
        inputEnded = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == stream) {
        const int sent = avcodec_send_packet(codec, packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) reportDamage(ffmpegError(sent));
      }
      av_packet_unref(packet);
    }
    return false;
  }

  void seek(double seconds) {
    ++seeks;
    const auto target =
        startPts + static_cast<std::int64_t>(std::floor(seconds / av_q2d(timeBase)));
    // A time before the first key frame has no key frame at or before it: take the start then.
    if (av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format, stream, startPts, AVSEEK_FLAG_BACKWARD) < 0)
      reportDamage("it cannot seek");
    avcodec_flush_buffers(codec);
    readFrom = seconds;
    haveCurrent = haveNext = false;
    inputEnded = drained = false;
    pictureIsCurrent = false;
  }

  bool convert(const AVFrame* frame) {
    const int w = frame->width;
    const int h = frame->height;
    scaler = sws_getCachedContext(
        scaler, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGBA,
        SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) {
      reportDamage("no conversion from its pixel format to RGBA");
      return false;
    }
    // The stream says which matrix and range its colours use; unsaid means the usual SD one.
    const int matrix =
        frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(scaler, sws_getCoefficients(matrix), fullRange,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    picture.width = w;
    picture.height = h;
    picture.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::uint8_t* planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {w * 4, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, strides);
    picture.time = currentTime;
    picture.index = frameRate > 0.0 ? std::llround(currentTime * frameRate) : 0;
    ++picture.serial;
    return true;
  }

  const FilmPicture* frameAt(double seconds) {
    // An unknown length (0) leaves only the start as a bound.
    const double t = length > 0.0 ? std::clamp(seconds, 0.0, length) : std::max(seconds, 0.0);
    const bool beforeFirstFound = currentTime <= firstFoundAt + kTimeTolerance &&
                                  t >= readFrom - kTimeTolerance;
    if (haveCurrent && ((t < currentTime - kTimeTolerance && !beforeFirstFound) ||
                        t > currentTime + kSeekAheadSeconds))
      seek(t);
    if (!haveCurrent) {
      if (!decodeNext(current)) {
        reportDamage("no frame could be decoded");
        return picture.serial > 0 ? &picture : nullptr;
      }
      haveCurrent = true;
      currentTime = frameTime(current);
      firstFoundAt = currentTime;
      pictureIsCurrent = false;
    }
    for (;;) {
      if (!haveNext && !drained) {
        haveNext = decodeNext(next);
        if (haveNext) nextTime = frameTime(next);
      }
      if (!haveNext || nextTime > t + kTimeTolerance) break;
      std::swap(current, next);
      currentTime = nextTime;
      haveNext = false;
      pictureIsCurrent = false;
    }
    if (!pictureIsCurrent) pictureIsCurrent = convert(current);
    return picture.serial > 0 ? &picture : nullptr;
  }
};

std::unique_ptr<FilmDecoder> FilmDecoder::open(const std::string& path) {
  quietFfmpeg();
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  auto fail = [&](const std::string& why) {
    engine::log::error("video: cannot open film \"" + path + "\": " + why);
    return nullptr;
  };
  if (int rc = avformat_open_input(&impl->format, path.c_str(), nullptr, nullptr); rc < 0)
    return fail(ffmpegError(rc));
  if (int rc = avformat_find_stream_info(impl->format, nullptr); rc < 0)
    return fail(ffmpegError(rc));
  const AVCodec* decoder = nullptr;
  impl->stream = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (impl->stream < 0 || !decoder) return fail("no video stream that can be decoded");
  AVStream* stream = impl->format->streams[impl->stream];
  impl->codec = avcodec_alloc_context3(decoder);
  if (!impl->codec) return fail("out of memory");
  if (int rc = avcodec_parameters_to_context(impl->codec, stream->codecpar); rc < 0)
    return fail(ffmpegError(rc));
  // One thread: frames come out in the call that asks for them, with no pipeline delay.
  impl->codec->thread_count = 1;
  if (int rc = avcodec_open2(impl->codec, decoder, nullptr); rc < 0) return fail(ffmpegError(rc));
  impl->packet = av_packet_alloc();
  impl->current = av_frame_alloc();
  impl->next = av_frame_alloc();
  if (!impl->packet || !impl->current || !impl->next) return fail("out of memory");

  impl->timeBase = stream->time_base;
  impl->startPts = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    impl->length = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  else if (impl->format->duration != AV_NOPTS_VALUE && impl->format->duration > 0)
    impl->length = static_cast<double>(impl->format->duration) / AV_TIME_BASE;
  const AVRational rate = av_guess_frame_rate(impl->format, stream, nullptr);
  impl->frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
  if (impl->codec->width <= 0 || impl->codec->height <= 0) return fail("the video has no size");
  return std::unique_ptr<FilmDecoder>(new FilmDecoder(std::move(impl)));
}

FilmDecoder::FilmDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FilmDecoder::~FilmDecoder() = default;

const std::string& FilmDecoder::path() const { return impl_->path; }
double FilmDecoder::length() const { return impl_->length; }
double FilmDecoder::frameRate() const { return impl_->frameRate; }
int FilmDecoder::width() const { return impl_->codec->width; }
int FilmDecoder::height() const { return impl_->codec->height; }
const FilmPicture* FilmDecoder::frameAt(double seconds) { return impl_->frameAt(seconds); }
int FilmDecoder::seekCount() const { return impl_->seeks; }

}  // namespace bindings
