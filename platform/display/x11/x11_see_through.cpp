// The see-through pattern of a layered picture and the straight colours it shows.
#include "display/x11/x11_see_through.h"

#include <algorithm>
#include <array>

#include "display/desktop/picture.h"

namespace platform::display::x11 {
namespace {

constexpr int kTile = kSeeThroughTile;

// The columns of a tile in the order they are taken as its opacity grows: each next one halves
// the widest gap left, so that any number of them is spread over the tile, and a row that shows
// more columns than another shows all of that one's. Rows then differ in few columns, and a move
// of the window uncovers few rectangles where they meet.
constexpr int kOrder[kTile] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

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

// The runs row `y` of the picture shows: in each tile, as many of its columns as its level
// gives, rounded, the first ones in kOrder.
desktop::Runs ShownRuns(const Picture& picture, int y, int width) {
  desktop::Runs runs;
  const uint32_t* row = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
  const int end = std::min(width, picture.width);
  for (int left = 0; left < end; left += kTile) {
    const int columns = std::min(kTile, end - left);
    const int level = Level(row + left, columns, picture.constant_alpha);
    int count = (level * columns + 128) / 256;
    std::array<bool, kTile> chosen{};
    for (int column : kOrder) {
      if (count == 0) break;
      if (column >= columns) continue;
      chosen[column] = true;
      --count;
    }
    for (int column = 0; column < columns; ++column) {
      if (!chosen[column] || (row[left + column] >> 24) == 0) continue;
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
  return desktop::Banded(std::min(height, picture.height),
                         [&](int y) { return ShownRuns(picture, y, width); });
}

}  // namespace platform::display::x11
