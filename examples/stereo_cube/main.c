/* stereo_cube: the Zarvex C API in a plain C program on SDL2 and OpenGL ES 3.
 *
 * It replays an IMU recording (the toolkit's synthetic one, or a file given) through the head
 * tracker at 60 frames per second and draws a lit cube, 4 m ahead of where the head first looked,
 * in both eyes of the 55 mm viewer: each eye into a picture of its own, then the picture through
 * the eye's distortion mesh into the eye's lens-centred viewport. With a display it opens a
 * window and replays in real time; without one (or with --headless) it renders through EGL
 * alone, as fast as it can. --screenshot writes the last frame as a PNG.
 *
 * The recording is the toolkit's CSV: "# axes: ..." comments, a header line, then one line per
 * gyroscope sample: time_s, gyroscope (deg/s), accelerometer (g), magnetometer (uT). */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <SDL.h>
#include <math.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zarvex.h>

#ifndef STEREO_CUBE_DEFAULT_IMU
/* A relative path, looked up from the working directory; a build can define another one. */
#define STEREO_CUBE_DEFAULT_IMU "imu_sample.csv"
#endif

typedef struct options {
  /* The strings point into argv or at literals, so nothing here is freed. */
  const char *imu;
  const char *screenshot;
  const char *viewer;
  int width, height;
  float dpi;
  double seconds; /* of the recording to replay; below 0: all of it */
  int headless;
} options;

static void usage(FILE *to) {
  fprintf(to,
          "usage: stereo_cube [--imu FILE] [--seconds S] [--screenshot OUT.png] [--headless]\n"
          "                   [--size WIDTHxHEIGHT] [--dpi DPI] [--viewer NAME]\n"
          "Replays an IMU recording (default: %s) through the Zarvex head tracker\n"
          "and draws a lit cube in both eyes with lens correction. --seconds stops the replay\n"
          "that far into the recording; --screenshot writes the last frame; --headless (or no\n"
          "display) renders through EGL without a window. Defaults: 1920x1080 at 420 dpi, the\n"
          "\"zarvex\" viewer.\n",
          STEREO_CUBE_DEFAULT_IMU);
}

/* Fills in the defaults, then lets the arguments override them; a repeated option keeps its last
   value. Returns 0 after printing the reason, and main then adds the usage text and exits with 2. */
static int parse_options(int argc, char **argv, options *o) {
  int i;
  o->imu = STEREO_CUBE_DEFAULT_IMU;
  o->screenshot = NULL;
  o->viewer = "zarvex";
  o->width = 1920;
  o->height = 1080;
  o->dpi = 420.0f;
  o->seconds = -1.0;
  o->headless = 0;
  for (i = 1; i < argc; ++i) {
    const char *a = argv[i];
    /* Null when the option is the last argument; this is reported further down, once the option is
       known to take a value. */
    const char *value = i + 1 < argc ? argv[i + 1] : NULL;
    if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
      usage(stdout);
      exit(0);
    } else if (strcmp(a, "--headless") == 0) {
      o->headless = 1;
      continue;
    }
    /* Unknown names are refused before the value is looked at, so the chain below deals with known
       options only and its final else can be --seconds. */
    if (strcmp(a, "--imu") != 0 && strcmp(a, "--screenshot") != 0 && strcmp(a, "--viewer") != 0 &&
        strcmp(a, "--size") != 0 && strcmp(a, "--dpi") != 0 && strcmp(a, "--seconds") != 0) {
      fprintf(stderr, "stereo_cube: unknown option %s\n", a);
      return 0;
    }
    if (!value) {
      fprintf(stderr, "stereo_cube: %s needs a value\n", a);
      return 0;
    }
    ++i;
    if (strcmp(a, "--imu") == 0) {
      o->imu = value;
    } else if (strcmp(a, "--screenshot") == 0) {
      o->screenshot = value;
    } else if (strcmp(a, "--viewer") == 0) {
      o->viewer = value;
    } else if (strcmp(a, "--size") == 0) {
      /* Both numbers must be read and lie in range: 1920x1080 passes, while 1920 alone gives one
         conversion and is refused. */
      if (sscanf(value, "%dx%d", &o->width, &o->height) != 2 || o->width < 16 ||
          o->height < 16 || o->width > 8192 || o->height > 8192) {
        fprintf(stderr, "stereo_cube: --size %s is not WIDTHxHEIGHT, 16 to 8192 each\n", value);
        return 0;
      }
    } else if (strcmp(a, "--dpi") == 0) {
      o->dpi = strtof(value, NULL);
      /* Written as a negated range so that a NaN, for which every comparison is false, is refused
         too. Text that is no number gives 0 and fails as well. */
      if (!(o->dpi > 0.0f && o->dpi < 10000.0f)) {
        fprintf(stderr, "stereo_cube: --dpi %s is not a density above 0\n", value);
        return 0;
      }
    } else {
      o->seconds = strtod(value, NULL);
      /* The negation also refuses NaN. Since negative values cannot be entered, the default of -1
         keeps its meaning of the whole recording. */
      if (!(o->seconds >= 0.0)) {
        fprintf(stderr, "stereo_cube: --seconds %s is not 0 or more\n", value);
        return 0;
      }
    }
  }
  return 1;
}

