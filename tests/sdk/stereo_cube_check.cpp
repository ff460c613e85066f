// stereo_cube_check START.png TURNED.png WIDTH HEIGHT DPI: checks the pixels of two screenshots of
// examples/stereo_cube on the "zarvex" viewer, one with the head facing the cube and one after a
// recorded turn to the right. Each must show both eyes (the eye's picture inside its lens-centred
// viewport, the cube in it), black everywhere outside the barrel-corrected pictures (the screen
// beside the viewports and each viewport's corners), and, after the turn, the cube off centre to
// the left in both eyes. Prints one line per check; exits 1 when any fails.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/render/png_file.h"
#include "zarvex.h"

namespace {

int failures = 0;

void check(bool holds, const std::string& what) {
  std::printf("%s: %s\n", holds ? "ok" : "FAILED", what.c_str());
  if (!holds) ++failures;
}

bool black(const engine::render::Color& c) { return c.r < 0.03f && c.g < 0.03f && c.b < 0.03f; }
// The cube's lit orange against the dark blue of the eye's picture.
bool cube(const engine::render::Color& c) { return c.r > c.b + 0.15f; }

struct Eye {
  int x, y, width, height;
  bool inside(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// The cube's centre in the eye, as a fraction of the eye's width from its left edge; none when
// the eye shows too little of it.
std::optional<double> cubeCentre(const engine::render::CpuTexture& shot, const Eye& eye) {
  double sum = 0.0;
  long count = 0;
  for (int y = eye.y; y < eye.y + eye.height; ++y)
    for (int x = eye.x; x < eye.x + eye.width; ++x)
      if (cube(shot.texel(x, y))) {
        sum += x - eye.x + 0.5;
        ++count;
      }
  if (count < eye.width * eye.height / 400) return std::nullopt;
  return sum / count / eye.width;
}

// The checks both screenshots share; the cube's centre per eye into `centres`.
void checkShot(const engine::render::CpuTexture& shot, const char* name,
                                const Eye (&eyes)[2], double centres[2]) {
  const std::string n = name;
  int outside = 0, litOutside = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (!eyes[0].inside(x, y) && !eyes[1].inside(x, y)) {
        ++outside;
        if (!black(shot.texel(x, y))) ++litOutside;
      }
  check(outside > 0 && litOutside == 0,
        n + ": black outside both eyes' viewports (" + std::to_string(litOutside) + " of " +
            std::to_string(outside) + " pixels lit)");
  for (int e = 0; e < 2; ++e) {
    const Eye& eye = eyes[e];
    const std::string which = n + (e == 0 ? ", left eye" : ", right eye");
    const int inset = 3;
    const bool corners = black(shot.texel(eye.x + inset, eye.y + inset)) &&
                         black(shot.texel(eye.x + eye.width - 1 - inset, eye.y + inset)) &&
                         black(shot.texel(eye.x + inset, eye.y + eye.height - 1 - inset)) &&
                         black(shot.texel(eye.x + eye.width - 1 - inset, eye.y + eye.height - 1 - inset));
    check(corners, which + ": the viewport's corners are black (the picture is barrel-corrected)");
    const engine::render::Color middle = shot.texel(eye.x + eye.width / 2, eye.y + eye.height / 2);
    const engine::render::Color edge = shot.texel(eye.x + eye.width / 2, eye.y + eye.height / 4);
    check(!black(middle) && !black(edge), which + ": the eye's picture is drawn");
    const std::optional<double> centre = cubeCentre(shot, eye);
    check(centre.has_value(), which + ": the cube is in sight");
    centres[e] = centre.value_or(-1.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: stereo_cube_check START.png TURNED.png WIDTH HEIGHT DPI\n");
    return 2;
  }
  const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  const zarvex_screen screen{width, height, static_cast<float>(std::atof(argv[5]))};
  zarvex_viewer viewer{};
  zarvex_stereo* stereo = nullptr;
  if (zarvex_viewer_profile("zarvex", &viewer) != ZARVEX_OK ||
      zarvex_stereo_create(&viewer, &screen, &stereo) != ZARVEX_OK) {
    std::fprintf(stderr, "stereo_cube_check: %s\n", zarvex_last_error());
    return 2;
  }
  Eye eyes[2];
  for (int e = 0; e < 2; ++e) {
    zarvex_eye_view view{};
    zarvex_stereo_eye(stereo, e, &view);
    eyes[e] = {view.viewport_px[0], view.viewport_px[1], view.viewport_px[2], view.viewport_px[3]};
  }
  zarvex_stereo_destroy(stereo);

  const auto start = engine::render::readPng(argv[1]);
  const auto turned = engine::render::readPng(argv[2]);
  if (!start || !turned) return 1;
  check(start->width() == width && start->height() == height && turned->width() == width &&
            turned->height() == height,
        "both screenshots are " + std::to_string(width) + "x" + std::to_string(height));
  if (failures) return 1;

  double before[2], after[2];
  checkShot(*start, "facing the cube", eyes, before);
  checkShot(*turned, "after the turn", eyes, after);
  for (int e = 0; e < 2; ++e) {
    const std::string which = e == 0 ? "left eye" : "right eye";
    check(before[e] > 0.4 && before[e] < 0.6,
          which + ": facing it, the cube is near the middle (at " + std::to_string(before[e]) +
              " of the eye's width)");
    check(after[e] >= 0.0 && after[e] < before[e] - 0.15,
          which + ": after the turn to the right, it is off to the left (at " +
              std::to_string(after[e]) + ")");
  }
  return failures == 0 ? 0 : 1;
}
