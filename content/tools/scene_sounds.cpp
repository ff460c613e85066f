#include "content/tools/scene_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string_view>
#include <system_error>

namespace content {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A note that starts at `start`, rises in 5 ms and dies away with time constant `decay`.
double note(double t, double start, double frequency, double decay) {
  if (t < start) return 0.0;
  const double into = t - start;
  const double rise = std::min(1.0, into / 0.005);
  return rise * std::exp(-into / decay) * std::sin(kTwoPi * frequency * into);
}

double holdAt(double t) {
  // 220 and 330 Hz under a 5 Hz tremolo: whole cycles of each in 0.6 s.
  const double tremolo = 0.75 + 0.25 * std::cos(kTwoPi * 5.0 * t);
  return 0.25 * tremolo * (std::sin(kTwoPi * 220.0 * t) + 0.5 * std::sin(kTwoPi * 330.0 * t));
}

double clickAt(double t, std::uint32_t& noise) {
  // A knock: a short, bright tone with a burst of noise, both gone within about 50 ms.
  noise = noise * 1664525u + 1013904223u;
  const double white = static_cast<double>(noise >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
  return 0.7 * note(t, 0.0, 1800.0, 0.012) + 0.35 * white * std::exp(-t / 0.006);
}

double chimeAt(double t) {
  return 0.4 * note(t, 0.0, 1318.5, 0.18) + 0.4 * note(t, 0.16, 987.8, 0.25);
}

double musicAt(double t) {
  // Sixteen notes of a quarter second climbing a major chord; each has died down (below -40 dB)
  // before the loop starts again.
  constexpr double kNotes[] = {523.3, 659.3, 784.0, 1046.5};
  const int step = static_cast<int>(t / 0.25);
  const double start = step * 0.25;
  const double fade = std::min(1.0, (0.25 - (t - start)) / 0.01);
  return 0.25 * fade * note(t, start, kNotes[step % 4] * (step % 8 < 4 ? 1.0 : 0.75), 0.06);
}

void putLittleEndian(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::vector<std::int16_t> synthesise(const SceneSound& sound) {
  const auto count = static_cast<std::size_t>(std::llround(sound.seconds * kSoundSampleRate));
  std::vector<std::int16_t> samples(count);
  std::uint32_t noise = 1;
  const std::string_view file = sound.file;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSoundSampleRate;
    double v = 0.0;
    if (file == kHoldSound.file)
      v = holdAt(t);
    else if (file == kClickSound.file)
      v = clickAt(t, noise);
    else if (file == kAdsChimeSound.file)
      v = chimeAt(t);
    else if (file == kAdsMusicSound.file)
      v = musicAt(t);
    else
      return {};
    samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
  }
  return samples;
}

std::string writeWav(const std::string& path, std::span<const std::int16_t> samples, int rate) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return "cannot write \"" + path + "\"";
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  putLittleEndian(out, 36 + data, 4);
  out.write("WAVEfmt ", 8);
  putLittleEndian(out, 16, 4);                                  // size of the format chunk
  putLittleEndian(out, 1, 2);                                   // PCM
  putLittleEndian(out, 1, 2);                                   // one channel
  putLittleEndian(out, static_cast<std::uint32_t>(rate), 4);    // samples per second
  putLittleEndian(out, static_cast<std::uint32_t>(rate) * 2, 4);  // bytes per second
  putLittleEndian(out, 2, 2);                                   // bytes per sample frame
  putLittleEndian(out, 16, 2);                                  // bits per sample
  out.write("data", 4);
  putLittleEndian(out, data, 4);
  for (std::int16_t s : samples) putLittleEndian(out, static_cast<std::uint16_t>(s), 2);
  out.close();
  if (!out) return "cannot write \"" + path + "\"";
  return {};
}

std::string writeSceneSounds(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "cannot make \"" + folder + "\": " + ec.message();
  for (const SceneSound& sound : kSceneSounds) {
    const std::string path = (std::filesystem::path(folder) / sound.file).string();
    if (std::string why = writeWav(path, synthesise(sound), kSoundSampleRate); !why.empty())
      return why;
  }
  return {};
}

}  // namespace content