/* ---- The recording ------------------------------------------------------------------------ */

typedef struct recording {
  /* Allocated by read_recording and freed at the end of main; times rise strictly from one sample
     to the next. */
  zarvex_imu_sample *samples;
  size_t count;
  zarvex_sensor_axes axes;
} recording;

/* Reads the CSV into a growing array. A malformed line is counted and skipped, so one bad row does
   not end the replay; a file that yields no sample at all is a failure. main relies on this when
   it reads the first and last sample. */
static int read_recording(const char *path, recording *r) {
  char line[1024];
  size_t capacity = 0, skipped = 0;
  int header_seen = 0;
  FILE *file = fopen(path, "r");
  memset(r, 0, sizeof *r);
  /* Holds unless a comment line names the z-up axes. */
  r->axes = ZARVEX_AXES_PHONE_LANDSCAPE_LEFT;
  if (!file) {
    perror(path);
    return 0;
  }
  while (fgets(line, sizeof line, file)) {
    zarvex_imu_sample s;
    char *at = line, *end;
    float *fields[9];
    int i, ok = 1;
    if (line[0] == '#') {
      if (strstr(line, "axes:") && strstr(line, "z-up")) r->axes = ZARVEX_AXES_Z_UP;
      continue;
    }
    /* Only the first line that is not a comment can be the header. If it does not begin with the
       time column's name it is read as data, so a file without a header loses no sample. */
    if (!header_seen) {
      header_seen = 1;
      if (strncmp(line, "time_s,", 7) == 0) continue;
    }
    s.time_s = strtod(at, &end);
    /* strtod leaves `end` at the start when it finds no number, which is how an empty or textual
       field is told from a real 0. */
    ok = end != at;
    for (i = 0; i < 3; ++i) {
      /* Lays the nine targets out in column order: 0 to 2 gyroscope, 3 to 5 accelerometer, 6 to 8
         magnetometer. */
      fields[i] = &s.gyro_deg_per_s[i];
      fields[3 + i] = &s.accel_g[i];
      fields[6 + i] = &s.mag_ut[i];
    }
    for (i = 0; i < 9 && ok; ++i) {
      at = end;
      /* Each value must follow its comma directly after the previous number ended, so a row with
         too few columns fails here. Text after the ninth value is not looked at. */
      ok = *at == ',';
      if (ok) {
        *fields[i] = strtof(at + 1, &end);
        ok = end != at + 1 && isfinite(*fields[i]);
      }
    }
    /* Time has to rise strictly: of the times 0.00, 0.01, 0.01, 0.02 the third is skipped and
       three samples stay. The negated comparison refuses a NaN time as well. */
    if (!ok || !isfinite(s.time_s) || (r->count > 0 && !(s.time_s > r->samples[r->count - 1].time_s))) {
      ++skipped;
      continue;
    }
    if (r->count == capacity) {
      zarvex_imu_sample *grown;
      /* Doubling keeps reallocations few: 10000 samples need three blocks, of 4096, 8192 and
         16384. */
      capacity = capacity ? 2 * capacity : 4096;
      grown = realloc(r->samples, capacity * sizeof *grown);
      if (!grown) {
        fclose(file);
        fprintf(stderr, "stereo_cube: out of memory reading %s\n", path);
        return 0;
      }
      r->samples = grown;
    }
    r->samples[r->count++] = s;
  }
  fclose(file);
  if (skipped) fprintf(stderr, "stereo_cube: %s: %zu bad lines skipped\n", path, skipped);
  if (r->count == 0) {
    fprintf(stderr, "stereo_cube: %s holds no samples\n", path);
    return 0;
  }
  return 1;
}

/* ---- Small matrix helpers (column-major, as OpenGL takes them) ----------------------------- */

