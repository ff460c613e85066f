#pragma once
/* The Ling sensor library's C interface, built as the shared library libling_sensors.so.

   The rig's contract, three entry points, each answering 1 for success and 0 otherwise:
   - Ling_InitSensors(): starts the sensors. Starting them again while they run changes
     nothing and answers 1.
   - Ling_GetGyroOrientation(x, y, z, w): writes the head's current orientation as a unit
     quaternion in the scene's frame (left-handed, x right, y up, z forward), x, y, z, w in that
     order. It writes nothing and answers 0 while the sensors are stopped, before their first
     sample, or when a pointer is null. Its yaw 0 is the heading at the first sample. The
     gyroscope's bias is learned while the phone is still (sim/orientation_filter.h); there is
     no magnetometer, so whatever bias is left about the vertical drifts the yaw.
   - Ling_UninitSensors(): stops the sensors and forgets the orientation; answers 0 when they
     were not running.

   The simulation's side door, not part of the rig's contract: the simulated phone hands the
   library its IMU samples with Ling_SimFeed, in time order, in the head frame of the sensor
   libraries (right-handed: x right, y up, z towards the viewer), gyroscope in degrees per
   second and accelerometer (proper acceleration) in g. Samples fed while the sensors are stopped
   are dropped, as a stopped sensor delivers nothing; a sample that is not after the previous
   one or has a value that is not finite is ignored. It answers how many samples were taken,
   or -1 for a null array with a positive count or a negative count.

   Every entry point may be called from any thread; calls are serialised inside. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LING_EXPORT __attribute__((visibility("default")))

LING_EXPORT int32_t Ling_InitSensors(void);
LING_EXPORT int32_t Ling_GetGyroOrientation(float* x, float* y, float* z, float* w);
LING_EXPORT int32_t Ling_UninitSensors(void);

typedef struct LingSimSample {
  double time; /* seconds */
  float gyro[3];
  float accel[3];
} LingSimSample;

LING_EXPORT int32_t Ling_SimFeed(const LingSimSample* samples, int32_t count);

/* The entry points' types, for callers that find them by name. */
typedef int32_t LingInitSensorsFn(void);
typedef int32_t LingGetGyroOrientationFn(float* x, float* y, float* z, float* w);
typedef int32_t LingUninitSensorsFn(void);
typedef int32_t LingSimFeedFn(const LingSimSample* samples, int32_t count);

#ifdef __cplusplus
}
#endif
