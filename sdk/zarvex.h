/*
 * zarvex.h: the Zarvex toolkit for a phone in a head-mounted viewer, for programs with an engine
 * of their own. Plain C11 (and C++), one shared library (libzarvex, pkg-config "zarvex", CMake
 * Zarvex::sdk), no global state but the per-thread error text.
 *
 *   - Head tracking: the rig's drift-corrected head tracker, fed the phone's motion sensors (or
 *     the head matrix of the phone's own fusion) by their timestamps, asked for the head's
 *     rotation at each frame's time.
 *   - Eye layout: a viewer (a built-in profile by name, or a lens distance and coefficients of
 *     your own) on a screen (pixels and density) gives each eye its viewport, centred behind its
 *     lens, its projection and its offset from the head.
 *   - Lens correction, in the form you draw with: a distortion mesh per eye, or the per-pixel
 *     shader's source and the values of its parameters.
 *   - Gaze dwell: say each frame what the gaze rests on; get the progress ring's fill and a
 *     click when the dwell completes.
 *
 * Conventions. Every call returns a zarvex_status; ZARVEX_OK is 0. On any other status nothing
 * was changed and no output was written, and zarvex_last_error() tells why. Handles come from a
 * *_create call and go back with the matching *_destroy (destroying NULL does nothing). A handle
 * may be used from one thread at a time; different handles from different threads at once.
 * Geometry is that of the toolkit's rig: left-handed, x right, y up, z forward (the eye looks
 * along +z); matrices are 4x4 column-major floats as OpenGL takes them; screen and viewport
 * positions are measured from the lower-left corner.
 */
#ifndef ZARVEX_H
#define ZARVEX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum zarvex_status {
  ZARVEX_OK = 0,
  /* A handle or an output pointer is NULL. */
  ZARVEX_ERROR_NULL_ARGUMENT = 1,
  /* A number is not finite or out of its range, a size is zero, an eye is neither eye. */
  ZARVEX_ERROR_INVALID_ARGUMENT = 2,
  /* No built-in viewer profile has that name. */
  ZARVEX_ERROR_UNKNOWN_NAME = 3,
  /* The lens coefficients fold the picture onto itself (a strong pincushion: its corners are
   * shown nowhere), so no distortion mesh can draw it; the per-pixel shader still can. */
  ZARVEX_ERROR_UNSUPPORTED = 4,
  ZARVEX_ERROR_OUT_OF_MEMORY = 5,
  /* A fault inside the library; the text says what. */
  ZARVEX_ERROR_INTERNAL = 6
} zarvex_status;

/* Why the last call made on this thread failed, or "" when it succeeded. The text stays valid
 * until the next call on this thread; never NULL. */
const char *zarvex_last_error(void);

/* An eye: ZARVEX_EYE_LEFT or ZARVEX_EYE_RIGHT. A plain integer, so that any value a caller
 * passes is one the library can check. */
typedef int32_t zarvex_eye;
enum { ZARVEX_EYE_LEFT = 0, ZARVEX_EYE_RIGHT = 1 };

/* ---- Head tracking ----------------------------------------------------------------------- */

/* The toolkit's head tracker: a sensor fusion (the gyroscope integrated, its tilt held to the
 * accelerometer's gravity, its bias learned while the phone is still), then the rig's own yaw
 * integration with a drift estimate (the mean of 128 yaw rates sampled while the head is still
 * for a full second, recomputed every 0.2 s) and, when asked, a pull towards the compass while
 * its field is undisturbed. Its yaw 0 is the heading of the first sample until a recentring. */
typedef struct zarvex_tracker zarvex_tracker;

/* How the phone's sensor axes sit on the head. A plain integer, as zarvex_eye. */
typedef int32_t zarvex_sensor_axes;
enum {
  /* An Android phone's axes (x right, y up along the screen in portrait, z out of the screen),
   * the phone lying in the viewer in landscape with its top edge on the left. */
  ZARVEX_AXES_PHONE_LANDSCAPE_LEFT = 0,
  /* A sensor lying flat on the head: z up, x forward, y to the left. */
  ZARVEX_AXES_Z_UP = 1
};