static void multiply(const float a[16], const float b[16], float out[16]) {
  /* The product a * b, which applies b first, is built in a local array, so `out` may be the same
     array as either input. */
  float r[16];
  int c, k, row;
  for (c = 0; c < 4; ++c)
    for (row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = sum;
    }
  memcpy(out, r, sizeof r);
}

static void translation(float x, float y, float z, float out[16]) {
  memset(out, 0, 16 * sizeof(float));
  out[0] = out[5] = out[10] = out[15] = 1.0f;
  /* In column-major order the fourth column, which holds the move, sits at 12 to 14. */
  out[12] = x;
  out[13] = y;
  out[14] = z;
}

static void transpose(const float m[16], float out[16]) {
  int c, r;
  /* Written straight into `out`, so `out` must not be the same array as `m`. */
  for (c = 0; c < 4; ++c)
    for (r = 0; r < 4; ++r) out[c * 4 + r] = m[r * 4 + c];
}

/* ---- GL ---------------------------------------------------------------------------------- */

static GLuint compile(GLenum type, const char *source) {
  /* Returns 0, which is never a valid shader name, when the source does not compile. */
  GLint ok = 0;
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, NULL);
  glCompileShader(shader);
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(shader, sizeof log, NULL, log);
    fprintf(stderr, "stereo_cube: a shader does not compile: %s\n", log);
    return 0;
  }
  return shader;
}

static GLuint program(const char *vertex, const char *fragment) {
  GLint ok = 0;
  GLuint p = glCreateProgram(), v = compile(GL_VERTEX_SHADER, vertex),
         f = compile(GL_FRAGMENT_SHADER, fragment);
  /* Both shaders are compiled before this test, so the errors of both are printed in one run. */
  if (!v || !f) return 0;
  glAttachShader(p, v);
  glAttachShader(p, f);
  /* Attribute slots take effect at linking, so they are bound before it. They match the layout
     locations in the shaders and the slots 0 and 1 that the vertex arrays enable. */
  glBindAttribLocation(p, 0, "position");
  glBindAttribLocation(p, 1, "second");
  glLinkProgram(p);
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    fprintf(stderr, "stereo_cube: a program does not link\n");
    return 0;
  }
  return p;
}

/* The normal is turned by the model matrix itself, which is right only while that matrix holds
   rotation and translation; an uneven scale would need the inverse transpose. */
static const char *kCubeVertex =
    "#version 300 es\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec3 second;\n"
    "uniform mat4 model;\n"
    "uniform mat4 viewProjection;\n"
    "out vec3 normal;\n"
    "void main() {\n"
    "  normal = mat3(model) * second;\n"
    "  gl_Position = viewProjection * model * vec4(position, 1.0);\n"
    "}\n";
/* A face turned away from the light keeps 0.3 of its colour, and one facing it squarely gets 0.3 +
   0.7 = 1.0. The normal is normalized again because interpolation can shorten it. */
static const char *kCubeFragment =
    "#version 300 es\n"
    "precision mediump float;\n"
    "in vec3 normal;\n"
    "out vec4 color;\n"
    "void main() {\n"
    "  vec3 toLight = normalize(vec3(-0.4, 0.8, -0.5));\n"
    "  float lit = 0.3 + 0.7 * max(dot(normalize(normal), toLight), 0.0);\n"
    "  color = vec4(vec3(1.0, 0.55, 0.15) * lit, 1.0);\n"
    "}\n";
/* The mesh's vertices are x, y in the eye's viewport and u, v in its picture. */
static const char *kMeshVertex =
    "#version 300 es\n"
    "layout(location = 0) in vec2 position;\n"
    "layout(location = 1) in vec2 second;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  uv = second;\n"
    "  gl_Position = vec4(position, 0.0, 1.0);\n"
    "}\n";
/* Looks the eye's picture up at the distorted coordinates; the correction itself lies in the mesh,
   not in this shader. */
static const char *kMeshFragment =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform sampler2D picture;\n"
    "in vec2 uv;\n"
    "out vec4 color;\n"
    "void main() { color = texture(picture, uv); }\n";

