/*
 * Draws the running ad over the whole screen on each GUI pass, from state it asks of the world's
 * ads service every time. It holds no state of its own, so the picture, countdown and labels
 * follow the service from pass to pass. Later calls paint over earlier ones: first the dark box,
 * then the picture, then the texts.
 */
#include "bindings/ads/ad_screen.h"

#include <algorithm>
#include <cmath>

#include "bindings/ads/ads_service.h"
#include "engine/gui/gui.h"
#include "engine/render/renderer.h"
#include "engine/world.h"

namespace bindings::ads {

std::string AdScreen::countdownText(double secondsLeft) {
  // The small subtraction keeps rounding noise from adding a second: 3.0000000001 shows "3", while
  // 2.1 also shows "3". Negative input shows "0".
  const double whole = std::ceil(std::max(0.0, secondsLeft) - 1e-9);
  return std::to_string(static_cast<long long>(whole));
}

void AdScreen::onGui() {
  engine::gui::Gui* gui = engine::gui::guiOf(world());
  const AdsService* service = AdsService::of(world());
  if (!gui || !service || !service->isShowing()) return;
  engine::gui::Gui::StateScope keep(*gui);
  gui->setColor(engine::render::Color(1.0f));
  gui->setMatrix(glm::mat3(1.0f));

  const float w = static_cast<float>(gui->screenWidth());
  const float h = static_cast<float>(gui->screenHeight());
  const engine::gui::Rect screen{0.0f, 0.0f, w, h};
  // A copy of the skin's style, so the changes here don't reach other users of the skin.
  engine::gui::GuiStyle dark = gui->skin().box;
  dark.background = engine::render::Color(0.05f, 0.05f, 0.08f, 1.0f);
  gui->box(screen, {}, dark);
  if (const engine::render::Texture2D* picture = service->showingPicture()) {
    if (auto* renderer = world().services().get<engine::render::Renderer>())
      gui->drawTexture(screen, renderer->textureOf(*picture), engine::gui::ScaleMode::ScaleAndCrop);
  }

  engine::gui::GuiStyle text = gui->skin().label;
  text.fontSize = std::max(16, static_cast<int>(h * 0.05f));
  text.wordWrap = false;
  text.background = engine::render::Color(0.0f, 0.0f, 0.0f, 0.5f);
  const float margin = h * 0.03f;
  const float line = static_cast<float>(text.fontSize) * 1.6f;
  text.alignment = engine::gui::TextAnchor::MiddleRight;
  gui->label({w - margin - line * 2.0f, margin, line * 2.0f, line},
             countdownText(service->secondsLeft()), text);
  if (service->testMode()) {
    text.alignment = engine::gui::TextAnchor::MiddleLeft;
    gui->label({margin, margin, line * 4.0f, line}, "Test ad", text);
  }
  if (service->showingSkippable()) {
    text.alignment = engine::gui::TextAnchor::MiddleCenter;
    gui->label({w * 0.5f - line * 3.0f, h - margin - line, line * 6.0f, line}, "Tap to skip", text);
  }
}

}  // namespace bindings::ads
