#pragma once
// Baking a keyframe table at compile time from a few knots: the frames and values a track must
// pass through. Between two knots the value follows a cubic Hermite curve whose slopes at the
// knots are chosen as in monotone piecewise cubic interpolation (Fritsch and Butland): zero at a
// knot where the motion turns or rests (so two equal neighbouring knots make a hold, and motion
// eases out of and into every hold), otherwise a weighted harmonic mean of the slopes on either
// side, which never overshoots. Each component of a value is interpolated on its own; rotations
// are then brought back to unit length in between the knots.
//
// A knot's value lands in the table exactly as written, and so does every frame of a hold.

#include <array>
#include <cstddef>
#include <stdexcept>

namespace keyframe_curve {

template <std::size_t Components>
struct Knot {
  int frame;
  std::array<double, Components> value;
};

template <std::size_t Components>
using Value = std::array<double, Components>;

constexpr double squareRoot(double x) {
  if (x <= 0.0) return 0.0;
  double guess = x > 1.0 ? x : 1.0;
  for (int i = 0; i < 64; ++i) guess = 0.5 * (guess + x / guess);
  return guess;
}

namespace detail {

constexpr double knotSlope(double before, double after, double hBefore, double hAfter) {
  if (before * after <= 0.0) return 0.0;
  const double w1 = 2.0 * hAfter + hBefore;
  const double w2 = hAfter + 2.0 * hBefore;
  return (w1 + w2) / (w1 / before + w2 / after);
}

}  // namespace detail

// The table of `Frames` values through `knots` (frames strictly rising, the first at 0 and the
// last at Frames - 1). Knots out of order stop the compilation.
template <std::size_t Frames, std::size_t Components, std::size_t KnotCount>
constexpr std::array<Value<Components>, Frames> bake(
    const std::array<Knot<Components>, KnotCount>& knots, bool unitLength) {
  static_assert(KnotCount >= 2);
  if (knots.front().frame != 0 || knots.back().frame != static_cast<int>(Frames) - 1)
    throw std::logic_error("the knots must cover every frame");
  for (std::size_t i = 1; i < KnotCount; ++i)
    if (knots[i].frame <= knots[i - 1].frame) throw std::logic_error("knots out of order");

  std::array<Value<Components>, KnotCount> slopes{};
  for (std::size_t i = 1; i + 1 < KnotCount; ++i) {
    const double hBefore = knots[i].frame - knots[i - 1].frame;
    const double hAfter = knots[i + 1].frame - knots[i].frame;
    for (std::size_t c = 0; c < Components; ++c) {
      const double before = (knots[i].value[c] - knots[i - 1].value[c]) / hBefore;
      const double after = (knots[i + 1].value[c] - knots[i].value[c]) / hAfter;
      slopes[i][c] = detail::knotSlope(before, after, hBefore, hAfter);
    }
  }

  std::array<Value<Components>, Frames> table{};
  std::size_t segment = 0;
  for (std::size_t frame = 0; frame < Frames; ++frame) {
    const int k = static_cast<int>(frame);
    while (knots[segment + 1].frame < k) ++segment;
    const Knot<Components>& a = knots[segment];
    const Knot<Components>& b = knots[segment + 1];
    if (k == a.frame || a.value == b.value) {
      table[frame] = a.value;
      continue;
    }
    if (k == b.frame) {
      table[frame] = b.value;
      continue;
    }
    const double h = b.frame - a.frame;
    const double s = (k - a.frame) / h;
    const double h00 = 2.0 * s * s * s - 3.0 * s * s + 1.0;
    const double h10 = s * s * s - 2.0 * s * s + s;
    const double h01 = -2.0 * s * s * s + 3.0 * s * s;
    const double h11 = s * s * s - s * s;
    Value<Components> v{};
    double lengthSquared = 0.0;
    for (std::size_t c = 0; c < Components; ++c) {
      v[c] = h00 * a.value[c] + h10 * h * slopes[segment][c] + h01 * b.value[c] +
             h11 * h * slopes[segment + 1][c];
      lengthSquared += v[c] * v[c];
    }
    if (unitLength) {
      const double length = squareRoot(lengthSquared);
      if (length > 0.0)
        for (double& component : v) component /= length;
    }
    table[frame] = v;
  }
  return table;
}

}  // namespace keyframe_curve
