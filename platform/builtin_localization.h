#pragma once
// The built-in English menu texts shipped with the application, the last resort of the
// localization loader: a localization text (the service's answer format) registered as the
// text resource "Localization/English".

#include <filesystem>
#include <string_view>

#include "engine/resources.h"

inline constexpr std::string_view kBuiltInLocalizationResource = "Localization/English";

// Reads `file` and registers its text (without a byte-order mark) under
// "Localization/English", replacing what was there. False, with an error line, when the file
// cannot be read or is not a localization text with "status" "success"; nothing is registered
// then.
bool registerBuiltInLocalization(engine::Resources& resources, const std::filesystem::path& file);
