/*
 * Looks the client up afresh on each call and passes `progress` on unchanged; `who` serves only
 * the error line.
 */
#include "experience/startup_progress.h"

#include <string>

#include "engine/log.h"
#include "platform/zarvex_api.h"

void reportStartupProgress(std::string_view who, float progress) {
  ZarvexAPI* api = ZarvexAPI::Instance.get();
  if (!api) {
    engine::log::error(std::string(who) + ": no ZarvexAPI to report start-up progress to");
    return;
  }
  api->OnInitializationProgressEvent(progress);
}
