// X protocol errors: the expected ones, and a line for each other kind.
#include "display/x11/x11_errors.h"

#include <X11/Xproto.h>
#include <errno.h>

#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "display/x11/x11_library.h"

namespace platform::display::x11 {
namespace {

struct Risk {
  unsigned char error_code;
  unsigned char request_code;  // 0: any request
};

// Another client may destroy a window we name (the window manager's check window, as the
// manager ends) between our naming it and the server's reading of it. Our own windows and
// pixmaps only we destroy: a BadDrawable or BadPixmap would be a fault of ours, and is said.
constexpr Risk kExpected[] = {
    {BadWindow, 0},
    // A restack of windows of ours of which the window manager has since reparented some, so
    // that they are no longer siblings.
    {BadMatch, X_ConfigureWindow},
    // Focus for a window that stopped being viewable after it was mapped.
    {BadMatch, X_SetInputFocus},
};

std::vector<std::pair<int, std::string>>& ExtensionNames() {
  static std::vector<std::pair<int, std::string>> names;
  return names;
}

std::string RequestName(::Display* x, unsigned char major, unsigned char minor) {
  for (const auto& [opcode, name] : ExtensionNames()) {
    if (opcode == major) return name + " " + std::to_string(minor);
  }
  // Xlib's own table of the core requests' names; no request to the server.
  char name[64] = "";
  XGetErrorDatabaseText(x, "XRequest", std::to_string(major).c_str(), "", name, sizeof(name));
  return *name ? name : std::to_string(major);
}

}  // namespace

bool ErrorIsExpected(unsigned char error_code, unsigned char request_code) {
  for (const Risk& risk : kExpected) {
    if (risk.error_code == error_code &&
        (risk.request_code == 0 || risk.request_code == request_code)) {
      return true;
    }
  }
  return false;
}

void NameExtension(int opcode, const char* name) {
  for (const auto& [known, _] : ExtensionNames()) {
    if (known == opcode) return;
  }
  ExtensionNames().emplace_back(opcode, name);
}

int ReportProtocolError(::Display* x, XErrorEvent* error) {
  // Xlib's default handler would end the process for any of them.
  if (ErrorIsExpected(error->error_code, error->request_code)) return 0;
  static std::set<std::tuple<int, int, int>> said;
  if (!said.emplace(error->request_code, error->minor_code, error->error_code).second) return 0;
  char text[80] = "";
  XGetErrorText(x, error->error_code, text, sizeof(text));
  std::fprintf(stderr, "%s: X error %d, %s, from request %s (%d.%d), resource 0x%lx\n",
               program_invocation_short_name, error->error_code, text,
               RequestName(x, error->request_code, error->minor_code).c_str(), error->request_code,
               error->minor_code, error->resourceid);
  return 0;
}

}  // namespace platform::display::x11
