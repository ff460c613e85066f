// The film generator's command line.

#include "content/tools/film_arguments.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace content {
namespace {

// Runs the generator's argument parser on literal command lines and looks at the settings, the
// help flag and the error text it returns. One test pins the defaults, one a full set of options,
// one the refusals; an empty error text is what marks a line as accepted.
FilmArguments parse(std::vector<std::string_view> args) { return parseFilmArguments(args); }

TEST(FilmArguments, NoArgumentsGiveTheCabinFilm) {
  const FilmArguments a = parse({});
  EXPECT_TRUE(a.error.empty());
  EXPECT_FALSE(a.help);
  EXPECT_EQ(a.settings.seconds, 60.0);
  EXPECT_EQ(a.settings.fps, 30);
  EXPECT_EQ(a.settings.width, 640);
  EXPECT_EQ(a.settings.height, 360);
}

TEST(FilmArguments, EveryOptionSetsItsValue) {
  const FilmArguments a =
      parse({"--out", "out/film.mkv", "--seconds", "2.5", "--fps", "24", "--size", "320x180"});
  ASSERT_TRUE(a.error.empty()) << a.error;
  EXPECT_EQ(a.settings.path, "out/film.mkv");
  EXPECT_EQ(a.settings.seconds, 2.5);
  EXPECT_EQ(a.settings.fps, 24);
  EXPECT_EQ(a.settings.width, 320);
  EXPECT_EQ(a.settings.height, 180);
  EXPECT_TRUE(parse({"--help"}).help);
}

// Covers an unknown option, a missing value, numbers out of range or malformed, and sizes such as
// 641x360.
TEST(FilmArguments, BadCommandLinesAreRefusedWithAReason) {
  const std::vector<std::vector<std::string_view>> bad = {
      {"--colour", "red"},   {"--out"},          {"--seconds", "ten"},    {"--seconds", "0"},
      {"--seconds", "inf"},  {"--fps", "29.97"}, {"--fps", "0"},          {"--size", "640"},
      {"--size", "641x360"}, {"--size", "8x8"},  {"--size", "640x360x2"},
  };
  for (const auto& args : bad) {
    // "--out" stands alone in its case, so the second word is read after a size check.
    SCOPED_TRACE(std::string(args.front()) + (args.size() > 1 ? " " + std::string(args[1]) : ""));
    const FilmArguments a = parse(args);
    EXPECT_FALSE(a.error.empty());
  }
}

}  // namespace
}  // namespace content
