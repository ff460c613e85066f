#pragma once
// The records the client sends about the installation and for a sign-in. Members are written
// in exactly the order below, without whitespace; a text without value is written as "".

#include <string>

#include "bindings/json.h"

class ZarvexAPIDeviceInfo {
 public:
  struct InstallationInfo {
    struct Os {
      std::string name;  // "android", "ios" or ""
    } os;
    struct Resolution {
      int height = 0;  // pixels
      int width = 0;
    } resolution;
    struct Supports {
      bool accelerometer = false;
      bool gyroscope = false;
    } supports;
    struct Memory {
      int graphicMemorySize = 0;  // megabytes
      int maxTextureSize = 0;     // pixels
      int systemMemorySize = 0;   // megabytes
    } memory;
    struct Datetime {
      std::string timezone;  // "hhmm"
    } datetime;
    struct App {
      std::string id;
      std::string name;
      std::string version;
    } app;

    bindings::json::Json ToJson() const;
  };

  // The body of a registration: {"device": <installation record>}.
  struct DeviceInfo {
    InstallationInfo device;
    bindings::json::Json ToJson() const;
  };

  struct SigninData {
    std::string email;
    std::string password;
    std::string deviceToken;
    bindings::json::Json ToJson() const;
  };
};
