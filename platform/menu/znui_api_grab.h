#pragma once
// ZNUIApiGrab: a label filled from the platform services client when it is enabled. For
// `UserName` it shows ZarvexAPI's UserName (the empty text before the first sign-in, and when
// there is no client). `txt` is found on the same object and `img` among the object's children
// when not set.

#include <cstdint>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

class ZNUIApiGrab final : public engine::ComponentBase<ZNUIApiGrab> {
 public:
  enum class GrabType : std::int32_t { UserName = 0 };

  GrabType grabType = GrabType::UserName;
  engine::Ref<engine::ui::Text> txt;
  engine::Ref<engine::ui::Image> img;

  void remapReferences(const engine::ReferenceMap& map) override {
    map.remap(txt);
    map.remap(img);
  }

 protected:
  void onEnable() override;
};
