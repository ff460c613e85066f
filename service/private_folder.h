#pragma once
// The service's private temporary folder for a made certificate: "zarvex-service-PID-XXXXXX"
// in the system's temporary folder, owner-only. A run that crashes cannot remove its folder
// (which holds the server's key), so making one first removes those a gone process left.

#include <filesystem>
#include <optional>

namespace service {

// A new folder in `parent`, or nullopt when it cannot be made. Before making it, removes the
// folders of that name pattern in `parent` that are directories (not links) of this user whose
// PID names no running process.
std::optional<std::filesystem::path> makePrivateFolder(const std::filesystem::path& parent);

}  // namespace service
