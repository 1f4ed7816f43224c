// What window.cpp offers the other files of user32: a window's frame and client area on the
// screen, and its place in the z-order and on the screen.
#pragma once

#include <windows.h>

#include "user/window_state.h"

namespace platform::user {

int FrameThickness(DWORD style);
RECT ClientRectOnScreen(const Window& window);
// After the screen changed: moves each window that no longer lies wholly on it back on.
void KeepWindowsOnScreen();
// Moves a window whose corner the desktop has put at `at`, as a move of the program's own.
void TakePlace(HWND hwnd, display::Point at);
// Puts a window at the top of its band: topmost windows stay above all others.
void RaiseInBand(HWND hwnd);

}  // namespace platform::user
