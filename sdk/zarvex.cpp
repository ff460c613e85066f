// The C API over the toolkit's engine-free core: the sensor library's fusion
// (sim/orientation_filter.h) and the rig's head update (vr/rig_head_tracker.h), the rig's eye
// layout and viewer profiles (vr/eye_layout.h, vr/viewer_profiles.h), the lens distortion
// (vr/lens_distortion.h) and the gaze module's dwell timing (interaction/gaze_dwell.h). This
// file checks arguments, converts between the C structs and the core's types, and runs the
// head tracker's frames as the phone does.

#include "sdk/zarvex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/quad_shader_interface.h"
#include "interaction/gaze_dwell.h"
#include "sdk/lens_shader_source.h"
#include "sim/head_axes.h"
#include "sim/imu_sensor_source.h"
#include "sim/orientation_filter.h"
#include "vr/eye_layout.h"
#include "vr/lens_distortion.h"
#include "vr/rig_head_tracker.h"
#include "vr/viewer_profiles.h"

// Holds the C objects and the calls that work on them. A stereo object stores a checked viewer and
// screen, and layout, projection, mesh and shader values are computed from them when asked for, so
// a setter affects later calls and not results already given out. A tracker queues samples and
// consumes them only when a head rotation is asked for at a given time, which runs one frame.
// Except for zarvex_last_error, the exported calls run inside guarded, which leaves a status and
// the thread's error text. Objects belong to the caller from create until destroy.
struct zarvex_stereo {
  zarvex_viewer viewer;
  zarvex_screen screen;
  // The full distance between the eyes; zarvex_stereo_eye moves each eye by half of it.
  float eyeSeparation = kEyeSeparation;
  // In degrees; the setter keeps it strictly between 0 and 180.
  float fieldOfView = kEyeFieldOfView;
};

// Owns the vertex and index storage that zarvex_mesh_data_get hands out pointers into.
struct zarvex_mesh {
  DistortionMesh mesh;
};

struct zarvex_gaze {
  GazeDwell dwell;
};

// The rig's head tracking without the engine: what the phone's frame loop, its sensor library
// and its device readings do around VRCamera's head update, on the caller's clock. Samples wait
// in `pending` until a frame's time reaches theirs, as the phone's sensors deliver them by
// their timestamps; each frame then runs the rig's scheduled calls that have come due (the
// drift estimate, the compass reference) before its head update, in the rig's frame order.
struct zarvex_tracker {
  // Set by the first batch accepted and unchanged after that, so one tracker never mixes the two
  // kinds of sample.
  enum class Source { None, Imu, HeadMatrix };
  struct Pending {
    sim::ImuSample sample;  // time, and the sensors; gyro unused with a head matrix
    std::array<float, 16> matrix{};
  };
  // Limits the samples still waiting, not those taken in total: a frame that takes samples makes
  // room again.
  static constexpr std::size_t kMaxPending = 65536;

  zarvex_tracker_settings settings{};
  sim::SensorAxes axes = sim::SensorAxes::PhoneLandscapeLeft;
  Source source = Source::None;
  // Waiting samples from `next` on; the ones before it were taken. The vector keeps its storage,
  // so a steady stream of samples allocates nothing.
  std::vector<Pending> pending;
  // When this equals the size of `pending`, nothing is waiting.
  std::size_t next = 0;
  // Kept apart from `pending`, which is emptied once all its samples are taken: a later batch must
  // still come after the last sample ever queued. Until this is true, lastQueued means nothing.
  bool queuedAny = false;
  double lastQueued = 0.0;

  // Advanced only by IMU samples; with head matrices it stays in its initial state and is not
  // read.
  sim::OrientationFilter fusion;
  // The head matrix of the latest head-matrix sample taken; the identity before the first.
  std::array<float, 16> headMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The newest sample taken: the device's reading is of it (before any, of the first waiting).
  std::optional<sim::ImuSample> newest;

  RigHeadTracker head;
  bool started = false;
  // Valid once `started` is true. It gives the next frame its step and lets
  // zarvex_tracker_head_rotation refuse a time that runs backwards.
  double lastFrame = 0.0;
  // The two due times are on the caller's clock and are set by the first frame, so the delays
  // count from there and not from the tracker's creation.
  double biasDue = 0.0;
  double compassReferenceDue = 0.0;
  // The reference is taken once in a tracker's life; no code here sets this back.
  bool compassReferenced = false;
  // The head rotation of the latest frame before recentring, so a new centre can be worked out
  // without undoing the old one.
  engine::Quat shown = engine::identityRotation();
  engine::Quat recentred = engine::identityRotation();

  // IMU samples build on one another, so each has to pass through the filter in order of time. A
  // head matrix is complete in itself, and the latest one simply replaces the one before.
  void take(const Pending& p) {
    if (source == Source::Imu) {
      // Gyro and acceleration are turned from the sensor's axes into the head's before fusion, and
      // widened to double.
      fusion.update(p.sample.time, sim::headFromSensor(axes, glm::dvec3(p.sample.gyro)),
                    sim::headFromSensor(axes, glm::dvec3(p.sample.accel)));
    } else {
      headMatrix = p.matrix;
    }
  }

