/*
 * Turns TOML text into checked settings, or into one message naming the origin and the first
 * problem found. Loading reads the whole file, then hands its text, its folder and the
 * environment's secret to the parser. The parser fills a local settings object and moves it into
 * the result only after the last check, so a failed result carries an error and no settings.
 */
#include "platform/service_settings.h"

#include <toml++/toml.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/url_origin.h"

bindings::HttpSettings ServiceSettings::httpSettings() const {
  bindings::HttpSettings http;
  http.caFile = caFile;
  http.timeout = requestTimeLimit;
  return http;
}

std::optional<std::string> clientSecretFromEnvironment() {
  // getenv needs a null-terminated name, which a string_view does not promise; the temporary
  // string lives until the call is over.
  const char* value = std::getenv(std::string(kClientSecretVariable).c_str());
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

namespace {

std::string problem(std::string_view origin, std::string_view what) {
  return std::string(origin) + ": " + std::string(what);
}

}  // namespace

ServiceSettingsResult parseServiceSettings(std::string_view text,
                                           const std::filesystem::path& folder,
                                           std::optional<std::string> environmentSecret,
                                           std::string_view origin) {
  ServiceSettingsResult result;
  toml::table root;
  try {
    root = toml::parse(text, origin);
  } catch (const toml::parse_error& e) {
    // Only the position and the parser's reason: the line itself may hold the secret.
    const auto& where = e.source().begin;
    result.error =
        problem(origin, "not valid TOML at line " + std::to_string(where.line) + ", column " +
                            std::to_string(where.column) + ": " + std::string(e.description()));
    return result;
  }
  // as_table() gives null both when the key is missing and when it holds something else, so
  // "service = 3" ends in the same error.
  const toml::table* service = root["service"].as_table();
  if (!service) {
    result.error = problem(origin, "no [service] table");
    return result;
  }
  // Returns false only after setting the error. A missing optional key returns true and leaves
  // `out` at its default.
  auto textOf = [&](std::string_view key, bool required, std::string& out) -> bool {
    const toml::node* node = service->get(key);
    if (!node) {
      if (required) result.error = problem(origin, "service." + std::string(key) + " is missing");
      return !required;
    }
    const auto* value = node->as_string();
    if (!value) {
      result.error = problem(origin, "service." + std::string(key) + " must be a text");
      return false;
    }
    out = value->get();
    return true;
  };

  ServiceSettings settings;
  // The chain stops at the first false, so the error of the first bad key is the one reported.
  if (!textOf("base_url", true, settings.baseUrl) ||
      !textOf("client_id", true, settings.clientId) ||
      !textOf("client_secret", false, settings.clientSecret) ||
      !textOf("ca_file", false, settings.caFile)) {
    return result;
  }
  if (settings.baseUrl.rfind("https://", 0) != 0 || !urlOrigin(settings.baseUrl) ||
      settings.baseUrl.back() == '/' || settings.baseUrl.find_first_of("?#") != std::string::npos) {
    result.error = problem(origin,
                           "service.base_url must be an absolute https address without a query "
                           "or a trailing \"/\", not \"" +
                               settings.baseUrl + "\"");
    return result;
  }
  if (settings.clientId.empty()) {
    result.error = problem(origin, "service.client_id is empty");
    return result;
  }
  // Has to come before the empty check, so that a file without a secret passes when the
  // environment supplies one.
  if (environmentSecret && !environmentSecret->empty()) settings.clientSecret = *environmentSecret;
  if (settings.clientSecret.empty()) {
    result.error = problem(origin, "no client secret: set " + std::string(kClientSecretVariable) +
                                       " or service.client_secret");
    return result;
  }
  // An empty path is also relative, and joining it would turn "no CA file" into the folder itself.
  // Otherwise "/etc/app" and "../ca.pem" give "/etc/ca.pem", worked out on the text alone.
  if (!settings.caFile.empty()) {
    std::filesystem::path ca(settings.caFile);
    if (ca.is_relative()) settings.caFile = (folder / ca).lexically_normal().string();
  }
  if (const toml::node* limit = service->get("request_time_limit")) {
    // TOML keeps integers and floats apart, so 30 and 30.5 need separate lookups; a value of
    // another type leaves this empty.
    std::optional<double> seconds;
    if (const auto* i = limit->as_integer()) seconds = static_cast<double>(i->get());
    if (const auto* f = limit->as_floating_point()) seconds = f->get();
    // TOML allows nan, which would slip through both range comparisons, hence isfinite().
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0.0 || *seconds > 86'400.0) {
      result.error = problem(origin,
                             "service.request_time_limit must be a number of seconds "
                             "above 0 and at most 86400");
      return result;
    }
    settings.requestTimeLimit =
        std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(*seconds * 1000.0)));
    // A tiny limit can round to nothing: 0.0004 s is 0.4 ms, which becomes 0 and is raised to 1
    // ms.
    if (settings.requestTimeLimit.count() < 1)
      settings.requestTimeLimit = std::chrono::milliseconds(1);
  }
  result.settings = std::move(settings);
  return result;
}

ServiceSettingsResult loadServiceSettings(const std::filesystem::path& file,
                                          std::optional<std::string> environmentSecret) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ServiceSettingsResult result;
    result.error = file.string() + ": cannot be read";
    return result;
  }
  // An empty file yields empty text here and is then reported by the parser as having no [service]
  // table.
  std::ostringstream text;
  text << in.rdbuf();
  return parseServiceSettings(text.str(), file.parent_path(), std::move(environmentSecret),
                              file.string());
}

ServiceSettingsResult loadServiceSettings(const std::filesystem::path& file) {
  return loadServiceSettings(file, clientSecretFromEnvironment());
}
