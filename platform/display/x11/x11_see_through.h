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

// The pattern keeps the density of each row exact over tiles of this many columns and rows.
inline constexpr int kSeeThroughTile = 16;

// Rows [first_row, first_row + out.size() / width) of the window's pixels, `width` wide: each
// picture pixel whose alpha is above 0 in its straight colour (the premultiplied one divided by
// its alpha), opaque; 0 where the picture has no alpha or does not reach.
void SeeThroughRows(const Picture& picture, int width, int first_row, std::span<uint32_t> out);

// The pixels the window shows, as rectangles in bands of equal rows from the top (YXBanded).
// Every row of every tile of kSeeThroughTile columns shows whole columns of it, spread evenly,
// as many as its opacity (its pixels' alpha times the constant alpha, over those whose alpha is
// above 0) gives in sixteenths, and one more column on the tile's last rows for what is left,
// so that each tile shows its share to within a pixel. The pattern repeats down the rows: few
// bands, which is what costs the server its time when windows beneath draw.
std::vector<Rect> SeeThroughArea(const Picture& picture, int width, int height);

}  // namespace platform::display::x11
