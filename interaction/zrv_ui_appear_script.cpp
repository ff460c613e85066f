/*
 * Runs a 2D panel that the setup button or scene controls open and close. Both start the same
 * routine, which reads the backdrop's active flag once to pick a direction, switches the event
 * input first and then plays one picture per frame end. showFrame derives the visuals from the
 * frame index alone, so closing makes the same calls with the index counting down.
 */
#include "interaction/zrv_ui_appear_script.h"

#include "engine/gui/gui.h"
#include "engine/world.h"
#include "engine/ui/event_system.h"
#include "interaction/input_modes.h"
#include "interaction/overlay_picture.h"
#include "interaction/scene_search.h"
#include "vr/vr_camera.h"
#include "vr/zarvex_controller.h"

void ZrvUIAppearScript::onGui() {
  engine::gui::Gui* gui = engine::gui::guiOf(world());
  if (!gui) return;
  const VRCamera* rig = ZarvexController::vrCamera.get();
  if (!rig || !rig->object().activeInHierarchy()) return;
  const engine::ui::RawImage* backdrop = mainUIgo.get();
  if (!backdrop || backdrop->object().activeSelf()) return;

  const auto w = static_cast<float>(gui->screenWidth());
  const auto h = static_cast<float>(gui->screenHeight());
  // On a 1000 by 500 screen the line covers y 10 to 410 and the button starts at 420, a gap of one
  // hundredth of the width.
  gui->drawTexture({w * 0.5f - 1.0f, w * 0.01f, 2.0f, (h - w * 0.01f) + w * -0.09f},
                   overlayPicture(world(), lineTex));
  engine::gui::GuiStyle& label = gui->skin().label;
  label.alignment = engine::gui::TextAnchor::MiddleCenter;
  if (gui->button({w * 0.5f + w * -0.04f, h - w * 0.08f, w * 0.08f, w * 0.08f},
                  overlayPicture(world(), setupTex), label))
    UIPanelAction();
}

void ZrvUIAppearScript::CLoseUIPanel() { UIPanelAction(); }

void ZrvUIAppearScript::UIPanelAction() {
  engine::Routine routine = _UIPanelAction();
  startRoutine(std::move(routine));
}

engine::Routine ZrvUIAppearScript::_UIPanelAction() {
  if (!mainUIgo) co_return;
  const int n = static_cast<int>(animationPanel.size());
  engine::World& w = world();
  if (mainUIgo->object().activeSelf()) {
    // A live temporary event system is destroyed, not switched back; only without one does the
    // scene's own return to gaze.
    if (engine::Object* temp = tempEventSystem.get()) {
      w.destroy(*temp);
    } else if (auto* system = firstInLoadedScenes<engine::ui::EventSystem>(w)) {
      switchToGazeInput(system->object());
    }
    for (int k = n - 1; k >= 0; --k) {
      showFrame(k);
      co_await engine::waitEndOfFrame();
    }
    // Fetched again because the panel may have gone while the routine waited between frames.
    if (engine::ui::RawImage* panel = mainUIgo.get())
      panel->object().setActive(!panel->object().activeSelf());
  } else {
    if (auto* system = firstInLoadedScenes<engine::ui::EventSystem>(w)) {
      switchToTouchInput(system->object());
    } else {
      tempEventSystem = w.instantiate(kEventSystemResource);
      // The resource starts in gaze mode, with which a 2D panel could not be used.
      if (engine::Object* temp = tempEventSystem.get()) switchToTouchInput(*temp);
    }
    mainUIgo->object().setActive(!mainUIgo->object().activeSelf());
    for (int k = 0; k < n; ++k) {
      showFrame(k);
      co_await engine::waitEndOfFrame();
    }
  }
}

void ZrvUIAppearScript::showFrame(int k) {
  engine::ui::RawImage* backdrop = mainUIgo.get();
  const int n = static_cast<int>(animationPanel.size());
  if (!backdrop || k < 0 || k >= n) return;
  backdrop->texture = animationPanel[static_cast<std::size_t>(k)];
  const float last = static_cast<float>(n - 1);
  // A single picture leaves zero to divide by, so it gets the full blend at once.
  const float blend = last > 0.0f ? engine::clamp01(static_cast<float>(k) / last) : 1.0f;
  backdrop->color = engine::lerp(engine::Color(0.0f), engine::Color(0.0f, 0.0f, 0.0f, kBackdropAlpha), blend);
  if (engine::ui::CanvasGroup* contents = alphaPanel.get()) {
    const float span = last - static_cast<float>(kHiddenFrames);
    const float shown = static_cast<float>(k - kHiddenFrames);
    // With 21 pictures the span is 10: k = 5 gives -0.5, k = 15 gives 0.5 and k = 20 gives 1. The
    // alpha takes the value unclamped; the scale clamps it, so k = 15 shows at 1.15.
    const float opacity = span != 0.0f ? shown / span : (shown >= 0.0f ? 1.0f : 0.0f);
    contents->alpha = opacity;
    contents->transform().setLocalScale(
        engine::lerp(engine::Vec3(kContentsStartScale), engine::Vec3(1.0f), engine::clamp01(opacity)));
  }
}
