// stripband-time-to-screen: from the start of a process to its yellow band on the screen of a
// headless Wayland test desktop (sway_desktop.h, kwin_desktop.h), for programs that put a band
// at rows 511 to 560 (stripband, wayland-minimal); a measurement, not a test
// (scripts/measure-wayland kwin). The screen is read one pixel at a time, each read as soon as
// the one before has come back: the times are late by up to one read, whose median is printed.
//
// Usage: stripband-time-to-screen sway|kwin RUNS PROGRAM...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/wayland/desktop.h"

namespace stripband::wayland_e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr Area kProbe{200, 536, 1, 1};

bool Yellow(const ScreenImage& screen) {
  if (screen.width < 1) return false;
  Rgb pixel = Rgb::Of(screen.At(0, 0));
  return pixel.r - pixel.b > 40;
}

double Milliseconds(Clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Measure(DesktopKind kind, int runs, const std::vector<std::string>& programs) {
  std::unique_ptr<Desktop> desktop = MakeDesktop(kind);
  if (std::string error = desktop->Start(0xFFFFFF); !error.empty()) {
    std::fprintf(stderr, "%s: %s\n", NameOf(kind), error.c_str());
    return 1;
  }
  std::vector<std::vector<double>> times(programs.size());
  std::vector<double> reads;
  // A first run of each, not counted, so that no run pays for files first read from disk.
  for (int run = -1; run < runs; ++run) {
    for (size_t i = 0; i < programs.size(); ++i) {
      const Clock::time_point start = Clock::now();
      Child program({programs[i]}, desktop->ClientEnvironment(),
                    desktop->directory() + "/program.log");
      bool shown = false;
      while (!shown && Clock::now() - start < kPatience) {
        const Clock::time_point asked = Clock::now();
        shown = Yellow(desktop->Capture(kProbe));
        reads.push_back(Milliseconds(Clock::now() - asked));
      }
      if (!shown) {
        std::fprintf(stderr, "%s never showed its band\n", programs[i].c_str());
        return 1;
      }
      if (run >= 0) times[i].push_back(Milliseconds(Clock::now() - start));
      program.Stop();
      if (!Eventually([&] { return !Yellow(desktop->Capture(kProbe)); })) return 1;
    }
  }
  std::printf("From the start of the process to the band on %s's screen, %d runs each:\n",
              NameOf(kind), runs);
  for (size_t i = 0; i < programs.size(); ++i) {
    auto [fastest, slowest] = std::minmax_element(times[i].begin(), times[i].end());
    std::printf("  %-40s median %6.1f ms  (fastest %6.1f, slowest %6.1f)\n", programs[i].c_str(),
                Median(times[i]), *fastest, *slowest);
  }
  if (programs.size() == 2) {
    std::printf("  the first over the second: %.2f times\n", Median(times[0]) / Median(times[1]));
  }
  std::printf("  one read of the screen: median %.1f ms\n", Median(reads));
  return 0;
}

}  // namespace
}  // namespace stripband::wayland_e2e

int main(int argc, char** argv) {
  using namespace stripband::wayland_e2e;
  std::string desktop = argc > 1 ? argv[1] : "";
  if (argc < 4 || (desktop != "sway" && desktop != "kwin") || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: stripband-time-to-screen sway|kwin RUNS PROGRAM...\n");
    return 2;
  }
  return Measure(desktop == "sway" ? DesktopKind::kSway : DesktopKind::kKwin, std::atoi(argv[2]),
                 std::vector<std::string>(argv + 3, argv + argc));
}
