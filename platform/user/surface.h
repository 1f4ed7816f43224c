// Each window is one surface of the display, named by the window's handle. The two conversions
// below are the one place where the one becomes the other.
#pragma once

#include <windows.h>

#include "display/display.h"
#include "user/window_state.h"

namespace platform::user {

inline display::SurfaceId SurfaceOf(HWND hwnd) {
  return reinterpret_cast<display::SurfaceId>(hwnd);
}

inline HWND WindowOf(display::SurfaceId surface) { return reinterpret_cast<HWND>(surface); }

// Tells the display a window's place, visibility and styles.
void SyncSurface(const Window& window);
// Tells the display the z-order, when it changed since it was last told.
void SyncStacking();

}  // namespace platform::user
