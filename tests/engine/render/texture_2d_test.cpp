// Scene textures: pixels read and written with no device, PNG files through stb_image, and
// what the GPU makes of them (uploads, mipmaps).

#include "engine/render/texture_2d.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/render/png_file.h"
#include "tests/engine/render/scene_fixture.h"

namespace engine::render {
namespace {

// The destructor deletes the file even when an ASSERT leaves the test early. A path that was never
// written is no trouble, because remove() then just returns false.
struct TempFile {
  std::filesystem::path path;
  explicit TempFile(const std::string& name)
      : path(std::filesystem::temp_directory_path() /
             ("zarvex-texture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              "-" + name)) {}
  ~TempFile() { std::filesystem::remove(path); }
};

// An RGB PNG (no alpha channel), written with libpng itself so the decoder under test does not
// check its own output. Rows are given top first, as the file holds them.
void writeRgbPng(const std::filesystem::path& path, int width, int height,
                 const std::vector<std::uint8_t>& rgbTopFirst) {
  png_image image;
  // The simplified libpng interface requires a cleared structure, its opaque pointer null, with
  // the version filled in before the call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 means tightly packed rows, here width * 3 bytes. A failed ASSERT returns
  // only from this helper, so the calling test goes on to its own checks.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgbTopFirst.data(), 0, nullptr));
}

TEST(Texture2D, TexelsCountFromTheLowerLeftCorner) {
  auto texture = Texture2D::create(3, 2);
  texture->setPixel(0, 0, Color(1, 0, 0, 1));
  texture->setPixel(2, 1, Color(0, 0, 1, 0.5f));
  EXPECT_EQ(texture->getPixel(0, 0), Color(1, 0, 0, 1));
  EXPECT_EQ(texture->pixels().texel(0, 0), Color(1, 0, 0, 1));
  // Alpha is stored in eight bits: 0.5 * 255 = 127.5 is kept as 128, so exactly 0.5 does not come
  // back.
  EXPECT_EQ(texture->getPixel(2, 1), Color(0, 0, 1, 128 / 255.0f));
  EXPECT_EQ(texture->getPixel(1, 1), Color(0, 0, 0, 0));
}

// An RGB24 texture has no alpha of its own, so opacity must hold for a new texture, for a single
// texel written with alpha 0, and for a whole picture copied in through setPixels.
TEST(Texture2D, AnRgbTextureReadsOpaqueWhateverIsWritten) {
  auto texture = Texture2D::create(2, 2, TextureFormat::RGB24);
  EXPECT_EQ(texture->getPixel(1, 1), Color(0, 0, 0, 1));
  texture->setPixel(0, 0, Color(0.2f, 0.4f, 0.6f, 0.0f));
  EXPECT_EQ(texture->getPixel(0, 0).a, 1.0f);
  auto see_through = CpuTexture::create(2, 2);
  EXPECT_TRUE(texture->setPixels(*see_through));
  EXPECT_EQ(texture->getPixel(1, 0).a, 1.0f);
}

struct WrapCase {
  WrapMode wrap;
  int x;
  int expectedColumn;
};

TEST(Texture2D, ReadsBeyondTheEdgesFollowTheWrapMode) {
  auto texture = Texture2D::create(4, 1);
  // Every column gets a different red, so a read that lands on the wrong column cannot pass by
  // chance.
  for (int x = 0; x < 4; ++x) texture->setPixel(x, 0, Color(x / 4.0f, 0, 0, 1));
  // With four columns, Repeat takes 5 to 1 and -1 to 3, which needs a remainder that is never
  // negative, while -1 % 4 in C++ is -1. Mirror repeats every eight: 4 and 6 fold back to 7 - 4 =
  // 3 and 7 - 6 = 1, -1 counts as 7 and gives 0, and -5 counts as 3 and stays 3.
  for (const WrapCase c : {WrapCase{WrapMode::Clamp, -3, 0}, WrapCase{WrapMode::Clamp, 9, 3},
                           WrapCase{WrapMode::Repeat, 5, 1}, WrapCase{WrapMode::Repeat, -1, 3},
                           WrapCase{WrapMode::Mirror, 4, 3}, WrapCase{WrapMode::Mirror, 6, 1},
                           WrapCase{WrapMode::Mirror, -1, 0}, WrapCase{WrapMode::Mirror, -5, 3}}) {
    texture->setWrap(c.wrap);
    EXPECT_EQ(texture->getPixel(c.x, 0), texture->pixels().texel(c.expectedColumn, 0))
        << static_cast<int>(c.wrap) << " " << c.x;
  }
}

TEST(Texture2D, TakesPixelsWrittenTopRowFirstAndResizesToThem) {
  // Starts at a different size from the frame, so the first setPixels has to resize before it
  // writes.
  auto texture = Texture2D::create(1, 1);
  // A 1x2 film frame: red on top, blue below.
  const std::vector<std::uint8_t> frame = {255, 0, 0, 255, 0, 0, 255, 255};
  ASSERT_TRUE(texture->setPixels(1, 2, frame, RowOrder::TopDown));
  EXPECT_EQ(texture->height(), 2);
  EXPECT_EQ(texture->getPixel(0, 0), Color(0, 0, 1, 1));
  EXPECT_EQ(texture->getPixel(0, 1), Color(1, 0, 0, 1));
  // Pictures of the size the texture has are written in place, in either order.
  ASSERT_TRUE(texture->setPixels(1, 2, frame, RowOrder::BottomUp));
  EXPECT_EQ(texture->getPixel(0, 0), Color(1, 0, 0, 1));
  ASSERT_TRUE(texture->setPixels(1, 2, frame, RowOrder::TopDown));
  EXPECT_EQ(texture->getPixel(0, 0), Color(0, 0, 1, 1));
  EXPECT_EQ(texture->getPixel(0, 1), Color(1, 0, 0, 1));
  LogCapture log;
  // A 2x2 picture needs 16 bytes and the frame has 8. The call is refused before the size changes,
  // so the width checked below is still 1.
  EXPECT_FALSE(texture->setPixels(2, 2, frame, RowOrder::TopDown));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  EXPECT_EQ(texture->width(), 1);
}

TEST(Texture2D, CopiesARectangleAndRefusesOneThatDoesNotFit) {
  auto from = CpuTexture::create(4, 4);
  from->setTexel(2, 3, Color(0, 1, 0, 1));
  auto texture = Texture2D::create(2, 2);
  // The rectangle starts at (2, 2) in the source, so the green texel at (2, 3) lands at (2 - 2, 3
  // - 2) = (0, 1).
  ASSERT_TRUE(texture->copyFrom(*from, 2, 2, 2, 2, 0, 0));
  EXPECT_EQ(texture->getPixel(0, 1), Color(0, 1, 0, 1));
  // A refused copy must leave the version alone, since the version tells the renderer whether the
  // GPU copy is out of date.
  const auto version = texture->version();
  LogCapture log;
  // In turn: the source rectangle ends at 3 + 2 = 5 in a picture 4 wide, the destination ends at 1
  // + 2 = 3 in a texture 2 wide, and the width is zero.
  EXPECT_FALSE(texture->copyFrom(*from, 3, 3, 2, 2, 0, 0));
  EXPECT_FALSE(texture->copyFrom(*from, 0, 0, 2, 2, 1, 1));
  EXPECT_FALSE(texture->copyFrom(*from, 0, 0, 0, 2, 0, 0));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 3u);
  EXPECT_EQ(texture->version(), version);
}

// Unlike reads, which follow the wrap mode, writes past an edge are refused with one error each
// and do not wrap onto another texel.
TEST(Texture2D, SetPixelOutsideIsRefused) {
  auto texture = Texture2D::create(2, 2);
  LogCapture log;
  texture->setPixel(2, 0, Color(1.0f));
  texture->setPixel(0, -1, Color(1.0f));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
  EXPECT_EQ(texture->getPixel(1, 0), Color(0.0f));
}

TEST(Texture2D, APngWithoutAlphaLoadsAsRgbTheRightWayUp) {
  TempFile file("rgb.png");
  // Top row red, bottom row green.
  writeRgbPng(file.path, 2, 2, {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0});
  auto texture = Texture2D::loadPng(file.path);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->format(), TextureFormat::RGB24);
  EXPECT_EQ(texture->width(), 2);
  // Row 0 is the lowest row, so the file's last row, the green one, must come out here. A loader
  // that forgot to flip would give red.
  EXPECT_EQ(texture->getPixel(0, 0), Color(0, 1, 0, 1));
  EXPECT_EQ(texture->getPixel(1, 1), Color(1, 0, 0, 1));
}

TEST(Texture2D, APngWithAlphaLoadsAsRgba) {
  TempFile file("rgba.png");
  auto pixels = CpuTexture::create(3, 1);
  pixels->setTexel(2, 0, Color(0, 0, 1, 0.5f));
  ASSERT_TRUE(writePng(*pixels, file.path));
  auto texture = Texture2D::loadPng(file.path, true);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->format(), TextureFormat::RGBA32);
  EXPECT_TRUE(texture->hasMipmaps());
  // Compares the whole picture, including the two texels never written, so the write and load must
  // return every byte unchanged.
  EXPECT_EQ(texture->pixels(), *pixels);
}

TEST(Texture2D, AMissingOrBrokenFileGivesNoneAndOneLine) {
  TempFile broken("broken.png");
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before it is loaded.
  std::ofstream(broken.path) << "not a png";
  LogCapture log;
  EXPECT_FALSE(Texture2D::loadPng(broken.path.parent_path() / "zarvex-no-such-file.png"));
  EXPECT_FALSE(Texture2D::loadPng(broken.path));
  // No bytes at all is an error like the others, giving none and a single log line.
  EXPECT_FALSE(Texture2D::decodePng({}, "nothing"));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 3u);
}

