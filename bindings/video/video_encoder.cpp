#include "bindings/video/video_encoder.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace bindings {
namespace {

std::string ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string checkSettings(const VideoEncoderSettings& s) {
  if (s.path.empty()) return "no file given";
  if (s.width < 16 || s.height < 16 || s.width > 8192 || s.height > 8192 || s.width % 2 != 0 ||
      s.height % 2 != 0) {
    return "the size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
           " is not even and within 16 .. 8192";
  }
  if (s.fps < 1 || s.fps > 240) return "fps " + std::to_string(s.fps) + " is outside 1 .. 240";
  if (s.audioSampleRate != 0 && (s.audioSampleRate < 8000 || s.audioSampleRate > 96000))
    return "the sample rate " + std::to_string(s.audioSampleRate) + " is outside 8000 .. 96000";
  if (s.audioSampleRate != 0 && s.audioChannels != 1 && s.audioChannels != 2)
    return "a sound track has 1 or 2 channels, not " + std::to_string(s.audioChannels);
  return {};
}

// A request for H264 gives libx264 or null, with no substitute. Mpeg4 goes straight to the MPEG-4
// encoder, and other values try libx264 first and fall back to MPEG-4.
const AVCodec* chooseEncoder(VideoCodec wanted) {
  if (wanted != VideoCodec::Mpeg4) {
    if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) return x264;
  }
  if (wanted == VideoCodec::H264) return nullptr;
  return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
}

}  // namespace

struct VideoEncoder::Impl {
  VideoEncoderSettings settings;
  std::string codecName;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  bool fileOpen = false;
  std::int64_t frames = 0;
  // The sound track: its encoder, one frame of the encoder's size, and the samples (interleaved)
  // given but not yet encoded.
  AVCodecContext* audio = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* audioFrame = nullptr;
  std::vector<float> pending;
  std::int64_t audioGiven = 0;
  std::int64_t audioPts = 0;

