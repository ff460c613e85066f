// Lamps: the fall-off every part agrees on, without a device; then lit boxes on llvmpipe.

#include "engine/render/lamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/log.h"
#include "engine/render/mesh.h"
#include "tests/engine/render/scene_fixture.h"

namespace engine::render {
namespace {

TEST(LampFalloff, IsFullAtTheLampAndGoneAtItsRange) {
  EXPECT_FLOAT_EQ(lampFalloff(0.0f, 10.0f), 1.0f);
  EXPECT_FLOAT_EQ(lampFalloff(10.0f, 10.0f), 0.0f);
  EXPECT_FLOAT_EQ(lampFalloff(12.0f, 10.0f), 0.0f);
  EXPECT_FLOAT_EQ(lampFalloff(1.0f, 0.0f), 0.0f);
  float last = 1.0f;
  for (float d = 0.5f; d < 10.0f; d += 0.5f) {
    EXPECT_LT(lampFalloff(d, 10.0f), last) << d;
    last = lampFalloff(d, 10.0f);
  }
}

TEST(LampAttenuation, FollowsTheKindOfLamp) {
  World world;
  Object& object = world.createObject("Lamp");
  object.transform().setPosition({0, 0, 0});
  Lamp& lamp = object.addComponent<Lamp>();
  lamp.range = 10.0f;
  EXPECT_FLOAT_EQ(lamp.attenuationAt({0, 3, 0}), lampFalloff(3.0f, 10.0f));

  lamp.kind = LampKind::Directional;
  EXPECT_FLOAT_EQ(lamp.attenuationAt({0, 300, 0}), 1.0f);

  // A 30 degree spot along +z: full on its axis, nothing off to the side.
  lamp.kind = LampKind::Spot;
  lamp.spotAngle = 30.0f;
  EXPECT_FLOAT_EQ(lamp.attenuationAt({0, 0, 3}), lampFalloff(3.0f, 10.0f));
  EXPECT_FLOAT_EQ(lamp.attenuationAt({3, 0, 3}), 0.0f);
  EXPECT_FLOAT_EQ(lamp.attenuationAt({0, 0, -3}), 0.0f);
}

TEST(LampKind, HasTheNumbersOfTheSystemsLightTypes) {
  EXPECT_EQ(static_cast<int>(LampKind::Spot), 0);
  EXPECT_EQ(static_cast<int>(LampKind::Directional), 1);
  EXPECT_EQ(static_cast<int>(LampKind::Point), 2);
}

// A white lit box ahead of the camera, its front face at z = 2.5, and no ambient light.
class LitBoxTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    if (IsSkipped()) return;
    renderer().setAmbientLight(Color(0, 0, 0, 1));
    addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, Color(0, 0, 0, 1));
    addShape("Box", Mesh::box(), Material::create("lit"), {0, 0, 3});
  }

  Lamp& addLamp(Vec3 position, Color color, float intensity = 1.0f) {
    Object& object = world().createObject("Lamp");
    object.transform().setPosition(position);
    Lamp& lamp = object.addComponent<Lamp>();
    lamp.color = color;
    lamp.intensity = intensity;
    return lamp;
  }

  Rgba centre() { return rgbaAt(frame(), kScreenWidth / 2, kScreenHeight / 2); }
};

TEST_F(LitBoxTest, ALampsColourTintsALitBox) {
  Lamp& lamp = addLamp({0, 0, 1}, Color(1, 0, 0, 1));
  // 1.5 from the lamp, facing it: the fall-off the renderer computes on the CPU too.
  const int expected = colorByte(lampFalloff(1.5f, lamp.range));
  Rgba lit = centre();
  EXPECT_NEAR(lit[0], expected, 3);
  EXPECT_GT(lit[0], 100);
  EXPECT_EQ(lit[1], 0);
  EXPECT_EQ(lit[2], 0);

  lamp.color = Color(0, 1, 0, 1);
  lit = centre();
  EXPECT_EQ(lit[0], 0);
  EXPECT_NEAR(lit[1], expected, 3);

  lamp.setEnabled(false);
  EXPECT_EQ(centre(), (Rgba{0, 0, 0, 255}));
  renderer().setAmbientLight(Color(0.2f, 0.2f, 0.2f, 1));
  EXPECT_TRUE(nearRgba(centre(), {51, 51, 51, 255}));
}

