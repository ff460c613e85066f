/*
 * Computes a lamp's intensity straight from the clock and keeps no state, so the pulse rate
 * doesn't depend on the frame rate.
 */
#include "experience/light_sinus.h"

#include <cmath>

#include "engine/render/lamp.h"
#include "engine/world.h"
#include "experience/scene_setting.h"

void LightSinus::onUpdate() {
  const float now = static_cast<float>(world().time().time());
  requireComponent<engine::render::Lamp>(object(), "LightSinus").intensity =
      1.5f * std::sin(10.0f * now) + 2.0f;
}
