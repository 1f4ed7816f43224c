// Activation and keyboard focus. Our thread's active window is the foreground one; when the
// desktop gives the foreground to another program, the thread has no active window.
#include <windows.h>

#include "user/input_state.h"
#include "user/surface.h"
#include "user/window.h"
#include "user/window_proc.h"
#include "user/window_state.h"

namespace platform::user {

ActivationState& Activation() {
  static ActivationState activation;
  return activation;
}

namespace {

void SendActivateApp(BOOL active) {
  std::vector<HWND> windows = Windows().z_order;
  for (HWND hwnd : windows) Send(hwnd, WM_ACTIVATEAPP, active, 0);
}

// What follows once the active window heard it is no longer: the thread gives up the
// foreground, and with it the focus.
void LeaveForeground() {
  SendActivateApp(FALSE);
  ActivationState& state = Activation();
  if (HWND focus = state.focus) {
    state.focus = nullptr;
    Send(focus, WM_KILLFOCUS, 0, 0);
  }
}

}  // namespace

void ActivateWindow(HWND hwnd, WORD how) {
  ActivationState& state = Activation();
  const WindowRef window(hwnd);
  if (!window || !window->visible || state.active == hwnd) return;
  HWND previous = state.active;
  if (previous) {
    Send(previous, WM_NCACTIVATE, FALSE, 0);
    Send(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    // The previous window's procedure destroyed the one to activate: none is left active.
    if (!window) {
      if (state.active == previous) {
        state.active = nullptr;
        LeaveForeground();
      }
      return;
    }
  }
  state.active = hwnd;
  RaiseInBand(hwnd);
  SyncStacking();
  display::CurrentDisplay().Activate(SurfaceOf(hwnd));
  if (!previous) SendActivateApp(TRUE);
  if (state.active != hwnd) return;
  Send(hwnd, WM_NCACTIVATE, TRUE, 0);
  Send(hwnd, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(previous));
}

void DeactivateAll(HWND next) {
  ActivationState& state = Activation();
  HWND previous = state.active;
  if (!previous) return;
  state.active = nullptr;
  Send(previous, WM_NCACTIVATE, FALSE, 0);
  Send(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(next));
  LeaveForeground();
}

void SetFocusTo(HWND hwnd) {
  ActivationState& state = Activation();
  if (state.focus == hwnd) return;
  HWND previous = state.focus;
  state.focus = hwnd;
  if (previous) Send(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd) Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
}

}  // namespace platform::user
