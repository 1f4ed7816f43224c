// X protocol errors: those the backend knowingly risks pass in silence, and any other is said
// on standard error, once, with its request and error code, while the band goes on.
#pragma once

#include <X11/Xlib.h>

namespace platform::display::x11 {

// Whether an error is one the backend risks by design: a request on a window that another
// client (the window manager) destroyed, reparented or unmapped since it was named.
bool ErrorIsExpected(unsigned char error_code, unsigned char request_code);

// Names an extension's requests in the lines of their errors: the handler may not ask the
// server, so the opcodes are learnt when the extension is found.
void NameExtension(int opcode, const char* name);

// Xlib's error handler for the process.
int ReportProtocolError(::Display* x, XErrorEvent* error);

}  // namespace platform::display::x11
