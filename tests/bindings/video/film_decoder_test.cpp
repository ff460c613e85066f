// The film decoder: random access gives the same pictures as playing straight through, and
// what is not a film is refused with one error line.

#include "bindings/video/film_decoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "tests/bindings/video/test_film.h"

namespace bindings {
namespace {

using engine::LogCapture;
using engine::LogLevel;

constexpr double kFrame = 1.0 / test::kFilmFps;

// Comparing hashes lets the test remember every frame without keeping 120 pictures of 57,600 bytes
// each.
std::size_t pictureHash(const FilmPicture& p) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(p.rgba.data()), p.rgba.size()));
}

TEST(FilmDecoder, JumpsGiveTheSamePicturesAsPlayingStraightThrough) {
  auto decoder = FilmDecoder::open(test::testFilm());
  ASSERT_NE(decoder, nullptr);
  std::vector<std::size_t> straight;
  for (int k = 0; k < test::kFilmFrames; ++k) {
    // Asks for the middle of frame k, so that rounding in k * kFrame cannot land on the frame
    // before.
    const FilmPicture* p = decoder->frameAt(k * kFrame + kFrame / 2);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->index, k);
    straight.push_back(pictureHash(*p));
  }
  EXPECT_EQ(decoder->seekCount(), 0);

  struct Jump {
    double seconds;
    int frame;
    bool seeks;
    const char* what;
  };
  // The frame is the time multiplied by 30, so 3.2 s gives 96. The order matters, because whether
  // a jump seeks depends on the frame before it: 96 to 99 is near enough to decode forward, 15 to
  // 96 is not. Times outside the film are clamped to frame 0 or 119.
  const Jump jumps[] = {
      {0.5, 15, true, "back"},
      {3.2, 96, true, "far ahead"},
      {3.3, 99, false, "a little ahead"},
      {-1.0, 0, true, "before the start"},
      {99.0, test::kFilmFrames - 1, true, "past the end"},
      {1.0, 30, true, "back from the end"},
  };
  int seeks = 0;
  for (const Jump& j : jumps) {
    SCOPED_TRACE(j.what);
    const FilmPicture* p = decoder->frameAt(j.seconds);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->index, j.frame);
    EXPECT_EQ(pictureHash(*p), straight[static_cast<std::size_t>(j.frame)]);
    seeks += j.seeks ? 1 : 0;
    // The count runs on over all jumps, so a needless seek shows at the jump that caused it.
    EXPECT_EQ(decoder->seekCount(), seeks);
  }
}

TEST(FilmDecoder, OpenRefusesWhatIsNotAFilmWithOneErrorLine) {
  const std::string folder = test::scratchFolder();
  std::ofstream(folder + "/notes.mp4") << "not a film at all\n";
  // The temporary stream creates the file and closes it at once, leaving zero bytes.
  std::ofstream(folder + "/empty.mp4");
  for (const std::string name : {"missing.mp4", "notes.mp4", "empty.mp4"}) {
    SCOPED_TRACE(name);
    LogCapture log;
    const std::string path = folder + "/" + name;
    EXPECT_EQ(FilmDecoder::open(path), nullptr);
    ASSERT_EQ(log.countLevel(LogLevel::Error), 1u);
    // The line has to name the full path, so that the log tells which film was refused.
    EXPECT_NE(log.lines(LogLevel::Error).front().find(path), std::string::npos);
  }
}

}  // namespace
}  // namespace bindings
