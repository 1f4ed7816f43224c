// Xlib, opened only once the X11 backend is chosen (LoadXlib), so that a band on Wayland never
// loads it or the libraries it brings. With it come the request functions that extension
// libraries are written on, for the backend's own Shape and RandR requests (x11_extensions.h).
//
// Each function the backend calls is a pointer in platform::display::x11 under the library's own
// name: an unqualified call there finds it before the library's declaration, so the backend's
// calls read as Xlib's. The libraries are not linked: a call missing from these lists fails to
// link rather than loading them at start again.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
// Xlibint.h's own min and max would take the place of the standard library's.
#undef min
#undef max

#include <string>

#include "os/shared_library.h"

#define STRIPBAND_LIBX11_FUNCTIONS(F) \
  F(XChangeProperty)                  \
  F(XClearWindow)                     \
  F(XCloseDisplay)                    \
  F(XCreateColormap)                  \
  F(XCreateFontCursor)                \
  F(XCreateGC)                        \
  F(XCreateImage)                     \
  F(XCreatePixmap)                    \
  F(XCreateWindow)                    \
  F(XDefineCursor)                    \
  F(XDestroyWindow)                   \
  F(XDisplayName)                     \
  F(XESetWireToEvent)                 \
  F(XEventsQueued)                    \
  F(XFlush)                           \
  F(XFree)                            \
  F(XFreeColormap)                    \
  F(XFreeCursor)                      \
  F(XFreeGC)                          \
  F(XFreePixmap)                      \
  F(XGetErrorDatabaseText)            \
  F(XGetErrorText)                    \
  F(XGetGeometry)                     \
  F(XGetSelectionOwner)               \
  F(XGetWindowAttributes)             \
  F(XGetWindowProperty)               \
  F(XInternAtoms)                     \
  F(XLookupString)                    \
  F(XMapRaised)                       \
  F(XMapWindow)                       \
  F(XMatchVisualInfo)                 \
  F(XMoveResizeWindow)                \
  F(XMoveWindow)                      \
  F(XNextEvent)                       \
  F(XOpenDisplay)                     \
  F(XPeekEvent)                       \
  F(XPending)                         \
  F(XPutImage)                        \
  F(XQueryExtension)                  \
  F(XRaiseWindow)                     \
  F(XRefreshKeyboardMapping)          \
  F(XResizeWindow)                    \
  F(XResourceManagerString)           \
  F(XRestackWindows)                  \
  F(XSelectInput)                     \
  F(XSendEvent)                       \
  F(XSetClassHint)                    \
  F(XSetErrorHandler)                 \
  F(XSetIOErrorHandler)               \
  F(XSetInputFocus)                   \
  F(XSetWMHints)                      \
  F(XSetWMNormalHints)                \
  F(XSetWMProtocols)                  \
  F(XSetWindowBackground)             \
  F(XSetWindowBackgroundPixmap)       \
  F(XStoreName)                       \
  F(XUnmapWindow)                     \
  F(XWithdrawWindow)                  \
  F(XkbKeycodeToKeysym)               \
  F(XkbSetDetectableAutoRepeat)       \
  F(_XEatDataWords)                   \
  F(_XGetRequest)                     \
  F(_XRead)                           \
  F(_XReply)                          \
  F(_XSend)                           \
  F(_XSetLastRequestRead)

namespace platform::display::x11 {

STRIPBAND_LIBX11_FUNCTIONS(STRIPBAND_IMPORTED_POINTER)

// Opens the library and fills in every pointer above; once is enough for the process. On
// failure says why in `why_not`, in the loader's words.
bool LoadXlib(std::string* why_not);

}  // namespace platform::display::x11
