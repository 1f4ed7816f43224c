// How long the tests on real desktops wait: long enough for anything that works, short enough
// that a hang fails the test; and Eventually, which polls a condition for that long.
#pragma once

#include <chrono>
#include <thread>

namespace stripband::testing {

inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(10);

// Whether `condition` holds, asked again every 20 ms until it does or `timeout` runs out.
template <typename F>
bool Eventually(F&& condition, std::chrono::milliseconds timeout = kPatience) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace stripband::testing
