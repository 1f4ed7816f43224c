// Xlib's functions, found at run time.
#include "display/x11/x11_library.h"

#include "os/shared_library.h"

namespace platform::display::x11 {

bool LoadXlib(std::string* why_not) {
  const os::Import x11[] = {STRIPBAND_LIBX11_FUNCTIONS(STRIPBAND_IMPORT_OF)};
  return os::ImportLibrary("libX11.so.6", x11, why_not);
}

}  // namespace platform::display::x11
