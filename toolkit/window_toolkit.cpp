// The windowing toolkit: per-window callbacks and accelerators, the topmost step, the event
// wait and the pause.
#include "toolkit/window_toolkit.h"

#include <mmsystem.h>

#include <deque>
#include <iterator>
#include <map>

namespace {

struct ToolkitWindow {
  MessageCallback callback = nullptr;
  HACCEL accelerators = nullptr;
};

std::map<HWND, ToolkitWindow> windows;

// Events the window procedure records, oldest first; the event wait drains them.
std::deque<int> recorded_events;

// A window's record goes when its handle is found dead, not on WM_NCDESTROY: another program
// may post that number, and a modal loop of the system (a resize from the border) dispatches
// it where the event wait cannot tell it from the one DestroyWindow sends. WM_NCCREATE cannot
// be posted: it begins a window's life, whatever a dead window with the same handle left.
void ForgetDeadWindows(HWND created) {
  for (auto it = windows.begin(); it != windows.end();) {
    it = it->first == created || !IsWindow(it->first) ? windows.erase(it) : std::next(it);
  }
}

}  // namespace

LRESULT CALLBACK ToolkitWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) ForgetDeadWindows(window);
  auto it = windows.find(window);
  if (it != windows.end() && it->second.callback) {
    LRESULT result = it->second.callback(window, message, wParam, lParam);
    if (result != ContinueProcessing) return result;
  }
  switch (message) {
    case WM_CLOSE:
      // The window stays: its owner decides what a close request means.
      recorded_events.push_back(CloseEvent);
      return 0;
    case WM_COMMAND:
      // Focus moves among child controls; toolkit windows have none.
      if (LOWORD(wParam) == NextControlCommand || LOWORD(wParam) == PreviousControlCommand) {
        return 0;
      }
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void SetMessageCallback(HWND window, MessageCallback callback) {
  windows[window].callback = callback;
}

void AttachAccelerators(HWND window, HACCEL accelerators) {
  windows[window].accelerators = accelerators;
}

HACCEL GetAccelerators(HWND window) {
  auto it = windows.find(window);
  return it == windows.end() ? nullptr : it->second.accelerators;
}

void SetTopmost(HWND window) {
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

int WaitEvent(HWND window) {
  if (!recorded_events.empty()) {
    int event = recorded_events.front();
    recorded_events.pop_front();
    return event;
  }
  MSG msg;
  GetMessageA(&msg, nullptr, 0, 0);  // WM_QUIT is an event like any other
  HACCEL accelerators = GetAccelerators(window);
  bool translated = GetActiveWindow() == window && accelerators &&
                    TranslateAcceleratorA(window, accelerators, &msg);
  if (!translated) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.message);
}

void Pause(DWORD milliseconds) {
  timeBeginPeriod(1);
  Sleep(milliseconds);
  timeEndPeriod(1);
}
