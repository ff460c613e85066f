/*
 * The subscription ends at the first notification or at destruction, whichever comes first, and a
 * zero id marks that none is held.
 */
#include "platform/analitycs.h"

#include "engine/log.h"
#include "platform/zarvex_api.h"

void Analitycs::onCreate() {
  subscription_ = ZarvexAPI::InitializedEvent.subscribe([this] { OnInitialized(); });
}

void Analitycs::onDestroy() {
  ZarvexAPI::InitializedEvent.unsubscribe(subscription_);
  subscription_ = 0;
}

void Analitycs::OnInitialized() {
  ZarvexAPI::InitializedEvent.unsubscribe(subscription_);
  subscription_ = 0;
  engine::log::info("API Initialized, starting GA");
}
