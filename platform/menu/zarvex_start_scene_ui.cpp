/*
 * Shows start-up progress or, when the service refuses the ping, a stop message. onStart
 * subscribes to both events; progressSeen_ and stopped_ then decide which display applies, and the
 * first progress report rules out the stop message for good.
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
  progressId_ = ZarvexAPI::InitializationProgressEvent.subscribe(
      [self](const InitializationProgressEventArgs& args) {
        if (ZarvexStartSceneUI* me = self.get()) me->OnProgress(args.Progress);
      });
  // The client is remembered so that onDestroy unsubscribes from the same one that was subscribed
  // to here, whatever Instance holds by then.
  api_ = ZarvexAPI::Instance;
  if (ZarvexAPI* api = api_.get()) {
    networkId_ = api->NetworkStatusChecked.subscribe([self] {
      if (ZarvexStartSceneUI* me = self.get()) me->OnNetworkStatusChecked();
    });
  }
}

void ZarvexStartSceneUI::onDestroy() {
  unsubscribeProgress();
  if (ZarvexAPI* api = api_.get()) api->NetworkStatusChecked.unsubscribe(networkId_);
  networkId_ = 0;
  ZarvexLocalization::LocalizationChanged.unsubscribe(localizeId_);
  localizeId_ = 0;
}

void ZarvexStartSceneUI::unsubscribeProgress() {
  ZarvexAPI::InitializationProgressEvent.unsubscribe(progressId_);
  progressId_ = 0;
}

void ZarvexStartSceneUI::OnProgress(float progress) {
  progressSeen_ = true;
  // The engine's float tolerance for "approximately equal".
  if (std::fabs(progress - 1.0f) < 1e-6f) unsubscribeProgress();
  if (engine::ui::Image* bar = ProgressbarForeground.get()) bar->setFillAmount(progress);
}

void ZarvexStartSceneUI::OnNetworkStatusChecked() {
  ZarvexAPI* api = api_.get();
  // stopped_ lets this run once. A second pass would overwrite localizeId_ and leave the first
  // subscription with no id to end it by.
  if (progressSeen_ || stopped_ || !api || !api->pingFailureMessage) return;
  stopped_ = true;
  stopCode_ = *api->pingFailureMessage;
  ShowStopped();
  engine::Ref<ZarvexStartSceneUI> self(this);
  // The texts may load after the stop, so each load rebuilds the message from the kept stopCode_.
  localizeId_ = ZarvexLocalization::LocalizationChanged.subscribe([self] {
    if (ZarvexStartSceneUI* me = self.get()) me->ShowStopped();
  });
}

std::string ZarvexStartSceneUI::stoppedMessage(const std::string& messageCode) {
  std::string text = ZarvexLocalization::Get(kStoppedKey);
  // A code of "E42" adds a second line reading "(E42)".
  if (!messageCode.empty()) text += "\n(" + messageCode + ")";
  return text;
}

void ZarvexStartSceneUI::ShowStopped() {
  if (engine::Object* bar = ProgressBar.get()) bar->setActive(false);
  if (engine::Object* error = StartupError.get()) error->setActive(true);
  if (engine::ui::Text* text = StartupErrorText.get()) text->setText(stoppedMessage(stopCode_));
}
