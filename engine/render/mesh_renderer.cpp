/*
 * Looks up the MeshFilter's mesh and the transform anew at each call and stores neither, so a
 * swapped mesh or moved object shows in the next answer.
 */
#include "engine/render/mesh_renderer.h"

#include "engine/object.h"
#include "engine/render/mesh_filter.h"

namespace engine::render {

std::shared_ptr<Mesh> MeshRenderer::mesh() const {
  const MeshFilter* filter = object().getComponent<MeshFilter>();
  return filter ? filter->mesh : nullptr;
}

std::optional<Bounds> MeshRenderer::worldBounds() const {
  const std::shared_ptr<Mesh> shown = mesh();
  if (!shown) return std::nullopt;
  return shown->bounds().transformed(transform().localToWorldMatrix());
}

}  // namespace engine::render
