/* A plain C program on the installed C API: lays out both eyes of the 55 mm viewer on a
 * 1920x1080 phone of 420 dpi, makes the left eye's distortion mesh, reads the lens shader,
 * rests a gaze on one target until it clicks, and checks that a bad call says why. It prints
 * one line per check and exits 1 when any of them fails. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <zarvex.h>

static int failures = 0;

static void check(int holds, const char *what) {
  printf("%s: %s\n", holds ? "ok" : "FAILED", what);
  if (!holds) ++failures;
}

int main(void) {
  zarvex_viewer viewer;
  zarvex_screen screen = {1920, 1080, 420.0f};
  zarvex_stereo *stereo = NULL;
  zarvex_eye_view left, right;
  zarvex_mesh *mesh = NULL;
  zarvex_mesh_data data;
  zarvex_lens_shader shader;
  zarvex_gaze *gaze = NULL;
  zarvex_gaze_state state;
  float projection[16];
  int frame, clicked_at = -1;

  check(zarvex_viewer_profile("zarvex", &viewer) == ZARVEX_OK && viewer.lens_distance_mm == 55.0f,
        "the zarvex profile is 55 mm");
  if (zarvex_stereo_create(&viewer, &screen, &stereo) != ZARVEX_OK) {
    printf("FAILED: zarvex_stereo_create: %s\n", zarvex_last_error());
    return 1;
  }
  check(zarvex_stereo_eye(stereo, ZARVEX_EYE_LEFT, &left) == ZARVEX_OK &&
            zarvex_stereo_eye(stereo, ZARVEX_EYE_RIGHT, &right) == ZARVEX_OK,
        "both eyes are laid out");
  check(fabsf(left.viewport[0] - 0.0263f) < 1e-4f && fabsf(left.viewport[2] - 0.4737f) < 1e-4f &&
            fabsf(right.viewport[0] - 0.5f) < 1e-4f && fabsf(right.viewport[1] - 0.0790f) < 1e-4f,
        "each eye's viewport is centred on its lens");
  check(left.eye_from_head[0] < 0.0f && right.eye_from_head[0] > 0.0f, "the eyes sit to each side");
  check(zarvex_stereo_projection(stereo, ZARVEX_EYE_LEFT, 0.05f, 100.0f, projection) == ZARVEX_OK &&
            projection[11] == 1.0f,
        "the projection looks along +z");

  check(zarvex_stereo_distortion_mesh(stereo, ZARVEX_EYE_LEFT, 40, 40, &mesh) == ZARVEX_OK &&
            zarvex_mesh_data_get(mesh, &data) == ZARVEX_OK && data.vertex_count == 41 * 41 &&
            data.index_count == 40 * 40 * 6,
        "a 40 x 40 distortion mesh");
  zarvex_mesh_destroy(mesh);
  check(zarvex_stereo_lens_shader(stereo, &shader) == ZARVEX_OK &&
            strstr(shader.fragment_source, shader.k_uniform) != NULL && shader.k == 0.55f,
        "the lens shader and its parameters");

  zarvex_gaze_create(ZARVEX_GAZE_DEFAULT_DWELL_SECONDS, &gaze);
  for (frame = 1; frame <= 200 && clicked_at < 0; ++frame) {
    zarvex_gaze_update(gaze, 42u, 1.0f / 64.0f, &state);
    if (state.clicked && state.clicked_target == 42u) clicked_at = frame;
  }
  check(clicked_at == 130, "a resting gaze clicks just after 2 s (frame 130 at 64 Hz)");
  zarvex_gaze_destroy(gaze);

  check(zarvex_stereo_projection(stereo, ZARVEX_EYE_LEFT, 1.0f, 0.5f, projection) ==
                ZARVEX_ERROR_INVALID_ARGUMENT &&
            strstr(zarvex_last_error(), "zarvex_stereo_projection") != NULL,
        "a bad call gives a status and says why");
  zarvex_stereo_destroy(stereo);
  return failures == 0 ? 0 : 1;
}
