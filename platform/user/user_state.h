// What the files of user32 call in one another. The state they share is in parts, each in its
// own header, so that a file reaches only the parts it includes: the windows and their classes
// (window_state.h), the message queues (message_queue.h), activation, focus and input
// (input_state.h), the trace (trace.h), the accelerator tables (accelerator.h).
#pragma once

#include <windows.h>

#include "display/display.h"
#include "user/window_state.h"

namespace platform::user {

// Calls a window procedure, recording the call in the trace.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, bool sent);
// Sends a message from inside the layer to a window of this thread: its procedure runs at once,
// and may destroy that window or any other. A function that takes a Window& must not send.
inline LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return CallProc(hwnd, message, wparam, lparam, true);
}

// Geometry shared by the window functions, hit testing and the resize loop.
int FrameThickness(DWORD style);
RECT ClientRectOnScreen(const Window& window);
// After the screen changed: moves each window that no longer lies wholly on it back on.
void KeepWindowsOnScreen();
// Puts a window at the top of its band: topmost windows stay above all others.
void RaiseInBand(HWND hwnd);

// Activation and focus (activation.cpp).
void ActivateWindow(HWND hwnd, WORD how);
void DeactivateAll(HWND next);
void SetFocusTo(HWND hwnd);

// Whether a layered window's picture takes input at a screen point (layered.cpp).
bool PictureTakesInput(const Window& window, POINT point);

// Raw input to messages (input.cpp). False when the input makes no message.
bool MessageFromInput(const display::RawInput& input, MSG* msg);
// The resize loop of SC_SIZE (size_loop.cpp).
void RunSizeLoop(HWND hwnd, int edge);

}  // namespace platform::user
