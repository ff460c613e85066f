// The procedural meshes as data: closed, facing outwards, of the size asked for.

#include "engine/render/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "engine/log.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/world.h"

namespace engine::render {
namespace {

// Extents are half the size the mesh is asked for: the box of {2, 1, 4} must report {1, 0.5, 2}.
// The mesh is built inside the test through `make`, so a shape that fails is reported under its
// own label.
struct ShapeCase {
  const char* label;
  std::function<std::shared_ptr<Mesh>()> make;
  Vec3 extents;
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.label; }

class ShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, HasValidTrianglesFacingOutwardsAndItsSize) {
  const auto mesh = GetParam().make();
  ASSERT_TRUE(mesh);
  const MeshData& data = mesh->data();
  // Without a triangle the loop below would check nothing and still pass.
  ASSERT_GT(mesh->triangleCount(), 0u);
  for (const Vec3& normal : data.normals) EXPECT_NEAR(glm::length(normal), 1.0f, 1e-5f);
  for (const Vec2& uv : data.uvs) {
    EXPECT_TRUE(uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f);
  }
  for (std::size_t t = 0; t < mesh->triangleCount(); ++t) {
    const Vec3 a = data.positions[data.indices[3 * t]];
    const Vec3 b = data.positions[data.indices[3 * t + 1]];
    const Vec3 c = data.positions[data.indices[3 * t + 2]];
    // Clockwise seen from the front: the cross product points out of the shape, and the
    // normals stored at the corners agree.
    const Vec3 front = glm::cross(b - a, c - a);
    const Vec3 centroid = (a + b + c) / 3.0f;
    // The shapes with depth are convex and centred on the origin, so a triangle's centroid is
    // itself an outward direction. The quad lies in the plane z = 0, where the centroid would be
    // at right angles to the front and the dot product zero, so -z stands in for it.
    const Vec3 out = GetParam().extents.z == 0.0f ? Vec3(0, 0, -1) : centroid;
    EXPECT_GT(glm::dot(front, out), 0.0f) << "triangle " << t;
    // Smooth normals differ from the flat one, so they need only lie on the same side.
    EXPECT_GT(glm::dot(front, data.normals[data.indices[3 * t]]), 0.0f) << "triangle " << t;
  }
  EXPECT_NEAR(glm::length(mesh->bounds().center), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(mesh->bounds().extents - GetParam().extents), 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeTest,
    ::testing::Values(ShapeCase{"Box", [] { return Mesh::box({2, 1, 4}); }, {1, 0.5f, 2}},
                      ShapeCase{"Quad", [] { return Mesh::quad({3, 2}); }, {1.5f, 1, 0}},
                      ShapeCase{"Sphere", [] { return Mesh::sphere(0.5f, 12, 8); }, {0.5f, 0.5f, 0.5f}},
                      ShapeCase{"Cylinder", [] { return Mesh::cylinder(0.5f, 2.0f, 16); }, {0.5f, 1, 0.5f}}));

TEST(Mesh, ABoxHasItsOwnNormalsOnEachFace) {
  const auto box = Mesh::box();
  // Six faces of four corners make 24 vertices. Corners shared between faces would give 8, and
  // each could then hold only one normal.
  EXPECT_EQ(box->vertexCount(), 24u);
  EXPECT_EQ(box->triangleCount(), 12u);
}

struct BadMesh {
  const char* label;
  MeshData data;
};

void PrintTo(const BadMesh& c, std::ostream* out) { *out << c.label; }

class BadMeshTest : public ::testing::TestWithParam<BadMesh> {};

TEST_P(BadMeshTest, IsRefusedWithOneLine) {
  LogCapture log;
  EXPECT_EQ(Mesh::create(GetParam().data), nullptr);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
}

// The smallest mesh whose lists agree. With a at the origin, b = (0, 1, 0) and c = (1, 0, 0), the
// cross product is (0, 0, -1), the same as its normals. Each bad case spoils one thing in a copy.
MeshData triangle() {
  return MeshData{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}},
                  {{0, 0}, {0, 1}, {1, 0}}, {0, 1, 2}};
}

INSTANTIATE_TEST_SUITE_P(Data, BadMeshTest, ::testing::Values(
    BadMesh{"MissingNormal", [] { auto d = triangle(); d.normals.pop_back(); return d; }()},
    BadMesh{"MissingUv", [] { auto d = triangle(); d.uvs.pop_back(); return d; }()},
    BadMesh{"HalfATriangle", [] { auto d = triangle(); d.indices.pop_back(); return d; }()},
    BadMesh{"IndexOutOfRange", [] { auto d = triangle(); d.indices[2] = 3; return d; }()},
    BadMesh{"NotFinite", [] { auto d = triangle(); d.positions[1].y = std::nanf(""); return d; }()}));

TEST(MeshRenderer, ItsWorldBoundsFollowTheTransform) {
  World world;
  Object& object = world.createObject("Crate");
  MeshRenderer& renderer = object.addComponent<MeshRenderer>();
  // Without a filter there is no mesh to bound, so the result is empty. The filter arrives after
  // the renderer, which must therefore find it at the time of the call.
  EXPECT_FALSE(renderer.worldBounds());
  object.addComponent<MeshFilter>(Mesh::box({2, 2, 2}));
  object.transform().setPosition({5, 0, 0});
  object.transform().setLocalScale({1, 3, 1});
  object.transform().setLocalEulerAngles({0, 0, 90});
  // The box's half size (1, 1, 1) is scaled to (1, 3, 1) first and then turned, which swaps x and
  // y into (3, 1, 1).
  const auto bounds = renderer.worldBounds();
  ASSERT_TRUE(bounds);
  EXPECT_NEAR(glm::length(bounds->center - Vec3(5, 0, 0)), 0.0f, 1e-5f);
  // Turned about z, the tall side lies along x.
  EXPECT_NEAR(glm::length(bounds->extents - Vec3(3, 1, 1)), 0.0f, 1e-4f);
}

}  // namespace
}  // namespace engine::render
