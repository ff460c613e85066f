/*
 * Gives the object's renderer its own material copy and puts the chosen picture on it.
 */
#include "experience/platform_screen_switcher.h"

#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "experience/scene_setting.h"

void PlatformScreenSwitcher::onCreate() {
  auto& renderer =
      requireComponent<engine::render::MeshRenderer>(object(), "PlatformScreenSwitcher");
  const auto& shared =
      requireSetting(renderer.material, "PlatformScreenSwitcher's renderer material");
  renderer.material = engine::render::Material::copyOf(shared);
  // Without texture_Android an empty MaterialTexture is set, so the picture copied from the shared
  // material does not remain.
  renderer.material->setMainTexture(texture_Android
                                        ? engine::render::MaterialTexture(texture_Android)
                                        : engine::render::MaterialTexture());
}
