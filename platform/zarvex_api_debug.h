#pragma once
// The service client's debug lines, all switched by ZarvexAPIDebug::DEBUG (on by default) and
// written to the engine log at info level. Errors of the client do not go through here: they
// are written whatever DEBUG says.

#include <string>
#include <string_view>
#include <type_traits>

#include "bindings/http.h"
#include "engine/type_name.h"

class ZarvexAPIDebug {
 public:
  static inline bool DEBUG = true;

  // "{0}:{1}": the sender's class name and the message, e.g. "ZarvexAPI:Init".
  template <class Sender>
  requires(!std::is_convertible_v<const Sender&, std::string_view>) static void LogMessage(
      const Sender& sender, std::string_view message) {
    if (DEBUG) LogMessage(std::string_view(engine::typeName(sender)), message);
  }
  // For senders without an instance: the class name given as text.
  static void LogMessage(std::string_view senderName, std::string_view message);

  // "ZarvexAPI:{path}:Message:{status text}", "ZarvexAPI:{path}:Status Code:{code}" and
  // "ZarvexAPI:{path}:Downloaded Data:{body}".
  static void DebugHTTPResponse(const bindings::HttpResponse& response, std::string_view path);
  // The first two of those lines only, for answers whose body is not to be logged.
  static void DebugHTTPStatus(const bindings::HttpResponse& response, std::string_view path);
  // "ZarvexAPI:Error processing {path}:{failure message}".
  static void DebugHTTPException(const bindings::HttpFailure& failure, std::string_view path);
};