  // Brings both sources to one form: the fused orientation is written out as a row-major 4x4
  // matrix, like the matrices fed in, and both then take the same conversion to scene axes and to
  // a quaternion.
  engine::Quat libraryRotation() const {
    std::array<float, 16> m = headMatrix;
    if (source == Source::Imu) {
      float fused[16];
      sim::rotationMatrixRowMajor(fusion.orientation(), fused);
      std::copy(fused, fused + 16, m.begin());
    }
    return RigHeadTracker::QuaternionFromMatrix(RigHeadTracker::HeadMatrixToScene(m));
  }

  // Advances the tracker to `time`: due samples are taken, the scheduled calls run, and the head
  // is updated last. Samples later than `time` keep waiting. The caller has checked that the time
  // is finite and not before lastFrame.
  void frame(double time) {
    const std::size_t first = next;
    // A sample at exactly the frame's time is taken: with samples at 0.00, 0.01 and 0.02, a frame
    // at 0.01 takes two and leaves `next` at 2.
    for (; next < pending.size() && !(pending[next].sample.time > time); ++next) take(pending[next]);
    // Copied before the queue may be cleared below. A frame that takes no sample keeps the reading
    // of the one before.
    if (next > first) newest = pending[next - 1].sample;
    if (next == pending.size()) {
      // With everything taken, starting again at index 0 costs no moves, and clear() keeps the
      // capacity.
      pending.clear();
      next = 0;
    }
    engine::SensorReading now;
    // Before any sample has been taken, the first waiting one stands in, so that tracking can
    // start with a real acceleration. With no samples at all the reading keeps its default values.
    if (newest)
      now = sim::ImuSensorSource::readingFrom(*newest, axes);
    else if (next < pending.size())
      now = sim::ImuSensorSource::readingFrom(pending[next].sample, axes);
    float dt = 0.0f;
    if (!started) {
      // The first frame only sets the starting point: the step stays 0, as there is no earlier
      // frame to measure from.
      head.startTracking(now.acceleration, time);
      biasDue = time + RigHeadTracker::kGyroBiasRecalculateDelay;
      compassReferenceDue = time + RigHeadTracker::kCompassReferenceDelay;
      started = true;
    } else {
      // Subtracted as doubles and narrowed afterwards. Near 100000 s neighbouring floats lie about
      // 0.008 s apart, roughly half a frame at 60 Hz, so narrowing the times first would spoil the
      // step.
      dt = static_cast<float>(time - lastFrame);
    }
    lastFrame = time;
    // The rig's repeating call comes due whether anti-drift is on or not; it recomputes only
    // while it is.
    if (biasDue <= time) {
      // Moves on by one interval per frame, from the due time and not from the current time, so
      // the rhythm does not drift with frame times. After a long gap the missed calls are made up
      // one per frame: due at 10 with an interval of 1, a frame at 12.5 runs once and leaves 11.
      biasDue += RigHeadTracker::kGyroBiasRecalculateInterval;
      if (settings.anti_drift) head.recalculateGyroBias();
    }
    // The heading comes from the magnetometer here, so a sample without a field has none: it
    // neither sets the reference nor pulls (on the phone the compass service gives the heading).
    const bool compassRead = settings.compass && glm::length(now.compassRawVector) > 0.0f;
    // If the due time passes while no field is read, the reference waits for the first later frame
    // that has one. It is taken before the head update, so that update already has it.
    if (compassRead && !compassReferenced && compassReferenceDue <= time) {
      head.takeCompassReference(now.compassHeading);
      compassReferenced = true;
    }
    const RigCompassReading compass{now.compassHeading, now.compassRawVector};
    // A null compass tells the update to go without a heading, both when the setting is off and
    // when the reading has no field.
    shown = head.updateHeadRotation(libraryRotation(), now.acceleration, dt, time,
                                    compassRead ? &compass : nullptr);
    // Gets the same reading and step as the update above and comes after it; on the first frame
    // the step is 0.
    head.followAcceleration(now.acceleration, dt);
  }
};

