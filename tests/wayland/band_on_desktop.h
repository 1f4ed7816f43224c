// The real program as a process on a Wayland test desktop, and what its band looks like there.
// Targets that include this define STRIPBAND_BINARY, the program's path.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/band_ending.h"
#include "tests/support/band_on_screen.h"
#include "tests/support/composed_rows.h"
#include "tests/support/file_bytes.h"
#include "tests/wayland/desktop.h"

namespace stripband::wayland_e2e {

using testing::CountLines;
using testing::kBandHeight;
using testing::kBandTop;
using testing::kBandWidth;
using testing::MostFrequent;
using testing::ReadText;
using testing::ShownOver;

// The band's top row on a screen over a desktop of colour `q`: the first row, down column `x`,
// that shows the band's first row with its dark line three rows below; nothing when none does.
inline std::optional<int> BandTop(const ScreenImage& screen, Rgb q, int x = 200) {
  if (screen.width <= x) return std::nullopt;
  const Rgb first = ShownOver(testing::kComposedRows[0], q);
  const Rgb line = ShownOver(testing::kComposedRows[3], q);
  for (int y = 0; y + 3 < screen.height; ++y) {
    if (Near(Rgb::Of(screen.At(x, y)), first, 1) && Near(Rgb::Of(screen.At(x, y + 3)), line, 1))
      return y;
  }
  return std::nullopt;
}

// The same from a copy of column 200 alone, which is quicker to take.
inline std::optional<int> BandTop(Desktop& desktop, Rgb q) {
  return BandTop(desktop.Capture({200, 0, 1, kScreenHeight}), q, 0);
}

// The program, started on a desktop with `environment` added to the desktop's.
class Band {
 public:
  explicit Band(Desktop& desktop, std::vector<std::string> environment = {})
      : desktop_(desktop),
        stderr_path_(desktop.directory() + "/band." + std::to_string(++started_) + ".err"),
        process_({STRIPBAND_BINARY}, testing::Joined(desktop.ClientEnvironment(), environment),
                 stderr_path_) {}

  // Waits until the screen over a desktop of colour `q` shows the band with its top at `top`.
  bool WaitShownAt(int top, Rgb q) {
    return Eventually([&] { return BandTop(desktop_, q) == top; });
  }

  Child& process() { return process_; }
  pid_t pid() const { return process_.pid(); }
  std::string Stderr() const { return ReadText(stderr_path_); }

  // Waits for the process to end, and expects what every ending gives.
  void ExpectEndsWithZero() { testing::ExpectEndsWithZero(process_, stderr_path_); }

 private:
  static inline int started_ = 0;
  Desktop& desktop_;
  std::string stderr_path_;
  Child process_;
};

}  // namespace stripband::wayland_e2e
