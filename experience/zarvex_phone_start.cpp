/*
 * Runs the intro as a chain of two delayed calls, ReturnTimeScale and then LoadScene, both reached
 * by name through the operations table. The world's time scale is the shared state: a tap in
 * onUpdate raises it, the two delayed calls reset it, and onGui reads it to decide whether to
 * cover the screen.
 */
#include "experience/zarvex_phone_start.h"

#include "engine/device.h"
#include "engine/gui/gui.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/world.h"
#include "experience/gui_texture.h"
#include "vr/zarvex_controller.h"

std::span<const engine::NamedOperation> ZarvexPhoneStart::operations() const {
  static constexpr engine::NamedOperation table[] = {
      engine::operation<&ZarvexPhoneStart::ReturnTimeScale>("ReturnTimeScale"),
      engine::operation<&ZarvexPhoneStart::LoadScene>("LoadScene"),
  };
  return table;
}

void ZarvexPhoneStart::onStart() {
  callLater("ReturnTimeScale", kSpeedUpSeconds);
  gds = world().findFirst<GameDisplayScript>();
  world().device().setOrientation(engine::ScreenOrientation::LandscapeLeft);
  ZarvexController::Init(world());
}

void ZarvexPhoneStart::onUpdate() {
  const engine::Input& input = world().input();
  const bool touched =
      input.touchCount() > 0 && input.touches()[0].phase == engine::TouchPhase::Began;
  if (touched || input.mouseButtonDown(0)) world().time().setTimeScale(kFastTimeScale);
}

void ZarvexPhoneStart::ReturnTimeScale() {
  world().time().setTimeScale(1.0f);
  callLater("LoadScene", kLoadDelay);
}

void ZarvexPhoneStart::LoadScene() {
  // A tap during the last 3 s raises the scale again after ReturnTimeScale has reset it, so it is
  // reset once more before the next scene loads.
  world().time().setTimeScale(1.0f);
  world().loadScene(world().activeSceneIndex() + 1);
}

void ZarvexPhoneStart::onGui() {
  if (world().time().timeScale() <= 1.0f) return;
  engine::gui::Gui* gui = engine::gui::guiOf(world());
  if (!gui) return;
  const engine::render::Texture* picture = guiTexture(world(), gds->calibratingTex);
  const auto width = static_cast<float>(world().device().screenWidth());
  const auto height = static_cast<float>(world().device().screenHeight());
  engine::gui::Gui::StateScope restore(*gui);
  gui->setColor({1.0f, 1.0f, 1.0f, 1.0f});
  gui->rotateAroundPivot(90.0f, {0.0f, 0.0f});
  // On a 1920 by 1080 screen the rectangle runs from (1080, 0) to (0, -1920); the quarter turn
  // takes these corners to (0, 1080) and (1920, 0), which span the screen.
  gui->drawTexture({height, 0.0f, -height, -width}, picture, engine::gui::ScaleMode::StretchToFill);
}

void ZarvexPhoneStart::remapReferences(const engine::ReferenceMap& map) { map.remap(gds); }
