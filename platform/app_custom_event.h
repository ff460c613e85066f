#pragma once
// One usage event as the service stores it, and the event kinds (the number is what is sent).

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "bindings/json.h"

enum class EventType {
  ViewFocus = 1,
  ObjectAction = 2,
  ObjectProcess = 3,
  HitMap = 4,
  SessionStart = 5,
  SessionEnd = 6,
  GameStart = 7,
  GameFinish = 8,
  Kills = 9,
  Info = 10,
  Login = 11,
  FBLogin = 12,
  BannerServerResponse = 13,
  Requested = 14,
  Received = 15,
  Decodeerror = 16,
  Downloaderror = 17,
  Shown = 18,
  Clicked = 19,
  Timeout = 20,
  Closed = 21,
  Downloaded = 22,
  Common = 23,
  Gamepad = 26,
  Registration = 27,
  SphereOpen = 37,
  SphereClose = 38,
  AttractionStart = 39,
  AttractionEnd = 40,
  FlightStart = 41,
  FlightEnd = 42,
  TimeOnScreen = 43,
  LevelStart = 44,
  LevelFinish = 45,
  Checkpoint = 46,
  MultiplayerStart = 47,
  SkinsChange = 48,
};

// The kind's name as written in the code ("SessionStart"); a number that is no kind gives its
// decimal digits.
std::string EventTypeName(EventType type);

struct AppCustomEvent {
  using Text = std::optional<std::string>;

  Text deviceToken;
  EventType eventType = EventType::Common;
  Text sessionGuid;
  Text appId;
  Text installationGuid;
  Text userGuid;
  Text advGuid;
  Text googleCID;
  std::array<Text, 10> param;  // param1 .. param10
  Text createdAt;

  // The record with its members in the service's order; a text without value is null.
  bindings::json::Json ToJson() const;
};
