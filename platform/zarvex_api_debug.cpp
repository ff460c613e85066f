/*
 * Builds the client's debug lines and passes them to the engine log, one call for each line. The
 * functions test DEBUG before they join any text, so the strings are not built while it is off. A
 * full response goes through the status function first, which puts its body line after the message
 * and code lines.
 */
#include "platform/zarvex_api_debug.h"

#include "engine/log.h"

void ZarvexAPIDebug::LogMessage(std::string_view senderName, std::string_view message) {
  if (!DEBUG) return;
  std::string line;
  // For "ZarvexAPI" and "Init" this reserves 9 + 1 + 4 = 14 characters.
  line.reserve(senderName.size() + 1 + message.size());
  line.append(senderName).append(":").append(message);
  engine::log::info(line);
}

void ZarvexAPIDebug::DebugHTTPStatus(const bindings::HttpResponse& response,
                                     std::string_view path) {
  if (!DEBUG) return;
  const std::string prefix = "ZarvexAPI:" + std::string(path);
  engine::log::info(prefix + ":Message:" + response.statusText);
  engine::log::info(prefix + ":Status Code:" + std::to_string(response.statusCode));
}

void ZarvexAPIDebug::DebugHTTPResponse(const bindings::HttpResponse& response,
                                       std::string_view path) {
  if (!DEBUG) return;
  DebugHTTPStatus(response, path);
  engine::log::info("ZarvexAPI:" + std::string(path) + ":Downloaded Data:" + response.body);
}

void ZarvexAPIDebug::DebugHTTPException(const bindings::HttpFailure& failure,
                                        std::string_view path) {
  if (!DEBUG) return;
  engine::log::info("ZarvexAPI:Error processing " + std::string(path) + ":" + failure.message);
}
