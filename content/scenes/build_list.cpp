/*
 * Adds the four scenes in build order, which fixes their indices, so a new scene must not be put
 * between them. Each closure holds its own copy of the options, so the caller's may be gone when
 * the scene is opened.
 */
#include "content/scenes/build_list.h"

#include "content/scenes/ads_scene.h"
#include "content/scenes/cabin_scene.h"
#include "content/scenes/intro_scene.h"
#include "content/scenes/start_scene.h"
#include "engine/world.h"

namespace content {

engine::SceneList buildList(const ContentOptions& options) {
  engine::SceneList scenes;
  scenes.add(kStartSceneName, [options](engine::World& world) { buildStartScene(world, options); });
  scenes.add(kIntroSceneName, [options](engine::World& world) { buildIntroScene(world, options); });
  scenes.add(kCabinSceneName, [options](engine::World& world) { buildCabinScene(world, options); });
  scenes.add(kAdsSceneName, [options](engine::World& world) { buildAdsScene(world, options); });
  return scenes;
}

}  // namespace content
