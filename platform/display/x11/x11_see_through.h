// A layered picture on an X server that composes nothing, which shows a window's pixels as
// they are: the window shows the picture's own colours on some of its pixels, and lets what is
// beneath show on the others, in an ordered pattern whose density is the picture's opacity.
// Seen from a step back, the mix is the blend a compositor would have made.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "display/desktop/picture.h"
#include "display/display.h"

namespace platform::display::x11 {

// The pattern keeps the density of each row over tiles of this many columns.
inline constexpr int kSeeThroughTile = 16;

// Rows [first_row, first_row + out.size() / width) of the window's pixels, `width` wide: each
// picture pixel whose alpha is above 0 in its straight colour (the premultiplied one divided by
// its alpha), opaque; 0 where the picture has no alpha or does not reach.
void SeeThroughRows(const Picture& picture, int width, int first_row, std::span<uint32_t> out);

// The pixels the window shows, as rectangles in bands of equal rows from the top (YXBanded).
// Each row of each tile of kSeeThroughTile columns shows as many whole columns of it as its
// opacity (its pixels' alpha times the constant alpha, over those whose alpha is above 0) gives
// in sixteenths, rounded, side by side against the edge it shares with its pair of tiles, so
// that a pair shows one run. Rows of one opacity show the same columns. What a move or a window
// beneath that draws costs the server grows with the rectangles along the edges the move
// uncovers, and that is as few as whole columns allow: one per pair of tiles where the opacity
// changes.
std::vector<Rect> SeeThroughArea(const Picture& picture, int width, int height);

}  // namespace platform::display::x11
