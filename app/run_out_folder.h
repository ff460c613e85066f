#pragma once
// The out folder of `zarvex run` is the run's own: each run marks it (kOutMarker), and a later
// run replaces what is there only where the marker says a run wrote it. A folder that holds
// files of the names a run writes, without the marker, is someone else's and is refused.

#include <filesystem>
#include <string>
#include <string_view>

namespace run {

inline constexpr std::string_view kOutMarker = ".zarvex-run";

// Makes `folder` when it is missing and marks it. Empty when the run may write there; otherwise
// why not, in one line: the folder or one of a run's outputs in it is a device, a FIFO or a
// link (engine/output_target.h), or the folder holds a run's names without the marker.
std::string claimOutFolder(const std::filesystem::path& folder);

}  // namespace run
