#pragma once
// Where an eye's image goes on the screen (ChangeCameraEye's layout as a pure function): centred
// behind its lens when a viewer is chosen and the screen's physical size is plausible, else on
// its half of the screen. With the eye cameras' settings (field of view, near plane, the eyes'
// separation) and their perspective, it is what the rig and the C API (sdk/zarvex.h) both lay
// the eyes out with; nothing here needs the engine.
//
// Screen sizes are pixels, the density pixels per inch, the lens distance millimetres between
// the lens centres (below 1: no viewer). Viewports are fractions of the screen from its
// lower-left corner. Any input may be absurd (0, negative, not finite); such a screen or
// viewer gives the half-screen layout, never a viewport with non-finite parts.

#include <array>

inline constexpr float kMinPhoneDiagonalInches = 3.9f;
inline constexpr float kMaxPhoneDiagonalInches = 7.1f;
inline constexpr float kMillimetresPerInch = 25.4f;

// The rig's eye cameras: the distance between them in scene units (each sits half of it to its
// side of the head pivot), their vertical field of view in degrees, and their near plane (the
// viewer's lenses sit close to the eyes: near objects must not be clipped).
inline constexpr float kEyeSeparation = 0.7f;
inline constexpr float kEyeFieldOfView = 80.0f;
inline constexpr float kEyeNearPlane = 0.05f;

// A rectangle in fractions of the screen, from its lower-left corner.
struct EyeViewport {
  float x = 0.0f;
  float y = 0.0f;
  float width = 1.0f;
  float height = 1.0f;
  bool operator==(const EyeViewport&) const = default;
};

struct EyeLayoutInput {
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
  float dpi = 0.0f;
  float lensDistance = 0.0f;
  // The eye's viewport x at first activation: 0 for the left eye, 0.5 for the right.
  float initCameraRectXmin = 0.0f;
  // The engine's desktop editor swaps the eyes.
  bool desktopEditor = false;
};

// What becomes of the eye camera's local x position.
enum class EyeSidePosition {
  Restore,  // back to its recorded side offset (half-screen layout)
  Mirror,   // the recorded offset negated (desktop editor)
  Keep,     // left alone (lens-centred layout)
};

struct EyeLayout {
  EyeViewport viewport;
  EyeSidePosition side = EyeSidePosition::Restore;
};

// The screen diagonal in inches: sqrt(W^2 + H^2) / dpi.
float screenDiagonalInches(float screenWidth, float screenHeight, float dpi);
EyeLayout computeEyeLayout(const EyeLayoutInput& input);

// A viewport in whole pixels of a screen, from its lower-left corner.
struct EyePixels {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const EyePixels&) const = default;
};

// Each edge rounded to the nearest pixel and kept on the screen, as the engine's cameras round
// their viewports, so viewports that meet as fractions meet exactly as pixels.
EyePixels eyePixels(const EyeViewport& viewport, int screenWidth, int screenHeight);

// The eye camera's perspective, column-major, as OpenGL ES takes it: camera space left-handed
// (x right, y up, z forward), the near plane at clip depth -1 and the far plane at +1; the
// aspect is that of the eye's pixels (1 while they are empty). Expects 0 < near < far and a
// field of view strictly between 0 and 180 degrees.
std::array<float, 16> eyeProjection(float fieldOfViewDegrees, const EyePixels& pixels, float near,
                                    float far);
