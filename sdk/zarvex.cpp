// The C API over the toolkit's engine-free core: the rig's eye layout and viewer profiles
// (vr/eye_layout.h, vr/viewer_profiles.h), the lens distortion (vr/lens_distortion.h) and the
// gaze module's dwell timing (interaction/gaze_dwell.h). This file only checks arguments and
// converts between the C structs and the core's types.

#include "sdk/zarvex.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "engine/render/quad_shader_interface.h"
#include "interaction/gaze_dwell.h"
#include "sdk/lens_shader_source.h"
#include "vr/eye_layout.h"
#include "vr/lens_distortion.h"
#include "vr/viewer_profiles.h"

struct zarvex_stereo {
  zarvex_viewer viewer;
  zarvex_screen screen;
  float eyeSeparation = kEyeSeparation;
  float fieldOfView = kEyeFieldOfView;
};

struct zarvex_mesh {
  DistortionMesh mesh;
};

struct zarvex_gaze {
  GazeDwell dwell;
};

// The boundary: every call runs inside `guarded`, which clears the thread's error text, catches
// whatever the C++ underneath throws (nothing crosses into C) and turns it into a status with a
// text. Checks of arguments fail through `fail`.
namespace zarvex_sdk {
namespace {

// The text zarvex_last_error() answers on this thread.
std::string& lastError() {
  thread_local std::string text;
  return text;
}

zarvex_status fail(zarvex_status status, const char* function, const std::string& why) {
  lastError() = std::string(function) + ": " + why;
  return status;
}

// `call` gets the API call's name for its error texts.
template <class Call>
zarvex_status guarded(const char* function, Call&& call) noexcept {
  try {
    lastError().clear();
    return call(function);
  } catch (const std::bad_alloc&) {
    // Short enough for the string's own buffer: setting it needs no memory.
    lastError() = "out of memory";
    return ZARVEX_ERROR_OUT_OF_MEMORY;
  } catch (const std::exception& e) {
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
constexpr const char* kTextureUniform = engine::render::kMainTextureName.data();

std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Why a viewer cannot be used, or empty.
std::string viewerProblem(const zarvex_viewer& viewer) {
  if (!std::isfinite(viewer.lens_distance_mm) || viewer.lens_distance_mm < 0.0f)
    return "the lens distance " + number(viewer.lens_distance_mm) +
           " mm is not a finite number of 0 or more";
  if (!std::isfinite(viewer.k) || !std::isfinite(viewer.kcube))
    return "the lens coefficients " + number(viewer.k) + " and " + number(viewer.kcube) +
           " are not both finite";
  return {};
}

std::string screenProblem(const zarvex_screen& screen) {
  if (screen.width_px <= 0 || screen.height_px <= 0)
    return "the screen of " + std::to_string(screen.width_px) + " x " +
           std::to_string(screen.height_px) + " pixels is empty";
  if (!std::isfinite(screen.dpi) || screen.dpi <= 0.0f)
    return "the screen density " + number(screen.dpi) + " dpi is not a finite number above 0";
  return {};
}

bool validEye(zarvex_eye eye) { return eye == ZARVEX_EYE_LEFT || eye == ZARVEX_EYE_RIGHT; }

std::string eyeProblem(zarvex_eye eye) {
  return "the eye " + std::to_string(eye) +
         " is neither ZARVEX_EYE_LEFT (0) nor ZARVEX_EYE_RIGHT (1)";
}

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

EyePixels pixelsOf(const zarvex_stereo& stereo, zarvex_eye eye) {
  return eyePixels(layoutOf(stereo, eye).viewport, stereo.screen.width_px, stereo.screen.height_px);
}

}  // namespace
}  // namespace zarvex_sdk

using zarvex_sdk::fail;
using zarvex_sdk::guarded;

extern "C" {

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
    const ViewerProfile* profile = findViewerProfile(name);
    if (!profile) {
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
    auto stereo = std::make_unique<zarvex_stereo>();
    stereo->viewer = *viewer;
    stereo->screen = *screen;
    *out_stereo = stereo.release();
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_stereo_destroy(zarvex_stereo* stereo) {
  return guarded(__func__, [&](const char*) {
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
    stereo->screen = *screen;
    return ZARVEX_OK;
  });
}

zarvex_status zarvex_stereo_set_eye_separation(zarvex_stereo* stereo, float separation) {
  return guarded(__func__, [&](const char* fn) {
    if (!stereo) return fail(ZARVEX_ERROR_NULL_ARGUMENT, fn, "stereo is NULL");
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
    if (!std::isfinite(near_plane) || !std::isfinite(far_plane) || !(near_plane > 0.0f) ||
        !(far_plane > near_plane))
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "the planes " + zarvex_sdk::number(near_plane) + " and " +
                      zarvex_sdk::number(far_plane) + " are not finite with 0 < near < far");
    const auto m = eyeProjection(stereo->fieldOfView, zarvex_sdk::pixelsOf(*stereo, eye),
                                 near_plane, far_plane);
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
    if (columns < 1 || rows < 1 || columns > kMax || rows > kMax)
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "a grid of " + std::to_string(columns) + " x " + std::to_string(rows) +
                      " cells is not 1 to " + std::to_string(kMax) + " each way");
    const EyePixels pixels = zarvex_sdk::pixelsOf(*stereo, eye);
    if (pixels.width < 1 || pixels.height < 1)
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn, "the eye's viewport has no pixels");
    const LensCoefficients lens{stereo->viewer.k, stereo->viewer.kcube};
    std::optional<DistortionMesh> mesh =
        makeDistortionMesh(lens, pixels.width, pixels.height, static_cast<int>(columns),
                           static_cast<int>(rows));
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
    if (!std::isfinite(frame_seconds) || frame_seconds < 0.0f)
      return fail(ZARVEX_ERROR_INVALID_ARGUMENT, fn,
                  "the frame time " + zarvex_sdk::number(frame_seconds) +
                      " s is not a finite number of 0 or more");
    const GazeDwell::Frame frame = gaze->dwell.update(target, frame_seconds);
    *out_state = {frame.ringShown ? 1 : 0, frame.fill, frame.clicked ? 1 : 0, frame.target};
    return ZARVEX_OK;
  });
}

}  // extern "C"
