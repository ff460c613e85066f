#pragma once
// Which mesh an object shows; the MeshRenderer on the same object draws it.

#include <memory>

#include "engine/component.h"
#include "engine/render/mesh.h"

namespace engine::render {

class MeshFilter final : public ComponentBase<MeshFilter> {
 public:
  MeshFilter() = default;
  explicit MeshFilter(std::shared_ptr<Mesh> shown) : mesh(std::move(shown)) {}

  // None draws nothing. Copies of the object share the mesh.
  std::shared_ptr<Mesh> mesh;
};

}  // namespace engine::render