/* A unit cube, 24 vertices of position and face normal. */
static void cube_vertices(float out[24 * 6]) {
  /* Vertices are not shared between faces, since each corner needs the normal of its own face;
     that makes 6 x 4 = 24 instead of 8. */
  static const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                      {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  int face, corner, axis;
  for (face = 0; face < 6; ++face) {
    const float *n = normals[face];
    /* Two axes across the face. */
    float u[3] = {n[1] != 0.0f || n[2] != 0.0f ? 1.0f : 0.0f, n[0] != 0.0f ? 1.0f : 0.0f, 0.0f};
    /* v is the cross product n x u, so it lies in the face and at right angles to u. For n = (0,
       0, 1), u is (1, 0, 0) and v comes out as (0, 1, 0). */
    float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    for (corner = 0; corner < 4; ++corner) {
      /* Corners 0 to 3 go round the face: (-,-), (+,-), (+,+), (-,+). The index list in
         set_up_scene needs this order to split the face into two triangles. */
      const float su = corner == 1 || corner == 2 ? 0.5f : -0.5f;
      const float sv = corner >= 2 ? 0.5f : -0.5f;
      float *p = out + (face * 4 + corner) * 6;
      for (axis = 0; axis < 3; ++axis) {
        /* Half a unit out along the normal, then half a unit along each face axis. Face 4, corner
           2 gives (0.5, 0.5, 0.5), stored from out[(4 * 4 + 2) * 6] = out[108]. */
        p[axis] = 0.5f * n[axis] + su * u[axis] + sv * v[axis];
        p[3 + axis] = n[axis];
      }
    }
  }
}

typedef struct eye_target {
  /* viewport_px holds x, y, width and height in screen pixels; the last two also give the size of
     the eye's picture. */
  zarvex_eye_view view;
  float projection[16];
  GLuint framebuffer, picture, depth;
  GLuint mesh_array, mesh_buffers[2];
  /* The count of indices, not of triangles, as glDrawElements takes it. */
  GLsizei mesh_indices;
} eye_target;

typedef struct scene {
  GLuint cube_program, mesh_program;
  GLuint cube_array, cube_buffers[2];
  GLint model_at, view_projection_at, picture_at;
  eye_target eyes[2];
} scene;

/* Gets one eye's view, projection and distortion mesh from the stereo object, then makes the
   picture the cube is drawn into and the buffers that carry it to the screen. The GL context must
   be current. On failure it returns 0 with the reason printed, and the mesh is handed back on each
   way out. */
static int set_up_eye(zarvex_stereo *stereo, zarvex_eye which, eye_target *eye) {
  zarvex_mesh *mesh = NULL;
  zarvex_mesh_data data;
  if (zarvex_stereo_eye(stereo, which, &eye->view) != ZARVEX_OK ||
      zarvex_stereo_projection(stereo, which, 0.05f, 100.0f, eye->projection) != ZARVEX_OK ||
      zarvex_stereo_distortion_mesh(stereo, which, 40, 40, &mesh) != ZARVEX_OK ||
      zarvex_mesh_data_get(mesh, &data) != ZARVEX_OK) {
    fprintf(stderr, "stereo_cube: %s\n", zarvex_last_error());
    zarvex_mesh_destroy(mesh);
    return 0;
  }
  glGenTextures(1, &eye->picture);
  glBindTexture(GL_TEXTURE_2D, eye->picture);
  /* Storage only, with no pixels; draw_frame fills it each time it runs. */
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, eye->view.viewport_px[2], eye->view.viewport_px[3], 0,
               GL_RGBA, GL_UNSIGNED_BYTE, NULL);
  /* The picture has a single level, and the default minifying filter expects mipmaps: without this
     line the texture would be incomplete and sample as black. */
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  /* Coordinates past the picture's border repeat its edge pixels instead of wrapping round to the
     opposite side. */
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenRenderbuffers(1, &eye->depth);
  /* Depth is needed here only, where the cube is drawn; it must have the size of the colour
     picture. */
  glBindRenderbuffer(GL_RENDERBUFFER, eye->depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, eye->view.viewport_px[2],
                        eye->view.viewport_px[3]);
  glGenFramebuffers(1, &eye->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, eye->framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, eye->picture, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, eye->depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    fprintf(stderr, "stereo_cube: the eye's framebuffer is incomplete\n");
    zarvex_mesh_destroy(mesh);
    return 0;
  }

  glGenVertexArrays(1, &eye->mesh_array);
  glBindVertexArray(eye->mesh_array);
  glGenBuffers(2, eye->mesh_buffers);
  glBindBuffer(GL_ARRAY_BUFFER, eye->mesh_buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(data.vertex_count * 4 * sizeof(float)), data.vertices,
               GL_STATIC_DRAW);
  /* The element buffer binding is recorded in the bound vertex array, so it has to be made while
     mesh_array is bound. Binding mesh_array later brings the indices back with it. */
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, eye->mesh_buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(data.index_count * sizeof(uint32_t)),
               data.indices, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  /* A vertex is four floats, 16 bytes: the position at byte 0 and the picture coordinates at byte
     8. */
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), (const void *)0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                        (const void *)(2 * sizeof(float)));
  eye->mesh_indices = (GLsizei)data.index_count;
  glBindVertexArray(0);
  /* glBufferData has copied the vertices and indices by now, so the mesh that `data` points into
     can go. */
  zarvex_mesh_destroy(mesh);
  return 1;
}

