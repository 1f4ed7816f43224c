// What the band looks like on an X desktop: its canvas's rows, and the colour Win32 shows for
// each over a desktop of one colour.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "tests/e2e/band_process.h"
#include "tests/e2e/x_desktop.h"

namespace stripband::e2e {

using testing::kComposedRows;
using testing::MostFrequent;
using testing::RowNotShownOver;
using testing::ShownOver;

}  // namespace stripband::e2e
