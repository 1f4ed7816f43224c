// What the Wayland measurements (stripband-carry-speed, stripband-compositor-cost) share: the
// pointer's steps paced as a hand would send them, and where a yellow band shows, whichever
// program draws it.
#pragma once

#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/wayland/desktop.h"

namespace stripband::wayland_e2e {

inline void SleepUntil(const timespec& when) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) != 0) {
  }
}

inline timespec After(timespec start, double seconds) {
  long long ns = start.tv_nsec + static_cast<long long>(seconds * 1e9);
  start.tv_sec += static_cast<time_t>(ns / 1000000000);
  start.tv_nsec = static_cast<long>(ns % 1000000000);
  return start;
}

// The top row of a band shown down column 200 over white: the first yellow one.
inline std::optional<int> YellowTop(Desktop& desktop) {
  ScreenImage screen = desktop.Capture({200, 0, 1, kScreenHeight});
  for (int y = 0; y < screen.height; ++y) {
    Rgb pixel = Rgb::Of(screen.At(0, y));
    if (pixel.r - pixel.b > 40) return y;
  }
  return std::nullopt;
}

// A program measured: the band, or the least client beside it; no command is an empty screen.
struct Subject {
  const char* name;
  std::vector<std::string> argv;
  int above = 0;  // rows of its band above the pointer while it is carried
};

}  // namespace stripband::wayland_e2e
