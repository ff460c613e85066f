#pragma once
// PNG files of CPU textures (RGBA, 8 bits per channel). The file holds the top row first, as
// PNG requires, so a CPU texture's row height - 1 is the file's first row and row 0 its last.

#include <filesystem>
#include <optional>

#include "engine/render/cpu_texture.h"

namespace engine::render {

// Writes `texture` to `path` through a temporary file beside it, renamed into place, so a
// reader never sees half a file. A failure logs one error naming the path and returns false,
// leaving any earlier file at `path` as it was.
[[nodiscard]] bool writePng(const CpuTexture& texture, const std::filesystem::path& path);

// Reads a PNG of any colour type as RGBA8, rows in CpuTexture order. A missing or invalid file
// logs one error and gives none.
std::optional<CpuTexture> readPng(const std::filesystem::path& path);

}  // namespace engine::render
