/*
 * Shows start-up progress as a bar fill and swaps the bar for an error message when a ping failure
 * is found before any progress. onStart makes the subscriptions, and their handlers reach the
 * component through a Ref, doing nothing when it yields null. The first progress report rules out
 * the error display for good.
 */
#include "platform/menu/zarvex_start_scene_ui.h"

#include <cmath>

void ZarvexStartSceneUI::remapReferences(const engine::ReferenceMap& map) {
  map.remap(ProgressbarForeground);
  map.remap(ProgressBar);
  map.remap(StartupError);
  map.remap(StartupErrorText);
}

void ZarvexStartSceneUI::onStart() {
  if (engine::Object* error = StartupError.get()) error->setActive(false);
  engine::Ref<ZarvexStartSceneUI> self(this);
  progress_ = ZarvexAPI::InitializationProgressEvent.connect(
      [self](const InitializationProgressEventArgs& args) {
        if (ZarvexStartSceneUI* me = self.get()) me->OnProgress(args.Progress);
      });
  // Kept because OnNetworkStatusChecked reads pingFailureMessage from it; with no instance at this
  // point, only progress is followed.
  api_ = ZarvexAPI::Instance;
  if (ZarvexAPI* api = api_.get()) {
    network_ = api->NetworkStatusChecked.connect([self] {
      if (ZarvexStartSceneUI* me = self.get()) me->OnNetworkStatusChecked();
    });
  }
}

void ZarvexStartSceneUI::onDestroy() {
  progress_.disconnect();
  network_.disconnect();
  localize_.disconnect();
}

void ZarvexStartSceneUI::OnProgress(float progress) {
  // Set by any report, even one of 0.
  progressSeen_ = true;
  // The engine's float tolerance for "approximately equal".
  if (std::fabs(progress - 1.0f) < 1e-6f) progress_.disconnect();
  if (engine::ui::Image* bar = ProgressbarForeground.get()) bar->setFillAmount(progress);
}

void ZarvexStartSceneUI::OnNetworkStatusChecked() {
  ZarvexAPI* api = api_.get();
  // stopped_ lets this pass once, so a later check neither replaces the code nor subscribes again.
  if (progressSeen_ || stopped_ || !api || !api->pingFailureMessage) return;
  stopped_ = true;
  stopCode_ = *api->pingFailureMessage;
  ShowStopped();
  engine::Ref<ZarvexStartSceneUI> self(this);
  // ShowStopped rebuilds the message from stopCode_, so a later table load needs no ZarvexAPI.
  localize_ = ZarvexLocalization::LocalizationChanged.connect([self] {
    if (ZarvexStartSceneUI* me = self.get()) me->ShowStopped();
  });
}

std::string ZarvexStartSceneUI::stoppedMessage(const std::string& messageCode) {
  std::string text = ZarvexLocalization::Get(kStoppedKey);
  if (!messageCode.empty()) text += "\n(" + messageCode + ")";
  return text;
}

void ZarvexStartSceneUI::ShowStopped() {
  if (engine::Object* bar = ProgressBar.get()) bar->setActive(false);
  if (engine::Object* error = StartupError.get()) error->setActive(true);
  if (engine::ui::Text* text = StartupErrorText.get()) text->setText(stoppedMessage(stopCode_));
}