typedef struct zarvex_tracker_settings {
  /* 1: learn and take out the yaw drift (the rig's default); 0: integrate the yaw as it comes. */
  int32_t anti_drift;
  /* 1: pull the yaw towards the compass heading of the samples' magnetometer readings (a sample
   * whose field is all zeros has no heading and does not pull); 0: no compass. */
  int32_t compass;
  zarvex_sensor_axes axes;
} zarvex_tracker_settings;

/* The rig's defaults: anti-drift on, compass off, an Android phone in landscape. */
zarvex_status zarvex_tracker_settings_default(zarvex_tracker_settings *out_settings);

/* One reading of the motion sensors, in the axes of the settings. Times in seconds on any clock
 * that the frame times below use too, each after the one before. */
typedef struct zarvex_imu_sample {
  double time_s;
  /* Rotation rate, degrees per second, right-handed about each axis. */
  float gyro_deg_per_s[3];
  /* Proper acceleration in g: at rest a level phone's up axis reads +1. */
  float accel_g[3];
  /* Magnetic field in microtesla; zeros when there is no magnetometer. */
  float mag_ut[3];
} zarvex_imu_sample;

/* The head matrix of the phone's own sensor fusion, in place of the gyroscope: a 4x4 rotation,
 * row-major (m[4r + c]), in the head's right-handed frame (x right, y up, z towards the viewer),
 * with the accelerometer and magnetometer readings of the same instant (sensor axes as above). */
typedef struct zarvex_head_matrix_sample {
  double time_s;
  float matrix[16];
  float accel_g[3];
  float mag_ut[3];
} zarvex_head_matrix_sample;

zarvex_status zarvex_tracker_create(const zarvex_tracker_settings *settings,
                                    zarvex_tracker **out_tracker);
zarvex_status zarvex_tracker_destroy(zarvex_tracker *tracker);
/* Queues `count` samples (count 0 does nothing) to be taken by the head rotation calls whose
 * time is at or after theirs. All or none are queued: each must be finite and later than the
 * last one queued. A tracker fed head matrices takes no IMU samples, and the other way round; at
 * most 65536 samples wait at a time. */
zarvex_status zarvex_tracker_add_imu_samples(zarvex_tracker *tracker,
                                             const zarvex_imu_sample *samples, uint32_t count);
zarvex_status zarvex_tracker_add_head_matrices(zarvex_tracker *tracker,
                                               const zarvex_head_matrix_sample *samples,
                                               uint32_t count);

typedef struct zarvex_head_pose {
  /* The head's rotation in the scene: x, y, z, w of a unit quaternion (left-handed, y up, the
   * head looking along +z at rotation 0). */
  float rotation[4];
  /* The tracker's own yaw (degrees in [-180, 180], growing as the head turns right) and its
   * drift estimate (degrees per second of that yaw). */
  float yaw_deg;
  float yaw_drift_deg_per_s;
} zarvex_head_pose;

/* One frame at `time_s` (finite, not before the last frame's): takes the samples up to that
 * time, then runs the frame's update, as the rig does once per frame. Call it once per frame.
 * The first call starts the tracker (a frame of no duration): the drift estimate is recomputed
 * 0.1 s after it and every 0.2 s from then on, and with the compass on its reference heading is
 * taken at the first frame 0.1 s after it. */
zarvex_status zarvex_tracker_head_rotation(zarvex_tracker *tracker, double time_s,
                                           zarvex_head_pose *out_pose);
/* A rotation (x, y, z, w, as in zarvex_head_pose) as a column-major 4x4 matrix, world from head;
 * its transpose is the view rotation. The quaternion need not be of unit length; a zero one is
 * refused. */
