/*
 * Writes small pictures to PNG files in a temporary folder and checks the bytes on disk, the
 * picture read back and the errors logged. One test decodes the file with libpng itself, because a
 * round trip through writePng and readPng alone would still pass if both made the same mistake,
 * such as storing the rows upside down. The failure tests create a LogCapture just before the
 * calls meant to fail, so that they can count the errors.
 */
#include "engine/render/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "tests/engine/render/render_fixture.h"
#include "tests/support/temp_folder.h"

namespace engine::render {
namespace {

class PngFileTest : public ::testing::Test {
 protected:
  // Every texel different, alpha included, so a flipped or shifted row cannot pass.
  static CpuTexture picture() {
    auto texture = CpuTexture::create(5, 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        // x reaches 4 and y reaches 2, so red, green and blue each run from 0 to exactly 1, while
        // alpha falls from 1.0 to 0.6. No channel leaves the 0 to 1 range, so clamping cannot make
        // two texels equal.
        texture->setTexel(x, y, Color(x / 4.0f, y / 2.0f, (x + y) / 6.0f, 1.0f - x * 0.1f));
      }
    }
    return *texture;
  }

  testing_support::TempFolder folder_{"zarvex-png-test"};
};

TEST_F(PngFileTest, FileHoldsTheTopRowFirstAndEveryByte) {
  const CpuTexture texture = picture();
  const auto path = folder_.path() / "picture.png";
  ASSERT_TRUE(writePng(texture, path));
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));

  // Decoded straight with libpng, top row first, as any image viewer would.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  EXPECT_EQ(image.width, 5u);
  EXPECT_EQ(image.height, 3u);
  // The format has to be chosen between the two read calls, because PNG_IMAGE_SIZE works from it:
  // 5 * 3 texels * 4 channels = 60 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> file(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, file.data(), 0, nullptr)) << image.message;
  for (int fileRow = 0; fileRow < 3; ++fileRow) {
    for (int x = 0; x < 5; ++x) {
      const std::uint8_t* p = &file[(static_cast<std::size_t>(fileRow) * 5 + x) * 4];
      // CpuTexture's row 0 is the bottom of the picture, so file row 0 is compared with texture
      // row 2.
      EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), rgbaAt(texture, x, 2 - fileRow))
          << "file row " << fileRow << ", x " << x;
    }
  }
}

TEST_F(PngFileTest, ReadBackEqualsThePixelsWritten) {
  const CpuTexture texture = picture();
  const auto path = folder_.path() / "round.png";
  ASSERT_TRUE(writePng(texture, path));
  auto back = readPng(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, texture);
}

TEST_F(PngFileTest, WriteIntoAMissingFolderFailsWithOneErrorAndNoFile) {
  const auto path = folder_.path() / "missing" / "picture.png";
  LogCapture log;
  EXPECT_FALSE(writePng(picture(), path));
  const auto errors = log.lines(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(path.string()), std::string::npos) << errors[0];
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "missing"));
}

TEST_F(PngFileTest, FailedWriteLeavesTheEarlierFile) {
  const auto path = folder_.path() / "kept.png";
  ASSERT_TRUE(writePng(picture(), path));
  // A folder where the temporary file would go makes the next write fail before the rename.
  std::filesystem::create_directory(path.string() + ".partial");
  // An entry inside keeps the folder from being empty, so a plain remove cannot clear it out of
  // the way.
  std::filesystem::create_directory(path.string() + ".partial/x");
  auto other = CpuTexture::create(2, 2);
  LogCapture log;
  EXPECT_FALSE(writePng(*other, path));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  auto back = readPng(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, picture());
}

TEST_F(PngFileTest, ReadingSomethingElseIsRefused) {
  const auto path = folder_.path() / "not.png";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // readPng opens the file.
  std::ofstream(path) << "not a picture";
  LogCapture log;
  EXPECT_FALSE(readPng(path));
  EXPECT_FALSE(readPng(folder_.path() / "absent.png"));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
}

}  // namespace
}  // namespace engine::render
