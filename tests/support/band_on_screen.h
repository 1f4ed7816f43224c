// The band as a real desktop shows it: its place on the 1920 x 1080 screen, and the colour
// Win32 shows for each of its canvas's rows over a desktop of one colour; or, on an X server
// without a compositing manager, the band see-through: its pixels in part, the desktop through
// the rest, which mix to the same colours over each cell of 16 x 16 pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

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

// The most frequent colour along one screen row of the band, `width` columns from the left.
inline Rgb MostFrequent(const ScreenImage& screen, int y, int width = kBandWidth) {
  std::map<uint32_t, int> counts;
  for (int x = 0; x < width; ++x) ++counts[screen.At(x, y)];
  auto best = std::max_element(counts.begin(), counts.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  return Rgb::Of(best->first);
}

// How the desktop shows the band: blended by a compositor, or see-through.
enum class Showing { kBlended, kSeeThrough };

// A see-through band is measured over cells of this side from its top-left corner; the last
// row of cells is 2 rows tall.
constexpr int kCell = 16;
// How far a cell's mean colour may be from the blend's mean, on each channel.
constexpr double kCellTolerance = 8;

// The straight colour a row lays over the desktop: its most frequent pixel's colour over its
// alpha.
inline Rgb LaidOver(const ComposedRow& row) {
  auto straight = [&](int p) { return static_cast<int>(std::lround(p * 255.0 / row.bgra[3])); };
  return Rgb{straight(row.bgra[2]), straight(row.bgra[1]), straight(row.bgra[0])};
}

// The first cell of the band with its top at `top`, between columns `left` and `right`, whose
// mean colour is off the mean of the blend over a desktop of colour `q` (each row's most frequent
// pixel blended) by more than the tolerance: "cell (x, y) shows …, expected …"; empty when none
// is.
inline std::string CellNotShownOver(const ScreenImage& screen, Rgb q, int top = kBandTop,
                                    int left = 0, int right = kBandWidth) {
  if (screen.width < kBandWidth || screen.height < top + kBandHeight) return "no screen";
  for (int cell_top = 0; cell_top < kBandHeight; cell_top += kCell) {
    const int cell_bottom = std::min(kBandHeight, cell_top + kCell);
    for (int cell_left = left; cell_left < right; cell_left += kCell) {
      double seen[3] = {}, blended[3] = {};
      for (int y = cell_top; y < cell_bottom; ++y) {
        const Rgb expected = ShownOver(kComposedRows[y], q);
        for (int x = cell_left; x < cell_left + kCell; ++x) {
          const Rgb pixel = Rgb::Of(screen.At(x, top + y));
          seen[0] += pixel.r, seen[1] += pixel.g, seen[2] += pixel.b;
          blended[0] += expected.r, blended[1] += expected.g, blended[2] += expected.b;
        }
      }
      const double count = (cell_bottom - cell_top) * kCell;
      bool near = true;
      for (int c = 0; c < 3; ++c)
        near = near && std::abs(seen[c] - blended[c]) <= kCellTolerance * count;
      if (near) continue;
      auto mean = [&](const double* sums) {
        return Rgb{static_cast<int>(std::lround(sums[0] / count)),
                   static_cast<int>(std::lround(sums[1] / count)),
                   static_cast<int>(std::lround(sums[2] / count))};
      };
      return "cell (" + std::to_string(cell_left) + ", " + std::to_string(cell_top) + ") shows " +
             Describe(mean(seen)) + ", expected " + Describe(mean(blended));
    }
  }
  return "";
}

// The first pixel of the see-through band at `top` that shows neither the desktop's colour `q`
// unchanged nor its row's straight colour (within 4: a row's pixels differ a little from its most
// frequent one): "x, row: …"; empty when none does.
inline std::string PixelNeitherBandNorBeneath(const ScreenImage& screen, Rgb q,
                                              int top = kBandTop) {
  if (screen.width < kBandWidth || screen.height < top + kBandHeight) return "no screen";
  for (int y = 0; y < kBandHeight; ++y) {
    const Rgb laid = LaidOver(kComposedRows[y]);
    for (int x = 0; x < kBandWidth; ++x) {
      const Rgb pixel = Rgb::Of(screen.At(x, top + y));
      if (pixel == q || Near(pixel, laid, 4)) continue;
      return std::to_string(x) + ", " + std::to_string(y) + ": " + Describe(pixel);
    }
  }
  return "";
}

// Whether the band at its start shows as the desktop shows it, over a desktop of colour `q`,
// and the rows right above and below show the desktop itself; the first band row that does not
// (-1 above it, kBandHeight below). Blended, every row within 1 of what Win32 shows; see-through,
// every cell within the tolerance. Where a window manager frames the band, `frame_top` and
// `frame_bottom` rows of its frame lie between the band and those rows.
inline std::optional<int> RowNotShownOver(const ScreenImage& screen, Rgb q,
                                          Showing showing = Showing::kBlended, int frame_top = 0,
                                          int frame_bottom = 0) {
  const int top = kBandTop + frame_top;
  if (screen.width < kBandWidth) return top;
  if (showing == Showing::kBlended) {
    for (const ComposedRow& row : kComposedRows) {
      if (!Near(MostFrequent(screen, top + row.row), ShownOver(row, q), 1)) return row.row;
    }
  } else if (!CellNotShownOver(screen, q, top).empty()) {
    return 0;
  }
  if (MostFrequent(screen, kBandTop - 1) != q) return -1;
  if (MostFrequent(screen, top + kBandHeight + frame_bottom) != q) return kBandHeight;
  return std::nullopt;
}

}  // namespace stripband::testing