zarvex_status zarvex_rotation_matrix(const float rotation[4], float out_matrix[16]);
/* From now on the direction the head faces in the last frame is the forward one: the poses turn
 * about the vertical by minus its yaw. */
zarvex_status zarvex_tracker_recenter(zarvex_tracker *tracker);

/* ---- Viewer and screen ------------------------------------------------------------------- */

/* A viewer: the distance between its lens centres in millimetres (below 1: no viewer, each eye
 * gets its half of the screen) and the two coefficients of its lens correction. */
typedef struct zarvex_viewer {
  float lens_distance_mm;
  float k;
  float kcube;
} zarvex_viewer;

/* The built-in profiles, in the order of the toolkit's setup panel: "fullscreen" (0 mm),
 * "zarvex" (55 mm), "cardboard" (56 mm), "gearvr" (60 mm), each with k = kcube = 0.55. */
zarvex_status zarvex_viewer_profile_count(uint32_t *out_count);
/* The name of profile `index` (below the count); the text is the library's and never changes. */
zarvex_status zarvex_viewer_profile_name(uint32_t index, const char **out_name);
zarvex_status zarvex_viewer_profile(const char *name, zarvex_viewer *out_viewer);

/* The phone's screen in landscape: its size in pixels and its density in pixels per inch. */
typedef struct zarvex_screen {
  int32_t width_px;
  int32_t height_px;
  float dpi;
} zarvex_screen;

/* ---- Stereo layout ----------------------------------------------------------------------- */

/* A viewer on a screen, with the eyes' separation and field of view. */
typedef struct zarvex_stereo zarvex_stereo;

/* Copies both structs. The eyes start as the rig's: 0.7 scene units apart and a vertical field
 * of view of 80 degrees. A screen needs sizes and a density above 0; a viewer a lens distance
 * of 0 or more, all finite. A lens-centred layout needs a screen whose diagonal is 3.9 to 7.1
 * inches; another screen gives the half-screen layout. */
zarvex_status zarvex_stereo_create(const zarvex_viewer *viewer, const zarvex_screen *screen,
                                   zarvex_stereo **out_stereo);
zarvex_status zarvex_stereo_destroy(zarvex_stereo *stereo);
zarvex_status zarvex_stereo_set_viewer(zarvex_stereo *stereo, const zarvex_viewer *viewer);
zarvex_status zarvex_stereo_set_screen(zarvex_stereo *stereo, const zarvex_screen *screen);
/* The distance between the eyes in your scene's units (above 0; 0.064 for metres). */
zarvex_status zarvex_stereo_set_eye_separation(zarvex_stereo *stereo, float separation);
/* Degrees, above 0 and below 180. */
zarvex_status zarvex_stereo_set_field_of_view(zarvex_stereo *stereo, float degrees);

typedef struct zarvex_eye_view {
  /* x, y, width, height in fractions of the screen. */
  float viewport[4];
  /* The same in whole pixels (each edge rounded to the nearest pixel): your glViewport. */
  int32_t viewport_px[4];
  /* Where the eye sits in head space: the eye's view matrix is the head's followed by a move
   * by minus this offset. */
  float eye_from_head[3];
} zarvex_eye_view;

zarvex_status zarvex_stereo_eye(const zarvex_stereo *stereo, zarvex_eye eye,
                                zarvex_eye_view *out_view);
/* The eye's perspective for planes `near_plane` and `far_plane` (0 < near < far, finite): clip
 * depth -1 at the near plane, +1 at the far one. */
zarvex_status zarvex_stereo_projection(const zarvex_stereo *stereo, zarvex_eye eye,
                                       float near_plane, float far_plane, float out_matrix[16]);

/* ---- Lens correction: a mesh ------------------------------------------------------------- */

