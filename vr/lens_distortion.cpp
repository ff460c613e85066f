#include "vr/lens_distortion.h"

#include <algorithm>
#include <cmath>

namespace {

double lensRadius(const LensCoefficients& lens, double r) {
  return r * (1.0 + lens.k * r * r + lens.kcube * r * r * r);
}

// The lowest slope of lensRadius on [0, upper]: the slope 1 + 3k r^2 + 4 kcube r^3 is least at an
// end or where its own slope 6k r + 12 kcube r^2 vanishes.
double lowestSlope(const LensCoefficients& lens, double upper) {
  auto slope = [&](double r) { return 1.0 + 3.0 * lens.k * r * r + 4.0 * lens.kcube * r * r * r; };
  double lowest = std::min(slope(0.0), slope(upper));
  if (lens.kcube != 0.0f) {
    const double turn = -static_cast<double>(lens.k) / (2.0 * lens.kcube);
    if (turn > 0.0 && turn < upper) lowest = std::min(lowest, slope(turn));
  }
  return lowest;
}

}  // namespace

std::optional<double> lensDestinationRadius(const LensCoefficients& lens, double sourceRadius) {
  if (!std::isfinite(lens.k) || !std::isfinite(lens.kcube) || !std::isfinite(sourceRadius) ||
      sourceRadius < 0.0)
    return std::nullopt;
  // Widen the bracket until it holds the root.
  double upper = std::max(sourceRadius, 1e-9);
  for (int i = 0; i < 64 && lensRadius(lens, upper) < sourceRadius; ++i) upper *= 2.0;
  if (lensRadius(lens, upper) < sourceRadius) return std::nullopt;
  if (!(lowestSlope(lens, upper) > 0.0)) {
    // The radius stops growing inside the bracket: only the part before it turns counts, and
    // the root must lie there.
    double growing = 0.0;
    double turned = upper;
    for (int i = 0; i < 80; ++i) {
      const double mid = 0.5 * (growing + turned);
      (lowestSlope(lens, mid) > 0.0 ? growing : turned) = mid;
    }
    upper = growing;
    if (lensRadius(lens, upper) < sourceRadius) return std::nullopt;
  }
  double low = 0.0;
  double high = upper;
  for (int i = 0; i < 80; ++i) {
    const double mid = 0.5 * (low + high);
    (lensRadius(lens, mid) < sourceRadius ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

std::optional<DistortionMesh> makeDistortionMesh(const LensCoefficients& lens, int width,
                                                 int height, int columns, int rows) {
  if (width < 1 || height < 1 || columns < 1 || rows < 1 || columns > kMaxDistortionMeshCells ||
      rows > kMaxDistortionMeshCells)
    return std::nullopt;
  // Half the viewport's extent in units of half its shorter side.
  const double half = 0.5 * std::min(width, height);
  const double spanX = 0.5 * width / half;
  const double spanY = 0.5 * height / half;
  // The corners are the farthest source points: checking them once checks every vertex.
  if (!lensDestinationRadius(lens, std::hypot(spanX, spanY))) return std::nullopt;

  DistortionMesh mesh;
  mesh.columns = columns;
  mesh.rows = rows;
  mesh.vertices.reserve(static_cast<std::size_t>(columns + 1) * (rows + 1) * 4);
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= columns; ++i) {
      const double u = static_cast<double>(i) / columns;
      const double v = static_cast<double>(j) / rows;
      const double qx = (u - 0.5) * 2.0 * spanX;
      const double qy = (v - 0.5) * 2.0 * spanY;
      const double rs = std::hypot(qx, qy);
      const double scale = rs > 0.0 ? *lensDestinationRadius(lens, rs) / rs : 1.0;
      // Back from lens units to -1 .. 1 across the viewport.
      mesh.vertices.push_back(static_cast<float>(qx * scale / spanX));
      mesh.vertices.push_back(static_cast<float>(qy * scale / spanY));
      mesh.vertices.push_back(static_cast<float>(u));
      mesh.vertices.push_back(static_cast<float>(v));
    }
  }
  mesh.indices.reserve(static_cast<std::size_t>(columns) * rows * 6);
  const auto at = [columns](int i, int j) { return static_cast<std::uint32_t>(j * (columns + 1) + i); };
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      mesh.indices.insert(mesh.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                               at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return mesh;
}

std::vector<glm::vec2> lensShownArea(const LensCoefficients& lens, int width, int height,
                                     float marginPixels) {
  const std::vector<glm::vec2> whole = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f},
                                        {0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  if (width < 1 || height < 1 || !(lens.k >= 0.0f) || !(lens.kcube >= 0.0f) ||
      !std::isfinite(lens.k) || !std::isfinite(lens.kcube))
    return whole;
  const double half = 0.5 * std::min(width, height);
  const double spanX = 0.5 * width / half;
  const double spanY = 0.5 * height / half;
  // The radius shown in direction `angle`: where the source rectangle's edge lands.
  const auto shownRadius = [&](double angle) {
    const double c = std::abs(std::cos(angle));
    const double s = std::abs(std::sin(angle));
    const double edge = std::min(c > 0.0 ? spanX / c : HUGE_VAL, s > 0.0 ? spanY / s : HUGE_VAL);
    return lensDestinationRadius(lens, edge);
  };
  constexpr int kSegments = 64;
  constexpr double kTurn = 2.0 * 3.14159265358979323846;
  const double step = kTurn / kSegments;
  // Between a side's middle and its corners the edge only moves away from the centre, so the
  // farthest radius of a segment is at one of its ends or at a corner inside it.
  const double cornerAngle = std::atan2(spanY, spanX);
  const double corners[] = {cornerAngle, kTurn * 0.5 - cornerAngle, kTurn * 0.5 + cornerAngle,
                            kTurn - cornerAngle};
  std::vector<double> farthest(kSegments);
  for (int i = 0; i < kSegments; ++i) {
    const double from = i * step;
    const double to = from + step;
    double most = 0.0;
    for (const double angle : {from, to}) {
      const auto r = shownRadius(angle);
      if (!r) return whole;
      most = std::max(most, *r);
    }
    for (const double corner : corners) {
      if (corner > from && corner < to) {
        const auto r = shownRadius(corner);
        if (!r) return whole;
        most = std::max(most, *r);
      }
    }
    farthest[static_cast<std::size_t>(i)] = most;
  }
  // A fan triangle whose corners lie at radius R takes in the disc sector of radius
  // R cos(step / 2).
  const double margin = marginPixels / half;
  std::vector<glm::vec2> rim(kSegments);
  for (int i = 0; i < kSegments; ++i) {
    const double before = farthest[static_cast<std::size_t>((i + kSegments - 1) % kSegments)];
    const double after = farthest[static_cast<std::size_t>(i)];
    const double radius = std::max(before, after) / std::cos(step * 0.5) + margin;
    const double angle = i * step;
    rim[static_cast<std::size_t>(i)] =
        glm::vec2(static_cast<float>(0.5 + radius * std::cos(angle) / (2.0 * spanX)),
                  static_cast<float>(0.5 + radius * std::sin(angle) / (2.0 * spanY)));
  }
  std::vector<glm::vec2> triangles;
  triangles.reserve(kSegments * 3);
  for (int i = 0; i < kSegments; ++i) {
    triangles.push_back(glm::vec2(0.5f));
    triangles.push_back(rim[static_cast<std::size_t>(i)]);
    triangles.push_back(rim[static_cast<std::size_t>((i + 1) % kSegments)]);
  }
  return triangles;
}