// The boundary: every call runs inside `guarded`, which clears the thread's error text, catches
// whatever the C++ underneath throws (nothing crosses into C) and turns it into a status with a
// text. Checks of arguments fail through `fail`.
namespace zarvex_sdk {
namespace {

// The text zarvex_last_error() answers on this thread.
std::string& lastError() {
  // One text per thread, so a failure on one thread does not overwrite what another is about to
  // read.
  thread_local std::string text;
  return text;
}

// Prefixes the call's name, as in "zarvex_stereo_create: viewer is NULL", and returns the status
// so that a check can fail in one return statement. Building the text may throw; guarded catches
// that.
zarvex_status fail(zarvex_status status, const char* function, const std::string& why) {
  lastError() = std::string(function) + ": " + why;
  return status;
}

// `call` gets the API call's name for its error texts.
template <class Call>
zarvex_status guarded(const char* function, Call&& call) noexcept {
  try {
    // Cleared on entry, so after a successful call the error text is empty and not left from an
    // earlier failure.
    lastError().clear();
    return call(function);
  } catch (const std::bad_alloc&) {
    // Short enough for the string's own buffer: setting it needs no memory.
    lastError() = "out of memory";
    return ZARVEX_ERROR_OUT_OF_MEMORY;
  } catch (const std::exception& e) {
    // Building the message allocates and can throw in its turn. Since guarded is noexcept, an
    // exception leaving this handler would end the process; the inner catch gives up the text and
    // keeps the status.
    try {
      return fail(ZARVEX_ERROR_INTERNAL, function, e.what());
    } catch (...) {
      return ZARVEX_ERROR_INTERNAL;
    }
  } catch (...) {
    try {
      return fail(ZARVEX_ERROR_INTERNAL, function, "an unknown fault");
    } catch (...) {
      return ZARVEX_ERROR_INTERNAL;
    }
  }
}

// The blit's standard vertex stage, the one the lens correction's picture pass is drawn with,
// and the name of the picture it draws; both views are of string literals, so they end in a
// terminating zero.
constexpr const char* kVertexSource = engine::render::kStandardVertexShader.data();
// The name under which the caller binds the picture; zarvex_stereo_lens_shader passes it out with
// the sources.
constexpr const char* kTextureUniform = engine::render::kMainTextureName.data();

// Up to six significant digits without trailing zeros, so 0.5 prints as "0.5". Values that are not
// finite print too, which the messages about them need.
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Why a viewer cannot be used, or empty.
std::string viewerProblem(const zarvex_viewer& viewer) {
  // Finiteness has to be tested by itself, because NaN compares false with everything and would
  // pass `< 0`. A distance of 0 is allowed.
  if (!std::isfinite(viewer.lens_distance_mm) || viewer.lens_distance_mm < 0.0f)
    return "the lens distance " + number(viewer.lens_distance_mm) +
           " mm is not a finite number of 0 or more";
  // Only finiteness is asked for here. Coefficients that no mesh can follow are found later, in
  // zarvex_stereo_distortion_mesh.
  if (!std::isfinite(viewer.k) || !std::isfinite(viewer.kcube))
    return "the lens coefficients " + number(viewer.k) + " and " + number(viewer.kcube) +
           " are not both finite";
  return {};
}

std::string screenProblem(const zarvex_screen& screen) {
  // Both sides must be at least 1 pixel. The density check below also keeps 0 dpi out of the
  // layout.
  if (screen.width_px <= 0 || screen.height_px <= 0)
    return "the screen of " + std::to_string(screen.width_px) + " x " +
           std::to_string(screen.height_px) + " pixels is empty";
  if (!std::isfinite(screen.dpi) || screen.dpi <= 0.0f)
    return "the screen density " + number(screen.dpi) + " dpi is not a finite number above 0";
  return {};
}

bool finite3(const float (&v)[3]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Why sample `index` of a batch, at `time`, cannot be queued after `last` (a time, when
// `queued`); built only for a sample that cannot.
std::string timeProblem(std::size_t index, double time, bool queued, double last) {
  const std::string which = "sample " + std::to_string(index);
  // The first sample ever queued has nothing to come after, so when nothing is queued the time can
  // only have failed for not being finite.
  if (!std::isfinite(time) || !queued) return which + " has a time that is not finite";
  char text[96];
  // Nine significant digits keep close sample times apart in the message, where the six of
  // number() could print two different times alike.
  std::snprintf(text, sizeof text, " at %.9g s is not after the one before it (%.9g s)", time,
                last);
  return which + text;
}

// Queues a batch after checking all of it, so that a bad sample leaves the tracker as it was.
// `check` gives why a sample cannot be used (or null), `convert` the sample to wait.
template <class Sample, class Check, class Convert>
zarvex_status queueSamples(zarvex_tracker* tracker, const Sample* samples, uint32_t count,
                           zarvex_tracker::Source source, const char* fn, Check&& check,
                           Convert&& convert) {
  if (!tracker) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "tracker is NULL");
  // An empty batch succeeds before `samples` is looked at, so NULL with a count of 0 is accepted.
  // It does not fix the tracker's source either.
  if (count == 0) return ZARVEX_OK;
  if (!samples) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "samples is NULL");
  if (tracker->source != zarvex_tracker::Source::None && tracker->source != source)
    return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                source == zarvex_tracker::Source::Imu
                    ? "this tracker is fed head matrices, not IMU samples"
                    : "this tracker fuses IMU samples; it takes no head matrices");
  // Counts only samples not yet taken; those before `next` may still sit in the storage.
  const std::size_t waiting = tracker->pending.size() - tracker->next;
  // Written as a subtraction from the limit, which cannot wrap because `waiting` never exceeds it.
  // With 65000 waiting there is room for 536, and a batch of 537 is refused whole.
  if (count > zarvex_tracker::kMaxPending - waiting)
    return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                std::to_string(count) + " samples would make more than " +
                    std::to_string(zarvex_tracker::kMaxPending) +
                    " wait; ask for a head rotation to take them first");
  // The check runs on local copies, so a batch refused halfway has not moved the tracker's own
  // last time.
  bool queued = tracker->queuedAny;
  double last = tracker->lastQueued;
  for (uint32_t i = 0; i < count; ++i) {
    const double time = samples[i].time_s;
    // Times must strictly rise, within a batch and across batches: 1.0 followed by 1.0 is refused.
    // The finiteness test comes first because NaN has no order.
    if (!std::isfinite(time) || (queued && !(time > last)))
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn, timeProblem(i, time, queued, last));
    if (const char* why = check(samples[i]))
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn, "sample " + std::to_string(i) + " " + why);
    queued = true;
    last = time;
  }
  // Samples already taken make room first, so the storage does not grow with the stream.
  if (tracker->next > 0 && tracker->pending.size() + count > tracker->pending.capacity()) {
    tracker->pending.erase(tracker->pending.begin(),
                           tracker->pending.begin() + static_cast<std::ptrdiff_t>(tracker->next));
    // The waiting samples now start at index 0; the old index would skip some of them.
    tracker->next = 0;
  }
  // Each sample is converted straight into its place in the queue. The source and the last time
  // are set after the loop, once the batch is in.
  for (uint32_t i = 0; i < count; ++i) convert(samples[i], tracker->pending.emplace_back());
  tracker->source = source;
  tracker->queuedAny = true;
  tracker->lastQueued = last;
  return ZARVEX_OK;
}

