#pragma once
// Start-up progress from the ads initializer: reported to the platform services client's single
// instance (ZarvexAPI::OnInitializationProgressEvent), which moves on to the intro once it has
// seen 1.0. Without a client the report is dropped with an error line naming `who`.

#include <string_view>

void reportStartupProgress(std::string_view who, float progress);
