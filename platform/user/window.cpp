// Window classes, window creation and destruction, position, size, stacking and styles.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "user/input_state.h"
#include "user/message_queue.h"
#include "user/resources.h"
#include "user/surface.h"
#include "user/window.h"
#include "user/window_proc.h"
#include "user/window_state.h"

namespace platform::user {
namespace {

// Class names match without regard to ASCII case, so "MyClass" and "MYCLASS" both become
// "myclass". A null name gives an empty key, which RegisterClassA refuses.
std::string ClassKey(LPCSTR name) {
  std::string key = name ? name : "";
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// HWND_TOPMOST and HWND_NOTOPMOST only set or clear the topmost bit, then fall through to
// RaiseInBand, which puts the window at the top of its new band. HWND_BOTTOM moves the window to
// the very end, below even topmost windows, and leaves its bit alone. The handle of a live window
// puts it just below that window. HWND_TOP, or the handle of a window that is gone, raises it
// within its band.
void PlaceInZOrder(Window& window, HWND insert_after) {
  std::vector<HWND>& z_order = Windows().z_order;
  if (insert_after == HWND_TOPMOST) {
    window.ex_style |= WS_EX_TOPMOST;
  } else if (insert_after == HWND_NOTOPMOST) {
    window.ex_style &= ~static_cast<DWORD>(WS_EX_TOPMOST);
  } else if (insert_after == HWND_BOTTOM) {
    std::erase(z_order, window.handle);
    z_order.push_back(window.handle);
    return;
  } else if (insert_after != HWND_TOP && WindowRef(insert_after)) {
    // The window is erased before the search, so the insertion point is found in the list without
    // it.
    std::erase(z_order, window.handle);
    auto after = std::find(z_order.begin(), z_order.end(), insert_after);
    // z_order runs top to bottom, so inserting after the found position places the window directly
    // below insert_after.
    z_order.insert(after + 1, window.handle);
    return;
  }
  RaiseInBand(window.handle);
}

// The thread link and any pending messages go first. The window then leaves the table and the
// z-order, its surface is destroyed and the stacking is resent. Only the calling thread's queue is
// purged.
void Unlink(HWND hwnd) {
  UnlinkFromThread(hwnd);
  if (auto queue = QueueOf(CurrentThread(), false)) queue->RemoveFor(hwnd);
  Windows().Remove(hwnd);
  display::CurrentDisplay().DestroySurface(SurfaceOf(hwnd));
  SyncStacking();
}

}  // namespace

int FrameThickness(DWORD style) {
  return (style & WS_THICKFRAME) ? display::CurrentDisplay().GetMetrics().frame : 0;
}

RECT ClientRectOnScreen(const Window& window) {
  int frame = FrameThickness(window.style);
  RECT client{window.rect.left + frame, window.rect.top + frame, window.rect.right - frame,
              window.rect.bottom - frame};
  client.right = std::max(client.right, client.left);
  client.bottom = std::max(client.bottom, client.top);
  return client;
}

// hwnd must be live, since the lambda dereferences through WindowRef. A topmost window goes to
// index 0. Any other skips the run of topmost windows at the top and goes just below them. For
// example, [T1, T2, A, B] with the non-topmost C becomes [T1, T2, C, A, B].
void RaiseInBand(HWND hwnd) {
  std::vector<HWND>& z_order = Windows().z_order;
  auto topmost = [](HWND h) { return (WindowRef(h)->ex_style & WS_EX_TOPMOST) != 0; };
  std::erase(z_order, hwnd);
  auto position = z_order.begin();
  if (!topmost(hwnd)) {
    while (position != z_order.end() && topmost(*position)) ++position;
  }
  z_order.insert(position, hwnd);
}

}  // namespace platform::user

using namespace platform::user;
namespace display = platform::display;

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  // Refuses a null class, name or procedure, and also a name already registered under any case.
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  ClassTable& classes = Classes();
  std::string key = ClassKey(wc->lpszClassName);
  if (key.empty() || classes.by_name.contains(key)) return 0;
  auto window_class = std::make_shared<WindowClass>(WindowClass{
      .name = wc->lpszClassName,
      .style = wc->style,
      .proc = wc->lpfnWndProc,
      .instance = wc->hInstance,
      .icon = wc->hIcon,
      .cursor = wc->hCursor,
      .background = wc->hbrBackground,
  });
  classes.by_name.emplace(key, std::move(window_class));
  // Atoms count up from 0xC000, so the first class gets 0xC001. The table keys classes by name
  // only, not by atom.
  return ++classes.last_atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE) {
  auto& classes = Classes().by_name;
  auto it = classes.find(ClassKey(name));
  if (it == classes.end()) return FALSE;
  // A class cannot go while windows of it remain.
  for (HWND hwnd : Windows().z_order) {
    // Compares the shared class pointer, so only windows created from this registration keep it
    // from going.
    if (WindowRef(hwnd)->window_class == it->second) return FALSE;
  }
  classes.erase(it);
  return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
  const auto& classes = Classes().by_name;
  // An unregistered class gives null before any surface, queue or table entry exists.
  auto class_it = classes.find(ClassKey(class_name));
  if (class_it == classes.end()) return nullptr;

  auto owned = std::make_unique<Window>(Window{
      .handle = NewHandle<HWND>(),
      .window_class = class_it->second,
      .title = title ? title : "",
      .style = style & ~static_cast<DWORD>(WS_VISIBLE),
      .ex_style = ex_style,
      .rect = {x, y, x + width, y + height},
      .thread = CurrentThread(),
  });
  // The handle and thread are copied out because owned is moved into the table below.
  const HWND hwnd = owned->handle;
  const DWORD thread = owned->thread;

  display::SurfaceState surface{.rect = {x, y, x + width, y + height},
                                .topmost = (ex_style & WS_EX_TOPMOST) != 0};
  // If the display cannot make a surface, nothing has been registered yet. The handle value drawn
  // above is simply never used.
  if (!display::CurrentDisplay().CreateSurface(SurfaceOf(hwnd), surface)) {
    return nullptr;
  }
  // The class icon goes to the display only when FindIconImage knows its handle; otherwise the
  // surface has no icon.
  if (const IconImage* icon = FindIconImage(owned->window_class->icon)) {
    auto picture = std::make_shared<display::Picture>();
    picture->width = icon->width;
    picture->height = icon->height;
    picture->pixels = icon->pixels;
    display::CurrentDisplay().SetIcon(SurfaceOf(hwnd), std::move(picture));
  }
  QueueOf(thread, true);
  LinkToThread(hwnd, thread);
  // Add must come before the first Send: CallProc looks the window up by handle and returns 0
  // without calling the procedure for an unknown one.
  Windows().Add(std::move(owned));
  RaiseInBand(hwnd);
  SyncStacking();
  // From here on the window's procedure runs at each send, and may destroy it.
  const WindowRef window(hwnd);

  CREATESTRUCTA create{.lpCreateParams = param,
                       .hInstance = instance,
                       .hMenu = menu,
                       .hwndParent = parent,
                       .cy = height,
                       .cx = width,
                       .y = y,
                       .x = x,
                       .style = static_cast<LONG>(style),
                       .lpszName = title,
                       .lpszClass = class_name,
                       .dwExStyle = ex_style};
  // A zero from WM_NCCREATE refuses creation. If the procedure has not already destroyed the
  // window, it gets WM_NCDESTROY and is unlinked directly, without WM_DESTROY or DestroyWindow's
  // clearing of activation, focus and capture.
  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    if (window) {
      Send(hwnd, WM_NCDESTROY, 0, 0);
      Unlink(hwnd);
    }
    return nullptr;
  }
  // Each check after a Send catches a window that the procedure destroyed meanwhile, and
  // CreateWindowExA then returns null.
  if (!window) return nullptr;
  RECT rect = window->rect;
  // The procedure works on a copy of the rect, and what it leaves there is not read back. The
  // client area comes from the frame metric alone.
  Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rect));
  // A result of -1 from WM_CREATE takes the full DestroyWindow path, which does send WM_DESTROY.
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!window) return nullptr;
  RECT client = ClientRectOnScreen(*window);
  // WM_SIZE carries the client size and WM_MOVE the client's screen top-left. With WS_THICKFRAME
  // and a frame of 4, a 200x100 window at (10,20) gets size 192x92 and move (14,24).
  Send(hwnd, WM_SIZE, 0, MAKELPARAM(client.right - client.left, client.bottom - client.top));
  Send(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
  // Tests the caller's style, since the stored style has WS_VISIBLE cleared.
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return window ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  const WindowRef window(hwnd);
  if (!window || window->destroying) return FALSE;
  // Set before anything is sent, so a DestroyWindow for the same window from inside the messages
  // below returns FALSE instead of running the sequence twice.
  window->destroying = true;
  if (window->visible) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (Activation().active == hwnd) DeactivateAll(nullptr);
  if (Activation().focus == hwnd) Activation().focus = nullptr;
  if (Input().capture == hwnd) Input().capture = nullptr;
  // By now the window is hidden and holds no activation, focus or capture. WM_DESTROY, then
  // WM_NCDESTROY, reach it while it is still in the table, and only then is it unlinked.
  Send(hwnd, WM_DESTROY, 0, 0);
  Send(hwnd, WM_NCDESTROY, 0, 0);
  Unlink(hwnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) { return WindowRef(hwnd) ? TRUE : FALSE; }

BOOL WINAPI ShowWindow(HWND hwnd, int command) {
  const WindowRef window(hwnd);
  if (!window) return FALSE;
  const bool was_visible = window->visible;
  if (command == SW_HIDE) {
    // Hiding a window that is already hidden sends nothing and returns FALSE.
    if (!was_visible) return FALSE;
    Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (Activation().active == hwnd) DeactivateAll(nullptr);
    return TRUE;
  }
  // SW_SHOWNORMAL, SW_SHOW and SW_SHOWDEFAULT all show and activate.
  UINT flags = SWP_NOMOVE | SWP_NOSIZE;
  if (!was_visible) {
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    flags |= SWP_SHOWWINDOW;
  }
  // HWND_TOP without SWP_NOACTIVATE, so showing also raises the window in its band and activates
  // it, even when it was already visible. The return tells whether it was visible before.
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, flags);
  return was_visible ? TRUE : FALSE;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  const WindowRef window(hwnd);
  if (!window) return FALSE;
  WINDOWPOS pos{hwnd, insert_after, x, y, cx, cy, flags};
  // The caller's NOMOVE and NOSIZE are filled in from the current rect, so the procedure sees real
  // values in WM_WINDOWPOSCHANGING.
  if (flags & SWP_NOMOVE) {
    pos.x = window->rect.left;
    pos.y = window->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = window->rect.right - window->rect.left;
    pos.cy = window->rect.bottom - window->rect.top;
  }
  Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // The procedure may have destroyed the window while handling WM_WINDOWPOSCHANGING.
  if (!window) return FALSE;

  const RECT old = window->rect;
  // What the window procedure left in the WINDOWPOS, flags included, is what happens.
  if (pos.flags & SWP_NOMOVE) {
    pos.x = old.left;
    pos.y = old.top;
  }
  if (pos.flags & SWP_NOSIZE) {
    pos.cx = old.right - old.left;
    pos.cy = old.bottom - old.top;
  }
  // Negative sizes clamp to zero: a cx of -5 gives a right edge equal to the left.
  window->rect = {pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
  if (!(pos.flags & SWP_NOZORDER)) PlaceInZOrder(*window, pos.hwndInsertAfter);
  if (pos.flags & SWP_SHOWWINDOW) window->visible = true;
  if (pos.flags & SWP_HIDEWINDOW) window->visible = false;
  bool resized = old.right - old.left != window->rect.right - window->rect.left ||
                 old.bottom - old.top != window->rect.bottom - window->rect.top;
  bool moved = old.left != window->rect.left || old.top != window->rect.top;
  if (moved || resized || (pos.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) {
    Input().pointer_moved_under = true;
  }
  // Only a visible window that changed size, or was just shown, is marked for painting. A pure
  // move does not mark it.
  if (window->visible && (resized || (pos.flags & SWP_SHOWWINDOW))) window->needs_paint = true;
  SyncSurface(*window);
  SyncStacking();

  // NOTE: Win32 ignores a change to SWP_NOACTIVATE made during WM_WINDOWPOSCHANGING.
  if (!(flags & SWP_NOACTIVATE) && window->visible) ActivateWindow(hwnd, WA_ACTIVE);
  // ActivateWindow may send messages, and so may destroy the window.
  if (!window) return FALSE;
  // Before WM_WINDOWPOSCHANGED, the flags are narrowed to what really happened: NOMOVE when the
  // corner stayed put and NOSIZE when the size did, whatever the caller asked.
  if (old.left == pos.x && old.top == pos.y) pos.flags |= SWP_NOMOVE;
  if (!resized) pos.flags |= SWP_NOSIZE;
  Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

// NOTE: when a monitor goes or changes its mode, Windows moves the windows that no longer fit
// on the screen back onto it, each through SetWindowPos with its size kept; a window larger
// than the screen keeps its top-left corner on it.
void platform::user::TakePlace(HWND hwnd, display::Point at) {
  const WindowRef window(hwnd);
  // A window already at `at` gets no SetWindowPos, so no messages are sent for a move of nothing.
  if (!window || (window->rect.left == at.x && window->rect.top == at.y)) return;
  SetWindowPos(hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void platform::user::KeepWindowsOnScreen() {
  display::Metrics screen = display::CurrentDisplay().GetMetrics();
  // A screen with no area leaves every window where it is.
  if (screen.screen_width <= 0 || screen.screen_height <= 0) return;
  const std::vector<HWND> windows = Windows().z_order;  // a move may restack
  for (HWND hwnd : windows) {
    const WindowRef window(hwnd);
    // A window destroyed by an earlier move's messages is skipped.
    if (!window) continue;
    const RECT r = window->rect;
    // The right edge is fitted first, then the left edge is held at 0 or more. On a 1920-wide
    // screen, a 400-wide window at 1800 goes to 1520, and a 2500-wide one goes to 0.
    const int x = std::max(0, std::min<int>(r.left, screen.screen_width - (r.right - r.left)));
    const int y = std::max(0, std::min<int>(r.top, screen.screen_height - (r.bottom - r.top)));
    if (x == r.left && y == r.top) continue;
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index) {
  const WindowRef window(hwnd);
  if (!window) return 0;
  // Visibility is kept apart from the style and folded back in here as WS_VISIBLE. Indexes other
  // than the two styles read as 0.
  if (index == GWL_STYLE)
    return static_cast<LONG>(window->style | (window->visible ? WS_VISIBLE : 0));
  if (index == GWL_EXSTYLE) return static_cast<LONG>(window->ex_style);
  return 0;
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value) {
  const WindowRef window(hwnd);
  if (!window) return 0;
  // Read through GetWindowLongA, so for GWL_STYLE the returned value includes WS_VISIBLE. Setting
  // WS_VISIBLE here is dropped and does not show the window.
  LONG previous = GetWindowLongA(hwnd, index);
  if (index == GWL_STYLE) {
    window->style = static_cast<DWORD>(value) & ~static_cast<DWORD>(WS_VISIBLE);
  } else if (index == GWL_EXSTYLE) {
    // The topmost state belongs to the z-order; only SetWindowPos changes it.
    DWORD topmost = window->ex_style & WS_EX_TOPMOST;
    window->ex_style = (static_cast<DWORD>(value) & ~static_cast<DWORD>(WS_EX_TOPMOST)) | topmost;
    // A window that becomes layered, or stops being so, shows no picture until it is given one.
    if ((window->ex_style ^ static_cast<DWORD>(previous)) & WS_EX_LAYERED) {
      window->picture.reset();
      display::CurrentDisplay().SetPicture(SurfaceOf(hwnd), nullptr);
    }
  } else {
    return 0;
  }
  // Unknown indexes have already returned 0. A known change is pushed to the display so that it
  // sees new visibility, topmost or layered bits.
  SyncSurface(*window);
  return previous;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
  const WindowRef window(hwnd);
  if (!window || !rect) return FALSE;
  *rect = window->rect;
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
  const WindowRef window(hwnd);
  if (!window || !rect) return FALSE;
  RECT client = ClientRectOnScreen(*window);
  *rect = {0, 0, client.right - client.left, client.bottom - client.top};
  return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  auto origin = [](HWND hwnd, POINT* result) {
    if (!hwnd) {
      *result = {0, 0};  // the desktop: screen coordinates
      return true;
    }
    const WindowRef window(hwnd);
    if (!window) return false;
    RECT client = ClientRectOnScreen(*window);
    *result = {client.left, client.top};
    return true;
  };
  POINT from_origin, to_origin;
  // A null handle stands for the screen. A dead handle returns 0 and leaves the points unchanged.
  if (!origin(from, &from_origin) || !origin(to, &to_origin)) return 0;
  LONG dx = from_origin.x - to_origin.x;
  LONG dy = from_origin.y - to_origin.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // dx goes in the low word and dy in the high word. From a client area at (14,24) to the desktop,
  // each point moves by (14,24).
  return MAKELONG(dx, dy);
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD) {
  if (!rect) return FALSE;
  // Grows the rect by the frame on each side, the inverse of ClientRectOnScreen before its
  // clamping. The menu flag and ex-style are ignored.
  int frame = FrameThickness(style);
  rect->left -= frame;
  rect->top -= frame;
  rect->right += frame;
  rect->bottom += frame;
  return TRUE;
}

int WINAPI GetSystemMetrics(int index) {
  display::Metrics metrics = display::CurrentDisplay().GetMetrics();
  // Unknown indexes give 0, and both frame metrics share one value.
  switch (index) {
    case SM_CXSCREEN:
      return metrics.screen_width;
    case SM_CYSCREEN:
      return metrics.screen_height;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return metrics.frame;
    case SM_CXDOUBLECLK:
      return metrics.double_click_width;
    case SM_CYDOUBLECLK:
      return metrics.double_click_height;
    default:
      return 0;
  }
}

HWND WINAPI GetActiveWindow(void) { return Activation().active; }
