#pragma once
// Quads drawn in one call: what a whole canvas becomes (engine/ui/canvas_painter.h). The
// vertices, four per quad, go into the batch's own vertex buffer, which grows as needed and is
// kept, and share one index buffer, so a steady stream of batches allocates nothing and each
// corner is shaded once. Each vertex names the texture it samples by
// slot, so one draw shows up to kTextureSlots textures; the shader samples them as the
// uniforms "_Tex0" .. "_Tex7" of the material.
//
// The material's vertex stage takes the attributes of BatchVertex at these locations:
//   0 vec3 a_position, 1 vec4 a_uvLocal (xy uv, zw local), 2 vec4 a_color,
//   3 vec3 a_slotFlags (x slot, y flags, z value). Few attributes, since a software rasterizer
//   pays for each on every corner.
// Main thread only, with the device's context current.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render/graphics_device.h"
#include "engine/render/shader.h"

namespace engine::render {

struct BatchVertex {
  glm::vec3 position{0.0f};
  glm::vec2 uv{0.0f};
  // The vertex's place on its quad, 0 .. 1 each way, for effects over the quad's face.
  glm::vec2 local{0.0f};
  glm::vec4 color{1.0f};
  float slot = 0.0f;
  // Whatever else the material reads per quad (the UI's radial fill): whole-number flags and
  // a value.
  float flags = 0.0f;
  float value = 0.0f;
};

class VertexBatch {
 public:
  static constexpr int kTextureSlots = 8;

  explicit VertexBatch(GraphicsDevice& device);
  ~VertexBatch();
  VertexBatch(const VertexBatch&) = delete;
  VertexBatch& operator=(const VertexBatch&) = delete;

  // Draws `vertices`, four per quad (its corners (0, 0), (1, 0), (0, 1), (1, 1) in that
  // order), into the device's target and viewport through `material`, laid over what the
  // target holds (no depth test, no culling), quads in their order. The material's colour is
  // premultiplied by its alpha (blending ONE, ONE_MINUS_SRC_ALPHA), so a picture drawn into a
  // transparent target and laid over another later looks as its quads drawn there would. False,
  // logged, with no target.
  bool draw(std::span<const BatchVertex> vertices, const ShaderParameters& material);

  // Draw calls made so far, for tests and statistics.
  std::uint64_t drawCalls() const { return drawCalls_; }

 private:
  GraphicsDevice& device_;
  std::weak_ptr<ContextLifetime> lifetime_;
  std::uint32_t vertexArray_ = 0;
  std::array<std::uint32_t, 4> vertexBuffers_{};
  std::array<std::size_t, 4> capacities_{};
  std::size_t next_ = 0;
  std::uint32_t indexBuffer_ = 0;
  std::size_t quadCapacity_ = 0;
  std::uint64_t drawCalls_ = 0;
};

}  // namespace engine::render