static int set_up_scene(zarvex_stereo *stereo, scene *s) {
  float vertices[24 * 6];
  unsigned short indices[36];
  int face;
  /* Starts every GL name at 0, GL's own value for no object. */
  memset(s, 0, sizeof *s);
  s->cube_program = program(kCubeVertex, kCubeFragment);
  s->mesh_program = program(kMeshVertex, kMeshFragment);
  if (!s->cube_program || !s->mesh_program) return 0;
  s->model_at = glGetUniformLocation(s->cube_program, "model");
  s->view_projection_at = glGetUniformLocation(s->cube_program, "viewProjection");
  s->picture_at = glGetUniformLocation(s->mesh_program, "picture");

  cube_vertices(vertices);
  for (face = 0; face < 6; ++face) {
    /* Each face takes four vertices in a row, split along the diagonal from corner 0 to corner 2.
       Face 1 starts at 4 and gives 4, 5, 6 and 4, 6, 7. */
    const unsigned short b = (unsigned short)(face * 4);
    const unsigned short quad[6] = {b, (unsigned short)(b + 1), (unsigned short)(b + 2),
                                    b, (unsigned short)(b + 2), (unsigned short)(b + 3)};
    memcpy(indices + face * 6, quad, sizeof quad);
  }
  glGenVertexArrays(1, &s->cube_array);
  glBindVertexArray(s->cube_array);
  glGenBuffers(2, s->cube_buffers);
  glBindBuffer(GL_ARRAY_BUFFER, s->cube_buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s->cube_buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  /* Six floats to a vertex, 24 bytes: the position at byte 0, the normal at byte 12. */
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), (const void *)0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        (const void *)(3 * sizeof(float)));
  glBindVertexArray(0);
  return set_up_eye(stereo, ZARVEX_EYE_LEFT, &s->eyes[0]) &&
         set_up_eye(stereo, ZARVEX_EYE_RIGHT, &s->eyes[1]);
}

/* Both eyes for the head's pose, onto `screen` (0: the window) of width x height pixels. */
static void draw_frame(const scene *s, const zarvex_head_pose *pose, GLuint screen, int width,
                       int height) {
  float world_from_head[16], head_view[16], eye_view[16], view_projection[16], move[16];
  float model[16], spin[16];
  int e;
  const float a = 0.6f, b = 0.4f; /* the cube turned by about 34 and 23 degrees */
  /* Written column by column, so each group of four is a column: `turn` rotates about y and `tilt`
     about x. */
  const float turn[16] = {cosf(a), 0, -sinf(a), 0, 0, 1, 0, 0, sinf(a), 0, cosf(a), 0, 0, 0, 0, 1};
  const float tilt[16] = {1, 0, 0, 0, 0, cosf(b), sinf(b), 0, 0, -sinf(b), cosf(b), 0, 0, 0, 0, 1};
  /* The rightmost factor acts first: the cube is tilted, then turned about its own centre, and
     only then moved 4 units along z. Moving first would swing it around the head instead. */
  multiply(turn, tilt, spin);
  translation(0.0f, 0.0f, 4.0f, move);
  multiply(move, spin, model);
  zarvex_rotation_matrix(pose->rotation, world_from_head);
  /* A rotation's inverse is its transpose, which gives the head-from-world matrix. The pose is
     used for its rotation alone, so the head stays at the origin. */
  transpose(world_from_head, head_view);

  for (e = 0; e < 2; ++e) {
    const eye_target *eye = &s->eyes[e];
    glBindFramebuffer(GL_FRAMEBUFFER, eye->framebuffer);
    /* The picture is filled from its own corner; the viewport's x and y count only when it goes to
       the screen. */
    glViewport(0, 0, eye->view.viewport_px[2], eye->view.viewport_px[3]);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.10f, 0.16f, 0.28f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    /* The eye's view: the head's, then a move by minus the eye's offset from the head. */
    translation(-eye->view.eye_from_head[0], -eye->view.eye_from_head[1],
                -eye->view.eye_from_head[2], move);
    /* World to head, then head to eye. With an eye offset of 0.03 in x, a point at x = 0 in the
       head's frame lands at -0.03 in the eye's. */
    multiply(move, head_view, eye_view);
    multiply(eye->projection, eye_view, view_projection);
    glUseProgram(s->cube_program);
    glUniformMatrix4fv(s->model_at, 1, GL_FALSE, model);
    glUniformMatrix4fv(s->view_projection_at, 1, GL_FALSE, view_projection);
    glBindVertexArray(s->cube_array);
    glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, (const void *)0);
  }

  glBindFramebuffer(GL_FRAMEBUFFER, screen);
  /* The meshes are flat, and the headless framebuffer has no depth buffer, so the test left on by
     the eye passes is turned off. */
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  /* Blackens the whole screen first, so the areas that neither eye's mesh covers stay dark. */
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(s->mesh_program);
  /* The sampler reads texture unit 0, the unit each eye's picture is bound to below. */
  glUniform1i(s->picture_at, 0);
  glActiveTexture(GL_TEXTURE0);
  for (e = 0; e < 2; ++e) {
    const eye_target *eye = &s->eyes[e];
    const int32_t *v = eye->view.viewport_px;
    /* The mesh's positions go out unchanged as clip coordinates, so -1 to 1 spans this viewport
       and the same shader serves both eyes. */
    glViewport(v[0], v[1], v[2], v[3]);
    glBindTexture(GL_TEXTURE_2D, eye->picture);
    glBindVertexArray(eye->mesh_array);
    glDrawElements(GL_TRIANGLES, eye->mesh_indices, GL_UNSIGNED_INT, (const void *)0);
  }
  glBindVertexArray(0);
}

