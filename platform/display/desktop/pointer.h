// The pointer as both desktop backends give it to the layer: the shape of each of its cursors,
// and which of the system's buttons are its left, right and middle ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "display/display.h"

namespace platform::display::desktop {

// A cursor by the cursor theme's name (Wayland's cursor library) and by its glyph in the X
// cursor font (XCreateFontCursor), which has the same names.
inline constexpr size_t kCursorCount = static_cast<size_t>(Cursor::kSizeNeSw) + 1;

struct CursorLook {
  const char* name;
  unsigned font_glyph;
};

// In the order of Cursor. The glyphs are those of X11/cursorfont.h, which the X11 backend
// checks them against.
inline constexpr CursorLook kCursorShapes[] = {
    {"left_ptr", 68},             // kArrow
    {"sb_h_double_arrow", 108},   // kSizeWestEast
    {"sb_v_double_arrow", 116},   // kSizeNorthSouth
    {"bottom_right_corner", 14},  // kSizeNwSe
    {"bottom_left_corner", 12},   // kSizeNeSw
};
static_assert(std::size(kCursorShapes) == kCursorCount);

constexpr const CursorLook& ShapeOf(Cursor cursor) {
  return kCursorShapes[static_cast<size_t>(cursor)];
}

// The button of an X button number (1 to 3); none for the wheel and the side buttons.
std::optional<Button> ButtonOfX(unsigned number);
// The button of a Linux input code (BTN_LEFT to BTN_MIDDLE), as the Wayland seat reports it.
std::optional<Button> ButtonOfInputCode(uint32_t code);

}  // namespace platform::display::desktop
