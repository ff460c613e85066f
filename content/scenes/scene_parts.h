#pragma once
// Small pieces the scene builders share: materials of the content's shaders and objects made of
// one simple mesh.

#include <memory>
#include <string>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture_2d.h"
#include "engine/world.h"

namespace content::parts {

// Lit by the lamps ("lit"), in `colour`.
std::shared_ptr<engine::render::Material> lit(const engine::Color& colour);
// Unlit ("unlit"), `colour` times `texture` (white without one).
std::shared_ptr<engine::render::Material> unlit(
    const engine::Color& colour, std::shared_ptr<engine::render::Texture2D> texture = nullptr);

// An object showing `mesh` with `material`, at `position` in its parent's space: a child of
// `parent`, or at the top of the scene without one.
engine::Object& shape(engine::World& world, engine::Object* parent, std::string name,
                      std::shared_ptr<engine::render::Mesh> mesh,
                      std::shared_ptr<engine::render::Material> material, engine::Vec3 position);

// A box of `size` that the ray tests and the gaze see (a box collider of the same size).
engine::Object& solidBox(engine::World& world, engine::Object* parent, std::string name,
                         engine::Vec3 size, std::shared_ptr<engine::render::Material> material,
                         engine::Vec3 position);

}  // namespace content::parts
