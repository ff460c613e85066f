/* zarvex.h in a strict C11 translation unit: its types, macros and calls as a C program uses
 * them. Compiled only (-fsyntax-only), never run. */
#include "zarvex.h"

#include <stddef.h>

/* Takes an object of each kind from its create call through its queries to its destroy call, so
   that a changed signature, struct layout or macro shows up when this is compiled; the separate
   prototype satisfies compilers that warn about external functions without one. */
int use_every_kind(void);

int use_every_kind(void) {
  zarvex_viewer viewer;
  zarvex_screen screen = {1920, 1080, 420.0f};
  zarvex_stereo *stereo = NULL;
  zarvex_eye_view view;
  zarvex_mesh *mesh = NULL;
  zarvex_mesh_data data;
  zarvex_lens_shader shader;
  zarvex_gaze *gaze = NULL;
  zarvex_gaze_state state;
  float projection[16];
  zarvex_tracker_settings settings;
  zarvex_tracker *tracker = NULL;
  /* Positional initializers pin the member order: time, gyroscope, accelerometer, magnetometer. */
  zarvex_imu_sample sample = {0.0, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {-40.0f, 0.0f, 20.0f}};
  /* {1.0f} sets only the first matrix element; C zeroes the rest. */
  zarvex_head_matrix_sample matrix = {0.0, {1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  zarvex_head_pose pose;
  zarvex_sensor_axes axes = ZARVEX_AXES_Z_UP;
  /* Each assignment checks the call's return type; the next overwrites the value, so only the last
     status reaches the return. */
  zarvex_status status = zarvex_viewer_profile("zarvex", &viewer);
  status = zarvex_stereo_create(&viewer, &screen, &stereo);
  status = zarvex_stereo_eye(stereo, ZARVEX_EYE_LEFT, &view);
  status = zarvex_stereo_projection(stereo, ZARVEX_EYE_RIGHT, 0.05f, 100.0f, projection);
  status = zarvex_stereo_distortion_mesh(stereo, ZARVEX_EYE_LEFT, 40u, 40u, &mesh);
  status = zarvex_mesh_data_get(mesh, &data);
  status = zarvex_stereo_lens_shader(stereo, &shader);
  status = zarvex_gaze_create(ZARVEX_GAZE_DEFAULT_DWELL_SECONDS, &gaze);
  status = zarvex_gaze_update(gaze, ZARVEX_GAZE_NO_TARGET, 0.016f, &state);
  status = zarvex_tracker_settings_default(&settings);
  /* Follows the defaults call, so this choice reaches zarvex_tracker_create. */
  settings.axes = axes;
  status = zarvex_tracker_create(&settings, &tracker);
  status = zarvex_tracker_add_imu_samples(tracker, &sample, 1u);
  status = zarvex_tracker_add_head_matrices(tracker, &matrix, 0u);
  status = zarvex_tracker_head_rotation(tracker, 0.5, &pose);
  status = zarvex_tracker_recenter(tracker);
  /* Reuses the 16-float projection array as the output matrix. */
  status = zarvex_rotation_matrix(pose.rotation, projection);
  zarvex_tracker_destroy(tracker);
  zarvex_gaze_destroy(gaze);
  zarvex_mesh_destroy(mesh);
  zarvex_stereo_destroy(stereo);
  return status == ZARVEX_OK && zarvex_last_error()[0] == '\0';
}
