// A window's pixels as an ARGB surface of a desktop shows them: a layered picture and the part
// of it that takes input, and the background of a plain window.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "display/display.h"

namespace platform::display::desktop {

// A plain window shows its class background, COLOR_BTNFACE, opaque.
inline constexpr uint32_t kButtonFace = 0xFFF0F0F0;

// Whether the picture has a pixel for each of its rows and columns; one that has not shows
// nothing.
bool Complete(const Picture& picture);

// Rows [first_row, first_row + out.size() / width) of the window's pixels, `width` wide: the
// picture at the top left with every premultiplied sample scaled by the constant alpha
// (rounded), and transparent where the picture does not reach. A compositor's OVER then gives
// P × ca / 255 + Q × (1 − A × ca / 65025), the Win32 blend.
void WindowRows(const Picture& picture, int width, int first_row, std::span<uint32_t> out);

// Rows [first_row, first_row + out.size() / width) of the window's pixels, `width` wide: each
// picture pixel as `shown` makes it, and transparent where the picture does not reach.
template <typename Shown>
void FillWindowRows(const Picture& picture, int width, int first_row, std::span<uint32_t> out,
                    Shown shown) {
  if (width <= 0) return;
  const size_t row_count = out.size() / width;
  const int columns = Complete(picture) ? std::min(width, picture.width) : 0;
  for (size_t i = 0; i < row_count; ++i) {
    const int y = first_row + static_cast<int>(i);
    uint32_t* to = out.data() + i * width;
    int x = 0;
    if (y >= 0 && y < picture.height) {
      const uint32_t* from = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
      for (; x < columns; ++x) to[x] = shown(from[x]);
    }
    std::fill(to + x, to + width, 0u);
  }
}

// Where the window takes input: the pixels whose own alpha is above 0, as rectangles in bands
// of equal rows from the top (the order the Shape extension calls YXBanded).
std::vector<Rect> InputArea(const Picture& picture, int width, int height);

// One row's runs of pixels, as [left, right) pairs from the left.
using Runs = std::vector<std::pair<int, int>>;

// Rows 0 to `rows` - 1, each given by its runs, as rectangles in bands of equal rows from the
// top: a row with the same runs as the one above makes that band a row taller.
std::vector<Rect> Banded(int rows, const std::function<Runs(int row)>& runs_of_row);

}  // namespace platform::display::desktop
