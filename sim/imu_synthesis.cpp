/*
 * Generates the IMU samples a head following a trajectory would produce, at a fixed rate and with
 * optional bias and noise. The settings are repaired once, on construction, and everything later
 * relies on that. Peeking makes the next sample and keeps it until it is popped, so the random
 * numbers are drawn in the same order however the stream is read. A recording is made by running
 * such a stream up to an end time.
 */
#include "sim/imu_synthesis.h"

#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/math.h"

namespace sim {

namespace {

constexpr double kDefaultRate = 200.0;

glm::dvec3 toDouble(engine::Vec3 v) { return {v.x, v.y, v.z}; }
engine::Vec3 toFloat(glm::dvec3 v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

float checkedNoise(float value, const char* name) {
  if (std::isfinite(value) && value >= 0.0f) return value;
  engine::log::error(std::string("IMU synthesis: ") + name +
                     " must be a finite number of at least 0; no noise is added");
  return 0.0f;
}

// Replaces each unusable setting by a usable one with an error line, so the rate can be divided by
// later. The three field values are reset together, since they describe one vector.
ImuSynthesisSettings checked(ImuSynthesisSettings s) {
  if (!(std::isfinite(s.rateHz) && s.rateHz > 0.0 && s.rateHz <= 10000.0)) {
    engine::log::error("IMU synthesis: a rate of " + std::to_string(s.rateHz) +
                       " Hz is out of range; 200 Hz is used");
    s.rateHz = kDefaultRate;
  }
  if (!std::isfinite(s.startTime)) {
    engine::log::error("IMU synthesis: the start time is not finite; 0 is used");
    s.startTime = 0.0;
  }
  s.gyroNoise = checkedNoise(s.gyroNoise, "the gyroscope noise");
  s.accelNoise = checkedNoise(s.accelNoise, "the accelerometer noise");
  s.magNoise = checkedNoise(s.magNoise, "the magnetometer noise");
  const engine::Vec3 b = s.gyroBias;
  if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.z)) {
    engine::log::error("IMU synthesis: the gyroscope bias is not finite; no bias is added");
    s.gyroBias = engine::Vec3(0.0f);
  }
  if (!std::isfinite(s.fieldHorizontal) || !std::isfinite(s.fieldDown) ||
      !std::isfinite(s.forwardHeading)) {
    engine::log::error("IMU synthesis: the magnetic field is not finite; the default is used");
    const ImuSynthesisSettings defaults;
    s.fieldHorizontal = defaults.fieldHorizontal;
    s.fieldDown = defaults.fieldDown;
    s.forwardHeading = defaults.forwardHeading;
  }
  return s;
}

// The body rotation rate, radians per second, that turns `from` into `to` in `seconds`.
glm::dvec3 meanRate(const glm::dquat& from, const glm::dquat& to, double seconds) {
  // Conjugate of from times to is the step in the head's own axes, which is what a gyroscope on
  // the head measures.
  glm::dquat step = glm::conjugate(from) * to;
  // A quaternion and its negative are the same rotation; a non-negative w picks the shorter way
  // round, at most 180 degrees per step.
  if (step.w < 0.0) step = -step;
  const glm::dvec3 v(step.x, step.y, step.z);
  const double s = glm::length(v);
  // Without a turn there is no axis, and the division by s below would fail.
  if (s <= 0.0) return glm::dvec3(0.0);
  const double angle = 2.0 * std::atan2(s, step.w);
  return v / s * (angle / seconds);
}

}  // namespace

ImuSynthesisSettings exactImuSettings() {
  ImuSynthesisSettings s;
  s.gyroBias = engine::Vec3(0.0f);
  s.gyroNoise = 0.0f;
  s.accelNoise = 0.0f;
  s.magNoise = 0.0f;
  return s;
}

// random_ is seeded from the checked settings_, so settings_ must be initialized before it.
SynthesizedImuStream::SynthesizedImuStream(HeadTrajectory trajectory, ImuSynthesisSettings settings)
    : trajectory_(std::move(trajectory)), settings_(checked(settings)), random_(settings_.seed) {}

const ImuSample* SynthesizedImuStream::peek() {
  // Repeated peeks return the kept sample and draw no new noise.
  if (!current_) current_ = synthesize(next_);
  return &*current_;
}

