#pragma once
// Where the service client finds the maker's web service and how it proves who it is: read from
// a TOML settings file, with the client secret also taken from the environment
// (ZARVEX_CLIENT_SECRET), which wins over the file. The secret is never written to the log or
// into any error text.
//
//   [service]
//   base_url = "https://127.0.0.1:8443"   # absolute https address, no trailing "/"
//   client_id = "zarvex-vr"
//   client_secret = "..."                 # optional when ZARVEX_CLIENT_SECRET is set
//   ca_file = "ca.pem"                    # optional; relative to the settings file's folder
//   request_time_limit = 30               # optional, seconds (default 30), more than 0

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bindings/http.h"

inline constexpr std::string_view kClientSecretVariable = "ZARVEX_CLIENT_SECRET";

struct ServiceSettings {
  std::string baseUrl;
  std::string clientId;
  std::string clientSecret;
  // PEM file of the authorities to trust; empty: the system's store.
  std::string caFile;
  std::chrono::milliseconds requestTimeLimit{30'000};

  // The HTTP client's settings these imply.
  bindings::HttpSettings httpSettings() const;
};

struct [[nodiscard]] ServiceSettingsResult {
  std::optional<ServiceSettings> settings;
  // What is wrong, naming the file and the key; empty when the settings were read.
  std::string error;
  bool ok() const { return settings.has_value(); }
};

// Reads `file`; the environment's ZARVEX_CLIENT_SECRET, when set and not empty, replaces the
// file's secret. Nothing is logged: the caller says in its own words what failed to start.
ServiceSettingsResult loadServiceSettings(const std::filesystem::path& file);
// The same with the environment's value given (none: not set), for tests and tools.
ServiceSettingsResult loadServiceSettings(const std::filesystem::path& file,
                                          std::optional<std::string> environmentSecret);
// From TOML text; a relative ca_file is taken relative to `folder`. `origin` names the text in
// error messages.
ServiceSettingsResult parseServiceSettings(std::string_view toml,
                                           const std::filesystem::path& folder,
                                           std::optional<std::string> environmentSecret,
                                           std::string_view origin = "service settings");

// The environment's secret, when set and not empty.
std::optional<std::string> clientSecretFromEnvironment();
