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
using testing::ShownOver;

// Whether every row of the band shows its canvas row over a desktop of colour `q`, within 1,
// and the rows right above and below show the desktop itself; the first row that does not.
inline std::optional<int> RowNotShownOver(const Screen& screen, Rgb q) {
  if (screen.width < kBandWidth) return kBandTop;
  for (const testing::ComposedRow& row : kComposedRows) {
    if (!Near(MostFrequent(screen, kBandTop + row.row), ShownOver(row, q), 1)) return row.row;
  }
  if (MostFrequent(screen, kBandTop - 1) != q) return -1;
  if (MostFrequent(screen, kBandTop + kBandHeight) != q) return kBandHeight;
  return std::nullopt;
}

}  // namespace stripband::e2e
