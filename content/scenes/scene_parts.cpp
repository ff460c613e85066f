/*
 * Wraps the repeated steps of making materials and placing simple meshes. solidBox builds on
 * shape, which creates the object, places it and attaches the mesh and material; the returned
 * reference lets callers add components or children.
 */
#include "content/scenes/scene_parts.h"

#include <utility>

#include "engine/collider.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"

namespace content::parts {

// Each call creates its own material, so recolouring one object leaves the others as they were.
std::shared_ptr<engine::render::Material> lit(const engine::Color& colour) {
  auto material = engine::render::Material::create("lit");
  material->setColor(colour);
  return material;
}

std::shared_ptr<engine::render::Material> unlit(
    const engine::Color& colour, std::shared_ptr<engine::render::Texture2D> texture) {
  auto material = engine::render::Material::create("unlit");
  material->setColor(colour);
  if (texture) material->setMainTexture(std::move(texture));
  return material;
}

engine::Object& shape(engine::World& world, engine::Object* parent, std::string name,
                      std::shared_ptr<engine::render::Mesh> mesh,
                      std::shared_ptr<engine::render::Material> material, engine::Vec3 position) {
  // The parent decides what the position below is relative to.
  engine::Object& object =
      parent ? parent->addChild(std::move(name)) : world.createObject(std::move(name));
  object.transform().setLocalPosition(position);
  object.addComponent<engine::render::MeshFilter>(std::move(mesh));
  object.addComponent<engine::render::MeshRenderer>(std::move(material));
  return object;
}

engine::Object& solidBox(engine::World& world, engine::Object* parent, std::string name,
                         engine::Vec3 size, std::shared_ptr<engine::render::Material> material,
                         engine::Vec3 position) {
  engine::Object& object = shape(world, parent, std::move(name), engine::render::Mesh::box(size),
                                 std::move(material), position);
  // The collider does not follow the mesh: whoever changes the box's size later must change both.
  object.addComponent<engine::BoxCollider>().size = size;
  return object;
}

}  // namespace content::parts
