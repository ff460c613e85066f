#pragma once
// GameDisplayScript: the intro's fade and calibration picture, on the intro's camera object. The
// baked tracks write `t` and `texT` every frame (experience/baked_tracks.h).
//
// - When first active, and on each GUI pass while `t` > 0.01, the colour "_Color" of `mat` is
//   set to the blend of `color1` and `color2` by `t` (clamped to 0 .. 1, per channel).
// - On each GUI pass while `texT` > 0.01, `calibratingTex` is drawn over the whole screen with
//   opacity `texT`: the overlay turned by 90 degrees about its top-left corner, the picture
//   covering the rectangle (screen height, 0, -screen height, -screen width) with its aspect
//   kept and the overflow cut off; the overlay's tint is put back afterwards.
// Values of 0.01 or less count as off: the colour is left as it is and nothing is drawn.
//
// `mat` is required; without a calibration picture (or without a renderer) nothing is drawn.

#include <memory>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/render/material.h"
#include "engine/render/texture_2d.h"

class GameDisplayScript final : public engine::ComponentBase<GameDisplayScript> {
 public:
  // Values at or below this count as off.
  static constexpr float kOffLevel = 0.01f;

  std::shared_ptr<engine::render::Material> mat;
  engine::Color color1{0.0f};
  engine::Color color2{0.0f};
  // Fade position, 0 .. 1.
  float t = 0.0f;
  std::shared_ptr<engine::render::Texture2D> calibratingTex;
  // Opacity of the calibration picture, 0 .. 1.
  float texT = 0.0f;

 protected:
  void onStart() override;
  void onGui() override;

 private:
  void applyColor();
};
