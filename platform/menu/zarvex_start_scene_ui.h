#pragma once
// ZarvexStartSceneUI: the start scene's progress display. When first active it subscribes to
// ZarvexAPI's InitializationProgressEvent and shows every progress reported as the fill of
// `ProgressbarForeground`; at a progress of 1 it unsubscribes (after showing it).
//
// When the start-up stops because the service answered the start-up ping with a failure, the
// bar would never move again: the display then hides `ProgressBar` and shows `StartupError`,
// whose `StartupErrorText` says so in the user's language (the text of "start_error_http")
// followed by the service's message code in brackets, and follows later loads of the texts. That
// is when NetworkStatusChecked is raised with ZarvexAPI's pingFailureMessage set before any
// progress was reported (a ping that got no answer, or answered "success", goes on to 0.1).
//
// Subscriptions end with the component. Main thread.

#include <string>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "platform/notification.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_localization.h"

class ZarvexStartSceneUI final : public engine::ComponentBase<ZarvexStartSceneUI> {
 public:
  // The key of the message shown when the start-up stops.
  static constexpr const char* kStoppedKey = "start_error_http";

  ZarvexStartSceneUI() = default;
  // A copy has the settings; it subscribes when it becomes active.
  ZarvexStartSceneUI(const ZarvexStartSceneUI& other)
      : ComponentBase(other),
        ProgressbarForeground(other.ProgressbarForeground),
        ProgressBar(other.ProgressBar),
        StartupError(other.StartupError),
        StartupErrorText(other.StartupErrorText) {}

  // The fill shows the start-up progress, 0 .. 1.
  engine::Ref<engine::ui::Image> ProgressbarForeground;
  // Optional: the whole bar, hidden when the start-up stops.
  engine::Ref<engine::Object> ProgressBar;
  // Optional: shown when the start-up stops, hidden until then.
  engine::Ref<engine::Object> StartupError;
  engine::Ref<engine::ui::Text> StartupErrorText;

  // The message for a start-up stopped by the failure answer `messageCode` ("" when the answer
  // had none): "<text of start_error_http>\n(<code>)", or the text alone.
  static std::string stoppedMessage(const std::string& messageCode);
  // Whether the start-up was seen to stop, and on which message code.
  bool startupStopped() const { return stopped_; }

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onStart() override;
  void onDestroy() override;

 private:
  void OnProgress(float progress);
  void OnNetworkStatusChecked();
  void ShowStopped();

  Notification<const InitializationProgressEventArgs&>::Connection progress_;
  Notification<>::Connection network_;
  ZarvexLocalization::Localize::Connection localize_;
  engine::Ref<ZarvexAPI> api_;
  bool progressSeen_ = false;
  bool stopped_ = false;
  std::string stopCode_;
};
