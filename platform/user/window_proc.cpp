// Calling a window procedure, the one place that does, recorded in the trace.
#include "user/window_proc.h"

#include "display/display.h"
#include "user/trace.h"
#include "user/window_state.h"

namespace platform::user {

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, bool sent) {
  const WindowRef window(hwnd);
  if (!window) return 0;
  WNDPROC proc = window->window_class->proc;
  Record(TraceRecord::Kind::kDelivered, sent, hwnd, message, wparam, lparam,
         display::CurrentDisplay().Now());
  uint32_t& depth = Trace().proc_depth;
  ++depth;
  LRESULT result = proc(hwnd, message, wparam, lparam);
  --depth;
  return result;
}

}  // namespace platform::user
