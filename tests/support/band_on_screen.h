// The band as a real desktop shows it: its place on the 1920 x 1080 screen, and the colour
// Win32 shows for each of its canvas's rows over a desktop of one colour.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include "tests/support/composed_rows.h"
#include "tests/support/screen_image.h"

namespace stripband::testing {

// The band's window: 1920 x 50, centred vertically on the 1080-row screen as a 58-row window
// (its sizing border included) would be.
constexpr int kBandTop = 511;
constexpr int kBandWidth = 1920;
constexpr int kBandHeight = 50;

// What Win32 shows for one of the canvas's rows (its most frequent pixel, premultiplied) with
// the band's constant alpha of 120 over a desktop of colour `q`.
inline Rgb ShownOver(const ComposedRow& row, Rgb q) {
  auto shown = [&](int p, int beneath) {
    int a = row.bgra[3];
    return static_cast<int>(std::lround(p * 120.0 / 255.0 + beneath * (1.0 - a * 120.0 / 65025.0)));
  };
  return Rgb{shown(row.bgra[2], q.r), shown(row.bgra[1], q.g), shown(row.bgra[0], q.b)};
}

// The most frequent colour along one screen row of the band.
inline Rgb MostFrequent(const ScreenImage& screen, int y) {
  std::map<uint32_t, int> counts;
  for (int x = 0; x < kBandWidth; ++x) ++counts[screen.At(x, y)];
  auto best = std::max_element(counts.begin(), counts.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  return Rgb::Of(best->first);
}

// Whether every row of the band at its start shows its canvas row over a desktop of colour `q`,
// within 1, and the rows right above and below show the desktop itself; the first row that does
// not. Where a window manager frames the band, `frame_top` and `frame_bottom` rows of its frame
// lie between the band and those rows.
inline std::optional<int> RowNotShownOver(const ScreenImage& screen, Rgb q, int frame_top = 0,
                                          int frame_bottom = 0) {
  const int top = kBandTop + frame_top;
  if (screen.width < kBandWidth) return top;
  for (const ComposedRow& row : kComposedRows) {
    if (!Near(MostFrequent(screen, top + row.row), ShownOver(row, q), 1)) return row.row;
  }
  if (MostFrequent(screen, kBandTop - 1) != q) return -1;
  if (MostFrequent(screen, top + kBandHeight + frame_bottom) != q) return kBandHeight;
  return std::nullopt;
}

}  // namespace stripband::testing
