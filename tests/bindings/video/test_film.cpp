/*
 * Makes film files for the video tests and measures the colour of their decoded pictures. Films
 * and scratch folders share one temporary folder per program, and a film is written once for each
 * codec, then reused.
 */
#include "tests/bindings/video/test_film.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "content/tools/film_picture.h"
#include "tests/support/temp_folder.h"

namespace bindings::test {

namespace {

// A function static, so the folder is created on first use and lasts until the program ends.
const std::filesystem::path& root() {
  static const testing_support::TempFolder folder("zarvex-video-test");
  return folder.path();
}

}  // namespace

const std::string& testFilm(content::FilmCodec codec) {
  // Map entries do not move when others are added, so returned references stay valid. A path is
  // kept even if writing failed, and later calls do not retry.
  static std::map<content::FilmCodec, std::string> films;
  auto it = films.find(codec);
  if (it != films.end()) return it->second;
  content::FilmSettings settings;
  settings.path =
      (root() / ("film_" + std::to_string(static_cast<int>(codec)) + ".mp4")).string();
  settings.seconds = kFilmSeconds;
  settings.fps = kFilmFps;
  settings.width = kFilmWidth;
  settings.height = kFilmHeight;
  settings.codec = codec;
  const content::FilmWriteResult written = content::writeFilm(settings);
  EXPECT_TRUE(written.ok) << written.error;
  EXPECT_EQ(written.frames, kFilmFrames);
  return films.emplace(codec, settings.path).first->second;
}

std::string scratchFolder() {
  static int count = 0;
  const auto folder = root() / ("scratch_" + std::to_string(++count));
  std::filesystem::create_directories(folder);
  return folder.string();
}

MeanColour meanColour(const std::vector<std::uint8_t>& rgba, int width, int height) {
  constexpr int kBlock = 16;
  const content::PixelRect box = content::counterBox(width, height);
  const int x1 = box.x + box.width + kBlock;
  const int y1 = box.y + box.height + kBlock;
  MeanColour sum;
  double count = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Skips everything above and left of the box's far corner, not just the box itself.
      if (x < x1 && y < y1) continue;
      const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      sum.r += p[0];
      sum.g += p[1];
      sum.b += p[2];
      ++count;
    }
  // Avoids dividing by zero when the skipped area covers the whole picture; the result is then
  // black.
  if (count == 0) return sum;
  return {sum.r / count, sum.g / count, sum.b / count};
}

double colourError(const MeanColour& mean, content::Rgb8 expected) {
  return std::max({std::abs(mean.r - expected.r), std::abs(mean.g - expected.g),
                   std::abs(mean.b - expected.b)});
}

}  // namespace bindings::test
