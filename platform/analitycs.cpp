#include "platform/analitycs.h"

#include "engine/log.h"
#include "platform/zarvex_api.h"

void Analitycs::onCreate() {
  // The connection is a member: it unsubscribes before `this` goes.
  subscription_ = ZarvexAPI::InitializedEvent.connect([this] { OnInitialized(); });
}

void Analitycs::onDestroy() { subscription_.disconnect(); }

void Analitycs::OnInitialized() {
  subscription_.disconnect();
  engine::log::info("API Initialized, starting GA");
}
