// The see-through pattern of a layered picture and the straight colours it shows.
#include "display/x11/x11_see_through.h"

#include <algorithm>

#include "display/desktop/picture.h"

namespace platform::display::x11 {
namespace {

constexpr int kTile = kSeeThroughTile;
constexpr int kLineLevel = 256 / 3;  // a third
constexpr int kLineStep = 2;         // columns more than the rows on each side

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

// The level of the tile at `left`, `columns` wide, on row `y`; -1 off the picture's `rows`.
int LevelAt(const Picture& picture, int rows, int y, int left, int columns) {
  if (y < 0 || y >= rows) return -1;
  const uint32_t* row = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
  return Level(row + left, columns, picture.constant_alpha);
}

// The runs row `y` of the first `rows` of the picture shows: in each tile, as many of its
// columns as its level gives, rounded, against the edge it shares with its pair: the right edge
// of an even tile, the left of an odd one. Each pair of tiles then shows one run, so a row has
// half as many rectangles as tiles, and a row of more opacity shows every column that one of
// less shows. A row that would show kLineStep columns more than the rows on both sides, a line
// one pixel thick, shows whole instead when it is at least kLineLevel opaque: in dashes it would
// read as a dotted line, and its own band of runs would cost as much again as all the others.
// A fainter one would darken its tile too much, shown whole; the step keeps a row that is a
// shade opaquer than its neighbours, as in a picture with grain, from showing as a line.
desktop::Runs ShownRuns(const Picture& picture, int rows, int y, int width) {
  desktop::Runs runs;
  const uint32_t* row = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
  const int end = std::min(width, picture.width);
  for (int left = 0; left < end; left += kTile) {
    const int columns = std::min(kTile, end - left);
    auto count_at = [&](int row_y) {
      const int level = LevelAt(picture, rows, row_y, left, columns);
      // Off the picture: more than any row shows, so that no edge row is a line.
      return level < 0 ? kTile + kLineStep : (level * columns + 128) / 256;
    };
    const int level = LevelAt(picture, rows, y, left, columns);
    const int count = count_at(y);
    const bool line = level >= kLineLevel && count >= count_at(y - 1) + kLineStep &&
                      count >= count_at(y + 1) + kLineStep;
    const bool even = left / kTile % 2 == 0;
    const int shown = line ? columns : count;
    const int first = even ? left + columns - shown : left;
    for (int x = first; x < first + shown; ++x) {
      if ((row[x] >> 24) == 0) continue;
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
  return desktop::Banded(rows, [&](int y) { return ShownRuns(picture, rows, y, width); });
}

}  // namespace platform::display::x11
