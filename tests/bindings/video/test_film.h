#pragma once
// Short films written by the film generator's own code into a temporary folder, once per test
// program, and what a decoded picture of them should show.

#include <cstdint>
#include <string>
#include <vector>

#include "content/tools/film_timeline.h"
#include "content/tools/film_writer.h"

namespace bindings::test {

// The opening of the cabin film: a steady stretch, a gradient and the cut at 3 s.
inline constexpr double kFilmSeconds = 4.0;
inline constexpr int kFilmFps = 30;
inline constexpr int kFilmWidth = 160;
inline constexpr int kFilmHeight = 90;
inline constexpr int kFilmFrames = 120;

// The film written with `codec` (written on first use); fails the test if it cannot be written.
const std::string& testFilm(content::FilmCodec codec = content::FilmCodec::Best);
// A fresh empty folder for one test's own files, removed when the program ends.
std::string scratchFolder();

struct MeanColour {
  double r = 0, g = 0, b = 0;
};
// The mean of an RGBA picture away from the frame counter, with a margin of one coding block
// around it where the encoder's blur of the counter's edges may reach.
MeanColour meanColour(const std::vector<std::uint8_t>& rgba, int width, int height);
// The largest channel difference between the mean and the colour the generator wrote.
double colourError(const MeanColour& mean, content::Rgb8 expected);

}  // namespace bindings::test
