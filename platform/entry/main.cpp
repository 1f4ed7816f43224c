// The process entry on hosts without Win32: choose the display, then start the program's
// WinMain as Windows would.
#include <errno.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "kernel/process.h"
#include "os/memory.h"
#ifdef STRIPBAND_X11
#include "display/x11/x11_display.h"
#endif
#ifdef STRIPBAND_WAYLAND
#include "display/wayland/wayland_display.h"
#endif

namespace {

using platform::display::Display;

// Opens one backend by name; null (and why, in `why_not`) when it cannot, or when this build
// has none of that name.
std::unique_ptr<Display> Open(std::string_view backend, std::string* why_not) {
#ifdef STRIPBAND_WAYLAND
  if (backend == "wayland") return platform::display::OpenWaylandDisplay(why_not);
#endif
#ifdef STRIPBAND_X11
  if (backend == "x11") return platform::display::OpenX11Display(why_not);
#endif
  *why_not = "cannot open display: this build has no " + std::string(backend) + " backend";
  return nullptr;
}

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// STRIPBAND_DISPLAY=wayland or x11 forces that backend. Otherwise Wayland when WAYLAND_DISPLAY
// names a compositor with the layer shell, else X11 when DISPLAY is set (X11 desktops, and
// GNOME through Xwayland). When none opens, no window can be created, the program ends as it
// does for that case (exit code 0), and this says why in one line: the last backend's reason.
void ChooseDisplay() {
  std::vector<std::string_view> backends;
  if (Set("STRIPBAND_DISPLAY")) {
    backends.push_back(std::getenv("STRIPBAND_DISPLAY"));
  } else {
    if (Set("WAYLAND_DISPLAY")) backends.push_back("wayland");
    if (Set("DISPLAY") || backends.empty()) backends.push_back("x11");
  }
  std::string why_not;
  for (std::string_view backend : backends) {
    if (auto display = Open(backend, &why_not)) {
      platform::display::InstallDisplay(std::move(display));
      return;
    }
  }
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why_not.c_str());
}

}  // namespace

int main() {
  platform::os::KeepPicturesInTheHeap();
  ChooseDisplay();
  char command_line[] = "";
  platform::kernel::RunProcess(
      [&] { return WinMain(GetModuleHandleA(nullptr), nullptr, command_line, SW_SHOWDEFAULT); });
}