/* A grid over the eye's picture, each vertex placed where the lens correction shows it. Draw
 * the eye's picture (its texture, sampled with clamp to edge) through it into the eye's
 * viewport, cleared to black: what falls outside the picture stays black. */
typedef struct zarvex_mesh zarvex_mesh;

typedef struct zarvex_mesh_data {
  /* Four floats per vertex: x, y in -1 .. 1 across the eye's viewport (normalized device
   * coordinates with glViewport set to the eye's viewport_px), u, v in 0 .. 1 of the picture
   * (v up). */
  const float *vertices;
  uint32_t vertex_count;
  /* Triangles, counter-clockwise. */
  const uint32_t *indices;
  uint32_t index_count;
} zarvex_mesh_data;

/* A grid of columns x rows cells (each 1 to 1024): (columns + 1) x (rows + 1) vertices. 40 x 40
 * keeps every point within half a pixel of where the shader puts it on a phone's eye. */
zarvex_status zarvex_stereo_distortion_mesh(const zarvex_stereo *stereo, zarvex_eye eye,
                                            uint32_t columns, uint32_t rows,
                                            zarvex_mesh **out_mesh);
/* The arrays stay valid, unchanged, until the mesh is destroyed. */
zarvex_status zarvex_mesh_data_get(const zarvex_mesh *mesh, zarvex_mesh_data *out_data);
zarvex_status zarvex_mesh_destroy(zarvex_mesh *mesh);

/* ---- Lens correction: the per-pixel shader ----------------------------------------------- */

/* GLSL ES 3.00 sources of the toolkit's own lens correction. Draw a quad over the eye's
 * viewport with attribute 0 (vec2) the position in -1 .. 1 and attribute 1 (vec2) the texture
 * coordinate in 0 .. 1; bind the eye's picture to the sampler named `texture_uniform` and set
 * the two floats named `k_uniform` and `kcube_uniform` to `k` and `kcube`. All texts are the
 * library's and never change. */
typedef struct zarvex_lens_shader {
  const char *vertex_source;
  const char *fragment_source;
  const char *texture_uniform;
  const char *k_uniform;
  const char *kcube_uniform;
  float k;
  float kcube;
} zarvex_lens_shader;

zarvex_status zarvex_stereo_lens_shader(const zarvex_stereo *stereo, zarvex_lens_shader *out_shader);

/* ---- Gaze dwell -------------------------------------------------------------------------- */

/* The dwell click of the toolkit's gaze module: a gaze resting on one target fills a ring for
 * the dwell time, then clicks it; a gaze that stays clicks again every 4 dwell times (the ring
 * pauses for 3 after each click). Moving to another target, or to none, starts over. */
typedef struct zarvex_gaze zarvex_gaze;

/* The gaze module's dwell time. */
#define ZARVEX_GAZE_DEFAULT_DWELL_SECONDS 2.0f
/* The target id of "nothing to click": any other value is a target of yours. */
#define ZARVEX_GAZE_NO_TARGET ((uint64_t)0)

/* `dwell_seconds`: above 0, finite. */
zarvex_status zarvex_gaze_create(float dwell_seconds, zarvex_gaze **out_gaze);
zarvex_status zarvex_gaze_destroy(zarvex_gaze *gaze);

typedef struct zarvex_gaze_state {
  /* 1 while the ring is shown; its fill is then 0 .. 1, else 0. The ring shows from the
   * second frame of a dwell. */
  int32_t ring_visible;
  float fill;
  /* 1 in the frame the dwell completes, with the target it clicked. */
  int32_t clicked;
  uint64_t clicked_target;
} zarvex_gaze_state;

/* One frame: `frame_seconds` (0 or more, finite) have passed since the last one, and the gaze
 * now rests on `target`. */
zarvex_status zarvex_gaze_update(zarvex_gaze *gaze, uint64_t target, float frame_seconds,
                                 zarvex_gaze_state *out_state);

#ifdef __cplusplus
}
#endif

#endif /* ZARVEX_H */