/* GL's rows start at the bottom, a PNG's at the top. */
static void write_rows(png_structp png, const unsigned char *pixels, int width, int height) {
  int row;
  for (row = height - 1; row >= 0; --row) png_write_row(png, pixels + (size_t)row * width * 4);
}

/* libpng reports a failure by a jump back here; nothing this function changes after the jump
 * point is read after a jump. */
static int encode_png(png_structp png, png_infop info, FILE *file, const unsigned char *pixels,
                      int width, int height) {
  /* Returning 0 leaves the cleanup to write_png, which owns the file, the pixels and the libpng
     structs. */
  if (setjmp(png_jmpbuf(png))) return 0;
  png_init_io(png, file);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  write_rows(png, pixels, width, height);
  png_write_end(png, NULL);
  return 1;
}

/* Reads the pixels back from `screen` and writes them as an RGBA PNG. For a window this must come
   before the buffers are swapped, as the back buffer's content is undefined afterwards. */
static int write_png(const char *path, GLuint screen, int width, int height) {
  unsigned char *pixels = malloc((size_t)width * (size_t)height * 4);
  png_structp png;
  png_infop info;
  FILE *file;
  int ok;
  if (!pixels) return 0;
  glBindFramebuffer(GL_FRAMEBUFFER, screen);
  /* Rows come back without padding, width * 4 bytes each, which is the step write_rows uses. */
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  file = fopen(path, "wb");
  if (!file) {
    perror(path);
    free(pixels);
    return 0;
  }
  png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  info = png ? png_create_info_struct(png) : NULL;
  ok = png && info && encode_png(png, info, file, pixels, width, height);
  png_destroy_write_struct(&png, &info);
  /* fclose stands first so that the file is closed even after a failed encoding; its result counts
     too, since buffered data may fail to reach the disk only then. */
  ok = fclose(file) == 0 && ok;
  free(pixels);
  if (!ok) fprintf(stderr, "stereo_cube: %s could not be written\n", path);
  return ok;
}

/* ---- Contexts: an SDL window, or EGL alone ------------------------------------------------- */

typedef struct context {
  /* Either window and gl are set or the EGL members are, depending on which of the two open
     functions succeeded. close_context tells them apart by the window and the display. */
  SDL_Window *window;
  SDL_GLContext gl;
  EGLDisplay display;
  EGLContext egl;
  EGLSurface surface;
  GLuint screen, screen_color; /* headless: the framebuffer standing in for the window */
} context;

