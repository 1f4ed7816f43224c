// Keeping the display's surfaces in step with the windows.
#include "user/surface.h"

#include <vector>

namespace platform::user {

void SyncSurface(const Window& window) {
  display::SurfaceState surface{
      .rect = {window.rect.left, window.rect.top, window.rect.right, window.rect.bottom},
      .visible = window.visible,
      .topmost = (window.ex_style & WS_EX_TOPMOST) != 0,
      .layered = (window.ex_style & WS_EX_LAYERED) != 0};
  display::CurrentDisplay().UpdateSurface(SurfaceOf(window.handle), surface);
}

void SyncStacking() {
  // The stacking the display was last told, and room to tell it again without allocating.
  static std::vector<HWND> shown_stack;
  static std::vector<display::SurfaceId> stack_ids;
  const std::vector<HWND>& z_order = Windows().z_order;
  if (z_order == shown_stack) return;
  shown_stack = z_order;
  stack_ids.clear();
  for (HWND hwnd : z_order) stack_ids.push_back(SurfaceOf(hwnd));
  display::CurrentDisplay().Restack(stack_ids);
}

}  // namespace platform::user
