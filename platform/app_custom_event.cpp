/*
 * Turns a usage event into its JSON record and an event kind into readable text. The two are
 * independent: the record carries the kind as a number, so renaming an enumerator changes only the
 * text, while renumbering one changes what is sent. Texts without a value still get their member
 * in the record.
 */
#include "platform/app_custom_event.h"

std::string EventTypeName(EventType type) {
  switch (type) {
// The macro builds the case label and the string from one token, so they cannot drift apart. A new
// kind needs its own line here, or its name comes out as digits.
#define ZARVEX_EVENT_NAME(kind) \
  case EventType::kind:         \
    return #kind;
    ZARVEX_EVENT_NAME(ViewFocus)
    ZARVEX_EVENT_NAME(ObjectAction)
    ZARVEX_EVENT_NAME(ObjectProcess)
    ZARVEX_EVENT_NAME(HitMap)
    ZARVEX_EVENT_NAME(SessionStart)
    ZARVEX_EVENT_NAME(SessionEnd)
    ZARVEX_EVENT_NAME(GameStart)
    ZARVEX_EVENT_NAME(GameFinish)
    ZARVEX_EVENT_NAME(Kills)
    ZARVEX_EVENT_NAME(Info)
    ZARVEX_EVENT_NAME(Login)
    ZARVEX_EVENT_NAME(FBLogin)
    ZARVEX_EVENT_NAME(BannerServerResponse)
    ZARVEX_EVENT_NAME(Requested)
    ZARVEX_EVENT_NAME(Received)
    ZARVEX_EVENT_NAME(Decodeerror)
    ZARVEX_EVENT_NAME(Downloaderror)
    ZARVEX_EVENT_NAME(Shown)
    ZARVEX_EVENT_NAME(Clicked)
    ZARVEX_EVENT_NAME(Timeout)
    ZARVEX_EVENT_NAME(Closed)
    ZARVEX_EVENT_NAME(Downloaded)
    ZARVEX_EVENT_NAME(Common)
    ZARVEX_EVENT_NAME(Gamepad)
    ZARVEX_EVENT_NAME(Registration)
    ZARVEX_EVENT_NAME(SphereOpen)
    ZARVEX_EVENT_NAME(SphereClose)
    ZARVEX_EVENT_NAME(AttractionStart)
    ZARVEX_EVENT_NAME(AttractionEnd)
    ZARVEX_EVENT_NAME(FlightStart)
    ZARVEX_EVENT_NAME(FlightEnd)
    ZARVEX_EVENT_NAME(TimeOnScreen)
    ZARVEX_EVENT_NAME(LevelStart)
    ZARVEX_EVENT_NAME(LevelFinish)
    ZARVEX_EVENT_NAME(Checkpoint)
    ZARVEX_EVENT_NAME(MultiplayerStart)
    ZARVEX_EVENT_NAME(SkinsChange)
#undef ZARVEX_EVENT_NAME
  }
  // Reached by a value cast from a number outside the list: 24 gives "24".
  return std::to_string(static_cast<int>(type));
}

namespace {

// Keeps an absent text (null) distinct from an empty one, which stays "".
bindings::json::Json textOrNull(const AppCustomEvent::Text& text) {
  return text ? bindings::json::Json(*text) : bindings::json::Json(nullptr);
}

}  // namespace

bindings::json::Json AppCustomEvent::ToJson() const {
  bindings::json::Json record = bindings::json::Json::object();
  record["deviceToken"] = textOrNull(deviceToken);
  record["eventType"] = static_cast<int>(eventType);
  record["sessionGuid"] = textOrNull(sessionGuid);
  record["appId"] = textOrNull(appId);
  record["installationGuid"] = textOrNull(installationGuid);
  record["userGuid"] = textOrNull(userGuid);
  record["advGuid"] = textOrNull(advGuid);
  record["googleCID"] = textOrNull(googleCID);
  // The array counts from 0 and the member names from 1: param[0] becomes "param1", param[9]
  // "param10".
  for (std::size_t i = 0; i < param.size(); ++i)
    record["param" + std::to_string(i + 1)] = textOrNull(param[i]);
  record["createdAt"] = textOrNull(createdAt);
  return record;
}