TEST_F(LitBoxTest, ADirectionalLampLightsWhatFacesItWithoutFallOff) {
  Lamp& sun = addLamp({0, 100, -1000}, Color(0, 0, 1, 1), 0.5f);
  sun.kind = LampKind::Directional;
  // Shining along +z onto the face that looks along -z.
  EXPECT_TRUE(nearRgba(centre(), {0, 0, 128, 255}));
  sun.transform().setLocalEulerAngles({0, 180, 0});
  EXPECT_EQ(centre(), (Rgba{0, 0, 0, 255}));
}

TEST_F(LitBoxTest, ASpotLampLightsOnlyWithinItsCone) {
  Lamp& spot = addLamp({0, 0, 1}, Color(1, 1, 1, 1));
  spot.kind = LampKind::Spot;
  spot.spotAngle = 40.0f;
  EXPECT_GT(centre()[0], 100);
  spot.transform().setLocalEulerAngles({0, 90, 0});
  EXPECT_EQ(centre(), (Rgba{0, 0, 0, 255}));
}

TEST_F(LitBoxTest, ALampOnALayerItDoesNotLightLeavesTheBoxDark) {
  Lamp& lamp = addLamp({0, 0, 1}, Color(1, 1, 1, 1));
  lamp.cullingMask = layerBit(kUiLayer);
  EXPECT_EQ(centre(), (Rgba{0, 0, 0, 255}));
}

TEST_F(LitBoxTest, AnObjectIsLitByItsEightStrongestLamps) {
  // Eight dim red lamps close by, and a blue one a little farther: the ninth is left out.
  std::vector<Lamp*> reds;
  for (int i = 0; i < 8; ++i) reds.push_back(&addLamp({0, 0, 1}, Color(1, 0, 0, 1), 0.1f));
  addLamp({0, 0, 0.5f}, Color(0, 0, 1, 1), 0.1f);
  Rgba lit = centre();
  EXPECT_GT(lit[0], 0);
  EXPECT_EQ(lit[2], 0);
  reds.back()->setEnabled(false);
  EXPECT_GT(centre()[2], 0);
}

