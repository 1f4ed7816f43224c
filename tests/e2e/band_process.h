// The real program as a process on an X desktop, and what its band looks like there, for the
// end-to-end tests. Targets that include this define STRIPBAND_BINARY, the program's path.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/e2e/x_desktop.h"
#include "tests/support/band_ending.h"
#include "tests/support/band_on_screen.h"
#include "tests/support/file_bytes.h"

namespace stripband::e2e {

using testing::CountLines;
using testing::kBandHeight;
using testing::kBandTop;
using testing::kBandWidth;
using testing::kComposedRows;
using testing::MostFrequent;
using testing::RowNotShownOver;
using testing::ShownOver;

// The program, started on a desktop.
class Band {
 public:
  // Started with `environment` added to the desktop's.
  explicit Band(XDesktop& desktop, const std::vector<std::string>& environment = {})
      : desktop_(desktop),
        stderr_path_(desktop.directory() + "/band." + std::to_string(++started_) + ".err"),
        process_({STRIPBAND_BINARY}, testing::Joined(desktop.DisplayEnvironment(), environment),
                 stderr_path_) {}

  // The band's window once it shows at its start, 1920 × 50 at (0, 511), and is active, the
  // window manager has done all it does for a new window, and the band has handled all the
  // desktop told it; or nothing after a long wait. A user acts on the band from then on.
  // A manager that frames every window (awesome) puts its frame's corner at (0, 511) and the
  // band inside, as far from there as the frame it says it drew.
  std::optional<ClientWindow> WaitShown() {
    return WaitShownAt(0, kBandTop, kBandWidth, kBandHeight);
  }
  // The same, where a scaled desktop shows it: `width` × `height` at (`x`, `y`).
  std::optional<ClientWindow> WaitShownAt(int x, int y, int width, int height) {
    FrameExtents frame;
    auto settled = [&](const std::optional<ClientWindow>& window) {
      return window && window->viewable && window->x == x + frame.left &&
             window->y == y + frame.top && window->width == width && window->height == height;
    };
    std::optional<ClientWindow> shown;
    Eventually([&] {
      shown = desktop_.FindClient(process_.pid());
      if (shown) frame = desktop_.FrameOf(shown->window);
      return settled(shown);
    });
    if (!settled(shown)) {
      if (shown) {
        ADD_FAILURE() << "the band's window is " << shown->width << " x " << shown->height
                      << " at (" << shown->x << ", " << shown->y << ")"
                      << (shown->viewable ? "" : ", not shown") << " in a frame of " << frame.left
                      << ", " << frame.top << " at its top left";
      }
      return std::nullopt;
    }
    bool active = Eventually([&] { return desktop_.FocusedWindow() == shown->window; });
    if (!active) ADD_FAILURE() << "the band never had the keyboard focus";
    if (!active || !desktop_.SyncWindowManager() || !desktop_.Ping(shown->window)) {
      return std::nullopt;
    }
    return shown;
  }

  std::optional<ClientWindow> Where() { return desktop_.FindClient(process_.pid()); }
  int Top() {
    auto where = Where();
    return where ? where->y : -1;
  }
  // Whether the band's top edge is at `top` now or comes there within the patience.
  bool WaitForTop(int top) {
    return Eventually([&] { return Top() == top; });
  }
  Child& process() { return process_; }
  std::string Stderr() const { return testing::ReadText(stderr_path_); }

  // Waits for the process to end, and expects what every ending gives.
  void ExpectEndsWithZero() { testing::ExpectEndsWithZero(process_, stderr_path_); }

 private:
  static inline int started_ = 0;
  XDesktop& desktop_;
  std::string stderr_path_;
  Child process_;
};

}  // namespace stripband::e2e
