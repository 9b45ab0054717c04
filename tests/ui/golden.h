#pragma once

// Screens drawn against committed pictures; NARRIO_UPDATE_GOLDEN=1 writes the pictures anew.

#include <vector>

#include "platform/display.h"

namespace ui_testing {

constexpr int GoldenWidth = 1280;
constexpr int GoldenHeight = 720;

// One headless context for every golden test of the process (the glyph atlas lives across
// tests); none where there is no GL ES 3.
platform::Display* GoldenDisplay();

// Compares the screen with tests/data/ui/`golden` at a small tolerance; on a difference the
// screen is written next to the temporary folder's "narrio-" + `golden`.
void ExpectMatchesGolden(const std::vector<uint8_t>& shown, const char* golden);

}  // namespace ui_testing
