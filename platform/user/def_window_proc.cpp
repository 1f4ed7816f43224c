// The default window procedure: what a window gets for the messages it leaves alone.
#include <windows.h>

#include "user/input_state.h"
#include "user/window.h"
#include "user/window_proc.h"
#include "user/window_state.h"

using namespace platform::user;
namespace display = platform::display;

namespace {

// A popup with a sizing border: the client area, the border's edges and its corners.
LRESULT HitTest(const Window& window, POINT point) {
  // Right and bottom are exclusive, so a point on rect.right or rect.bottom is outside and gives
  // HTNOWHERE.
  const RECT& rect = window.rect;
  if (point.x < rect.left || point.x >= rect.right || point.y < rect.top ||
      point.y >= rect.bottom) {
    return HTNOWHERE;
  }
  int frame = FrameThickness(window.style);
  bool left = point.x < rect.left + frame;
  bool right = point.x >= rect.right - frame;
  bool top = point.y < rect.top + frame;
  bool bottom = point.y >= rect.bottom - frame;
  // Corners win over edges. With a frame of 4 and a rect from 0 to 100: (2, 2) is top and left,
  // giving HTTOPLEFT; (50, 2) gives HTTOP; (50, 50) gives HTCLIENT. If FrameThickness gives 0,
  // every point inside is HTCLIENT.
  if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
  if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  return HTCLIENT;
}

display::Cursor CursorFor(LRESULT hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT:
      return display::Cursor::kSizeWestEast;
    case HTTOP:
    case HTBOTTOM:
      return display::Cursor::kSizeNorthSouth;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      return display::Cursor::kSizeNwSe;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      return display::Cursor::kSizeNeSw;
    default:
      return display::Cursor::kArrow;
  }
}

// WPARAM is unsigned, so a negative hit code such as HTERROR becomes huge and fails the range
// test.
bool IsSizingBorder(WPARAM hit) { return hit >= HTLEFT && hit <= HTBOTTOMRIGHT; }

}  // namespace

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const WindowRef window(hwnd);
  if (!window) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_NCHITTEST:
      return HitTest(*window,
                     POINT{static_cast<SHORT>(LOWORD(lparam)), static_cast<SHORT>(HIWORD(lparam))});
    case WM_SETCURSOR:
      // The low word of lparam is the hit-test code, so the cursor shows the sizing arrow for the
      // edge under it.
      display::CurrentDisplay().SetCursor(CursorFor(static_cast<SHORT>(LOWORD(lparam))));
      return TRUE;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_NCACTIVATE:
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) SetFocusTo(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      // Passing WM_PAINT here counts as having painted: needs_paint is cleared.
      window->needs_paint = false;
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
      // WM_SIZE and WM_MOVE report the client rectangle, not pos's outer size and position.
      RECT client = ClientRectOnScreen(*window);
      if (!(pos->flags & SWP_NOSIZE)) {
        Send(hwnd, WM_SIZE, 0, MAKELPARAM(client.right - client.left, client.bottom - client.top));
      }
      if (!(pos->flags & SWP_NOMOVE)) {
        Send(hwnd, WM_MOVE, 0,
             MAKELPARAM(static_cast<SHORT>(client.left), static_cast<SHORT>(client.top)));
      }
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 asks the window to close.
      if (wparam == VK_F4 && (lparam & (LPARAM{1} << 29))) {
        PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      if (IsSizingBorder(wparam)) {
        // SC_SIZE + (hit − HTLEFT + 1): HTLEFT (10) gives SC_SIZE + 1 and HTBOTTOMRIGHT (17) gives
        // SC_SIZE + 8. These low bits reach RunSizeLoop as the edge.
        Send(hwnd, WM_SYSCOMMAND, SC_SIZE + (wparam - HTLEFT + 1), lparam);
      }
      return 0;
    case WM_SYSCOMMAND:
      // Masking off the low four bits lets SC_SIZE plus an edge reach the SC_SIZE case.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          Send(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_SIZE:
          // Only a window with WS_THICKFRAME enters the size loop; any other SC_SIZE is ignored.
          if (window->style & WS_THICKFRAME) RunSizeLoop(hwnd, static_cast<int>(wparam & 0xF));
          break;
        default:
          break;
      }
      return 0;
    default:
      return 0;
  }
}
