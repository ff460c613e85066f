#include "content/tools/film_arguments.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace content {

namespace {

template <class T>
std::optional<T> number(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

FilmArguments parseFilmArguments(std::span<const std::string_view> args) {
  FilmArguments parsed;
  FilmSettings settings;
  auto refuse = [&](std::string why) {
    FilmArguments refused;
    refused.error = std::move(why);
    return refused;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view option = args[i];
    if (option == "--help" || option == "-h") {
      parsed.help = true;
      continue;
    }
    if (option != "--out" && option != "--seconds" && option != "--fps" && option != "--size")
      return refuse("unknown option \"" + std::string(option) + "\"");
    if (i + 1 >= args.size()) return refuse(std::string(option) + " needs a value");
    const std::string_view value = args[++i];
    if (option == "--out") {
      settings.path = std::string(value);
    } else if (option == "--seconds") {
      auto seconds = number<double>(value);
      if (!seconds || !std::isfinite(*seconds))
        return refuse("--seconds needs a number, got \"" + std::string(value) + "\"");
      settings.seconds = *seconds;
    } else if (option == "--fps") {
      auto fps = number<int>(value);
      if (!fps) return refuse("--fps needs a whole number, got \"" + std::string(value) + "\"");
      settings.fps = *fps;
    } else {
      const auto x = value.find('x');
      auto w = x == std::string_view::npos ? std::nullopt : number<int>(value.substr(0, x));
      auto h = x == std::string_view::npos ? std::nullopt : number<int>(value.substr(x + 1));
      if (!w || !h) return refuse("--size needs WIDTHxHEIGHT, got \"" + std::string(value) + "\"");
      settings.width = *w;
      settings.height = *h;
    }
  }
  if (std::string why = checkFilmSettings(settings); !why.empty()) return refuse(why);
  parsed.settings = settings;
  return parsed;
}

std::string filmGeneratorUsage() {
  return "Usage: film_generator [--out FILE] [--seconds N] [--fps N] [--size WxH]\n"
         "Writes the cabin film: steady colours, slow gradients and cuts, with the frame number\n"
         "in the top-left corner. H.264 when this FFmpeg has libx264, else MPEG-4 Visual; the\n"
         "extension of FILE picks the container.\n"
         "  --out FILE     the film to write (default cabin_film.mp4)\n"
         "  --seconds N    how much of the 60-second timeline to write (default 60)\n"
         "  --fps N        frames per second, 1 .. 240 (default 30)\n"
         "  --size WxH     even width and height in pixels, 16 .. 4096 (default 640x360)\n"
         "  --help         this text\n"
         "  --version      the version\n";
}

}  // namespace content