void setVec(engine::Vec3& out, const float (&v)[3]) { out = {v[0], v[1], v[2]}; }

// The value comes from a C caller and may be any number, so it is checked before the code treats
// "not left" as right.
bool validEye(zarvex_eye eye) { return eye == ZARVEX_EYE_LEFT || eye == ZARVEX_EYE_RIGHT; }

std::string eyeProblem(zarvex_eye eye) {
  return "the eye " + std::to_string(eye) +
         " is neither ZARVEX_EYE_LEFT (0) nor ZARVEX_EYE_RIGHT (1)";
}

// Computed anew on each call from the stored viewer and screen, so there is no cached layout to
// refresh after a setter. The eye separation and the lens coefficients do not enter it.
EyeLayout layoutOf(const zarvex_stereo& stereo, zarvex_eye eye) {
  EyeLayoutInput input;
  input.screenWidth = static_cast<float>(stereo.screen.width_px);
  input.screenHeight = static_cast<float>(stereo.screen.height_px);
  input.dpi = stereo.screen.dpi;
  input.lensDistance = stereo.viewer.lens_distance_mm;
  // The eyes' viewports start on their halves, as the rig's eye cameras do.
  input.initCameraRectXmin = eye == ZARVEX_EYE_LEFT ? 0.0f : 0.5f;
  return computeEyeLayout(input);
}

// The projection and the mesh both take their size from here, so they agree on the eye's pixels.
EyePixels pixelsOf(const zarvex_stereo& stereo, zarvex_eye eye) {
  return eyePixels(layoutOf(stereo, eye).viewport, stereo.screen.width_px, stereo.screen.height_px);
}

}  // namespace
}  // namespace zarvex_sdk

using zarvex_sdk::fail;
using zarvex_sdk::guarded;

