/*
 * Blends a material's colour and draws a turned full-screen picture, reading both control values
 * afresh on each GUI pass.
 */
#include "experience/game_display_script.h"

#include "engine/gui/gui.h"
#include "engine/world.h"
#include "experience/gui_texture.h"
#include "experience/scene_setting.h"

void GameDisplayScript::onStart() { applyColor(); }

void GameDisplayScript::applyColor() {
  requireSetting(mat, "GameDisplayScript.mat")
      .setColor(engine::render::kColor, engine::lerp(color1, color2, t));
}

void GameDisplayScript::onGui() {
  if (t > kOffLevel) applyColor();
  if (texT <= kOffLevel) return;

  engine::gui::Gui* gui = engine::gui::guiOf(world());
  if (!gui) return;
  const auto width = static_cast<float>(world().device().screenWidth());
  const auto height = static_cast<float>(world().device().screenHeight());
  engine::gui::Gui::StateScope restore(*gui);
  gui->setColor({1.0f, 1.0f, 1.0f, texT});
  gui->rotateAroundPivot(90.0f, {0.0f, 0.0f});
  // The turn takes (x, y) to (-y, x): corner (height, 0) lands on (0, height) and (0, -width) on
  // (width, 0), so the rectangle fills the screen.
  gui->drawTexture({height, 0.0f, -height, -width}, guiTexture(world(), calibratingTex),
                   engine::gui::ScaleMode::ScaleAndCrop);
}