static int open_window(const options *o, context *c) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "stereo_cube: no window (%s); rendering headless\n", SDL_GetError());
    return 0;
  }
  /* The attributes must be set before the window is created, since SDL picks the window's pixel
     format from them. */
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  c->window = SDL_CreateWindow("stereo_cube", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               o->width, o->height, SDL_WINDOW_OPENGL);
  c->gl = c->window ? SDL_GL_CreateContext(c->window) : NULL;
  if (!c->gl) {
    fprintf(stderr, "stereo_cube: no OpenGL ES 3 window (%s); rendering headless\n",
            SDL_GetError());
    if (c->window) SDL_DestroyWindow(c->window);
    /* main goes on to open_headless after a failure here and later takes a null window to mean
       headless, so the pointer is cleared along with the window. */
    c->window = NULL;
    SDL_Quit();
    return 0;
  }
  /* Asks for swaps that wait for the display's refresh; the result is not checked, since the
     replay keeps its own pace by the clock. */
  SDL_GL_SetSwapInterval(1);
  return 1;
}

/* Makes an OpenGL ES 3 context without a window and a framebuffer of the asked size to draw on. On
   failure the handles made so far stay in `c`, and main's cleanup passes them to close_context. */
static int open_headless(const options *o, context *c) {
  /* Asked without a display, this lists the client extensions; it is null where EGL does not
     support the query, hence the test before strstr. */
  const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_ES3_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                      EGL_BLUE_SIZE, 8, EGL_NONE};
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
  /* The 1 x 1 surface exists only so that the context can be made current; drawing goes to the
     framebuffer made below. */
  const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLConfig config;
  EGLint found = 0;
  c->display = EGL_NO_DISPLAY;
  /* Mesa renders without any display system on its surfaceless platform. */
  if (client && strstr(client, "EGL_MESA_platform_surfaceless")) {
    PFNEGLGETPLATFORMDISPLAYEXTPROC get_display =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (get_display) c->display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
  }
  /* The fallback when the surfaceless platform is absent or gave no display. */
  if (c->display == EGL_NO_DISPLAY) c->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (c->display == EGL_NO_DISPLAY || !eglInitialize(c->display, NULL, NULL) ||
      !eglBindAPI(EGL_OPENGL_ES_API) ||
      !eglChooseConfig(c->display, config_attributes, &config, 1, &found) || found < 1) {
    fprintf(stderr, "stereo_cube: no EGL display for OpenGL ES 3 (0x%x)\n", eglGetError());
    return 0;
  }
  c->egl = eglCreateContext(c->display, config, EGL_NO_CONTEXT, context_attributes);
  c->surface = eglCreatePbufferSurface(c->display, config, surface_attributes);
  if (c->egl == EGL_NO_CONTEXT || c->surface == EGL_NO_SURFACE ||
      !eglMakeCurrent(c->display, c->surface, c->surface, c->egl)) {
    fprintf(stderr, "stereo_cube: no OpenGL ES 3 context (0x%x)\n", eglGetError());
    return 0;
  }
  glGenRenderbuffers(1, &c->screen_color);
  glBindRenderbuffer(GL_RENDERBUFFER, c->screen_color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, o->width, o->height);
  glGenFramebuffers(1, &c->screen);
  glBindFramebuffer(GL_FRAMEBUFFER, c->screen);
  /* Colour only: the cube's depth test happens in the eyes' own framebuffers. */
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c->screen_color);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

static void close_context(context *c) {
  if (c->window) {
    SDL_GL_DeleteContext(c->gl);
    SDL_DestroyWindow(c->window);
    SDL_Quit();
  }
  if (c->display != EGL_NO_DISPLAY) {
    /* The context is released first, because EGL puts off destroying a context that is still
       current. */
    eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (c->surface != EGL_NO_SURFACE) eglDestroySurface(c->display, c->surface);
    if (c->egl != EGL_NO_CONTEXT) eglDestroyContext(c->display, c->egl);
    /* Not eglTerminate: Mesa would unload its driver with memory it still holds, which a leak
     * checker at exit then reports from a module that is gone. */
    eglReleaseThread();
  }
}

/* ---- The replay --------------------------------------------------------------------------- */

