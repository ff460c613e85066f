/*
 * Decodes a file's best audio stream into mono 16-bit samples with FFmpeg. decodeAudio opens the
 * file, the codec and the converter in that order, then sends packets in and collects frames until
 * the file ends and the codec is drained. Damage along the way is tolerated as long as some
 * samples come out. loadAudioClip wraps it for callers that need a clip in any case, and turns a
 * failure into a log line and a silent clip.
 */
#include "engine/audio/audio_clip_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include "engine/log.h"

namespace engine {

namespace {

std::string ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A sound stream that starts later than this after the file's first stream is taken to start
// with it: a damaged timestamp must not become minutes of silence.
constexpr int kMostLeadSeconds = 60;

// Owns what one decoding needs, so every way out frees it.
struct Decoding {
  // All start as null, which the FFmpeg free functions accept, so a return halfway through the
  // setup frees just what exists by then.
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~Decoding() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&resampler);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

}  // namespace

DecodedAudio decodeAudio(const std::string& path, std::string name) {
  // FFmpeg's own chatter goes to stderr, outside the engine's log; keep it to real errors.
  av_log_set_level(AV_LOG_ERROR);
  DecodedAudio result;
  // Drops any clip but leaves noAudioStream as it is, so a silent film can still be told from a
  // broken file.
  auto fail = [&](std::string why) {
    result.clip.reset();
    result.error = std::move(why);
    return result;
  };
  Decoding d;
  if (int rc = avformat_open_input(&d.format, path.c_str(), nullptr, nullptr); rc < 0)
    return fail(ffmpegError(rc));
  if (int rc = avformat_find_stream_info(d.format, nullptr); rc < 0) return fail(ffmpegError(rc));
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  // This code means that the file has no audio at all; a stream without a decoder gives another
  // negative code and counts as an ordinary failure below.
  if (stream == AVERROR_STREAM_NOT_FOUND) {
    result.noAudioStream = true;
    return fail("no audio stream");
  }
  if (stream < 0 || !decoder) return fail("no audio stream that can be decoded");
  AVStream* s = d.format->streams[stream];
  d.codec = avcodec_alloc_context3(decoder);
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.codec || !d.packet || !d.frame) return fail("out of memory");
  if (int rc = avcodec_parameters_to_context(d.codec, s->codecpar); rc < 0)
    return fail(ffmpegError(rc));
  // Gives the decoder the unit of the packet timestamps; it has to be known before the codec is
  // opened.
  d.codec->pkt_timebase = s->time_base;
  if (int rc = avcodec_open2(d.codec, decoder, nullptr); rc < 0) return fail(ffmpegError(rc));
  const int rate = d.codec->sample_rate;
  if (rate <= 0 || d.codec->ch_layout.nb_channels <= 0) return fail("the audio has no format");
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  // The rate is the same on both sides, so only the channels and the sample format change.
  if (int rc = swr_alloc_set_opts2(&d.resampler, &mono, AV_SAMPLE_FMT_S16, rate,
                                   &d.codec->ch_layout, d.codec->sample_fmt, rate, 0, nullptr);
      rc < 0 || swr_init(d.resampler) < 0)
    return fail("no conversion of its samples to mono");

