#pragma once
// Where the service learns its clients and their secrets: a TOML settings file and the
// environment. Secrets are never logged; error lines name the file and the client id only.
//
// File shape:
//   [clients]
//   "client-id" = "secret"
//   "another-client" = "another secret"

#include <map>
#include <optional>
#include <string>

namespace service {

using ClientSecrets = std::map<std::string, std::string>;

// The clients of `path`. nullopt, with one error line, when the file cannot be read or parsed,
// has no [clients] table, or holds an entry whose id would not fit the signed header (empty,
// a quote or a comma in it) or whose secret is not a non-empty string.
std::optional<ClientSecrets> loadClientsFile(const std::string& path);

// Adds the client named by ZARVEX_CLIENT_ID with the secret ZARVEX_CLIENT_SECRET when both are
// set and not empty; replaces a file entry of the same id. False when neither is set; false
// with an error line when only one is, or the id is not usable.
bool addClientFromEnvironment(ClientSecrets& clients);

}  // namespace service
