// The P key: the client area as it is now, to a PNG named by the time.
#pragma once

#include <string>

#include "app/state.h"
#include "platform/platform.h"

// "quorvane-YYYYMMDD-HHMMSS.png"; a later attempt in the same second gets
// "-2", "-3", ... before the extension.
std::string ScreenshotName(const platform::CivilTime& time, int attempt);

// Writes into the current directory, never over an existing file, and says
// where on standard error. Returns the path, empty when nothing was written.
std::string TakeScreenshot(AppState& app);
