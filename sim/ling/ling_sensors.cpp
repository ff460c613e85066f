/*
 * Holds one orientation filter for the whole process, with a mutex and a running flag that each
 * entry point takes and checks or sets. Fed samples reach the filter only between init and uninit,
 * and the reader mirrors the filter's right-handed orientation into the scene's left-handed frame.
 */
#include "sim/ling/ling_sensors.h"

#include <mutex>

#include "sim/head_axes.h"
#include "sim/orientation_filter.h"

namespace {

struct Sensors {
  std::mutex mutex;
  bool running = false;
  sim::OrientationFilter filter;
};

Sensors& sensors() {
  // A function-local static is constructed on first use, and C++ makes that safe when several
  // threads call at once.
  static Sensors instance;
  return instance;
}

}  // namespace

extern "C" {

int32_t Ling_InitSensors(void) {
  Sensors& s = sensors();
  std::lock_guard lock(s.mutex);
  s.running = true;
  return 1;
}

int32_t Ling_GetGyroOrientation(float* x, float* y, float* z, float* w) {
  if (!x || !y || !z || !w) return 0;
  Sensors& s = sensors();
  std::lock_guard lock(s.mutex);
  if (!s.running || !s.filter.started()) return 0;
  const glm::dquat q = sim::mirrorZ(s.filter.orientation());
  *x = static_cast<float>(q.x);
  *y = static_cast<float>(q.y);
  *z = static_cast<float>(q.z);
  *w = static_cast<float>(q.w);
  return 1;
}

int32_t Ling_UninitSensors(void) {
  Sensors& s = sensors();
  std::lock_guard lock(s.mutex);
  const bool wasRunning = s.running;
  s.running = false;
  // The reset makes the next first sample set the tilt and yaw 0 afresh after a restart.
  s.filter.reset();
  return wasRunning ? 1 : 0;
}

int32_t Ling_SimFeed(const LingSimSample* samples, int32_t count) {
  if (count < 0 || (count > 0 && !samples)) return -1;
  Sensors& s = sensors();
  std::lock_guard lock(s.mutex);
  if (!s.running) return 0;
  int32_t taken = 0;
  for (int32_t i = 0; i < count; ++i) {
    const LingSimSample& sample = samples[i];
    const glm::dvec3 gyro(sample.gyro[0], sample.gyro[1], sample.gyro[2]);
    const glm::dvec3 accel(sample.accel[0], sample.accel[1], sample.accel[2]);
    if (s.filter.update(sample.time, gyro, accel)) ++taken;
  }
  return taken;
}

}  // extern "C"
