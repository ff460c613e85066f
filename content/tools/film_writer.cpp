/*
 * Renders the film picture by picture and feeds pictures and sound to a video encoder, which
 * writes under a temporary name. writeFilm checks the settings and both file names, makes the
 * folder, lets encodeFilm do the work and renames the result once the encoder has finished.
 * Reasons for failure travel up as strings, and an empty string means success.
 */
#include "content/tools/film_writer.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "bindings/video/video_encoder.h"
#include "content/tools/film_picture.h"
#include "content/tools/film_timeline.h"
#include "engine/output_target.h"

namespace content {

namespace {

// Encodes the film into `file` (named `target` for its container); the reason it failed, or
// empty.
std::string encodeFilm(const FilmSettings& s, const std::string& file, const std::string& target,
                       std::string& codec, std::int64_t& written) {
  auto opened = bindings::VideoEncoder::open({file, target, s.width, s.height, s.fps, s.codec,
                                              bindings::VideoPurpose::Master, kFilmSampleRate, 1});
  if (auto* why = std::get_if<std::string>(&opened)) return *why;
  // `opened` owns the encoder, so each return below destroys it before writeFilm removes or
  // renames the file.
  bindings::VideoEncoder& encoder = *std::get<std::unique_ptr<bindings::VideoEncoder>>(opened);
  codec = encoder.codecName();

  const std::int64_t frames = std::llround(s.seconds * s.fps);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(s.width) *
                                 static_cast<std::size_t>(s.height) * 4);
  std::vector<float> sound;
  // The first sample of a frame, rounded to the nearest in whole numbers. At 48000 samples per
  // second and 7 fps, frame 1 would start at 96007 / 14 = 6857. Working from the frame number
  // keeps rounding errors from adding up.
  auto sampleOf = [&](std::int64_t frame) {
    return (frame * kFilmSampleRate * 2 + s.fps) / (2 * s.fps);
  };
  for (std::int64_t k = 0; k < frames; ++k) {
    const double at = static_cast<double>(k) / s.fps;
    paintPicture(k, colourAt(at), markerAt(at), s.width, s.height, rgba);
    if (std::string why = encoder.append(rgba, bindings::FrameRows::TopDown); !why.empty())
      return why;
    // The sound that plays while this picture shows.
    const std::int64_t first = sampleOf(k);
    // The next frame's start ends this block, so blocks meet without gap or overlap even when
    // their lengths differ by one sample.
    sound.resize(static_cast<std::size_t>(sampleOf(k + 1) - first));
    for (std::size_t i = 0; i < sound.size(); ++i) {
      const auto sample = first + static_cast<std::int64_t>(i);
      sound[i] = soundAt(static_cast<double>(sample) / kFilmSampleRate);
    }
    if (std::string why = encoder.appendAudio(sound, first); !why.empty()) return why;
  }
  if (std::string why = encoder.finish(); !why.empty()) return why;
  written = frames;
  return {};
}

}  // namespace

std::string checkFilmSettings(const FilmSettings& s) {
  if (s.path.empty()) return "no output file";
  // Written as a condition that must hold, so that NaN, which fails every comparison, is refused
  // too.
  if (!(s.seconds > 0.0 && s.seconds <= 3600.0))
    return "seconds must be more than 0 and at most 3600";
  if (s.fps < 1 || s.fps > 240) return "fps must be 1 .. 240";
  if (s.width < 16 || s.width > 4096 || s.height < 16 || s.height > 4096 || s.width % 2 != 0 ||
      s.height % 2 != 0)
    return "the size must be even, 16 .. 4096 pixels each way";
  // A short film can round down to nothing: 0.01 s at 30 fps is 0.3 frames, so 0.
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

  const std::filesystem::path target(s.path);
  // The suffix hides the real extension, so encodeFilm also gets the target name to choose the
  // container from.
  const std::filesystem::path partial = target.string() + ".part";
  for (const auto& path : {target, partial}) {
    if (std::string refused = engine::refusedOutput(path); !refused.empty()) return fail(refused);
  }
  std::error_code ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);

  if (std::string failed =
          encodeFilm(s, partial.string(), target.string(), result.codec, result.frames);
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
