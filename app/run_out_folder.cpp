#include "app/run_out_folder.h"

#include <fstream>
#include <system_error>

namespace run {

namespace {

// What a run writes into its out folder, and so would replace.
constexpr std::string_view kRunOutputs[] = {"log.txt",  "summary.json", "contact-sheet.png",
                                            "run.mp4",  "film.mp4",     "frames",
                                            "phone"};

}  // namespace

std::string claimOutFolder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path marker = folder / kOutMarker;
  if (fs::exists(folder, ec) && !fs::exists(marker, ec)) {
    if (!fs::is_directory(folder, ec)) return "the out folder " + folder.string() + " is not a folder";
    for (std::string_view name : kRunOutputs) {
      if (fs::exists(fs::symlink_status(folder / name, ec)))
        return "the out folder " + folder.string() + " holds " + std::string(name) +
               ", which no run wrote there (no " + std::string(kOutMarker) +
               " marker): give another --out, or move it away";
    }
  }
  fs::create_directories(folder, ec);
  if (ec) return "the out folder " + folder.string() + " cannot be made: " + ec.message();
  if (!fs::exists(marker, ec)) {
    std::ofstream out(marker);
    out << "This folder was written by zarvex run; the next run replaces what it wrote here.\n";
    if (!out.flush()) return "the out folder " + folder.string() + " cannot be marked as a run's";
  }
  return {};
}

}  // namespace run
