// The modal loop of a resize from the sizing border. It holds the mouse until the button is
// released and takes the pointer and key input itself, so none of it reaches the window
// procedure as mouse or key messages; posted messages are still dispatched meanwhile. A thread
// runs one such loop at a time, and a close request ends it.
#include <windows.h>

#include <algorithm>

#include "user/input_state.h"
#include "user/message_queue.h"
#include "user/surface.h"
#include "user/window.h"
#include "user/window_proc.h"
#include "user/window_state.h"

namespace platform::user {
namespace {

using Kind = display::RawInput::Kind;

// Edges as SC_SIZE numbers them: 1 left, 2 right, 3 top, 4 top-left, 5 top-right, 6 bottom,
// 7 bottom-left, 8 bottom-right.
RECT Resized(RECT start, int edge, int dx, int dy, int minimum) {
  RECT rect = start;
  bool left = edge == 1 || edge == 4 || edge == 7;
  bool right = edge == 2 || edge == 5 || edge == 8;
  bool top = edge >= 3 && edge <= 5;
  bool bottom = edge >= 6 && edge <= 8;
  if (left) rect.left = std::min(start.left + dx, start.right - minimum);
  if (right) rect.right = std::max(start.right + dx, start.left + minimum);
  if (top) rect.top = std::min(start.top + dy, start.bottom - minimum);
  if (bottom) rect.bottom = std::max(start.bottom + dy, start.top + minimum);
  return rect;
}

void MoveTo(HWND hwnd, const RECT& rect) {
  SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void RunSizeLoop(HWND hwnd, int edge) {
  InputState& state = Input();
  const WindowRef window(hwnd);
  // A size command that the loop dispatches (another program may post one) starts no loop of
  // its own: that one would take the release the running one waits for, and leave it holding
  // the mouse with nothing left to end it.
  if (!window || edge < 1 || edge > 8 || state.sizing) return;
  display::Display& screen = display::CurrentDisplay();
  auto queue = QueueOf(CurrentThread(), true);
  const RECT start = window->rect;
  const POINT origin = state.pointer;
  const int minimum = 2 * FrameThickness(window->style);
  state.capture = hwnd;
  state.sizing = hwnd;
  Send(hwnd, WM_ENTERSIZEMOVE, 0, 0);

  bool cancelled = false;
  HWND close_requested = nullptr;
  for (bool done = false; !done && window;) {
    MSG msg;
    if (queue->Pop(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    auto input = screen.PollInput();
    if (!input) {
      screen.WaitForInput();
      continue;
    }
    NoteInput(*input);
    switch (input->kind) {
      case Kind::kPointerMove: {
        RECT rect =
            Resized(start, edge, state.pointer.x - origin.x, state.pointer.y - origin.y, minimum);
        Send(hwnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&rect));
        MoveTo(hwnd, rect);
        break;
      }
      case Kind::kButtonUp:
        done = input->button == display::Button::kLeft;
        break;
      case Kind::kKeyDown:
        cancelled = input->key.vk == VK_ESCAPE;
        done = cancelled || input->key.vk == VK_RETURN;
        break;
      case Kind::kFocusIn:
        ActivateWindow(WindowOf(input->surface), WA_ACTIVE);
        break;
      case Kind::kFocusOut:
        DeactivateAll(nullptr);
        done = true;
        break;
      case Kind::kScreenChange:
        KeepWindowsOnScreen();
        break;
      case Kind::kPlaced:
        TakePlace(WindowOf(input->surface), input->point);
        break;
      case Kind::kCloseRequest:
        // NOTE: On Windows a close command from the taskbar takes a click on another
        // program's window, which takes the mouse from the loop and so ends it; a display
        // reports only the request, so the request ends the loop, and is taken up after it.
        close_requested = WindowOf(input->surface);
        done = true;
        break;
      default:
        break;
    }
  }
  if (cancelled && window) MoveTo(hwnd, start);
  state.capture = nullptr;
  state.sizing = nullptr;
  if (window) {
    Send(hwnd, WM_CAPTURECHANGED, 0, 0);
    Send(hwnd, WM_EXITSIZEMOVE, 0, 0);
  }
  if (WindowRef(close_requested)) PostMessageA(close_requested, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace platform::user
