#pragma once
// LoadingCircle: a spinning, breathing wait indicator. Every frame it turns its object about its
// own forward axis by -200 degrees per second of frame time and fills `CircleImage` (a radial
// fill) to 0.5 + 0.5 * sin(game time in seconds).

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/ui/image.h"

class LoadingCircle final : public engine::ComponentBase<LoadingCircle> {
 public:
  static constexpr float kDegreesPerSecond = -200.0f;

  engine::Ref<engine::ui::Image> CircleImage;

  void remapReferences(const engine::ReferenceMap& map) override { map.remap(CircleImage); }

 protected:
  void onUpdate() override;
};
