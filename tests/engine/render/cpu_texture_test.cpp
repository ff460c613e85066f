/*
 * Checks the RGBA image held in main memory: float colours go in as clamped, rounded bytes and
 * come out as bytes over 255, with row 0 at the bottom. Reads outside the image take the nearest
 * edge, while writes outside, bad sizes and wrong byte counts are refused with a logged error
 * each.
 */
#include "engine/render/cpu_texture.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/log.h"
#include "tests/engine/render/render_fixture.h"

namespace engine::render {
namespace {

struct ByteCase {
  float component;
  int byte;
};

void PrintTo(const ByteCase& c, std::ostream* out) { *out << c.component << " -> " << c.byte; }

class ColorByteTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ColorByteTest, ComponentIsClampedAndRoundedToTheNearestByte) {
  EXPECT_EQ(colorByte(GetParam().component), GetParam().byte);
}

// 0.5 x 255 = 127.5 goes up to 128, while 0.499 stays below the halfway point and gives 0. NaN
// must give 0 as well, since converting it to an integer is undefined in C++.
INSTANTIATE_TEST_SUITE_P(
    Components, ColorByteTest,
    ::testing::Values(ByteCase{0.0f, 0}, ByteCase{1.0f, 255}, ByteCase{0.5f, 128},
                      ByteCase{0.2f, 51}, ByteCase{1.0f / 255.0f, 1}, ByteCase{0.499f / 255.0f, 0},
                      ByteCase{-0.5f, 0}, ByteCase{7.0f, 255},
                      ByteCase{std::numeric_limits<float>::quiet_NaN(), 0}));

TEST(CpuTexture, TexelsReadBackAsFloatsWithRowZeroAtTheBottom) {
  // Bytes given bottom row first: (x, y) = (0, 0) is red, (1, 1) the upper-right is blue.
  const std::vector<std::uint8_t> bytes = {255, 0, 0, 255,   0, 255, 0, 255,
                                           0,   0, 0, 0,     0, 0, 255, 51};
  auto texture = CpuTexture::fromPixels(2, 2, bytes);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->texel(0, 0), Color(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(texture->texel(1, 0), Color(0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_EQ(texture->texel(1, 1), Color(0.0f, 0.0f, 1.0f, 0.2f));
  // Outside the texture a read takes the nearest edge texel.
  EXPECT_EQ(texture->texel(-3, 0), texture->texel(0, 0));
  EXPECT_EQ(texture->texel(5, 9), texture->texel(1, 1));
}

TEST(CpuTexture, SetTexelStoresBytesAndRefusesPositionsOutside) {
  auto texture = CpuTexture::create(3, 2);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->texel(2, 1), Color(0.0f));
  texture->setTexel(2, 1, Color(0.2f, 0.4f, 2.0f, -1.0f));
  EXPECT_EQ(rgbaAt(*texture, 2, 1), (Rgba{51, 102, 255, 0}));
  // A whole copy to compare with, so a refused write that touched some other texel would show.
  const CpuTexture before = *texture;
  LogCapture log;
  texture->setTexel(3, 0, Color(1.0f));
  texture->setTexel(0, -1, Color(1.0f));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
  EXPECT_EQ(*texture, before);
}

TEST(CpuTexture, BadSizesAndByteCountsAreRefused) {
  LogCapture log;
  EXPECT_FALSE(CpuTexture::create(0, 1));
  EXPECT_FALSE(CpuTexture::create(1, CpuTexture::kMaxSize + 1));
  // One byte short of the 2 x 2 x 4 = 16 that four RGBA texels need.
  const std::vector<std::uint8_t> bytes(15, 0);
  EXPECT_FALSE(CpuTexture::fromPixels(2, 2, bytes));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 3u);
}

}  // namespace
}  // namespace engine::render