  AudioClip clip;
  clip.name = std::move(name);
  clip.sampleRate = rate;
  std::vector<std::int16_t>& out = clip.samples;
  bool first = true;
  bool damaged = false;
  // Collects every frame the codec has ready and appends it to `out`. True means the codec wants
  // more input or has ended; false means a decoding error.
  auto take = [&]() -> bool {
    for (;;) {
      const int received = avcodec_receive_frame(d.codec, d.frame);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
      if (received < 0) return false;
      if (first) {
        first = false;
        // Line the first samples up with the file's time 0 (where its first stream begins).
        std::int64_t ts = d.frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = d.frame->pts;
        if (ts != AV_NOPTS_VALUE) {
          const double origin = d.format->start_time == AV_NOPTS_VALUE
                                    ? 0.0
                                    : static_cast<double>(d.format->start_time) / AV_TIME_BASE;
          // The lead in samples: a first frame 0.5 s after the origin at 48000 Hz gives 24000
          // zeros. A negative lead adds nothing and cuts nothing.
          const auto lead = static_cast<std::int64_t>(
              std::llround((static_cast<double>(ts) * av_q2d(s->time_base) - origin) * rate));
          if (lead > 0 && lead < std::int64_t{rate} * kMostLeadSeconds)
            out.assign(static_cast<std::size_t>(lead), 0);
        }
      }
      // An upper bound for what the conversion can give. `out` grows by that much first and is cut
      // back to the real count afterwards: with room for 1056 and 1024 received, the last 32 go.
      const int room = swr_get_out_samples(d.resampler, d.frame->nb_samples);
      const std::size_t at = out.size();
      out.resize(at + static_cast<std::size_t>(std::max(room, 0)));
      // Taken after the resize, which may have moved the samples.
      std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(out.data() + at)};
      const int got = swr_convert(d.resampler, planes, room,
                                  const_cast<const std::uint8_t**>(d.frame->extended_data),
                                  d.frame->nb_samples);
      out.resize(at + static_cast<std::size_t>(std::max(got, 0)));
      av_frame_unref(d.frame);
    }
  };
  for (;;) {
    const int read = av_read_frame(d.format, d.packet);
    if (read < 0) {
      // A read error ends the loop like the end of the file does, but what was decoded so far is
      // kept.
      if (read != AVERROR_EOF) damaged = true;
      break;
    }
    if (d.packet->stream_index == stream) {
      if (avcodec_send_packet(d.codec, d.packet) < 0) damaged = true;
      // Emptying the codec after each packet leaves it ready to accept the next one.
      if (!take()) damaged = true;
    }
    // Packets of other streams hold data too, so this runs for them as well.
    av_packet_unref(d.packet);
  }
  // A null packet tells the codec that the input is over, and it hands out the frames it was still
  // holding back.
  avcodec_send_packet(d.codec, nullptr);
  if (!take()) damaged = true;
  if (out.empty()) return fail(damaged ? "the audio is damaged" : "the audio holds no samples");
  // A codec that works in blocks (AAC) pads the last one; a container that states the stream's
  // length exactly (not guessed from the bit rate) ends the clip there.
  if (s->duration != AV_NOPTS_VALUE && s->duration > 0 &&
      d.format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
    const auto stated = static_cast<std::size_t>(
        std::llround(static_cast<double>(s->duration) * av_q2d(s->time_base) * rate));
    // Only a surplus shorter than one block counts as padding. With 1.0 s stated at 48000 Hz, 47
    // blocks of 1024 give 48128 samples, and the extra 128 are cut. A codec without a block size
    // gets 1 here, so nothing is cut.
    const auto block = static_cast<std::size_t>(std::max(d.codec->frame_size, 1));
    if (stated < out.size() && out.size() - stated < block) out.resize(stated);
  }
  clip.length = static_cast<double>(out.size()) / rate;
  out.shrink_to_fit();
  result.clip = std::move(clip);
  return result;
}

std::shared_ptr<AudioClip> loadAudioClip(const std::string& path, std::string name,
                                         bool loop) {
  // `name` is copied, not moved, because the silent clip below may still need it.
  DecodedAudio decoded = decodeAudio(path, name);
  if (!decoded.clip) {
    log::error("sound: cannot decode \"" + path + "\": " + decoded.error);
    auto silent = std::make_shared<AudioClip>();
    silent->name = std::move(name);
    silent->loop = loop;
    return silent;
  }
  decoded.clip->loop = loop;
  return std::make_shared<AudioClip>(std::move(*decoded.clip));
}

}  // namespace engine
