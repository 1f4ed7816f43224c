// Calling a window procedure from inside the layer, as dispatch and every send do.
#pragma once

#include <windows.h>

namespace platform::user {

// Calls a window procedure, recording the call in the trace.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, bool sent);
// Sends a message from inside the layer to a window of this thread: its procedure runs at once,
// and may destroy that window or any other. A function that takes a Window& must not send.
inline LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return CallProc(hwnd, message, wparam, lparam, true);
}

}  // namespace platform::user
