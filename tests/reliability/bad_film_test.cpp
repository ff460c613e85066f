// The cabin with a film it cannot play: missing, empty, not a film at all, an mp4 cut short, a
// film whose pictures are noise, a Matroska film cut in the middle. The video player names the
// film in one error line (a film that simply stops early, as the cut Matroska one does, plays
// what it has and keeps its last picture without a word), the switch still starts, the pause
// runs out, the ads scene comes and hands back to a cabin that waits for the next gaze: the
// cabin runs its course, and no crash.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "bindings/video/film_decoder.h"
#include "bindings/video/video_player.h"
#include "content/scenes/build_list.h"
#include "content/tools/film_writer.h"
#include "engine/collider.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/render/camera.h"
#include "experience/start_switch_script.h"
#include "tests/experience/scenes/experience_phone.h"
#include "tests/support/temp_folder.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using experience_testing::ExperiencePhone;

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The films of this program, removed when it ends.
const fs::path& scratch() {
  static const testing_support::TempFolder folder("zarvex-bad-film");
  return folder.path();
}

// A short film of our own, written once per program, in the container the extension names.
const std::string& goodFilm(const fs::path& folder, const std::string& extension) {
  static std::map<std::string, std::string> films;
  if (auto it = films.find(extension); it != films.end()) return it->second;
  content::FilmSettings settings;
  settings.path = (folder / ("film" + extension)).string();
  settings.seconds = 2.0;
  settings.fps = 15;
  settings.width = 64;
  settings.height = 36;
  const content::FilmWriteResult written = content::writeFilm(settings);
  EXPECT_TRUE(written.ok) << written.error;
  return films.emplace(extension, settings.path).first->second;
}

struct UnreadableFilm {
  const char* name;
  // Writes the film into the folder and answers its path.
  std::function<std::string(const fs::path& folder)> make;
  std::size_t errors = 1;
  friend void PrintTo(const UnreadableFilm& c, std::ostream* out) { *out << c.name; }
};

std::string cut(const fs::path& folder, const std::string& extension, double share,
                const char* name) {
  const std::string bytes = bytesOf(goodFilm(folder, extension));
  const fs::path path = folder / name;
  writeBytes(path, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * share)));
  return path.string();
}

// The opening pictures of an mp4 overwritten with noise; the media box's header and the index
// after it stay whole, so the film opens.
std::string noisyFilm(const fs::path& folder) {
  std::string bytes = bytesOf(goodFilm(folder, ".mp4"));
  const std::size_t media = bytes.find("mdat");
  EXPECT_NE(media, std::string::npos);
  std::mt19937 noise(5);
  for (std::size_t i = media + 64; i < bytes.size() && i < media + 4096; ++i)
    bytes[i] = static_cast<char>(noise());
  writeBytes(folder / "noisy.mp4", bytes);
  return (folder / "noisy.mp4").string();
}

const UnreadableFilm kFilms[] = {
    {"Missing", [](const fs::path& folder) { return (folder / "no_such_film.mp4").string(); }},
    {"Empty",
     [](const fs::path& folder) {
       writeBytes(folder / "empty.mp4", "");
       return (folder / "empty.mp4").string();
     }},
    {"TextNamedMp4",
     [](const fs::path& folder) {
       writeBytes(folder / "notes.mp4", "the cabin film goes here\n");
       return (folder / "notes.mp4").string();
     }},
    {"RandomBytes",
     [](const fs::path& folder) {
       std::mt19937 noise(3);
       std::string bytes(64 * 1024, '\0');
       for (char& b : bytes) b = static_cast<char>(noise());
       writeBytes(folder / "noise.mp4", bytes);
       return (folder / "noise.mp4").string();
     }},
    {"Mp4CutInHalf", [](const fs::path& folder) { return cut(folder, ".mp4", 0.5, "half.mp4"); }},
    {"Mp4CutAfterItsFirstBytes",
     [](const fs::path& folder) { return cut(folder, ".mp4", 0.01, "start.mp4"); }},
    {"Mp4WhosePicturesAreNoise", noisyFilm},
    {"MkvCutInTheMiddle",
     [](const fs::path& folder) { return cut(folder, ".mkv", 0.6, "half.mkv"); }, 0},
};

