#pragma once
// A source of IMU samples in time order, read once from the front, as a sensor delivers them.
// Every consumer of one simulated motion (the device's accelerometer and compass, each sensor
// library) reads its own copy of the stream (`clone`), so all of them see the same samples.

#include <memory>

#include "sim/head_axes.h"
#include "sim/imu_sample.h"

namespace sim {

class ImuStream {
 public:
  virtual ~ImuStream() = default;
  // The axes the samples are in.
  virtual SensorAxes axes() const = 0;
  // The next sample without taking it; null when the stream has ended. Valid until `pop`.
  virtual const ImuSample* peek() = 0;
  // Takes the next sample; nothing at the end.
  virtual void pop() = 0;
  // An independent copy at the same position, which will deliver the same samples.
  virtual std::unique_ptr<ImuStream> clone() const = 0;
};

// Calls `f` with every sample of `stream` whose time is at or before `time`, taking them.
template <class F>
void takeSamplesUntil(ImuStream& stream, double time, F&& f) {
  while (const ImuSample* next = stream.peek()) {
    if (next->time > time) break;
    const ImuSample sample = *next;
    stream.pop();
    f(sample);
  }
}

}  // namespace sim