TEST(Texture2D, SizesOutOfRangeAreRefused) {
  LogCapture log;
  EXPECT_FALSE(Texture2D::create(0, 4));
  EXPECT_FALSE(Texture2D::create(4, CpuTexture::kMaxSize + 1));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
}

using TextureUploadTest = SceneTest;

// textureOf() brings the GPU copy up to date on request. Asking again without a change returns the
// same native texture, and a changed texel is uploaded into that texture. A change of size must
// show in the width, and no claim is made there about the handle.
TEST_F(TextureUploadTest, TheGpuCopyFollowsTheVersion) {
  auto texture = Texture2D::create(2, 2);
  texture->setPixel(0, 0, Color(1, 0, 0, 1));
  const Texture* gpu = renderer().textureOf(*texture);
  ASSERT_NE(gpu, nullptr);
  const auto handle = gpu->nativeHandle();
  EXPECT_EQ(renderer().textureOf(*texture)->nativeHandle(), handle);
  texture->setPixel(1, 1, Color(0, 1, 0, 1));
  EXPECT_EQ(renderer().textureOf(*texture)->nativeHandle(), handle);  // uploaded into the same one
  activeTarget(2, 2);
  ASSERT_TRUE(device().copy(*renderer().textureOf(*texture)));
  EXPECT_EQ(rgbaAt(readBack(), 1, 1), (Rgba{0, 255, 0, 255}));
  // 4 * 4 texels of 4 bytes make the 64 bytes passed.
  texture->setPixels(4, 4, std::vector<std::uint8_t>(64, 255), RowOrder::BottomUp);
  EXPECT_EQ(renderer().textureOf(*texture)->width(), 4);
}

