// X protocol errors met by the X11 backend: the requests it risks pass in silence, and any
// other error is said once on standard error while the band goes on.

// Before Xlib, whose None would take the place of gtest's.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "display/x11/x11_display.h"
#include "display/x11/x11_extensions.h"
#include "tests/e2e/x_desktop.h"

namespace stripband::e2e {
namespace {

namespace x11 = platform::display::x11;

// The backend's own requests, malformed or for a window that went, and core requests it risks,
// on a connection of the test's: Xlib's error handler is the process's, the backend's.
TEST(X11Errors, AnErrorItDoesNotExpectIsSaidOnceAndAnExpectedOneNotAtAll) {
  XDesktop desktop;
  ASSERT_EQ(desktop.Start({.compositor = false}), "") << "the desktop could not start";
  setenv("DISPLAY", desktop.name().c_str(), 1);
  std::string why_not;
  std::unique_ptr<platform::display::Display> band = platform::display::OpenX11Display(&why_not);
  ASSERT_TRUE(band) << why_not;

  ::Display* x = XOpenDisplay(desktop.name().c_str());
  ASSERT_NE(x, nullptr);
  std::optional<x11::Extension> shape = x11::FindExtension(x, "SHAPE");
  ASSERT_TRUE(shape);
  const Window root = DefaultRootWindow(x);
  const Window window = XCreateSimpleWindow(x, root, 0, 0, 10, 10, 0, 0, 0);
  const Window child = XCreateSimpleWindow(x, window, 0, 0, 5, 5, 0, 0, 0);
  const Window gone = XCreateSimpleWindow(x, root, 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(x, gone);
  XSync(x, False);
  // YX-banded rectangles go down the window; these go up.
  const XRectangle upwards[] = {{0, 5, 1, 1}, {0, 0, 1, 1}};
  XWindowChanges above_child{};
  above_child.sibling = child;
  above_child.stack_mode = Above;
  struct Case {
    const char* what;
    std::function<void()> send;
    std::string said;  // what the line says after the program's name; empty for no line
  };
  const Case cases[] = {
      {"an input shape out of its order",
       [&] { x11::SetShape(x, *shape, window, x11::ShapeKind::kInput, upwards); },
       "X error 8, BadMatch (invalid parameter attributes), from request SHAPE 1 ("},
      {"the same again", [&] { x11::SetShape(x, *shape, window, x11::ShapeKind::kInput, upwards); },
       ""},
      {"a window resized to no width", [&] { XResizeWindow(x, window, 0, 10); },
       "X error 2, BadValue (integer parameter out of range for operation), from request "
       "X_ConfigureWindow (12.0)"},
      {"an input shape for a window that went",
       [&] { x11::ResetShape(x, *shape, gone, x11::ShapeKind::kInput); }, ""},
      {"a clear of a window that went", [&] { XClearWindow(x, gone); }, ""},
      {"a restack against a window that is no sibling",
       [&] { XConfigureWindow(x, window, CWSibling | CWStackMode, &above_child); }, ""},
      {"focus for a window never shown",
       [&] { XSetInputFocus(x, window, RevertToParent, CurrentTime); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStderr();
    c.send();
    XSync(x, False);
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (c.said.empty()) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(said.find(c.said), said.find(": ") + 2) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
  }
  XCloseDisplay(x);

  // The band goes on: a window of its own still appears.
  platform::display::SurfaceState state{.rect = {0, 0, 300, 100}, .visible = true};
  ASSERT_TRUE(band->CreateSurface(1, state));
  EXPECT_TRUE(Eventually([&] {
    band->PollInput();
    auto client = desktop.FindClient(getpid());
    return client && client->viewable;
  })) << "the band's window never appeared";
  band.reset();
}

}  // namespace
}  // namespace stripband::e2e
