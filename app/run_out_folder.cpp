/*
 * Decides whether a run may write into a folder, and marks the folder as a run's own. The checks
 * come first and change nothing on disk, so a refused folder is left as it was; only then are the
 * folder and its marker made. It has to be called before any output is written, or the run's own
 * files would look like someone else's.
 */
#include "app/run_out_folder.h"

#include <fstream>
#include <system_error>

#include "engine/output_target.h"

namespace run {

namespace {

// What a run writes into its out folder, and so would replace.
struct RunOutput {
  std::string_view name;
  engine::OutputKind kind;
};
constexpr auto kFile = engine::OutputKind::File;
constexpr auto kFolder = engine::OutputKind::Folder;
// Has to match the names the run really writes: an output missing here would be replaced without
// either check below.
constexpr RunOutput kRunOutputs[] = {{"log.txt", kFile},  {"summary.json", kFile},
                                     {"contact-sheet.png", kFile}, {"run.mp4", kFile},
                                     {"film.mp4", kFile}, {"frames", kFolder},
                                     {"phone", kFolder}};

}  // namespace

std::string claimOutFolder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  // A device, a FIFO or a link where the folder or one of its outputs goes is left alone.
  std::string refused = engine::refusedOutput(folder, engine::OutputKind::Folder);
  if (!refused.empty()) return "--out: " + refused;
  for (const auto& [name, kind] : kRunOutputs) {
    refused = engine::refusedOutput(folder / name, kind);
    if (!refused.empty()) return "--out: " + refused;
  }
  std::error_code ec;
  const fs::path marker = folder / kOutMarker;
  if (fs::exists(folder, ec) && !fs::exists(marker, ec)) {
    if (!fs::is_directory(folder, ec)) return "the out folder " + folder.string() + " is not a folder";
    for (const auto& [name, kind] : kRunOutputs) {
      // symlink_status looks at the entry itself, so a link whose target is gone still counts as
      // present.
      if (fs::exists(fs::symlink_status(folder / name, ec)))
        return "the out folder " + folder.string() + " holds " + std::string(name) +
               ", which no run wrote there (no " + std::string(kOutMarker) +
               " marker): give another --out, or move it away";
    }
  }
  // Makes missing parents too, and reports no error for a folder that is already there.
  fs::create_directories(folder, ec);
  if (ec) return "the out folder " + folder.string() + " cannot be made: " + ec.message();
  if (!fs::exists(marker, ec)) {
    std::ofstream out(marker);
    out << "This folder was written by zarvex run; the next run replaces what it wrote here.\n";
    // The flush brings out a failed open or write here, while the run can still be refused.
    if (!out.flush()) return "the out folder " + folder.string() + " cannot be marked as a run's";
  }
  return {};
}

}  // namespace run
