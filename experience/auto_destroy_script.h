#pragma once
// AutoDestroyScript: when first active, asks for its own object to be destroyed `timeToDestroy`
// seconds of game clock later (at the end of the first frame at or after that time).

#include "engine/component.h"

class AutoDestroyScript final : public engine::ComponentBase<AutoDestroyScript> {
 public:
  float timeToDestroy = 1.0f;

 protected:
  void onStart() override;
};
