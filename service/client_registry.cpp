/*
 * Fills ClientSecrets from two sources. loadClientsFile builds a new map from a TOML file, all or
 * nothing, while addClientFromEnvironment puts at most one client into a map it is given. Both
 * hold ids to usableClientId. The environment entry replaces a file entry only if the file's map
 * is loaded first and then passed in.
 */
#include "service/client_registry.h"

#include <cstdlib>
#include <toml++/toml.h>

#include "engine/log.h"

namespace service {

namespace {

// The id travels between double quotes and commas in the header, so neither may be in it.
bool usableClientId(std::string_view id) {
  return !id.empty() && id.find_first_of("\",") == std::string_view::npos;
}

}  // namespace

std::optional<ClientSecrets> loadClientsFile(const std::string& path) {
  // This build of toml++ reports parse failures as exceptions; they end here.
  toml::table parsed;
  try {
    parsed = toml::parse_file(path);
  } catch (const toml::parse_error& error) {
    engine::log::error("service: cannot read the clients file " + path + ": " +
                       std::string(error.description()));
    return std::nullopt;
  }
  // Null both when "clients" is missing and when it is something other than a table.
  const toml::table* table = parsed["clients"].as_table();
  if (!table) {
    engine::log::error("service: the clients file " + path + " has no [clients] table");
    return std::nullopt;
  }
  ClientSecrets clients;
  for (const auto& [key, value] : *table) {
    std::string id(key.str());
    // Null for a value of another type, so an unquoted number as a secret is refused below.
    const auto* secret = value.as_string();
    if (!usableClientId(id) || !secret || secret->get().empty()) {
      engine::log::error("service: the clients file " + path + " has an unusable entry for \"" +
                         id + "\"");
      // One bad entry drops the clients collected so far, so a caller never gets a partial list.
      return std::nullopt;
    }
    clients[id] = secret->get();
  }
  return clients;
}

bool addClientFromEnvironment(ClientSecrets& clients) {
  const char* id = std::getenv("ZARVEX_CLIENT_ID");
  const char* secret = std::getenv("ZARVEX_CLIENT_SECRET");
  // A variable that is set but empty counts as not set.
  bool hasId = id && *id;
  bool hasSecret = secret && *secret;
  if (!hasId && !hasSecret) return false;
  if (!hasId || !hasSecret) {
    engine::log::error("service: ZARVEX_CLIENT_ID and ZARVEX_CLIENT_SECRET must be set together");
    return false;
  }
  if (!usableClientId(id)) {
    engine::log::error("service: ZARVEX_CLIENT_ID may not hold a quote or a comma");
    return false;
  }
  clients[id] = secret;
  return true;
}

}  // namespace service
