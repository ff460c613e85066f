#include "bindings/video/video_recorder.h"

#include <filesystem>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "engine/log.h"

namespace bindings {
namespace {

std::string ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string checkSettings(const VideoRecorderSettings& s) {
  if (s.path.empty()) return "no file given";
  if (s.width < 16 || s.height < 16 || s.width > 8192 || s.height > 8192 || s.width % 2 != 0 ||
      s.height % 2 != 0) {
    return "the size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
           " is not even and within 16 .. 8192";
  }
  if (s.fps < 1 || s.fps > 240) return "fps " + std::to_string(s.fps) + " is outside 1 .. 240";
  return {};
}

const AVCodec* chooseEncoder(VideoCodec wanted) {
  if (wanted != VideoCodec::Mpeg4) {
    if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) return x264;
  }
  if (wanted == VideoCodec::H264) return nullptr;
  return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
}

}  // namespace

struct VideoRecorder::Impl {
  VideoRecorderSettings settings;
  std::string partial;
  std::string codecName;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  bool fileOpen = false;
  bool failed = false;
  bool finished = false;
  bool reportedFinished = false;
  std::int64_t frames = 0;

  ~Impl() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format && fileOpen) avio_closep(&format->pb);
    avformat_free_context(format);
  }

  void fail(const std::string& why) {
    engine::log::error("VideoRecorder: " + settings.path + ": " + why);
    failed = true;
  }

  // Sends one frame (none: the end) and writes every packet the encoder has ready.
  int send(const AVFrame* input) {
    int rc = avcodec_send_frame(codec, input);
    if (rc < 0) return rc;
    for (;;) {
      rc = avcodec_receive_packet(codec, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
      if (rc < 0) return rc;
      // Each picture lasts one tick of 1 / fps; saying so gives the container its exact length.
      if (packet->duration == 0) packet->duration = 1;
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      rc = av_interleaved_write_frame(format, packet);
      if (rc < 0) return rc;
    }
  }

  // The reason the encoder cannot be set up, or empty.
  std::string start(const AVCodec* encoder) {
    const VideoRecorderSettings& s = settings;
    const AVOutputFormat* container = av_guess_format(nullptr, s.path.c_str(), nullptr);
    if (!container) return "no container for this file name (try .mp4 or .mkv)";
    int rc = avformat_alloc_output_context2(&format, container, nullptr, partial.c_str());
    if (rc < 0) return "cannot set up the container: " + ffmpegError(rc);
    stream = avformat_new_stream(format, nullptr);
    codec = avcodec_alloc_context3(encoder);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!stream || !codec || !frame || !packet) return "out of memory";

    codec->width = s.width;
    codec->height = s.height;
    codec->time_base = AVRational{1, s.fps};
    codec->framerate = AVRational{s.fps, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // A key frame every second keeps a player's seek short.
    codec->gop_size = s.fps;
    codec->max_b_frames = 0;
    codec->thread_count = encoder->id == AV_CODEC_ID_H264 ? 4 : 1;
    codec->colorspace = AVCOL_SPC_SMPTE170M;
    codec->color_primaries = AVCOL_PRI_SMPTE170M;
    codec->color_trc = AVCOL_TRC_SMPTE170M;
    codec->color_range = AVCOL_RANGE_MPEG;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (encoder->id == AV_CODEC_ID_H264) {
      // Frames go to disk as they come, so the encoder keeps no look-ahead queue.
      av_opt_set(codec->priv_data, "preset", "veryfast", 0);
      av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
      av_opt_set(codec->priv_data, "crf", "18", 0);
    } else {
      codec->flags |= AV_CODEC_FLAG_QSCALE;
      codec->global_quality = FF_QP2LAMBDA * 3;
    }
    if ((rc = avcodec_open2(codec, encoder, nullptr)) < 0) {
      return "cannot open the encoder: " + ffmpegError(rc);
    }
    if ((rc = avcodec_parameters_from_context(stream->codecpar, codec)) < 0) {
      return "cannot describe the stream: " + ffmpegError(rc);
    }
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;

    if (!(format->oformat->flags & AVFMT_NOFILE)) {
      if ((rc = avio_open(&format->pb, partial.c_str(), AVIO_FLAG_WRITE)) < 0) {
        return "cannot write " + partial + ": " + ffmpegError(rc);
      }
      fileOpen = true;
    }
    if ((rc = avformat_write_header(format, nullptr)) < 0) {
      return "cannot write the header: " + ffmpegError(rc);
    }
    frame->format = codec->pix_fmt;
    frame->width = s.width;
    frame->height = s.height;
    if ((rc = av_frame_get_buffer(frame, 0)) < 0) return "out of memory";
    // Full-range RGB in, the studio-range SD matrix out, as the stream says of itself.
    scaler = sws_getContext(s.width, s.height, AV_PIX_FMT_RGBA, s.width, s.height,
                            AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr,
                            nullptr);
    if (!scaler) return "no conversion from RGBA to YUV 4:2:0";
    sws_setColorspaceDetails(scaler, sws_getCoefficients(SWS_CS_ITU601), 1,
                             sws_getCoefficients(SWS_CS_ITU601), 0, 0, 1 << 16, 1 << 16);
    return {};
  }
};

