// The live films' colour conversion: BT.601's studio-range values within one step, the ends of
// the range exact, rows from the top in either order of the input, each chroma sample of its
// own 2x2 pixels, and the planes' strides kept.

#include "bindings/video/yuv_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace bindings {
namespace {

using Rgb = std::array<int, 3>;

// BT.601 from its definition: full-range RGB in, studio-range Y, Cb, Cr out.
std::array<double, 3> bt601(const Rgb& c) {
  const double r = c[0] / 255.0, g = c[1] / 255.0, b = c[2] / 255.0;
  return {16.0 + 219.0 * (0.299 * r + 0.587 * g + 0.114 * b),
          128.0 + 224.0 * (-0.168736 * r - 0.331264 * g + 0.5 * b),
          128.0 + 224.0 * (0.5 * r - 0.418688 * g - 0.081312 * b)};
}

std::vector<std::uint8_t> solid(int width, int height, const Rgb& c) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    for (int k = 0; k < 3; ++k) rgba[i + k] = static_cast<std::uint8_t>(c[k]);
    rgba[i + 3] = 255;
  }
  return rgba;
}

TEST(YuvConversion, GivesStudioRangeBt601WithinOneStep) {
  for (const Rgb& c : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{255, 0, 0}, Rgb{0, 255, 0},
                       Rgb{0, 0, 255}, Rgb{128, 128, 128}, Rgb{12, 200, 77}, Rgb{250, 3, 131}}) {
    SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1] << ", " << c[2]);
    std::array<std::uint8_t, 4> y{};
    std::uint8_t u = 0, v = 0;
    convertToYuv420(solid(2, 2, c), 2, 2, FrameRows::BottomUp, {y.data(), 2}, {&u, 1}, {&v, 1});
    const auto expected = bt601(c);
    for (std::uint8_t luma : y) EXPECT_NEAR(luma, expected[0], 1.0);
    EXPECT_NEAR(u, expected[1], 1.0);
    EXPECT_NEAR(v, expected[2], 1.0);
  }
  // The ends of the range land exactly on the studio range's.
  for (const auto& [c, luma] : {std::pair{Rgb{0, 0, 0}, 16}, std::pair{Rgb{255, 255, 255}, 235}}) {
    std::array<std::uint8_t, 4> y{};
    std::uint8_t u = 0, v = 0;
    convertToYuv420(solid(2, 2, c), 2, 2, FrameRows::BottomUp, {y.data(), 2}, {&u, 1}, {&v, 1});
    EXPECT_EQ(y[0], luma);
    EXPECT_EQ(u, 128);
    EXPECT_EQ(v, 128);
  }
}

TEST(YuvConversion, PlanesComeTopRowFirstWithTheChromaOfEachTwoByTwo) {
  // 4x2 pictures: one red pixel at the top-left, one blue at the bottom-right, black elsewhere.
  constexpr int kW = 4, kH = 2;
  const auto picture = [&](FrameRows rows) {
    std::vector<std::uint8_t> rgba = solid(kW, kH, {0, 0, 0});
    const std::size_t top = rows == FrameRows::BottomUp ? kH - 1 : 0;
    const std::size_t bottom = kH - 1 - top;
    rgba[top * kW * 4] = 255;                      // red
    rgba[(bottom * kW + kW - 1) * 4 + 2] = 255;  // blue
    return rgba;
  };
  const auto red = bt601({255, 0, 0}), blue = bt601({0, 0, 255}), black = bt601({0, 0, 0});
  const auto quarter = [&](const std::array<double, 3>& c, int k) {
    return (c[k] + 3.0 * black[k]) / 4.0;
  };
  for (const FrameRows rows : {FrameRows::BottomUp, FrameRows::TopDown}) {
    SCOPED_TRACE(rows == FrameRows::BottomUp ? "bottom row first" : "top row first");
    // Planes with a spare byte after each row, which stays as it was.
    std::array<std::uint8_t, 10> y;
    std::array<std::uint8_t, 3> u, v;
    y.fill(7);
    u.fill(7);
    v.fill(7);
    convertToYuv420(picture(rows), kW, kH, rows, {y.data(), kW + 1}, {u.data(), 3},
                    {v.data(), 3});
    EXPECT_NEAR(y[0], red[0], 1.0);
    EXPECT_NEAR(y[1], black[0], 1.0);
    EXPECT_EQ(y[4], 7);
    // The second row starts after the spare byte.
    EXPECT_NEAR(y[5], black[0], 1.0);
    EXPECT_NEAR(y[8], blue[0], 1.0);
    EXPECT_EQ(y[9], 7);
    // The left 2x2 holds a quarter red, the right one a quarter blue.
    EXPECT_NEAR(u[0], quarter(red, 1), 1.0);
    EXPECT_NEAR(v[0], quarter(red, 2), 1.0);
    EXPECT_NEAR(u[1], quarter(blue, 1), 1.0);
    EXPECT_NEAR(v[1], quarter(blue, 2), 1.0);
    EXPECT_EQ(u[2], 7);
  }
}

}  // namespace
}  // namespace bindings
