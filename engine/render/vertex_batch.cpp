/*
 * Draws lists of quads, four vertices each, into the device's active render target with one
 * indexed draw call per batch. GL objects are made by the first draw that needs them and kept for
 * later ones. Each draw copies its vertices into the next buffer of a ring, points the vertex
 * array at it, extends the shared index buffer if needed, and then binds the material.
 */
#include "engine/render/vertex_batch.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/log.h"
#include "engine/render/gl_support.h"

namespace engine::render {

using detail::debugCheckGl;
using detail::SavedGlState;

VertexBatch::VertexBatch(GraphicsDevice& device) : device_(device), lifetime_(device.lifetime()) {}

VertexBatch::~VertexBatch() {
  // Once the device is gone its GL names mean nothing, so no GL call may be made.
  if (lifetime_.expired()) return;
  if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
  // The vertex buffers are generated together, so the first one tells whether they all exist.
  if (vertexBuffers_[0] != 0) {
    glDeleteBuffers(static_cast<GLsizei>(vertexBuffers_.size()), vertexBuffers_.data());
  }
  if (indexBuffer_ != 0) glDeleteBuffers(1, &indexBuffer_);
}

bool VertexBatch::draw(std::span<const BatchVertex> vertices, const ShaderParameters& material) {
  if (vertices.empty()) return true;
  const RenderTexture* target = device_.target();
  if (target == nullptr) {
    log::error("VertexBatch::draw: no render target is active");
    return false;
  }
  // Taken before the first GL call that changes a binding. It covers at least one texture unit,
  // even for a shader without textures.
  SavedGlState saved(std::max(1, material.shader().textureUnitCount()));
  saved.useNeutralState();
  if (vertexArray_ == 0) {
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(static_cast<GLsizei>(vertexBuffers_.size()), vertexBuffers_.data());
    glGenBuffers(1, &indexBuffer_);
    glBindVertexArray(vertexArray_);
    for (GLuint location = 0; location < 4; ++location) glEnableVertexAttribArray(location);
    debugCheckGl("making a vertex batch");
  }
  glBindVertexArray(vertexArray_);
  const std::size_t bytes = vertices.size_bytes();
  // The buffers take turns: the draws before may still read the last one, and writing into it
  // would make the driver wait for them. Each grows with room to spare and is kept.
  next_ = (next_ + 1) % vertexBuffers_.size();
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffers_[next_]);
  std::size_t& capacity = capacities_[next_];
  if (bytes > capacity) {
    // Doubling keeps reallocations rare: a buffer of 1000 bytes asked for 1200 grows to 2000,
    // asked for 5000 to 5000.
    capacity = std::max(bytes, capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
  // The vertex array reads from the buffer whose turn it is.
  struct Attribute {
    GLuint location;
    GLint size;
    std::size_t offset;
  };
  // Attribute 1 reads uv and local as one group of four floats, and attribute 3 reads slot and the
  // two floats from flags on, so these fields must stay adjacent.
  static_assert(offsetof(BatchVertex, local) == offsetof(BatchVertex, uv) + 2 * sizeof(float));
  static_assert(offsetof(BatchVertex, flags) == offsetof(BatchVertex, slot) + sizeof(float));
  const Attribute attributes[] = {
      {0, 3, offsetof(BatchVertex, position)},
      {1, 4, offsetof(BatchVertex, uv)},
      {2, 4, offsetof(BatchVertex, color)},
      {3, 3, offsetof(BatchVertex, slot)},
  };
  for (const Attribute& a : attributes) {
    // GL records the currently bound array buffer with each pointer, so these are set again on
    // every draw, after the bind above.
    glVertexAttribPointer(a.location, a.size, GL_FLOAT, GL_FALSE, sizeof(BatchVertex),
                          reinterpret_cast<const void*>(a.offset));
  }
  // The element buffer belongs to the vertex array, so it stays bound with it.
  const std::size_t quads = vertices.size() / 4;
  // The indices depend only on the number of quads, so they are rewritten only when a larger batch
  // comes.
  if (quads > quadCapacity_) {
    quadCapacity_ = std::max(quads, quadCapacity_ * 2);
    std::vector<GLuint> indices;
    indices.reserve(quadCapacity_ * 6);
    for (GLuint q = 0; q < quadCapacity_; ++q) {
      const GLuint first = q * 4;
      // Quad 1 gives 4, 5, 6 and 6, 5, 7: two triangles of the same winding that share the edge
      // between its second and third vertices.
      indices.insert(indices.end(), {first, first + 1, first + 2, first + 2, first + 1, first + 3});
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)),
                 indices.data(), GL_STATIC_DRAW);
  }
  debugCheckGl("uploading a vertex batch");

  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->nativeFramebuffer());
  const PixelRect vp = device_.viewport();
  glViewport(vp.x, vp.y, vp.width, vp.height);
  glEnable(GL_BLEND);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  // Colours must leave the shader already multiplied by alpha: 0.25 at alpha 0.5 over 0.8 gives
  // 0.25 + 0.8 * 0.5 = 0.65.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  detail::DrawOverrides overrides;
  overrides.fallbackTexture = &device_.whiteTexture();
  if (!detail::bindShaderParameters(material, overrides)) return false;
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
  debugCheckGl("drawing a vertex batch");
  ++drawCalls_;
  return true;
}

}  // namespace engine::render