// The lit shader is compiled for each mix of lamps (@lamp_counts); one mix that does not compile
// is reported once and leaves only what it would light undrawn.
TEST_F(LitBoxTest, ALampMixWhoseProgramFailsIsReportedOnceAndOthersStillDraw) {
  ASSERT_TRUE(renderer().addShader("lit", R"(@lamp_counts
@vertex
#version 300 es
layout(location = 0) in vec3 a_position;
uniform mat4 u_model;
uniform mat4 u_viewProjection;
void main() { gl_Position = u_viewProjection * (u_model * vec4(a_position, 1.0)); }
@fragment
#version 300 es
precision highp float;
out vec4 fragColor;
#if POINT_LAMPS > 0
#error not for point lamps
#endif
void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }
)"));
  EXPECT_EQ(centre(), (Rgba{0, 255, 0, 255}));
  Lamp& lamp = addLamp({0, 0, 1}, Color(1, 0, 0, 1));
  {
    LogCapture log;
    EXPECT_EQ(centre(), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(centre(), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(log.countLevel(LogLevel::Error), 2u) << "the driver's message and the renderer's";
  }
  lamp.setEnabled(false);
  EXPECT_EQ(centre(), (Rgba{0, 255, 0, 255}));
}

// A wall lit as the cabin's are (lamps of every kind near it, the ambient light), drawn through
// the lit shader, against the lighting formula worked out on the CPU for each pixel's point of
// the wall: what the shader gets handed and how it loops must not change the picture.
TEST_F(SceneTest, ALitWallShowsTheLightingFormulaAtEveryPixel) {
  renderer().setAmbientLight(Color(0.1f, 0.1f, 0.1f, 1));
  Camera& eye = addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, Color(0, 0, 0, 1));
  constexpr float kWallZ = 3.0f;
  auto white = Material::create("lit");
  addShape("Wall", Mesh::quad({12.0f, 8.0f}), white, {0, 0, kWallZ});
  struct Setting {
    LampKind kind;
    Vec3 position;
    Vec3 angles;
    Color color;
    float intensity;
    float range;
  };
  const Setting settings[] = {
      {LampKind::Point, {-2.0f, 1.0f, 2.4f}, {}, Color(0.5f, 0.3f, 0.2f, 1), 1.4f, 6.5f},
      {LampKind::Point, {2.0f, 1.0f, 2.4f}, {}, Color(0.2f, 0.5f, 0.3f, 1), 1.4f, 6.5f},
      {LampKind::Point, {-2.0f, 1.0f, -2.4f}, {}, Color(0.3f, 0.2f, 0.5f, 1), 1.4f, 6.5f},
      {LampKind::Point, {1.0f, -1.0f, 2.0f}, {}, Color(1.0f, 0.15f, 0.1f, 1), 1.0f, 2.5f},
      {LampKind::Spot, {0.0f, 0.0f, 1.0f}, {10, -15, 0}, Color(0.3f, 0.3f, 1.0f, 1), 1.0f, 5.0f},
      {LampKind::Directional, {0, 5, -5}, {20, 10, 0}, Color(0.2f, 0.2f, 0.1f, 1), 1.0f, 1.0f},
      // Out of reach of the wall, so it must not count at all.
      {LampKind::Point, {0.0f, 0.0f, -8.0f}, {}, Color(1, 1, 1, 1), 2.0f, 4.0f},
  };
  std::vector<const Lamp*> lamps;
  for (const Setting& s : settings) {
    Object& object = world().createObject("Lamp");
    object.transform().setPosition(s.position);
    object.transform().setLocalEulerAngles(s.angles);
    Lamp& lamp = object.addComponent<Lamp>();
    lamp.kind = s.kind;
    lamp.color = s.color;
    lamp.intensity = s.intensity;
    lamp.range = s.range;
    lamp.spotAngle = 50.0f;
    lamps.push_back(&lamp);
  }
  const CpuTexture picture = frame();
  const Mat4 toWorld = glm::inverse(eye.viewProjectionMatrix());
  const Vec3 normal(0, 0, -1);
  int worst = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // The pixel's ray from the eye to where it meets the wall.
      const Vec2 ndc((x + 0.5f) / kScreenWidth * 2 - 1, (y + 0.5f) / kScreenHeight * 2 - 1);
      const Vec4 far = toWorld * Vec4(ndc, 1, 1);
      const Vec3 ray = glm::normalize(Vec3(far) / far.w - eye.transform().position());
      const Vec3 point = eye.transform().position() + ray * (kWallZ / ray.z);
      Vec3 light(0.1f);
      for (const Lamp* lamp : lamps) {
        const Vec3 toLamp = lamp->kind == LampKind::Directional
                                ? -lamp->transform().forward()
                                : glm::normalize(lamp->transform().position() - point);
        light += Vec3(lamp->color) * lamp->intensity * lamp->attenuationAt(point) *
                 std::max(glm::dot(normal, toLamp), 0.0f);
      }
      const Rgba shown = rgbaAt(picture, x, y);
      for (int c = 0; c < 3; ++c) {
        const int expected = colorByte(std::min(light[c], 1.0f));
        worst = std::max(worst, std::abs(shown[static_cast<std::size_t>(c)] - expected));
      }
    }
  }
  EXPECT_LE(worst, 2) << "the largest difference from the formula, in 8-bit levels";
}

}  // namespace
}  // namespace engine::render
