// film_generator: writes the cabin film for the build (see content/tools/film_arguments.h).

#include <cstdio>
#include <string_view>
#include <vector>

#include "content/tools/film_arguments.h"
#include "content/tools/film_writer.h"
#include "zarvex_version.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("film_generator %.*s\n", static_cast<int>(kZarvexVersion.size()),
                kZarvexVersion.data());
    return 0;
  }
  const content::FilmArguments parsed = content::parseFilmArguments(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "film_generator: %s\n%s", parsed.error.c_str(),
                 content::filmGeneratorUsage().c_str());
    return 2;
  }
  if (parsed.help) {
    std::fputs(content::filmGeneratorUsage().c_str(), stdout);
    return 0;
  }
  const content::FilmWriteResult written = content::writeFilm(parsed.settings);
  if (!written.ok) {
    std::fprintf(stderr, "film_generator: %s\n", written.error.c_str());
    return 1;
  }
  std::printf("film_generator: %lld frames (%s) in %s\n", static_cast<long long>(written.frames),
              written.codec.c_str(), parsed.settings.path.c_str());
  return 0;
}
