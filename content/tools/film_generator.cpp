// film_generator: writes the cabin film for the build (see content/tools/film_arguments.h).

#include <cstdio>
#include <string_view>
#include <vector>

#include "content/tools/command_line.h"
#include "content/tools/film_arguments.h"
#include "content/tools/film_writer.h"

// Exits with 0 after a written film or a help or version text, 1 when writing fails, and 2 for
// refused arguments.
int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const content::FilmArguments parsed = content::parseFilmArguments(args);
  // Errors are tested before anything is written, because a refused parse carries default settings
  // that would otherwise produce a film.
  if (!parsed.error.empty()) return cli::refuse("film_generator", parsed.error);
  if (parsed.help) {
    std::fputs(parsed.output.c_str(), stdout);
    return 0;
  }
  const content::FilmWriteResult written = content::writeFilm(parsed.settings);
  if (!written.ok) {
    std::fprintf(stderr, "film_generator: %s\n", written.error.c_str());
    return 1;
  }
  // The cast makes the argument match %lld whatever integer type the frame count has.
  std::printf("film_generator: %lld frames (%s) in %s\n", static_cast<long long>(written.frames),
              written.codec.c_str(), parsed.settings.path.c_str());
  return 0;
}
