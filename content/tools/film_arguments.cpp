/*
 * Turns the film generator's arguments into checked settings, a text to print or a reason for
 * refusal. CLI11 writes most options straight into a local FilmSettings, while the size passes
 * through a string first. The result receives those settings only after parsing and the settings
 * check have both succeeded.
 */
#include "content/tools/film_arguments.h"

#include <charconv>

#include "content/tools/command_line.h"

namespace content {

namespace {

// "WIDTHxHEIGHT" as two whole numbers.
bool readSize(std::string_view text, int& width, int& height) {
  // Splits at the first x, so "640x360" gives 640 and 360, while "640x360x2" fails because "360x2"
  // is not used up. A failure in the second half leaves width already written.
  const auto x = text.find('x');
  if (x == std::string_view::npos) return false;
  auto whole = [](std::string_view part, int& value) {
    const char* end = part.data() + part.size();
    auto [stop, ec] = std::from_chars(part.data(), end, value);
    return ec == std::errc() && stop == end && !part.empty();
  };
  return whole(text.substr(0, x), width) && whole(text.substr(x + 1), height);
}

}  // namespace

FilmArguments parseFilmArguments(std::span<const std::string_view> args) {
  FilmSettings settings;
  std::string size;
  auto app = cli::makeApp(
      "film_generator",
      "Writes the cabin film: steady colours, slow gradients and cuts, with the frame number in\n"
      "the top-left corner. H.264 when this FFmpeg has libx264, else MPEG-4 Visual; the\n"
      "extension of FILE picks the container.");
  app->add_option("--out", settings.path, "the film to write (default cabin_film.mp4)")
      ->type_name("FILE");
  app->add_option("--seconds", settings.seconds,
                  "how much of the 60-second timeline to write (default 60)")
      ->type_name("N");
  app->add_option("--fps", settings.fps, "frames per second, 1 .. 240 (default 30)")
      ->type_name("N");
  app->add_option("--size", size, "even width and height in pixels, 16 .. 4096 (default 640x360)")
      ->type_name("WxH")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // The validator judges only the text, so these numbers are dropped and the size is
            // read again after parsing. Ranges and evenness are not looked at here: "0x0" passes.
            int w = 0, h = 0;
            return readSize(text, w, h) ? "" : "\"" + text + "\" is not WIDTHxHEIGHT";
          },
          ""));
  const cli::Outcome outcome = cli::parse(*app, args);
  FilmArguments parsed;
  if (outcome.exitCode) {
    parsed.help = *outcome.exitCode == 0;
    parsed.output = outcome.output;
    parsed.error = outcome.error;
    return parsed;
  }
  // An empty string means --size was not given, and the default width and height stay.
  if (!size.empty()) readSize(size, settings.width, settings.height);
  if (std::string why = checkFilmSettings(settings); !why.empty()) {
    parsed.error = why;
    return parsed;
  }
  parsed.settings = settings;
  return parsed;
}

}  // namespace content