void SynthesizedImuStream::pop() {
  if (!current_) synthesize(next_);  // keeps the noise sequence the same whether peeked or not
  current_.reset();
  ++next_;
}

std::unique_ptr<ImuStream> SynthesizedImuStream::clone() const {
  return std::make_unique<SynthesizedImuStream>(*this);
}

double SynthesizedImuStream::gaussian() {
  // Box-Muller on the engine's own bits, since std::normal_distribution differs between
  // standard libraries and the samples are meant to repeat everywhere.
  constexpr double kScale = 1.0 / 9007199254740992.0;  // 2^-53
  // Adding 1 keeps u1 above 0, so the logarithm stays finite: the smallest value, 2^-53, limits
  // the result to about 8.57 in size.
  const double u1 = (static_cast<double>(random_() >> 11) + 1.0) * kScale;
  const double u2 = static_cast<double>(random_() >> 11) * kScale;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * engine::kPi * u2);
}

ImuSample SynthesizedImuStream::synthesize(std::int64_t index) {
  const double period = 1.0 / settings_.rateHz;
  // Computed from the index and not summed up, so rounding errors do not accumulate over a long
  // stream.
  const double t = settings_.startTime + static_cast<double>(index) * period;
  const glm::dquat before = mirrorZ(trajectory_.rotationAt(t - period));
  const glm::dquat now = mirrorZ(trajectory_.rotationAt(t));

  // The mean rate over the period that ends at t. A scene yaw growing by 90 deg/s gives -90 about
  // the head's up, because mirroring z reverses the turn; in phone-landscape-left axes that is x =
  // -90 before bias and noise.
  const glm::dvec3 rate = meanRate(before, now, period) * (180.0 / engine::kPi);
  const glm::dvec3 gyro = rate + toDouble(settings_.gyroBias);
  // World up in head axes, 1 g long: only gravity is modelled, not the head's linear acceleration.
  const glm::dvec3 up = glm::conjugate(now) * glm::dvec3(0.0, 1.0, 0.0);

  // Magnetic north as an angle from scene forward, opposite in sign to the heading of forward: at
  // forwardHeading 90 north points along -x, to the left.
  const double h = -static_cast<double>(settings_.forwardHeading) * engine::kPi / 180.0;
  const glm::dvec3 fieldScene =
      glm::dvec3(std::sin(h), 0.0, std::cos(h)) * static_cast<double>(settings_.fieldHorizontal) +
      glm::dvec3(0.0, -static_cast<double>(settings_.fieldDown), 0.0);
  const glm::dvec3 field = glm::conjugate(now) * mirrorZ(fieldScene);

  auto noisy = [&](glm::dvec3 v, float sigma) {
    // A sigma of 0 draws no random numbers, so switching one sensor's noise off changes the noise
    // the others get.
    if (sigma <= 0.0f) return v;
    for (int i = 0; i < 3; ++i) v[i] += gaussian() * static_cast<double>(sigma);
    return v;
  };
  ImuSample sample;
  sample.time = t;
  // Gyroscope, accelerometer and magnetometer draw from one generator in this order; reordering
  // them would change the samples a seed gives.
  sample.gyro = toFloat(noisy(sensorFromHead(settings_.axes, gyro), settings_.gyroNoise));
  sample.accel = toFloat(noisy(sensorFromHead(settings_.axes, up), settings_.accelNoise));
  sample.mag = toFloat(noisy(sensorFromHead(settings_.axes, field), settings_.magNoise));
  return sample;
}

ImuRecording synthesizeRecording(const HeadTrajectory& trajectory,
                                 const ImuSynthesisSettings& settings, double durationSeconds) {
  SynthesizedImuStream stream(trajectory, settings);
  ImuRecording recording;
  recording.axes = stream.axes();
  // Uses the stream's checked settings, not the caller's. The stream itself never ends, so only a
  // finite end time stops the loop: 1 s at 200 Hz from 0 gives 201 samples, as the one at 1.005
  // lies past 1.0025.
  const double end = stream.settings().startTime + durationSeconds;
  // Half a period of slack so the last sample at exactly `end` is not lost to rounding.
  const double slack = 0.5 / stream.settings().rateHz;
  takeSamplesUntil(stream, end + slack,
                   [&](const ImuSample& s) { recording.samples.push_back(s); });
  recording.segments.push_back({0, recording.samples.size()});
  return recording;
}

}  // namespace sim
