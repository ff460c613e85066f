/*
 * Drives the wait indicator from game time: a 0.02 s frame turns it by -4 degrees, and the fill
 * completes a swing about every 6.28 s.
 */
#include "platform/menu/loading_circle.h"

#include <cmath>

#include "engine/math.h"
#include "engine/transform.h"
#include "engine/world.h"

void LoadingCircle::onUpdate() {
  const engine::Time& time = world().time();
  transform().rotate(engine::axis::kForward, kDegreesPerSecond * time.deltaTime());
  if (engine::ui::Image* image = CircleImage.get())
    image->setFillAmount(0.5f + 0.5f * static_cast<float>(std::sin(time.time())));
}
