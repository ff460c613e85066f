// The cabin as the headset shows it (both eyes through the lens correction, the lamps as they
// stand before the film starts), compared whole against pictures kept beside this file. The
// renderer may light and draw the cabin however it likes, as long as the picture stays the same
// within a few levels: the pictures were rendered before the lighting and the lens pass were
// made cheaper. ZARVEX_WRITE_CABIN_PICTURES=1 writes the pictures anew instead of comparing
// (after a change meant to alter the look).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "content/scenes/build_list.h"
#include "content/scenes/cabin_settings.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/png_file.h"
#include "tests/experience/scenes/rendered_scene_test.h"

namespace {

using experience_testing::ExperiencePhone;
namespace render = engine::render;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 360;
// A channel may differ by this many levels (GPUs round each step either way) ...
constexpr int kLevels = 3;
// ... and this share of the pixels by more (edges where a triangle's coverage rounds the other
// way).
constexpr double kShareBeyond = 0.005;

std::filesystem::path pictureFolder() {
  return std::filesystem::path(ZARVEX_SOURCE_DIR) / "tests/experience/scenes/cabin_pictures";
}

struct Comparison {
  int worst = 0;
  double shareBeyond = 0.0;
  // Pixels that are not black: a picture of nothing would compare well against another.
  double shareLit = 0.0;
};

Comparison compare(const render::CpuTexture& shown, const render::CpuTexture& kept) {
  Comparison c;
  long beyond = 0;
  long lit = 0;
  const auto a = shown.pixels();
  const auto b = kept.pixels();
  const long pixels = static_cast<long>(a.size() / 4);
  for (std::size_t i = 0; i < a.size(); i += 4) {
    int worst = 0;
    for (std::size_t ch = 0; ch < 3; ++ch)
      worst = std::max(worst, std::abs(static_cast<int>(a[i + ch]) - static_cast<int>(b[i + ch])));
    c.worst = std::max(c.worst, worst);
    if (worst > kLevels) ++beyond;
    if (a[i] + a[i + 1] + a[i + 2] > 24) ++lit;
  }
  c.shareBeyond = static_cast<double>(beyond) / static_cast<double>(pixels);
  c.shareLit = static_cast<double>(lit) / static_cast<double>(pixels);
  return c;
}

class CabinPictureTest : public experience_testing::RenderedSceneTest {
 protected:
  CabinPictureTest() : RenderedSceneTest(content::kCabinSceneIndex, kScreenWidth, kScreenHeight) {}
  void SetUp() override {
    RenderedSceneTest::SetUp();
    if (IsSkipped()) return;
    phone_->runSeconds(0.5);
  }

  // The screen after the head has turned to `point` (ahead when none) and two frames have run.
  std::optional<render::CpuTexture> viewOf(std::optional<engine::Vec3> point) {
    if (point)
      phone_->lookAt(*point);
    else
      phone_->lookAhead();
    phone_->runFrames(2);
    return phone_->renderer()->readScreen();
  }

  void expectLooksAsKept(const std::string& name, std::optional<engine::Vec3> point) {
    const auto shown = viewOf(point);
    ASSERT_TRUE(shown.has_value());
    const std::filesystem::path file = pictureFolder() / (name + ".png");
    if (const char* write = std::getenv("ZARVEX_WRITE_CABIN_PICTURES"); write && *write == '1') {
      std::filesystem::create_directories(file.parent_path());
      ASSERT_TRUE(render::writePng(*shown, file));
      GTEST_SKIP() << "wrote " << file;
    }
    const auto kept = render::readPng(file);
    ASSERT_TRUE(kept.has_value()) << "no picture " << file
                                  << " (ZARVEX_WRITE_CABIN_PICTURES=1 writes it)";
    ASSERT_EQ(kept->width(), shown->width());
    ASSERT_EQ(kept->height(), shown->height());
    const Comparison c = compare(*shown, *kept);
    std::printf("%s: largest difference %d levels, %.3f %% of the pixels beyond %d\n", name.c_str(),
                c.worst, 100.0 * c.shareBeyond, kLevels);
    EXPECT_GT(c.shareLit, 0.2) << name << ": the picture is mostly black";
    EXPECT_LE(c.shareBeyond, kShareBeyond)
        << name << ": " << 100.0 * c.shareBeyond << " % of the pixels differ by more than "
        << kLevels << " levels (the largest difference " << c.worst << ")";
    if (HasFailure()) {
      const auto failed = std::filesystem::temp_directory_path() / ("cabin_" + name + "_shown.png");
      if (render::writePng(*shown, failed)) ADD_FAILURE() << "what was shown: " << failed;
    }
  }
};

// Straight ahead: the front screen, both front corners' lamps, the floor and the ceiling.
TEST_F(CabinPictureTest, AheadLooksAsItDidBefore) { expectLooksAsKept("ahead", std::nullopt); }

// The back left corner, where the pulsing red lamp is near the walls.
TEST_F(CabinPictureTest, TheBackCornerWithThePulseLampLooksAsItDidBefore) {
  expectLooksAsKept("pulse_corner", content::kCabinSettings.pulseLamp.position);
}

// The right wall with the switch and its plate, lit from close by.
TEST_F(CabinPictureTest, TheSwitchWallLooksAsItDidBefore) {
  expectLooksAsKept("switch_wall", content::kCabinSettings.switchPosition);
}

}  // namespace