int main(int argc, char **argv) {
  options o;
  recording r;
  zarvex_viewer viewer;
  zarvex_screen screen;
  zarvex_stereo *stereo = NULL;
  zarvex_tracker_settings settings;
  zarvex_tracker *tracker = NULL;
  zarvex_head_pose pose;
  context c;
  scene s;
  size_t fed = 0;
  double t0, end, now;
  long frame;
  /* The status starts as failure, so each jump to `done` returns 1 and only a run that reaches the
     end can change it. */
  int quit = 0, status = 1;
  Uint32 started = 0;

  if (!parse_options(argc, argv, &o)) {
    usage(stderr);
    return 2;
  }
  if (!read_recording(o.imu, &r)) return 1;
  /* The context gets its empty values before the first jump to `done`, since close_context reads
     them even when nothing was opened. */
  memset(&c, 0, sizeof c);
  c.display = EGL_NO_DISPLAY;
  c.egl = EGL_NO_CONTEXT;
  c.surface = EGL_NO_SURFACE;

  screen.width_px = o.width;
  screen.height_px = o.height;
  screen.dpi = o.dpi;
  zarvex_tracker_settings_default(&settings);
  /* The tracker must know how the recording's sensor axes lie, so the file is read before the
     tracker is made. */
  settings.axes = r.axes;
  if (zarvex_viewer_profile(o.viewer, &viewer) != ZARVEX_OK ||
      zarvex_stereo_create(&viewer, &screen, &stereo) != ZARVEX_OK ||
      zarvex_tracker_create(&settings, &tracker) != ZARVEX_OK) {
    fprintf(stderr, "stereo_cube: %s\n", zarvex_last_error());
    goto done;
  }

  /* A window is tried only when a display server is announced in the environment; --headless, no
     display or a failed window all lead to EGL. */
  if (o.headless || (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) || !open_window(&o, &c)) {
    if (!open_headless(&o, &c)) goto done;
  }
  if (!set_up_scene(stereo, &s)) goto done;

  /* A stepped 60 Hz clock on the recording's own: each frame takes the samples up to its time
   * and asks for the head's rotation at it. A window shows the frames in real time. */
  t0 = r.samples[0].time_s;
  end = r.samples[r.count - 1].time_s;
  /* --seconds can only shorten the replay. `end` is never before t0, so the loop runs at least
     once and `pose` is set; --seconds 0 gives a single frame. */
  if (o.seconds >= 0.0 && t0 + o.seconds < end) end = t0 + o.seconds;
  if (c.window) started = SDL_GetTicks();
  /* The time is computed from the frame number instead of adding 1/60 each turn, so rounding
     errors do not pile up: frame 90 is at t0 + 1.5. */
  for (frame = 0, now = t0; now <= end && !quit; now = t0 + (double)++frame / 60.0) {
    /* Each sample is handed over once, in order. With samples every 0.01 s from 0, frame 0 takes
       one, frame 1 at 0.0167 takes the one at 0.01, and frame 2 at 0.0333 takes those at 0.02 and
       0.03. */
    size_t first = fed;
    while (fed < r.count && r.samples[fed].time_s <= now) ++fed;
    if (zarvex_tracker_add_imu_samples(tracker, r.samples + first, (uint32_t)(fed - first)) !=
            ZARVEX_OK ||
        zarvex_tracker_head_rotation(tracker, now, &pose) != ZARVEX_OK) {
      fprintf(stderr, "stereo_cube: %s\n", zarvex_last_error());
      goto done;
    }
    if (c.window) {
      SDL_Event event;
      while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT ||
            (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE))
          quit = 1;
      while (SDL_GetTicks() - started < (Uint32)(1000.0 * (now - t0))) SDL_Delay(1);
      /* Drawn only once the wall clock has caught up with the frame's time: frame 90 waits until
         1500 ms after `started`. */
      draw_frame(&s, &pose, 0, o.width, o.height);
      /* Leaves before the swap on the last frame, so that the back buffer still holds the picture
         write_png reads. */
      if (o.screenshot && (now + 1.0 / 60.0 > end || quit)) break;
      SDL_GL_SwapWindow(c.window);
    }
  }
  /* Without a window nobody sees the frames in between, so the loop only feeds the tracker and the
     last pose is drawn once. */
  if (!c.window) draw_frame(&s, &pose, c.screen, o.width, o.height);
  printf("replayed %.2f s of %s: %zu samples, head yaw %.1f degrees\n", end - t0, o.imu, fed,
         (double)pose.yaw_deg);
  if (o.screenshot) {
    if (!write_png(o.screenshot, c.window ? 0 : c.screen, o.width, o.height)) goto done;
    printf("screenshot: %s\n", o.screenshot);
  }
  /* GL keeps an error flag until it is asked for, so this one check also catches an error from the
     set-up or an earlier frame. */
  status = glGetError() == GL_NO_ERROR ? 0 : 1;
  if (status) fprintf(stderr, "stereo_cube: OpenGL reported an error\n");
done:
  zarvex_tracker_destroy(tracker);
  zarvex_stereo_destroy(stereo);
  /* The scene's buffers, textures and programs are not deleted one by one; they belong to the
     context being closed here. */
  close_context(&c);
  free(r.samples);
  return status;
}
