#pragma once
// Analitycs: waits for the service client's start-up and notes it in the log ("API Initialized,
// starting GA"). Subscribed to ZarvexAPI::InitializedEvent from its creation until the event
// fires or the component goes: the connection it owns ends with it, so a removed listener is
// never called.

#include "engine/component.h"
#include "platform/notification.h"

class Analitycs final : public engine::ComponentBase<Analitycs> {
 public:
  Analitycs() = default;
  Analitycs(const Analitycs& other) : ComponentBase(other) {}

  bool Subscribed() const { return subscription_.connected(); }

 protected:
  void onCreate() override;
  void onDestroy() override;

 private:
  void OnInitialized();
  Notification<>::Connection subscription_;
};
