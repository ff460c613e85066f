#pragma once
// The scenes' sounds, synthesised by our own code and written as WAV files at build time: the
// switch's hold sound (a loop), its click, the ads sign's chime and the ads scene's music (a
// loop). Each loop ends where it begins, so it repeats without a seam.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace content {

inline constexpr int kSoundSampleRate = 48000;

struct SceneSound {
  // The file's name in the sound folder, without the folder: "hold.wav".
  const char* file;
  double seconds;
};

inline constexpr SceneSound kHoldSound{"hold.wav", 0.6};
inline constexpr SceneSound kClickSound{"click.wav", 0.25};
inline constexpr SceneSound kAdsChimeSound{"ads_chime.wav", 0.8};
inline constexpr SceneSound kAdsMusicSound{"ads_music.wav", 4.0};
inline constexpr SceneSound kSceneSounds[] = {kHoldSound, kClickSound, kAdsChimeSound,
                                              kAdsMusicSound};

// The samples of `sound` (one of kSceneSounds), mono at kSoundSampleRate; empty for another.
std::vector<std::int16_t> synthesise(const SceneSound& sound);

// Writes mono 16-bit samples as a WAV file; empty, or why not.
std::string writeWav(const std::string& path, std::span<const std::int16_t> samples, int rate);

// Writes every scene sound into `folder` (made when missing); empty, or why not.
std::string writeSceneSounds(const std::string& folder);

}  // namespace content
