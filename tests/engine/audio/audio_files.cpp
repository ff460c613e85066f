/*
 * Encodes a sine wave to a file through FFmpeg and estimates the frequency of 16-bit samples from
 * their sign changes. Writing runs in a fixed order: configure the codec, open it, copy its
 * parameters to the stream, write the header, feed frames, flush, write the trailer. The first
 * failure is kept as text, which stops the encoding loop and is returned after the cleanup.
 */
#include "tests/engine/audio/audio_files.h"

#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace engine::test {

std::string writeTone(const std::string& path, const std::string& encoderName, double frequency,
                      double seconds, int rate, int channels) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName.c_str());
  if (!encoder) return "no encoder " + encoderName;
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()) < 0)
    return "no container for " + path;
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  AVStream* stream = avformat_new_stream(format, nullptr);
  codec->sample_rate = rate;
  av_channel_layout_default(&codec->ch_layout, channels);
  codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  codec->time_base = AVRational{1, rate};
  codec->bit_rate = 128000;
  // Has to be set before avcodec_open2, because the encoder decides while opening whether its
  // headers go into extradata or into the packets.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  std::string failed;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // Sends one frame, or null to flush, and writes out the packets that are ready. An encoder may
  // hold frames back, so one call can yield no packet or several.
  auto drain = [&](const AVFrame* input) {
    if (avcodec_send_frame(codec, input) < 0) return false;
    while (avcodec_receive_packet(codec, packet) == 0) {
      // The codec counts in samples, but avformat_write_header may have chosen another time base
      // for the stream.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
    return true;
  };
  if (avcodec_open2(codec, encoder, nullptr) < 0 ||
      avcodec_parameters_from_context(stream->codecpar, codec) < 0 ||
      avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
      avformat_write_header(format, nullptr) < 0) {
    failed = "cannot set up " + encoderName;
  } else {
    // PCM encoders report a frame size of 0 and take any length. With 1024, a total of 2500
    // samples goes out as 1024, 1024 and 452.
    const int block = codec->frame_size > 0 ? codec->frame_size : 1024;
    const auto total = static_cast<std::int64_t>(std::llround(seconds * rate));
    for (std::int64_t at = 0; at < total && failed.empty(); at += block) {
      frame->nb_samples = static_cast<int>(std::min<std::int64_t>(block, total - at));
      frame->format = codec->sample_fmt;
      av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
      frame->sample_rate = rate;
      av_frame_get_buffer(frame, 0);
      const bool planar = av_sample_fmt_is_planar(codec->sample_fmt);
      for (int i = 0; i < frame->nb_samples; ++i) {
        // The phase comes from the absolute sample number, so the wave runs on unbroken across
        // frames.
        const double v = 0.5 * std::sin(2.0 * M_PI * frequency * static_cast<double>(at + i) / rate);
        for (int c = 0; c < channels; ++c) {
          // Planar formats keep one array per channel; packed ones interleave in plane 0, so
          // sample 3 of channel 1 in stereo is at index 7.
          const int plane = planar ? c : 0;
          const int index = planar ? i : i * channels + c;
          switch (codec->sample_fmt) {
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
              reinterpret_cast<std::int16_t*>(frame->data[plane])[index] =
                  static_cast<std::int16_t>(v * 32767);
              break;
            case AV_SAMPLE_FMT_S32:
            case AV_SAMPLE_FMT_S32P:
              reinterpret_cast<std::int32_t*>(frame->data[plane])[index] =
                  static_cast<std::int32_t>(v * 2147483647.0);
              break;
            default:
              reinterpret_cast<float*>(frame->data[plane])[index] = static_cast<float>(v);
          }
        }
      }
      frame->pts = at;
      if (!drain(frame)) failed = "cannot encode";
      av_frame_unref(frame);
    }
    if (failed.empty() && (!drain(nullptr) || av_write_trailer(format) < 0)) failed = "cannot finish";
    avio_closep(&format->pb);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  avformat_free_context(format);
  return failed;
}

// A sine changes sign twice per period, so 880 crossings in one second of samples give 440. Zero
// counts as positive, and an empty input returns 0 instead of dividing by zero.
double toneFrequency(const short* samples, std::size_t count, int rate) {
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < count; ++i)
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  return count > 0 ? 0.5 * static_cast<double>(crossings) * rate / static_cast<double>(count) : 0.0;
}

}  // namespace engine::test
