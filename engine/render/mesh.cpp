/*
 * Checks vertex and index lists and turns them into meshes, and builds the procedural box, quad,
 * sphere and cylinder. The shape makers append vertices and triangles to a local MeshData and then
 * pass it through create(), so their output meets the same checks as a caller's own data. Corner
 * order need not be right when a triangle is added, because addTriangle compares it with an
 * outward direction and turns it if needed. The constructor works out the bounds once from the
 * checked positions.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/math.h"

namespace engine::render {
namespace {


bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Adds a triangle whose front faces along `outward`, turning it round when its corners run the
// other way; triangles without area (the poles of a sphere) are left out.
void addTriangle(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 outward) {
  // The length of the cross product is twice the triangle's area, and its direction is the side
  // the triangle faces now. An `outward` at right angles to it gives a dot product of 0 and leaves
  // the corners as passed.
  const Vec3 normal = glm::cross(mesh.positions[b] - mesh.positions[a],
                                 mesh.positions[c] - mesh.positions[a]);
  if (glm::length(normal) < 1e-9f) return;
  if (glm::dot(normal, outward) < 0.0f) std::swap(b, c);
  mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// Grows the three arrays together, which keeps their lengths equal as create() demands, and
// returns the new vertex's index for use in triangles.
std::uint32_t addVertex(MeshData& mesh, Vec3 position, Vec3 normal, Vec2 uv) {
  mesh.positions.push_back(position);
  mesh.normals.push_back(normal);
  mesh.uvs.push_back(uv);
  return static_cast<std::uint32_t>(mesh.positions.size() - 1);
}

// One rectangular face: `normal` out of it, `up` along its v axis, u to the right as seen from
// outside (cross(normal, up) in left-handed axes), half sizes along u and v.
void addFace(MeshData& mesh, Vec3 center, Vec3 normal, Vec3 up, float halfU, float halfV) {
  // `normal` and `up` must be perpendicular unit vectors, or the face comes out skewed or with the
  // wrong size. For normal -z and up +y this gives +x.
  const Vec3 right = glm::cross(normal, up);
  const std::uint32_t first = addVertex(mesh, center - right * halfU - up * halfV, normal, {0, 0});
  addVertex(mesh, center + right * halfU - up * halfV, normal, {1, 0});
  addVertex(mesh, center + right * halfU + up * halfV, normal, {1, 1});
  addVertex(mesh, center - right * halfU + up * halfV, normal, {0, 1});
  // Both triangles are named anticlockwise as seen from outside, so addTriangle swaps them: with
  // first = 0 the stored indices are 0, 2, 1 and 0, 3, 2.
  addTriangle(mesh, first, first + 1, first + 2, normal);
  addTriangle(mesh, first, first + 2, first + 3, normal);
}

}  // namespace

Bounds Bounds::transformed(const Mat4& matrix) const {
  Bounds out;
  out.center = Vec3(matrix * Vec4(center, 1.0f));
  // Each new half size adds up the absolute contributions of the old ones, which covers the
  // furthest corner without visiting all eight. A quarter turn about z takes extents (1, 2, 3) to
  // (2, 1, 3). At other angles the result can be larger than the tightest box around the mesh
  // itself.
  for (int row = 0; row < 3; ++row) {
    float sum = 0.0f;
    for (int column = 0; column < 3; ++column) sum += std::abs(matrix[column][row]) * extents[column];
    out.extents[row] = sum;
  }
  return out;
}

Mesh::Mesh(MeshData data) : data_(std::move(data)) {
  // Without positions there is no front() to start from, and the bounds stay a zero-sized box at
  // the origin.
  if (data_.positions.empty()) return;
  Vec3 low = data_.positions.front();
  Vec3 high = low;
  for (const Vec3& p : data_.positions) {
    low = glm::min(low, p);
    high = glm::max(high, p);
  }
  bounds_.center = (low + high) * 0.5f;
  bounds_.extents = (high - low) * 0.5f;
}

std::shared_ptr<Mesh> Mesh::create(MeshData data) {
  auto refuse = [](const std::string& why) {
    log::error("Mesh: " + why);
    return nullptr;
  };
  // The counts are compared first because the last loop reads all three arrays with one index.
  // Data with no vertices and no indices passes and makes an empty mesh.
  const std::size_t count = data.positions.size();
  if (data.normals.size() != count || data.uvs.size() != count) {
    return refuse(std::to_string(count) + " positions with " + std::to_string(data.normals.size()) +
                  " normals and " + std::to_string(data.uvs.size()) + " texture coordinates");
  }
  if (data.indices.size() % 3 != 0) {
    return refuse(std::to_string(data.indices.size()) + " indices are not whole triangles");
  }
  for (std::uint32_t index : data.indices) {
    if (index >= count) {
      return refuse("index " + std::to_string(index) + " is beyond the " + std::to_string(count) +
                    " vertices");
    }
  }
  // A single NaN or infinity would spoil the bounds, which are taken from every position, whether
  // a triangle uses it or not.
  for (std::size_t i = 0; i < count; ++i) {
    if (!finite(data.positions[i]) || !finite(data.normals[i]) || !finite(data.uvs[i])) {
      return refuse("vertex " + std::to_string(i) + " has a value that is not finite");
    }
  }
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<Mesh>(new Mesh(std::move(data)));
}

std::shared_ptr<Mesh> Mesh::box(Vec3 size) {
  const Vec3 h = glm::abs(size) * 0.5f;
  MeshData mesh;
  addFace(mesh, {0, 0, h.z}, axis::kForward, axis::kUp, h.x, h.y);
  addFace(mesh, {0, 0, -h.z}, -axis::kForward, axis::kUp, h.x, h.y);
  // The half sizes follow each face's own u and v axes: on the x faces u runs along z, hence h.z
  // before h.y, while the top and bottom have v along z.
  addFace(mesh, {h.x, 0, 0}, axis::kRight, axis::kUp, h.z, h.y);
  addFace(mesh, {-h.x, 0, 0}, -axis::kRight, axis::kUp, h.z, h.y);
  addFace(mesh, {0, h.y, 0}, axis::kUp, axis::kForward, h.x, h.z);
  addFace(mesh, {0, -h.y, 0}, -axis::kUp, -axis::kForward, h.x, h.z);
  return create(std::move(mesh));
}

std::shared_ptr<Mesh> Mesh::quad(Vec2 size) {
  const Vec2 h = glm::abs(size) * 0.5f;
  MeshData mesh;
  addFace(mesh, Vec3(0.0f), -axis::kForward, axis::kUp, h.x, h.y);
  return create(std::move(mesh));
}

std::shared_ptr<Mesh> Mesh::sphere(float radius, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  radius = std::abs(radius);
  MeshData mesh;
  for (int r = 0; r <= rings; ++r) {
    const float phi = kPiF * static_cast<float>(r) / static_cast<float>(rings);
    // The last column repeats the first one's place with u = 1 instead of 0. Sharing those
    // vertices would squeeze the whole texture backwards into the last segment.
    for (int s = 0; s <= segments; ++s) {
      const float theta = 2.0f * kPiF * static_cast<float>(s) / static_cast<float>(segments);
      const Vec3 normal(std::sin(phi) * std::sin(theta), -std::cos(phi),
                        -std::sin(phi) * std::cos(theta));
      addVertex(mesh, normal * radius, normal,
                {static_cast<float>(s) / segments, static_cast<float>(r) / rings});
    }
  }
  // Each ring row holds segments + 1 vertices, so with 24 segments row 1 starts at index 25.
  const auto at = [&](int r, int s) { return static_cast<std::uint32_t>(r * (segments + 1) + s); };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const std::uint32_t a = at(r, s), b = at(r, s + 1), c = at(r + 1, s + 1), d = at(r + 1, s);
      // The sphere is centred on the origin, so the sum of the four corners points away from its
      // middle. In the bottom row a and b coincide, and the first triangle is dropped.
      const Vec3 outward = mesh.positions[a] + mesh.positions[b] + mesh.positions[c] + mesh.positions[d];
      addTriangle(mesh, a, b, c, outward);
      addTriangle(mesh, a, c, d, outward);
    }
  }
  return create(std::move(mesh));
}

std::shared_ptr<Mesh> Mesh::cylinder(float radius, float height, int segments) {
  // With two segments, neighbouring side normals would cancel out and leave no outward direction
  // to orient the walls by.
  segments = std::max(segments, 3);
  radius = std::abs(radius);
  const float half = std::abs(height) * 0.5f;
  MeshData mesh;
  for (int s = 0; s <= segments; ++s) {
    const float theta = 2.0f * kPiF * static_cast<float>(s) / static_cast<float>(segments);
    const Vec3 normal(std::sin(theta), 0.0f, -std::cos(theta));
    const float u = static_cast<float>(s) / segments;
    addVertex(mesh, normal * radius + Vec3(0, -half, 0), normal, {u, 0});
    addVertex(mesh, normal * radius + Vec3(0, half, 0), normal, {u, 1});
  }
  for (int s = 0; s < segments; ++s) {
    // Side vertices come in pairs, bottom then top: a and a + 1 are one edge, a + 2 and a + 3 the
    // next. Segment 1 uses vertices 2 to 5.
    const std::uint32_t a = static_cast<std::uint32_t>(2 * s);
    const Vec3 outward = mesh.normals[a] + mesh.normals[a + 2];
    addTriangle(mesh, a, a + 1, a + 3, outward);
    addTriangle(mesh, a, a + 3, a + 2, outward);
  }
  // The caps get vertices of their own, since their normals point along y while the wall's point
  // sideways at the same rim.
  for (const float side : {-1.0f, 1.0f}) {
    const Vec3 normal(0.0f, side, 0.0f);
    const std::uint32_t center = addVertex(mesh, normal * half, normal, {0.5f, 0.5f});
    for (int s = 0; s <= segments; ++s) {
      const float theta = 2.0f * kPiF * static_cast<float>(s) / static_cast<float>(segments);
      const Vec3 rim(std::sin(theta), 0.0f, -std::cos(theta));
      // The texture is a disc cut from the middle of the picture: the rim point at -z samples
      // (0.5, 1) and the one at +x samples (1, 0.5).
      addVertex(mesh, rim * radius + normal * half, normal,
                {0.5f + rim.x * 0.5f, 0.5f - rim.z * 0.5f});
    }
    for (int s = 0; s < segments; ++s) {
      const std::uint32_t rim = center + 1 + static_cast<std::uint32_t>(s);
      addTriangle(mesh, center, rim, rim + 1, normal);
    }
  }
  return create(std::move(mesh));
}

}  // namespace engine::render