extern "C" {

// Does not go through guarded, which would clear the very text being asked for. The pointer leads
// into this thread's string, so the caller must copy the text before its next call into the API on
// the same thread.
const char* zarvex_last_error(void) {
  try {
    return zarvex_sdk::lastError().c_str();
  } catch (...) {
    return "";
  }
}

zarvex_status zarvex_viewer_profile_count(uint32_t* out_count) {
  return guarded(__func__, [&](const char* fn) {
    if (!out_count) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_count is NULL");
    *out_count = static_cast<uint32_t>(kViewerProfiles.size());
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_viewer_profile_name(uint32_t index, const char** out_name) {
  return guarded(__func__, [&](const char* fn) {
    if (!out_name) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_name is NULL");
    // Valid indices run from 0 to one less than zarvex_viewer_profile_count gives.
    if (index >= kViewerProfiles.size())
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "index " + std::to_string(index) + " is past the last of the " +
                      std::to_string(kViewerProfiles.size()) + " profiles");
    // The names are string literals, so their views end in a terminating zero.
    *out_name = kViewerProfiles[index].name.data();
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_viewer_profile(const char* name, zarvex_viewer* out_viewer) {
  return guarded(__func__, [&](const char* fn) {
    if (!name) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "name is NULL");
    if (!out_viewer) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_viewer is NULL");
    // A profile supplies only the lens distance; both distortion coefficients get the same default
    // strength. The result can be passed to zarvex_stereo_create or changed first.
    const ViewerProfile* profile = findViewerProfile(name);
    if (!profile) {
      // The message lists the known names, separated by commas, so a caller with a misspelt name
      // can see the choices.
      std::string known;
      for (const ViewerProfile& p : kViewerProfiles)
        known += (known.empty() ? "" : ", ") + std::string(p.name);
      return fail(ZARVEX_ERROR_UNKNOWN_NAME, fn,
                  "no viewer profile is named \"" + std::string(name) + "\" (known: " + known + ")");
    }
    *out_viewer = {profile->lensDistance, kDefaultLensStrength, kDefaultLensStrength};
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_stereo_create(const zarvex_viewer* viewer, const zarvex_screen* screen,
                                   zarvex_stereo** out_stereo) {
  return guarded(__func__, [&](const char* fn) {
    if (!viewer) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "viewer is NULL");
    if (!screen) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "screen is NULL");
    if (!out_stereo) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_stereo is NULL");
    if (std::string why = zarvex_sdk::viewerProblem(*viewer); !why.empty())
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn, why);
    if (std::string why = zarvex_sdk::screenProblem(*screen); !why.empty())
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn, why);
    // Held by a unique_ptr until the end and then released to the caller, who must pass it to
    // zarvex_stereo_destroy. The output is written only on success.
    auto stereo = std::make_unique<zarvex_stereo>();
    stereo->viewer = *viewer;
    stereo->screen = *screen;
    *out_stereo = stereo.release();
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_stereo_destroy(zarvex_stereo* stereo) {
  return guarded(__func__, [&](const char*) {
    // Deleting a null pointer does nothing, so destroying NULL succeeds; the other two destroy
    // calls for plain objects and the tracker's behave alike.
    delete stereo;
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_stereo_set_viewer(zarvex_stereo* stereo, const zarvex_viewer* viewer) {
  return guarded(__func__, [&](const char* fn) {
    if (!stereo) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "stereo is NULL");
    if (!viewer) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "viewer is NULL");
    if (std::string why = zarvex_sdk::viewerProblem(*viewer); !why.empty())
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn, why);
    // Replaced as a whole and only after the check, so a refused viewer leaves the old one in use.
    // Meshes and shader values fetched earlier still describe the old lens.
    stereo->viewer = *viewer;
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_stereo_set_screen(zarvex_stereo* stereo, const zarvex_screen* screen) {
  return guarded(__func__, [&](const char* fn) {
    if (!stereo) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "stereo is NULL");
    if (!screen) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "screen is NULL");
    if (std::string why = zarvex_sdk::screenProblem(*screen); !why.empty())
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn, why);
    // Viewports, projections and meshes depend on the screen, so results fetched before this call
    // should be fetched again.
    stereo->screen = *screen;
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_stereo_set_eye_separation(zarvex_stereo* stereo, float separation) {
  return guarded(__func__, [&](const char* fn) {
    if (!stereo) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "stereo is NULL");
    // Zero is refused as well as negative values; the two eyes must not share one position.
    if (!std::isfinite(separation) || separation <= 0.0f)
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "the eye separation " + zarvex_sdk::number(separation) +
                      " is not a finite number above 0");
    stereo->eyeSeparation = separation;
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_stereo_set_field_of_view(zarvex_stereo* stereo, float degrees) {
  return guarded(__func__, [&](const char* fn) {
    if (!stereo) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "stereo is NULL");
    // Asking for both bounds to hold and negating the whole refuses NaN without a separate test. 0
    // and 180 themselves are out.
    if (!(degrees > 0.0f && degrees < 180.0f))
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "the field of view " + zarvex_sdk::number(degrees) +
                      " degrees is not between 0 and 180");
    stereo->fieldOfView = degrees;
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_stereo_eye(const zarvex_stereo* stereo, zarvex_eye eye,
                                zarvex_eye_view* out_view) {
  return guarded(__func__, [&](const char* fn) {
    if (!stereo) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "stereo is NULL");
    if (!out_view) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_view is NULL");
    if (!zarvex_sdk::validEye(eye))
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn, zarvex_sdk::eyeProblem(eye));
    const EyeViewport v = zarvex_sdk::layoutOf(*stereo, eye).viewport;
    // Reuses the viewport just computed instead of calling pixelsOf, which would work out the
    // layout a second time. Below, a separation of 0.06 puts the left eye at -0.03 and the right
    // at 0.03.
    const EyePixels p = eyePixels(v, stereo->screen.width_px, stereo->screen.height_px);
    // On the phone every layout leaves the eyes at their side offsets from the head pivot,
    // half the separation to each side.
    const float side = stereo->eyeSeparation / 2.0f;
    *out_view = {{v.x, v.y, v.width, v.height},
                 {p.x, p.y, p.width, p.height},
                 {eye == ZARVEX_EYE_LEFT ? -side : side, 0.0f, 0.0f}};
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_stereo_projection(const zarvex_stereo* stereo, zarvex_eye eye,
                                       float near_plane, float far_plane, float out_matrix[16]) {
  return guarded(__func__, [&](const char* fn) {
    if (!stereo) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "stereo is NULL");
    if (!out_matrix) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_matrix is NULL");
    if (!zarvex_sdk::validEye(eye))
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn, zarvex_sdk::eyeProblem(eye));
    // Near must be above 0 and far beyond near. Equal planes are refused, since a projection
    // divides by their distance.
    if (!std::isfinite(near_plane) || !std::isfinite(far_plane) || !(near_plane > 0.0f) ||
        !(far_plane > near_plane))
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "the planes " + zarvex_sdk::number(near_plane) + " and " +
                      zarvex_sdk::number(far_plane) + " are not finite with 0 < near < far");
    // The projection takes the eye's size in whole pixels, the same numbers zarvex_stereo_eye
    // reports for its viewport.
    const auto m = eyeProjection(stereo->fieldOfView, zarvex_sdk::pixelsOf(*stereo, eye),
                                 near_plane, far_plane);
    // The size is spelt out because an array parameter is really a pointer, and its sizeof would
    // be that of the pointer.
    std::memcpy(out_matrix, m.data(), sizeof(float) * 16);
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_stereo_distortion_mesh(const zarvex_stereo* stereo, zarvex_eye eye,
                                            uint32_t columns, uint32_t rows,
                                            zarvex_mesh** out_mesh) {
  return guarded(__func__, [&](const char* fn) {
    if (!stereo) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "stereo is NULL");
    if (!out_mesh) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_mesh is NULL");
    if (!zarvex_sdk::validEye(eye))
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn, zarvex_sdk::eyeProblem(eye));
    constexpr auto kMax = static_cast<uint32_t>(kMaxDistortionMeshCells);
    // The upper limit is checked while the counts are still unsigned, so the casts to int further
    // down cannot turn a huge value negative.
    if (columns < 1 || rows < 1 || columns > kMax || rows > kMax)
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "a grid of " + std::to_string(columns) + " x " + std::to_string(rows) +
                      " cells is not 1 to " + std::to_string(kMax) + " each way");
    const EyePixels pixels = zarvex_sdk::pixelsOf(*stereo, eye);
    // A screen that passed its own check can still leave an eye without a whole pixel, and there
    // is nothing to lay a grid over then.
    if (pixels.width < 1 || pixels.height < 1)
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn, "the eye's viewport has no pixels");
    const LensCoefficients lens{stereo->viewer.k, stereo->viewer.kcube};
    std::optional<DistortionMesh> mesh =
        makeDistortionMesh(lens, pixels.width, pixels.height, static_cast<int>(columns),
                           static_cast<int>(rows));
    // Reported as unsupported and not as an invalid argument: the coefficients were accepted as
    // finite numbers, but no grid can express this lens.
    if (!mesh)
      return fail(ZARVEX_ERROR_UNSUPPORTED, fn,
                  "the lens coefficients " + zarvex_sdk::number(lens.k) + " and " +
                      zarvex_sdk::number(lens.kcube) +
                      " fold the eye's picture onto itself: no mesh can draw it");
    *out_mesh = new zarvex_mesh{std::move(*mesh)};
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_mesh_data_get(const zarvex_mesh* mesh, zarvex_mesh_data* out_data) {
  return guarded(__func__, [&](const char* fn) {
    if (!mesh) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "mesh is NULL");
    if (!out_data) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_data is NULL");
    // Each vertex takes four floats, so 8 floats are reported as 2 vertices. The pointers lead
    // into the mesh and end with zarvex_mesh_destroy.
    const DistortionMesh& m = mesh->mesh;
    *out_data = {m.vertices.data(), static_cast<uint32_t>(m.vertices.size() / 4), m.indices.data(),
                 static_cast<uint32_t>(m.indices.size())};
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_mesh_destroy(zarvex_mesh* mesh) {
  return guarded(__func__, [&](const char*) {
    delete mesh;
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_stereo_lens_shader(const zarvex_stereo* stereo, zarvex_lens_shader* out_shader) {
  return guarded(__func__, [&](const char* fn) {
    if (!stereo) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "stereo is NULL");
    // The coefficients written below are the viewer's at the time of this call, so they must be
    // fetched again after zarvex_stereo_set_viewer. The sources and names do not depend on the
    // stereo object.
    if (!out_shader) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_shader is NULL");
    *out_shader = {zarvex_sdk::kVertexSource,
                   zarvex_sdk::kLensCorrectionFragmentSource,
                   zarvex_sdk::kTextureUniform,
                   kLensStrengthXParameter,
                   kLensStrengthYParameter,
                   stereo->viewer.k,
                   stereo->viewer.kcube};
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_gaze_create(float dwell_seconds, zarvex_gaze** out_gaze) {
  return guarded(__func__, [&](const char* fn) {
    if (!out_gaze) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_gaze is NULL");
    // The dwell time is fixed for the object's life; another time needs another object.
    if (!std::isfinite(dwell_seconds) || dwell_seconds <= 0.0f)
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "the dwell time " + zarvex_sdk::number(dwell_seconds) +
                      " s is not a finite number above 0");
    *out_gaze = new zarvex_gaze{GazeDwell(dwell_seconds)};
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_gaze_destroy(zarvex_gaze* gaze) {
  return guarded(__func__, [&](const char*) {
    delete gaze;
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_gaze_update(zarvex_gaze* gaze, uint64_t target, float frame_seconds,
                                 zarvex_gaze_state* out_state) {
  return guarded(__func__, [&](const char* fn) {
    if (!gaze) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "gaze is NULL");
    if (!out_state) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_state is NULL");
    // A frame time of 0 is allowed, unlike a dwell time of 0; negative time is refused because it
    // would run the dwell backwards.
    if (!std::isfinite(frame_seconds) || frame_seconds < 0.0f)
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "the frame time " + zarvex_sdk::number(frame_seconds) +
                      " s is not a finite number of 0 or more");
    // The dwell state lives in the object, so this is called once per frame, with that frame's
    // target and duration. The flags come back as 0 or 1 for C.
    const GazeDwell::Frame frame = gaze->dwell.update(target, frame_seconds);
    *out_state = {frame.ringShown ? 1 : 0, frame.fill, frame.clicked ? 1 : 0, frame.target};
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_tracker_settings_default(zarvex_tracker_settings* out_settings) {
  return guarded(__func__, [&](const char* fn) {
    // Meant as a starting point: the caller changes what it needs and passes the struct to
    // zarvex_tracker_create, which keeps its own copy.
    if (!out_settings) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_settings is NULL");
    *out_settings = {1, 0, ZARVEX_AXES_PHONE_LANDSCAPE_LEFT};
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_tracker_create(const zarvex_tracker_settings* settings,
                                    zarvex_tracker** out_tracker) {
  return guarded(__func__, [&](const char* fn) {
    if (!settings) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "settings is NULL");
    if (!out_tracker) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_tracker is NULL");
    // Only 0 and 1 pass. Any other number is refused instead of being taken as true, which also
    // catches a struct that was never filled in with sensible values.
    const auto flag = [](int32_t v) { return v == 0 || v == 1; };
    if (!flag(settings->anti_drift) || !flag(settings->compass))
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "anti_drift " + std::to_string(settings->anti_drift) + " and compass " +
                      std::to_string(settings->compass) + " must each be 0 or 1");
    if (settings->axes != ZARVEX_AXES_PHONE_LANDSCAPE_LEFT && settings->axes != ZARVEX_AXES_Z_UP)
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "the axes " + std::to_string(settings->axes) +
                      " are neither ZARVEX_AXES_PHONE_LANDSCAPE_LEFT (0) nor ZARVEX_AXES_Z_UP (1)");
    auto tracker = std::make_unique<zarvex_tracker>();
    tracker->settings = *settings;
    // Only two axis values get past the check above, so whatever is not Z_UP here is the phone's
    // landscape layout.
    tracker->axes = settings->axes == ZARVEX_AXES_Z_UP ? sim::SensorAxes::ZUp
                                                       : sim::SensorAxes::PhoneLandscapeLeft;
    *out_tracker = tracker.release();
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_tracker_destroy(zarvex_tracker* tracker) {
  return guarded(__func__, [&](const char*) {
    delete tracker;
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_tracker_add_imu_samples(zarvex_tracker* tracker,
                                             const zarvex_imu_sample* samples, uint32_t count) {
  return guarded(__func__, [&](const char* fn) {
    return zarvex_sdk::queueSamples(
        tracker, samples, count, zarvex_tracker::Source::Imu, fn,
        [](const zarvex_imu_sample& in) -> const char* {
          // The magnetometer is checked even when the compass setting is off, so a caller without
          // one should send zeros: a zero field counts as no heading in the frame.
          return zarvex_sdk::finite3(in.gyro_deg_per_s) && zarvex_sdk::finite3(in.accel_g) &&
                         zarvex_sdk::finite3(in.mag_ut)
                     ? nullptr
                     : "has a reading that is not finite";
        },
        [](const zarvex_imu_sample& in, zarvex_tracker::Pending& out) {
          // The matrix of the queued entry stays all zero and is not read, because `take` looks at
          // the source first.
          out.sample.time = in.time_s;
          zarvex_sdk::setVec(out.sample.gyro, in.gyro_deg_per_s);
          zarvex_sdk::setVec(out.sample.accel, in.accel_g);
          zarvex_sdk::setVec(out.sample.mag, in.mag_ut);
        });
  });
}

zarvex_status zarvex_tracker_add_head_matrices(zarvex_tracker* tracker,
                                               const zarvex_head_matrix_sample* samples,
                                               uint32_t count) {
  return guarded(__func__, [&](const char* fn) {
    return zarvex_sdk::queueSamples(
        tracker, samples, count, zarvex_tracker::Source::HeadMatrix, fn,
        [](const zarvex_head_matrix_sample& in) -> const char* {
          // All sixteen values are checked, before they are used in the trial conversion below.
          for (float value : in.matrix)
            if (!std::isfinite(value)) return "has a matrix value that is not finite";
          if (!zarvex_sdk::finite3(in.accel_g) || !zarvex_sdk::finite3(in.mag_ut))
            return "has a reading that is not finite";
          // Finite values near the float range still overflow in the rotation's sums.
          const engine::Quat q = RigHeadTracker::QuaternionFromMatrix(
              RigHeadTracker::HeadMatrixToScene(std::span<const float, 16>(in.matrix)));
          // The conversion tried here is the one libraryRotation runs later, so a matrix that
          // would give a rotation that is not finite is refused before it can reach the head
          // tracker.
          if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
              !std::isfinite(q.w))
            return "has matrix values too large for a rotation";
          return nullptr;
        },
        [](const zarvex_head_matrix_sample& in, zarvex_tracker::Pending& out) {
          // The gyro is left at its initial value, since `take` uses only the matrix for this
          // source.
          std::copy(std::begin(in.matrix), std::end(in.matrix), out.matrix.begin());
          out.sample.time = in.time_s;
          zarvex_sdk::setVec(out.sample.accel, in.accel_g);
          zarvex_sdk::setVec(out.sample.mag, in.mag_ut);
        });
  });
}

zarvex_status zarvex_tracker_head_rotation(zarvex_tracker* tracker, double time_s,
                                           zarvex_head_pose* out_pose) {
  return guarded(__func__, [&](const char* fn) {
    if (!tracker) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "tracker is NULL");
    if (!out_pose) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_pose is NULL");
    // The first frame may be at any finite time. After that the same time may be asked for again,
    // which runs a frame with a step of 0, but an earlier one is refused.
    if (!std::isfinite(time_s) || (tracker->started && time_s < tracker->lastFrame))
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "the time " + zarvex_sdk::number(static_cast<float>(time_s)) +
                      " s is not finite, or before the last frame's " +
                      zarvex_sdk::number(static_cast<float>(tracker->lastFrame)) + " s");
    // This is where queued samples are consumed: asking for a pose changes the tracker, so a call
    // per displayed frame is expected, not one per reader of the pose.
    tracker->frame(time_s);
    // The recentring is applied on the left, on top of the tracked rotation, and only to the value
    // given out; `shown` stays as the head tracker made it.
    const engine::Quat q = tracker->recentred * tracker->shown;
    zarvex_head_pose pose{};
    pose.rotation[0] = q.x;
    pose.rotation[1] = q.y;
    pose.rotation[2] = q.z;
    pose.rotation[3] = q.w;
    // Yaw and drift are the head tracker's own values, so recentring does not change them,
    // although it does change the rotation above.
    pose.yaw_deg = tracker->head.rotationY;
    pose.yaw_drift_deg_per_s = tracker->head.gyroBias;
    *out_pose = pose;
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_rotation_matrix(const float rotation[4], float out_matrix[16]) {
  return guarded(__func__, [&](const char* fn) {
    if (!rotation) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "rotation is NULL");
    if (!out_matrix) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "out_matrix is NULL");
    const engine::Quat q = engine::quatXYZW(rotation[0], rotation[1], rotation[2], rotation[3]);
    // The length tells both bad inputs apart from good ones: it is 0 for an all-zero quaternion
    // and not finite when a component is not, or when the sum of squares overflows.
    const float length = glm::length(q);
    if (!std::isfinite(length) || !(length > 0.0f))
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "the rotation's length " + zarvex_sdk::number(length) +
                      " is not a finite number above 0");
    // Dividing by the length lets callers pass a rotation that is not quite of unit length: (0, 0,
    // 0, 2) becomes (0, 0, 0, 1) and gives the identity matrix.
    const glm::mat4 m = glm::mat4_cast(q / length);
    // GLM stores matrices by column, so the first four floats written are the first column.
    std::memcpy(out_matrix, &m[0][0], sizeof(float) * 16);
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_tracker_recenter(zarvex_tracker* tracker) {
  return guarded(__func__, [&](const char* fn) {
    if (!tracker) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "tracker is NULL");
    // Worked out from the latest frame's unrecentred rotation, so calling it twice between frames
    // gives the same centre. Before the first frame it works from the identity. The new centre
    // shows in the next pose asked for.
    tracker->recentred = RigHeadTracker::recentring(tracker->shown);
    return ZARVEX_OK;
  });
}

}  // extern "C"