TEST_F(TextureUploadTest, AMinifiedTextureWithMipmapsShowsItsAverage) {
  // Black with a white 2x2 middle: sampled at its centre without mipmaps it is white; drawn into
  // one pixel with mipmaps it is the average, 1/16 white.
  auto pixels = CpuTexture::create(8, 8);
  pixels->fill(Color(0, 0, 0, 1));
  for (int y = 3; y <= 4; ++y) {
    for (int x = 3; x <= 4; ++x) pixels->setTexel(x, y, Color(1.0f));
  }
  for (const bool mipmaps : {false, true}) {
    auto texture = Texture2D::fromPixels(*pixels, TextureFormat::RGBA32, mipmaps);
    activeTarget(1, 1);
    ASSERT_TRUE(device().copy(*renderer().textureOf(*texture)));
    // Four white texels out of 64 give 255 / 16, about 15.9, expected as 16. The tolerance of 2
    // leaves room for rounding at each mipmap level. Without mipmaps the sample falls where the
    // four white texels meet, so filtering still gives 255.
    EXPECT_TRUE(nearRgba(rgbaAt(readBack(), 0, 0), mipmaps ? Rgba{16, 16, 16, 255} : Rgba{255, 255, 255, 255}, 2))
        << mipmaps;
  }
}

}  // namespace
}  // namespace engine::render