class FilmCannotBeRead : public ::testing::TestWithParam<UnreadableFilm> {
 protected:
  engine::Object& object(const char* name) {
    engine::Object* found = phone_->world().find(name, engine::Inactive::Include);
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }
  StartSwitchScript& lightSwitch() {
    return *phone_->world().findFirst<StartSwitchScript>(engine::Inactive::Include);
  }
  std::size_t videoErrors() const {
    std::size_t n = 0;
    for (const std::string& line : log_.lines(engine::LogLevel::Error))
      n += line.starts_with("video: ");
    return n;
  }

  LogCapture log_;
  std::unique_ptr<ExperiencePhone> phone_;
};

TEST_P(FilmCannotBeRead, IsNamedOnceAndTheCabinRunsItsCourse) {
  content::ContentOptions options;
  options.filmPath = GetParam().make(scratch());
  // A short pause keeps the course quick; the film's own length plays no part in it.
  options.cabin.timeToPauseAction = 3.0f;
  phone_ = std::make_unique<ExperiencePhone>(options);
  phone_->open(content::kCabinSceneIndex);
  phone_->runSeconds(0.5);
  const engine::Vec3 target = lightSwitch().transform().position();
  phone_->lookAt(target);
  phone_->runFrames(2);
  phone_->lookAt(target);
  ASSERT_LE(phone_->runUntil([&] { return lightSwitch().counter > 0; }, 60 * 4), 60 * 3);
  phone_->lookAhead();
  EXPECT_EQ(log_.count("Play"), 1u);
  EXPECT_TRUE(object("Ekran").activeSelf());
  EXPECT_FALSE(object("RoomLight").activeSelf());
  phone_->runSeconds(1.0);
  EXPECT_EQ(videoErrors(), GetParam().errors) << "the player names the film once";

  const int frames = phone_->runUntil(
      [&] { return phone_->world().activeSceneIndex() == content::kAdsSceneIndex; }, 60 * 5);
  EXPECT_LT(frames, 60 * 5) << "the pause ran out and the cabin was left";
  phone_->runFrames(1);
  EXPECT_EQ(phone_->world().activeSceneIndex(), content::kCabinSceneIndex);
  EXPECT_EQ(lightSwitch().counter, 0) << "a new cabin waits for the next gaze";
  EXPECT_EQ(videoErrors(), GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(Films, FilmCannotBeRead, ::testing::ValuesIn(kFilms),
                         [](const auto& info) { return std::string(info.param.name); });

// Found by the noisy film above: with its opening pictures damaged, the first picture decoded
// lies later than the time asked for, and every frame sought back to the start and decoded the
// damage again (a seek and FFmpeg's complaints per frame, on the main thread). The first
// picture now stands until the film reaches it, and playing on needs no seek at all.
TEST(FilmWithADamagedOpening, PlaysOnFromItsFirstGoodPictureWithoutSeeking) {
  const std::string path = noisyFilm(scratch());
  LogCapture log;
  auto decoder = bindings::FilmDecoder::open(path);
  ASSERT_NE(decoder, nullptr);
  std::int64_t last = -1;
  for (int frame = 0; frame <= static_cast<int>(decoder->length() * 60.0) + 30; ++frame) {
    const bindings::FilmPicture* picture = decoder->frameAt(frame / 60.0);
    ASSERT_NE(picture, nullptr);
    EXPECT_GE(picture->index, last) << "at frame " << frame;
    last = picture->index;
  }
  EXPECT_EQ(decoder->seekCount(), 0);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u);
}

}  // namespace
}  // namespace reliability