VideoRecorder::VideoRecorder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

VideoRecorder::~VideoRecorder() {
  if (impl_ && !impl_->finished) finish();
}

std::unique_ptr<VideoRecorder> VideoRecorder::open(const VideoRecorderSettings& settings) {
  if (std::string refused = checkSettings(settings); !refused.empty()) {
    engine::log::error("VideoRecorder: " + settings.path + ": " + refused);
    return nullptr;
  }
  // The encoders' notes (x264's CPU report and statistics) are not wanted in a run's log.
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* encoder = chooseEncoder(settings.codec);
  if (!encoder) {
    engine::log::error("VideoRecorder: " + settings.path + ": no H.264 encoder (libx264) here");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  impl->partial = settings.path + ".part";
  impl->codecName = encoder->name;
  const std::filesystem::path target(settings.path);
  std::error_code ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  if (std::string failed = impl->start(encoder); !failed.empty()) {
    engine::log::error("VideoRecorder: " + settings.path + ": " + failed);
    impl->finished = true;
    const std::string partial = impl->partial;
    impl.reset();
    std::filesystem::remove(partial, ec);
    return nullptr;
  }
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
  const int width = r.settings.width;
  const int height = r.settings.height;
  const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (rgba.size() != expected) {
    engine::log::error("VideoRecorder: " + r.settings.path + ": " + std::to_string(rgba.size()) +
                       " bytes given for a " + std::to_string(width) + "x" +
                       std::to_string(height) + " picture (" + std::to_string(expected) +
                       " expected); the picture is dropped");
    return false;
  }
  int rc = av_frame_make_writable(r.frame);
  if (rc < 0) {
    r.fail("out of memory");
    return false;
  }
  // Bottom row first: start at the last row in memory and walk backwards through it.
  const int stride = width * 4;
  const std::uint8_t* first =
      rows == FrameRows::BottomUp ? rgba.data() + static_cast<std::size_t>(height - 1) * stride
                                  : rgba.data();
  const std::uint8_t* planes[1] = {first};
  const int strides[1] = {rows == FrameRows::BottomUp ? -stride : stride};
  sws_scale(r.scaler, planes, strides, 0, height, r.frame->data, r.frame->linesize);
  r.frame->pts = r.frames;
  if ((rc = r.send(r.frame)) < 0) {
    r.fail("cannot encode picture " + std::to_string(r.frames) + ": " + ffmpegError(rc));
    return false;
  }
  ++r.frames;
  return true;
}

bool VideoRecorder::finish() {
  Impl& r = *impl_;
  if (r.finished) return !r.failed;
  r.finished = true;
  std::error_code ec;
  if (!r.failed) {
    int rc = r.send(nullptr);
    if (rc < 0) {
      r.fail("cannot finish the encoding: " + ffmpegError(rc));
    } else if ((rc = av_write_trailer(r.format)) < 0) {
      r.fail("cannot finish the file: " + ffmpegError(rc));
    }
  }
  if (r.fileOpen) {
    avio_closep(&r.format->pb);
    r.fileOpen = false;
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
const std::string& VideoRecorder::codecName() const { return impl_->codecName; }
std::int64_t VideoRecorder::frameCount() const { return impl_->frames; }
bool VideoRecorder::finished() const { return impl_->finished; }

}  // namespace bindings
