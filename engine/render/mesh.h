#pragma once
// A triangle mesh: positions, normals and texture coordinates per vertex, and triangles as
// index triples. Plain data, made with no graphics device; the Renderer uploads it the first time
// something draws it.
//
// Winding: a triangle's front is the side from which its corners run clockwise, so with the
// engine's left-handed axes cross(b - a, c - a) points out of the front. The procedural shapes
// face outwards, and the renderer does not draw back faces. Texture coordinates have v up.
// Immutable once made; shared by handle (std::shared_ptr). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/math.h"

namespace engine::render {

// An axis-aligned box: centre and half sizes.
struct Bounds {
  Vec3 center{0.0f};
  Vec3 extents{0.0f};
  // The box that holds this one after `matrix` (a placement with rotation and scale).
  Bounds transformed(const Mat4& matrix) const;
  float radius() const { return glm::length(extents); }
};

struct MeshData {
  std::vector<Vec3> positions;
  // One per position, unit length.
  std::vector<Vec3> normals;
  // One per position.
  std::vector<Vec2> uvs;
  // Three per triangle, each below positions.size().
  std::vector<std::uint32_t> indices;
};

class Mesh {
 public:
  // None, with one error line, when the normals or texture coordinates do not match the
  // positions in number, the index count is not a multiple of 3, an index is out of range,
  // or a value is not finite.
  static std::shared_ptr<Mesh> create(MeshData data);

  // A box of the given edge lengths centred on the origin; 24 vertices so each face has its
  // own normals, each face's texture covering 0 .. 1.
  static std::shared_ptr<Mesh> box(Vec3 size = Vec3(1.0f));
  // A rectangle in the x-y plane centred on the origin, its front facing -z (towards a camera
  // looking along +z), u along +x and v along +y.
  static std::shared_ptr<Mesh> quad(Vec2 size = Vec2(1.0f));
  // A UV sphere: `segments` around the y axis (at least 3), `rings` from pole to pole (at least
  // 2); u runs round from -z through +x, v from the bottom pole up.
  static std::shared_ptr<Mesh> sphere(float radius = 0.5f, int segments = 24, int rings = 16);
  // A closed cylinder along y, `height` tall, centred on the origin, with flat caps.
  static std::shared_ptr<Mesh> cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);

  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  const MeshData& data() const { return data_; }
  std::size_t vertexCount() const { return data_.positions.size(); }
  std::size_t triangleCount() const { return data_.indices.size() / 3; }
  // In the mesh's own units.
  const Bounds& bounds() const { return bounds_; }

 private:
  friend class Renderer;

  explicit Mesh(MeshData data);

  MeshData data_;
  Bounds bounds_;
  // The renderer's vertex and index buffers (a type of its own sources).
  mutable std::shared_ptr<void> gpu_;
};

}  // namespace engine::render
