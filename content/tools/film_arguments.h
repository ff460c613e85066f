#pragma once
// The film generator's command line:
//   film_generator [--out FILE] [--seconds N] [--fps N] [--size WxH] [--help] [--version]
// Every option has the cabin film's default (content/tools/film_writer.h).

#include <span>
#include <string>
#include <string_view>

#include "content/tools/film_writer.h"

namespace content {

struct FilmArguments {
  FilmSettings settings;
  // --help or --version: `output` is what to print, and nothing is written.
  bool help = false;
  std::string output;
  // Why the command line was refused, in one line; empty when it was fine.
  std::string error;
};

// `args` without the program's name. An unknown option, a missing or malformed value, or settings
// that checkFilmSettings() refuses give an error and leave the other fields at their defaults.
FilmArguments parseFilmArguments(std::span<const std::string_view> args);

}  // namespace content
