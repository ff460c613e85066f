#pragma once
// The fixture of the tests that render a world: a device (skipped without one), a world with a
// small screen, and a renderer attached to it as the app attaches it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/world.h"
#include "tests/engine/render/render_fixture.h"

namespace engine::render {

inline Rgba bytesOf(const Color& color) {
  return {colorByte(color.r), colorByte(color.g), colorByte(color.b), colorByte(color.a)};
}

class SceneTest : public RenderTest {
 protected:
  static constexpr int kScreenWidth = 64;
  static constexpr int kScreenHeight = 32;

  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped()) return;
    DeviceProfile profile;
    profile.screenWidth = kScreenWidth;
    profile.screenHeight = kScreenHeight;
    world_ = std::make_unique<World>(std::make_unique<SteppedClock>(), profile);
    renderer_ = std::make_unique<Renderer>(device());
    world_->setRenderer(renderer_.get());
    world_->services().attach(*renderer_);
  }

  void TearDown() override {
    world_.reset();
    renderer_.reset();
    RenderTest::TearDown();
  }

  World& world() { return *world_; }
  Renderer& renderer() { return *renderer_; }

  // A camera at the origin looking along +z.
  Camera& addCamera(const std::string& name, ViewportRect viewport, ClearMode clear,
                    Color background = Color(0.0f, 0.0f, 0.0f, 1.0f), float depth = 0.0f) {
    Camera& camera = world_->createObject(name).addComponent<Camera>();
    camera.viewport = viewport;
    camera.clearMode = clear;
    camera.backgroundColor = background;
    camera.depth = depth;
    return camera;
  }

  // An object showing `mesh` with `material` at `position`.
  Object& addShape(const std::string& name, std::shared_ptr<Mesh> mesh,
                   std::shared_ptr<Material> material, Vec3 position, int layer = kDefaultLayer) {
    Object& object = world_->createObject(name);
    object.setLayer(layer);
    object.transform().setPosition(position);
    object.addComponent<MeshFilter>(std::move(mesh));
    object.addComponent<MeshRenderer>(std::move(material));
    return object;
  }

  static std::shared_ptr<Material> unlit(const Color& color) {
    auto material = Material::create("unlit");
    material->setColor(color);
    return material;
  }

  // Runs one frame and reads the screen back.
  CpuTexture frame() {
    world_->runFrame();
    auto pixels = renderer_->readScreen();
    EXPECT_TRUE(pixels.has_value());
    return pixels ? *pixels : *CpuTexture::create(1, 1);
  }

  std::unique_ptr<World> world_;
  std::unique_ptr<Renderer> renderer_;
};

}  // namespace engine::render