  ~Impl() {
    av_frame_free(&audioFrame);
    avcodec_free_context(&audio);
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format && fileOpen) avio_closep(&format->pb);
    avformat_free_context(format);
  }

  // Sends one frame (none: the end) to `encoder` and writes every packet it has ready.
  int send(const AVFrame* input) { return send(codec, stream, input); }
  int send(AVCodecContext* encoder, AVStream* into, const AVFrame* input) {
    int rc = avcodec_send_frame(encoder, input);
    if (rc < 0) return rc;
    for (;;) {
      rc = avcodec_receive_packet(encoder, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
      if (rc < 0) return rc;
      // Each picture lasts one tick of 1 / fps; saying so gives the container its exact length.
      if (packet->duration == 0 && encoder == codec) packet->duration = 1;
      av_packet_rescale_ts(packet, encoder->time_base, into->time_base);
      packet->stream_index = into->index;
      rc = av_interleaved_write_frame(format, packet);
      if (rc < 0) return rc;
    }
  }

  std::string startAudio(bool master) {
    const VideoEncoderSettings& s = settings;
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) return "no AAC encoder in this FFmpeg";
    audioStream = avformat_new_stream(format, nullptr);
    audio = avcodec_alloc_context3(aac);
    audioFrame = av_frame_alloc();
    if (!audioStream || !audio || !audioFrame) return "out of memory";
    audio->sample_rate = s.audioSampleRate;
    av_channel_layout_default(&audio->ch_layout, s.audioChannels);
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->bit_rate = 64000 * s.audioChannels;
    audio->time_base = AVRational{1, s.audioSampleRate};
    if (master) audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(audio, aac, nullptr); rc < 0)
      return "cannot open the AAC encoder: " + ffmpegError(rc);
    if (int rc = avcodec_parameters_from_context(audioStream->codecpar, audio); rc < 0)
      return "cannot describe the sound track: " + ffmpegError(rc);
    audioStream->time_base = audio->time_base;
    audioFrame->format = audio->sample_fmt;
    audioFrame->sample_rate = audio->sample_rate;
    audioFrame->nb_samples = audio->frame_size;
    av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout);
    if (av_frame_get_buffer(audioFrame, 0) < 0) return "out of memory";
    pending.reserve(static_cast<std::size_t>(audio->frame_size) * 4 * s.audioChannels);
    return {};
  }

  // Encodes `count` sample frames from the front of `pending` as one frame; the reason it
  // failed, or empty.
  std::string encodeAudio(int count) {
    const int channels = settings.audioChannels;
    if (av_frame_make_writable(audioFrame) < 0) return "out of memory";
    audioFrame->nb_samples = count;
    for (int c = 0; c < channels; ++c) {
      auto* plane = reinterpret_cast<float*>(audioFrame->data[c]);
      for (int i = 0; i < count; ++i)
        plane[i] = pending[static_cast<std::size_t>(i) * channels + c];
    }
    audioFrame->pts = audioPts;
    audioPts += count;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count) * channels);
    if (int rc = send(audio, audioStream, audioFrame); rc < 0)
      return "cannot encode sound at sample " + std::to_string(audioPts - count) + ": " +
             ffmpegError(rc);
    return {};
  }

  // The reason the encoder cannot be set up, or empty.
  std::string start(const AVCodec* encoder) {
    const VideoEncoderSettings& s = settings;
    const bool master = s.purpose == VideoPurpose::Master;
    const std::string& name = s.containerName.empty() ? s.path : s.containerName;
    const AVOutputFormat* container = av_guess_format(nullptr, name.c_str(), nullptr);
    if (!container) return "no container for \"" + name + "\" (try .mp4 or .mkv)";
    int rc = avformat_alloc_output_context2(&format, container, nullptr, s.path.c_str());
    if (rc < 0) return "cannot set up the container: " + ffmpegError(rc);
    if (master) format->flags |= AVFMT_FLAG_BITEXACT;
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
    // Built content: x264 gives the same bytes with any number of frame threads, and the
    // MPEG-4 encoder is fast on one. Live: one thread keeps up many times over (about a
    // millisecond for a 960x540 picture) and more would take cores from the renderer, whose
    // frame it records; their sync costs more than it saves.
    codec->thread_count = encoder->id == AV_CODEC_ID_H264 && master ? 4 : 1;
    if (master) codec->flags |= AV_CODEC_FLAG_BITEXACT;
    codec->colorspace = AVCOL_SPC_SMPTE170M;
    codec->color_primaries = AVCOL_PRI_SMPTE170M;
    codec->color_trc = AVCOL_TRC_SMPTE170M;
    codec->color_range = AVCOL_RANGE_MPEG;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (encoder->id == AV_CODEC_ID_H264) {
      // Live: the fastest preset costs a third of veryfast's CPU, and on the screen's flat
      // colours and gradients it keeps a finer picture at the same quality setting, for more
      // bytes (about 2 kB a picture).
      av_opt_set(codec->priv_data, "preset", master ? "veryfast" : "ultrafast", 0);
      // Live pictures go to disk as they come, so the encoder keeps no look-ahead queue.
      if (!master) av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
      av_opt_set(codec->priv_data, "crf", master ? "16" : "18", 0);
    } else {
      // A fixed quantiser: flat colours cost little, and gradients keep their levels.
      codec->flags |= AV_CODEC_FLAG_QSCALE;
      codec->global_quality = FF_QP2LAMBDA * (master ? 2 : 3);
    }
    if ((rc = avcodec_open2(codec, encoder, nullptr)) < 0)
      return "cannot open the encoder: " + ffmpegError(rc);
    if ((rc = avcodec_parameters_from_context(stream->codecpar, codec)) < 0)
      return "cannot describe the stream: " + ffmpegError(rc);
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    if (s.audioSampleRate > 0) {
      if (std::string failed = startAudio(master); !failed.empty()) return failed;
    }

    if (!(format->oformat->flags & AVFMT_NOFILE)) {
      if ((rc = avio_open(&format->pb, s.path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return "cannot write \"" + s.path + "\": " + ffmpegError(rc);
      fileOpen = true;
    }
    if ((rc = avformat_write_header(format, nullptr)) < 0)
      return "cannot write the header: " + ffmpegError(rc);
    frame->format = codec->pix_fmt;
    frame->width = s.width;
    frame->height = s.height;
    if ((rc = av_frame_get_buffer(frame, 0)) < 0) return "out of memory";
    if (!master) return {};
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

VideoEncoder::VideoEncoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoEncoder::~VideoEncoder() = default;

std::variant<std::unique_ptr<VideoEncoder>, std::string> VideoEncoder::open(
    const VideoEncoderSettings& settings) {
  if (std::string refused = checkSettings(settings); !refused.empty()) return refused;
  // The encoders' notes (x264's CPU report and statistics) are not wanted in a log.
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* encoder = chooseEncoder(settings.codec);
  if (!encoder) return std::string("no H.264 encoder (libx264) in this FFmpeg");
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  impl->codecName = encoder->name;
  if (std::string failed = impl->start(encoder); !failed.empty()) return failed;
  return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(impl)));
}

std::string VideoEncoder::append(std::span<const std::uint8_t> rgba, FrameRows rows) {
  Impl& e = *impl_;
  const int width = e.settings.width;
  const int height = e.settings.height;
  const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (rgba.size() != expected) {
    return std::to_string(rgba.size()) + " bytes given for a " + std::to_string(width) + "x" +
           std::to_string(height) + " picture (" + std::to_string(expected) + " expected)";
  }
  int rc = av_frame_make_writable(e.frame);
  if (rc < 0) return "out of memory";
  if (e.scaler) {
    // Bottom row first: start at the last row in memory and walk backwards through it.
    const int stride = width * 4;
    const std::uint8_t* first =
        rows == FrameRows::BottomUp ? rgba.data() + static_cast<std::size_t>(height - 1) * stride
                                    : rgba.data();
    const std::uint8_t* planes[1] = {first};
    const int strides[1] = {rows == FrameRows::BottomUp ? -stride : stride};
    sws_scale(e.scaler, planes, strides, 0, height, e.frame->data, e.frame->linesize);
  } else {
    convertToYuv420(rgba, width, height, rows, {e.frame->data[0], e.frame->linesize[0]},
                    {e.frame->data[1], e.frame->linesize[1]},
                    {e.frame->data[2], e.frame->linesize[2]});
  }
  e.frame->pts = e.frames;
  if ((rc = e.send(e.frame)) < 0)
    return "cannot encode picture " + std::to_string(e.frames) + ": " + ffmpegError(rc);
  ++e.frames;
  return {};
}

std::string VideoEncoder::appendAudio(std::span<const float> interleaved, std::int64_t first) {
  Impl& e = *impl_;
  if (!e.audio) return "the film has no sound track";
  const auto channels = static_cast<std::size_t>(e.settings.audioChannels);
  if (interleaved.size() % channels != 0)
    return std::to_string(interleaved.size()) + " values are no whole number of " +
           std::to_string(channels) + "-channel samples";
  auto count = static_cast<std::int64_t>(interleaved.size() / channels);
  // A start far beyond the sound so far is a wrong timestamp, not a pause to fill.
  if (first - e.audioGiven > std::int64_t{3600} * e.settings.audioSampleRate)
    return "sound starting at sample " + std::to_string(first) + " leaves a gap of over an hour";
  if (first > e.audioGiven) {
    const auto gap = static_cast<std::size_t>(first - e.audioGiven) * channels;
    e.pending.insert(e.pending.end(), gap, 0.0f);
    e.audioGiven = first;
  }
  const std::int64_t skip = std::min(count, e.audioGiven - first);
  if (skip > 0) {
    interleaved = interleaved.subspan(static_cast<std::size_t>(skip) * channels);
    count -= skip;
  }
  e.pending.insert(e.pending.end(), interleaved.begin(), interleaved.end());
  e.audioGiven += count;
  const auto block = static_cast<std::size_t>(e.audio->frame_size);
  while (e.pending.size() >= block * channels) {
    if (std::string why = e.encodeAudio(static_cast<int>(block)); !why.empty()) return why;
  }
  return {};
}

std::int64_t VideoEncoder::audioSampleCount() const { return impl_->audioGiven; }

std::string VideoEncoder::finish() {
  Impl& e = *impl_;
  std::string failed;
  if (e.audio) {
    // The last, short block, then what the encoder still holds.
    const auto channels = static_cast<std::size_t>(e.settings.audioChannels);
    if (!e.pending.empty()) failed = e.encodeAudio(static_cast<int>(e.pending.size() / channels));
    if (int rc = e.send(e.audio, e.audioStream, nullptr); failed.empty() && rc < 0)
      failed = "cannot finish the sound track: " + ffmpegError(rc);
  }
  if (failed.empty()) {
    if (int rc = e.send(nullptr); rc < 0)
      failed = "cannot finish the encoding: " + ffmpegError(rc);
    else if ((rc = av_write_trailer(e.format)) < 0)
      failed = "cannot finish the file: " + ffmpegError(rc);
  }
  if (e.fileOpen) {
    avio_closep(&e.format->pb);
    e.fileOpen = false;
  }
  return failed;
}

const std::string& VideoEncoder::codecName() const { return impl_->codecName; }
std::int64_t VideoEncoder::frameCount() const { return impl_->frames; }

}  // namespace bindings
