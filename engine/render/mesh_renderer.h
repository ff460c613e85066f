#pragma once
// Draws the mesh of the MeshFilter on its object with a material, placed by the object's world
// matrix, in every camera whose culling mask holds the object's layer. It draws while it is
// enabled and its object is active; turning it off hides the object without touching anything
// else.

#include <memory>
#include <optional>

#include "engine/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine::render {

class MeshRenderer final : public ComponentBase<MeshRenderer> {
 public:
  MeshRenderer() = default;
  explicit MeshRenderer(std::shared_ptr<Material> drawnWith) : material(std::move(drawnWith)) {}

  // None draws nothing. Copies of the object share the material.
  std::shared_ptr<Material> material;

  // The mesh of the MeshFilter on this object, or none.
  std::shared_ptr<Mesh> mesh() const;
  // The world-space box around the mesh as the object's transform places it now; none without
  // a mesh.
  std::optional<Bounds> worldBounds() const;
};

}  // namespace engine::render
