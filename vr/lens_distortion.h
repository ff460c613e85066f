#pragma once
// The lens pre-distortion of content/shaders/lens_correction.shader as a mesh, for programs that
// would rather draw an eye's picture through a grid of triangles than through that per-pixel
// shader. The shader looks up, for each pixel of the eye's viewport, the source point
//     q_s = q_d (1 + k r^2 + kcube r^3),   r = |q_d|,
// in coordinates q centred on the viewport and measured in half its shorter side, and shows
// black where q_s falls outside the source picture. The mesh turns that round: its vertices
// are a regular grid over the source picture (the texture coordinates), each placed where the
// shader shows it, so drawing the picture through it puts every grid point where the shader
// would, and nothing is drawn outside the picture (the clear colour, black, stays there).
// Nothing here needs the engine.

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

struct LensCoefficients {
  float k = 0.0f;
  float kcube = 0.0f;
};

struct DistortionMesh {
  int columns = 0;
  int rows = 0;
  // Per vertex x, y (the place, -1 .. 1 across the eye's viewport, y up) and u, v (the source
  // picture's texture coordinate, 0 .. 1, v up); (columns + 1) x (rows + 1) vertices, row by row
  // from the bottom.
  std::vector<float> vertices;
  // Two counter-clockwise triangles per cell.
  std::vector<std::uint32_t> indices;
};

inline constexpr int kMaxDistortionMeshCells = 1024;

// The radius r_d (in half shorter sides) at which the shader shows the source point of radius
// r_s: the root of r_d (1 + k r_d^2 + kcube r_d^3) = r_s. None when that function stops growing
// before it gets there: such coefficients fold the picture onto itself, and the shader never
// shows that point anywhere.
std::optional<double> lensDestinationRadius(const LensCoefficients& lens, double sourceRadius);

// The mesh for an eye whose viewport is width x height pixels. A pincushion (negative
// coefficients) places the picture's rim outside the viewport, where drawing clips it, as the
// shader never shows it. None for sizes or grid counts below 1, grid counts above
// kMaxDistortionMeshCells, coefficients that are not finite, or coefficients that fold some of
// the picture (its corners first) so that the shader shows it nowhere.
std::optional<DistortionMesh> makeDistortionMesh(const LensCoefficients& lens, int width,
                                                 int height, int columns, int rows);

// Where the shader shows the source picture in an eye's viewport of width x height pixels, as
// triangles (a fan about the centre, three corners each in the viewport's texture coordinates
// 0 .. 1, v up) that take in every pixel it shows with `marginPixels` to spare; everywhere else
// it shows black. With both coefficients 0 or above a source point's distance from the centre
// only grows with the distance it is shown at, so what is shown is everything nearer than one
// radius per direction. Other coefficients, or sizes below 1, give two triangles over the whole
// viewport.
std::vector<glm::vec2> lensShownArea(const LensCoefficients& lens, int width, int height,
                                     float marginPixels = 2.0f);
