#pragma once
// PlatformScreenSwitcher: at creation, shows the platform's picture on its object: the main
// texture of the object's renderer material becomes `texture_Android` (the other mobile
// platform's `texture_ios` is not used on Android). The renderer gets a copy of its material
// first, as a renderer's own material, so other objects drawn with the same material keep
// theirs. Without a renderer or a material on the object the step logs an error.

#include <memory>

#include "engine/component.h"
#include "engine/render/texture_2d.h"

class PlatformScreenSwitcher final : public engine::ComponentBase<PlatformScreenSwitcher> {
 public:
  std::shared_ptr<engine::render::Texture2D> texture_ios;
  std::shared_ptr<engine::render::Texture2D> texture_Android;

 protected:
  void onCreate() override;
};
