// Copies of user32's windows, classes and trace, for the test driver and diagnostics.
#include "user/snapshot.h"

#include "user/accelerator.h"
#include "user/input_state.h"
#include "user/window.h"
#include "user/window_state.h"

namespace platform::user {

// Walks the z-order from the top; the style gains WS_VISIBLE from the visible flag, and active and
// focus compare the handle with the activation state.
std::vector<WindowSnapshot> SnapshotWindows() {
  const ActivationState& activation = Activation();
  std::vector<WindowSnapshot> result;
  for (HWND hwnd : Windows().z_order) {
    const Window& window = *WindowRef(hwnd);
    result.push_back({.hwnd = hwnd,
                      .class_name = window.window_class->name,
                      .class_style = window.window_class->style,
                      .title = window.title,
                      .style = window.style | (window.visible ? WS_VISIBLE : 0),
                      .ex_style = window.ex_style,
                      .rect = window.rect,
                      .client = ClientRectOnScreen(window),
                      .visible = window.visible,
                      .active = activation.active == hwnd,
                      .focus = activation.focus == hwnd});
  }
  return result;
}

std::vector<std::string> RegisteredClasses() {
  std::vector<std::string> names;
  for (const auto& [key, window_class] : Classes().by_name) names.push_back(window_class->name);
  return names;
}

size_t LiveAcceleratorTables() { return AcceleratorTables().size(); }

void EnableTrace() { Trace().tracing = true; }

// Swapping leaves the stored records empty while tracing stays on, so the next call returns only
// records made after this one.
std::vector<TraceRecord> TakeTrace() {
  std::vector<TraceRecord> trace;
  trace.swap(Trace().records);
  return trace;
}

}  // namespace platform::user
