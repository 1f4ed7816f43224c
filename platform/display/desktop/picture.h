// A window's pixels as an ARGB surface of a desktop shows them: a layered picture and the part
// of it that takes input, and the background of a plain window.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "display/display.h"

namespace platform::display::desktop {

// A plain window shows its class background, COLOR_BTNFACE, opaque.
inline constexpr uint32_t kButtonFace = 0xFFF0F0F0;

// Rows [first_row, first_row + out.size() / width) of the window's pixels, `width` wide: the
// picture at the top left with every premultiplied sample scaled by the constant alpha
// (rounded), and transparent where the picture does not reach. A compositor's OVER then gives
// P × ca / 255 + Q × (1 − A × ca / 65025), the Win32 blend.
void WindowRows(const Picture& picture, int width, int first_row, std::span<uint32_t> out);

// Where the window takes input: the pixels whose own alpha is above 0, as rectangles in bands
// of equal rows from the top (the order the Shape extension calls YXBanded).
std::vector<Rect> InputArea(const Picture& picture, int width, int height);

}  // namespace platform::display::desktop
