// A layered picture as window rows (alpha scaled by the constant alpha) and as the runs of
// pixels that take input.
#include "display/desktop/picture.h"

#include <algorithm>
#include <array>

namespace platform::display::desktop {
namespace {

uint32_t Scale(uint32_t sample, uint32_t constant_alpha) {
  return (sample * constant_alpha + 127) / 255;
}

// The runs of one row whose alpha is above 0.
Runs OwnRuns(const Picture& picture, int row, int width) {
  Runs runs;
  const uint32_t* pixels = picture.pixels.data() + static_cast<size_t>(row) * picture.width;
  int end = std::min(width, picture.width);
  for (int x = 0; x < end;) {
    while (x < end && (pixels[x] >> 24) == 0) ++x;
    int left = x;
    while (x < end && (pixels[x] >> 24) != 0) ++x;
    if (x > left) runs.emplace_back(left, x);
  }
  return runs;
}

}  // namespace

bool Complete(const Picture& picture) {
  return picture.width > 0 && picture.height > 0 &&
         picture.pixels.size() >= static_cast<size_t>(picture.width) * picture.height;
}

void WindowRows(const Picture& picture, int width, int first_row, std::span<uint32_t> out) {
  // Every sample is scaled by the same factor: a table of its 256 results.
  std::array<uint8_t, 256> scaled;
  for (uint32_t v = 0; v < scaled.size(); ++v) scaled[v] = Scale(v, picture.constant_alpha);
  FillWindowRows(picture, width, first_row, out, [&](uint32_t p) {
    return uint32_t{scaled[p >> 24]} << 24 | uint32_t{scaled[(p >> 16) & 0xFF]} << 16 |
           uint32_t{scaled[(p >> 8) & 0xFF]} << 8 | scaled[p & 0xFF];
  });
}

std::vector<Rect> InputArea(const Picture& picture, int width, int height) {
  if (!Complete(picture)) return {};
  return Banded(std::min(height, picture.height),
                [&](int y) { return OwnRuns(picture, y, width); });
}

std::vector<Rect> Banded(int rows, const std::function<Runs(int row)>& runs_of_row) {
  std::vector<Rect> area;
  Runs band;
  size_t band_start = 0;  // index in `area` of the current band's first rectangle
  for (int y = 0; y < rows; ++y) {
    Runs runs = runs_of_row(y);
    if (y > 0 && runs == band) {
      for (size_t i = band_start; i < area.size(); ++i) area[i].bottom = y + 1;
      continue;
    }
    band = std::move(runs);
    band_start = area.size();
    for (auto [left, right] : band) area.push_back({left, y, right, y + 1});
  }
  return area;
}

}  // namespace platform::display::desktop
