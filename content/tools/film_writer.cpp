#include "content/tools/film_writer.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "content/tools/film_picture.h"
#include "content/tools/film_timeline.h"

namespace content {

namespace {

std::string ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Everything the encoding holds, released in one place whichever way it ends.
struct Encoding {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  bool fileOpen = false;

  ~Encoding() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format && fileOpen) avio_closep(&format->pb);
    avformat_free_context(format);
  }

  // Sends one frame (none: the end) and writes every packet the encoder has ready.
  int send(const AVFrame* input) {
    int rc = avcodec_send_frame(codec, input);
    if (rc < 0) return rc;
    for (;;) {
      rc = avcodec_receive_packet(codec, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
      if (rc < 0) return rc;
      // Every frame lasts one tick of 1/fps; saying so gives the container its exact length.
      if (packet->duration == 0) packet->duration = 1;
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      rc = av_interleaved_write_frame(format, packet);
      if (rc < 0) return rc;
    }
  }
};

const AVCodec* chooseEncoder(FilmCodec wanted) {
  if (wanted != FilmCodec::Mpeg4)
    if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) return x264;
  if (wanted == FilmCodec::H264) return nullptr;
  return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
}

// Encodes the film into `file`; the reason it failed, or empty.
std::string encodeFilm(const FilmSettings& s, const AVOutputFormat* container,
                       const AVCodec* encoder, const std::string& file, std::int64_t& written) {
  Encoding e;
  int rc = avformat_alloc_output_context2(&e.format, container, nullptr, file.c_str());
  if (rc < 0) return "cannot set up the container: " + ffmpegError(rc);
  e.format->flags |= AVFMT_FLAG_BITEXACT;
  e.stream = avformat_new_stream(e.format, nullptr);
  e.codec = avcodec_alloc_context3(encoder);
  e.frame = av_frame_alloc();
  e.packet = av_packet_alloc();
  if (!e.stream || !e.codec || !e.frame || !e.packet) return "out of memory";

  AVCodecContext* c = e.codec;
  c->width = s.width;
  c->height = s.height;
  c->time_base = AVRational{1, s.fps};
  c->framerate = AVRational{s.fps, 1};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // A key frame every second keeps a player's seek short.
  c->gop_size = s.fps;
  c->max_b_frames = 0;
  // x264 gives the same bytes with any number of threads; the MPEG-4 encoder is fast on one.
  c->thread_count = encoder->id == AV_CODEC_ID_H264 ? 4 : 1;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  c->colorspace = AVCOL_SPC_SMPTE170M;
  c->color_primaries = AVCOL_PRI_SMPTE170M;
  c->color_trc = AVCOL_TRC_SMPTE170M;
  c->color_range = AVCOL_RANGE_MPEG;
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (encoder->id == AV_CODEC_ID_H264) {
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set(c->priv_data, "crf", "16", 0);
  } else {
    // A fixed, fine quantiser: flat colours cost little, and gradients keep their levels.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
  }
  if ((rc = avcodec_open2(c, encoder, nullptr)) < 0)
    return "cannot open the encoder: " + ffmpegError(rc);
  if ((rc = avcodec_parameters_from_context(e.stream->codecpar, c)) < 0)
    return "cannot describe the stream: " + ffmpegError(rc);
  e.stream->time_base = c->time_base;
  e.stream->avg_frame_rate = c->framerate;

  if (!(e.format->oformat->flags & AVFMT_NOFILE)) {
    if ((rc = avio_open(&e.format->pb, file.c_str(), AVIO_FLAG_WRITE)) < 0)
      return "cannot write \"" + file + "\": " + ffmpegError(rc);
    e.fileOpen = true;
  }
  if ((rc = avformat_write_header(e.format, nullptr)) < 0)
    return "cannot write the header: " + ffmpegError(rc);

  e.frame->format = c->pix_fmt;
  e.frame->width = s.width;
  e.frame->height = s.height;
  if ((rc = av_frame_get_buffer(e.frame, 0)) < 0) return "out of memory";
  // Full-range RGB in, the studio-range SD matrix out, as the stream says of itself.
  e.scaler =
      sws_getContext(s.width, s.height, AV_PIX_FMT_RGBA, s.width, s.height, AV_PIX_FMT_YUV420P,
                     SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!e.scaler) return "no conversion from RGBA to YUV 4:2:0";
  sws_setColorspaceDetails(e.scaler, sws_getCoefficients(SWS_CS_ITU601), 1,
                           sws_getCoefficients(SWS_CS_ITU601), 0, 0, 1 << 16, 1 << 16);

  const std::int64_t frames = std::llround(s.seconds * s.fps);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(s.width) *
                                 static_cast<std::size_t>(s.height) * 4);
  const std::uint8_t* planes[1] = {rgba.data()};
  const int strides[1] = {s.width * 4};
  for (std::int64_t k = 0; k < frames; ++k) {
    paintPicture(k, colourAt(static_cast<double>(k) / s.fps), s.width, s.height, rgba);
    if ((rc = av_frame_make_writable(e.frame)) < 0) return "out of memory";
    sws_scale(e.scaler, planes, strides, 0, s.height, e.frame->data, e.frame->linesize);
    e.frame->pts = k;
    if ((rc = e.send(e.frame)) < 0)
      return "cannot encode frame " + std::to_string(k) + ": " + ffmpegError(rc);
  }
  if ((rc = e.send(nullptr)) < 0) return "cannot finish the encoding: " + ffmpegError(rc);
  if ((rc = av_write_trailer(e.format)) < 0) return "cannot finish the file: " + ffmpegError(rc);
  written = frames;
  return {};
}

}  // namespace

std::string checkFilmSettings(const FilmSettings& s) {
  if (s.path.empty()) return "no output file";
  if (!(s.seconds > 0.0 && s.seconds <= 3600.0))
    return "seconds must be more than 0 and at most 3600";
  if (s.fps < 1 || s.fps > 240) return "fps must be 1 .. 240";
  if (s.width < 16 || s.width > 4096 || s.height < 16 || s.height > 4096 || s.width % 2 != 0 ||
      s.height % 2 != 0)
    return "the size must be even, 16 .. 4096 pixels each way";
  if (std::llround(s.seconds * s.fps) < 1) return "the film would have no frame";
  return {};
}

FilmWriteResult writeFilm(const FilmSettings& s) {
  FilmWriteResult result;
  auto fail = [&](std::string why) {
    result.ok = false;
    result.error = std::move(why);
    return result;
  };
  if (std::string refused = checkFilmSettings(s); !refused.empty()) return fail(refused);
  // The encoders' notes (x264's CPU report and statistics) are not wanted in a build log.
  av_log_set_level(AV_LOG_ERROR);

  const std::filesystem::path target(s.path);
  const std::filesystem::path partial = target.string() + ".part";
  std::error_code ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);

  const AVOutputFormat* container = av_guess_format(nullptr, target.string().c_str(), nullptr);
  if (!container) return fail("no container for \"" + target.string() + "\" (try .mp4 or .mkv)");
  const AVCodec* encoder = chooseEncoder(s.codec);
  if (!encoder) return fail("no H.264 encoder (libx264) in this FFmpeg");
  result.codec = encoder->name;

  if (std::string failed = encodeFilm(s, container, encoder, partial.string(), result.frames);
      !failed.empty()) {
    std::filesystem::remove(partial, ec);
    return fail(failed);
  }

  std::filesystem::rename(partial, target, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    return fail("cannot move the film to \"" + target.string() + "\"");
  }
  result.ok = true;
  return result;
}

}  // namespace content
