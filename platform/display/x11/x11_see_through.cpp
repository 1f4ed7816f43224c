// The see-through pattern of a layered picture and the straight colours it shows.
#include "display/x11/x11_see_through.h"

#include <algorithm>

#include "display/desktop/picture.h"

namespace platform::display::x11 {
namespace {

constexpr int kTile = kSeeThroughTile;

// Whether column `column` of a tile `columns` wide is one of `count` spread evenly over it: the
// columns where count × column / columns steps up. Column 0 is never one of fewer than all.
bool Spread(int column, int count, int columns) {
  return (column + 1) * count / columns > column * count / columns;
}

// A tile's row opacity in 1/256ths: its pixels' alpha times the constant alpha, averaged over
// those whose alpha is above 0, rounded; 0 when it has none.
int Level(const uint32_t* pixels, int count, uint32_t constant_alpha) {
  uint64_t sum = 0;
  int seen = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t alpha = pixels[i] >> 24;
    if (alpha == 0) continue;
    sum += alpha * constant_alpha;
    ++seen;
  }
  if (seen == 0) return 0;
  const uint64_t whole = uint64_t{255} * 255 * static_cast<uint64_t>(seen);
  return static_cast<int>((sum * 256 + whole / 2) / whole);
}

// The runs row `y` of the picture shows, of `rows` in all. A row of a tile shows as many of
// the tile's columns as its level gives whole, and what is left over the tile's rows, rounded,
// is one more column (column 0) on that many of the tile's last rows.
desktop::Runs ShownRuns(const Picture& picture, int y, int width, int rows) {
  desktop::Runs runs;
  const uint32_t* row = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
  const int end = std::min(width, picture.width);
  const int tile_row = y % kTile;
  const int tile_rows = std::min(kTile, rows - (y - tile_row));
  for (int left = 0; left < end; left += kTile) {
    const int columns = std::min(kTile, end - left);
    const int level = Level(row + left, columns, picture.constant_alpha);
    const int whole = level * columns / 256;
    const int left_over = level * columns - whole * 256;  // in 1/256ths of a column
    const int extra_rows = (left_over * tile_rows + 128) / 256;
    const bool extra = tile_row >= tile_rows - extra_rows;
    for (int column = 0; column < columns; ++column) {
      const bool chosen = Spread(column, whole, columns) || (column == 0 && extra);
      if (!chosen || (row[left + column] >> 24) == 0) continue;
      const int x = left + column;
      if (!runs.empty() && runs.back().second == x) {
        runs.back().second = x + 1;
      } else {
        runs.emplace_back(x, x + 1);
      }
    }
  }
  return runs;
}

}  // namespace

void SeeThroughRows(const Picture& picture, int width, int first_row, std::span<uint32_t> out) {
  desktop::FillWindowRows(picture, width, first_row, out, [](uint32_t p) {
    const uint32_t alpha = p >> 24;
    if (alpha == 0) return uint32_t{0};
    uint32_t pixel = 0xFF000000;
    for (int shift : {16, 8, 0}) {
      const uint32_t sample = p >> shift & 0xFF;
      pixel |= std::min<uint32_t>(255, (sample * 255 + alpha / 2) / alpha) << shift;
    }
    return pixel;
  });
}

std::vector<Rect> SeeThroughArea(const Picture& picture, int width, int height) {
  if (!desktop::Complete(picture) || width <= 0) return {};
  const int rows = std::min(height, picture.height);
  return desktop::Banded(rows, [&](int y) { return ShownRuns(picture, y, width, rows); });
}

}  // namespace platform::display::x11
