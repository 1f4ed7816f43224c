// libwayland-client's, xkbcommon's and libwayland-cursor's functions, found at run time.
#include "display/wayland/wayland_library.h"

#include "display/wayland/wayland_client.h"
#include "os/shared_library.h"

namespace platform::display::wayland {

bool LoadWaylandClient(std::string* why_not) {
  // Expanding the list macro with STRIPBAND_IMPORT_OF turns the client's function names into the
  // import table, so the pointers filled here match the list the header declares.
  const os::Import imports[] = {STRIPBAND_WAYLAND_CLIENT_FUNCTIONS(STRIPBAND_IMPORT_OF)};
  // The versioned soname is what the runtime package installs; the unversioned name often comes
  // only with development files.
  return os::ImportLibrary("libwayland-client.so.0", imports, why_not);
}

// Same pattern as LoadWaylandClient, with xkbcommon's list.
bool LoadXkbcommon(std::string* why_not) {
  const os::Import imports[] = {STRIPBAND_XKBCOMMON_FUNCTIONS(STRIPBAND_IMPORT_OF)};
  return os::ImportLibrary("libxkbcommon.so.0", imports, why_not);
}

bool LoadWaylandCursor(std::string* why_not) {
  const os::Import imports[] = {STRIPBAND_WAYLAND_CURSOR_FUNCTIONS(STRIPBAND_IMPORT_OF)};
  return os::ImportLibrary("libwayland-cursor.so.0", imports, why_not);
}

}  // namespace platform::display::wayland
