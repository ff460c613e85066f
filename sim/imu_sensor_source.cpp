/*
 * Turns the latest IMU sample due at a frame's time into the engine's reading, working out
 * gravity's pull and the compass heading in the head frame.
 */
#include "sim/imu_sensor_source.h"

#include <cmath>

#include "engine/math.h"
#include "sim/head_axes.h"

namespace sim {

namespace {

constexpr double kRadToDeg = 180.0 / engine::kPi;

}  // namespace

ImuSensorSource::ImuSensorSource(std::unique_ptr<ImuStream> samples)
    : samples_(std::move(samples)) {}

engine::SensorReading ImuSensorSource::readingFrom(const ImuSample& sample, SensorAxes axes) {
  const glm::dvec3 force = headFromSensor(axes, glm::dvec3(sample.accel));
  const glm::dvec3 field = headFromSensor(axes, glm::dvec3(sample.mag));

  engine::SensorReading reading;
  reading.acceleration = engine::Vec3(-force);
  reading.compassRawVector = engine::Vec3(field);

  const double g = glm::length(force);
  const glm::dvec3 up = g > 0.0 ? force / g : glm::dvec3(0.0, 1.0, 0.0);
  // North cross up is east; the field's vertical part is parallel to up and drops out, which makes
  // the heading independent of head tilt.
  const glm::dvec3 east = glm::cross(field, up);
  const glm::dvec3 north = glm::cross(up, east);
  const glm::dvec3 facing(0.0, 0.0, -1.0);
  const double heading = std::atan2(glm::dot(facing, east), glm::dot(facing, north)) * kRadToDeg;
  reading.compassHeading = static_cast<float>(heading < 0.0 ? heading + 360.0 : heading);
  // A heading of -0.000001 becomes 359.999999, which rounds to 360 as a float; 0 keeps the range
  // half-open.
  if (!(reading.compassHeading < 360.0f)) reading.compassHeading = 0.0f;
  return reading;
}

engine::SensorReading ImuSensorSource::sample(double realTimeSeconds) {
  if (!samples_) return engine::SensorReading{};
  const SensorAxes axes = samples_->axes();
  takeSamplesUntil(*samples_, realTimeSeconds, [&](const ImuSample& s) { last_ = s; });
  if (last_) return readingFrom(*last_, axes);
  // Before the first sample is due it is only peeked at, so last_ stays empty and the stream keeps
  // its place.
  if (const ImuSample* first = samples_->peek()) return readingFrom(*first, axes);
  return engine::SensorReading{};
}

}  // namespace sim
