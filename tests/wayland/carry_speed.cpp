// stripband-carry-speed: how fast a hand may carry the band on a Wayland desktop before the band
// drops behind (scripts/measure-carry-wayland). A measurement, not a test.
//
// For each desktop named (sway, kwin), each step size and each speed of a ladder, TRIALS times:
// a fresh band, picked up at screen row 530 (19 rows below its top, which then keeps 16 rows
// above the pointer: 12 below the top of its client area), then a 225-pixel carry up to row 305
// in steps of that size, each step sent when a hand at that speed would be there and handled by
// the compositor (as xdotool's are), none waiting for the band; the band followed when the screen
// then shows its top at row 289. Prints, per step size, every speed
// with how many trials followed, and the fastest speed at which every trial at it and below
// followed.
//
// Usage: stripband-carry-speed TRIALS DESKTOP...
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/wayland/band_on_desktop.h"
#include "tests/wayland/desktop.h"

namespace stripband::wayland_e2e {
namespace {

constexpr int kFrom = 530, kTo = 305, kAbove = 16;
constexpr int kSpeeds[] = {250, 500, 1000, 1500, 2000, 3000, 4000, 6000, 8000, 12000, 16000};

void SleepUntil(const timespec& when) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) != 0) {
  }
}

timespec After(timespec start, double seconds) {
  long long ns = start.tv_nsec + static_cast<long long>(seconds * 1e9);
  start.tv_sec += static_cast<time_t>(ns / 1000000000);
  start.tv_nsec = static_cast<long>(ns % 1000000000);
  return start;
}

// One carry; true when the band followed it to the end. Empty on a failure to run it.
std::optional<bool> Carry(Desktop& desktop, int step, int speed) {
  const Rgb white{255, 255, 255};
  Band band(desktop);
  if (!band.WaitShownAt(kBandTop, white)) return std::nullopt;
  ProcessState before = ReadProcessState(band.pid());
  if (!desktop.MoveTo(104, kFrom) || !WokeAndWaits(desktop, band.pid(), before))
    return std::nullopt;
  before = ReadProcessState(band.pid());
  if (!desktop.Click(PointerButton::kLeft) || !WokeAndWaits(desktop, band.pid(), before))
    return std::nullopt;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  int y = kFrom;
  for (int i = 1; y != kTo; ++i) {
    y = std::max(kFrom - i * step, kTo);
    SleepUntil(After(start, static_cast<double>(kFrom - y) / speed));
    if (!desktop.MoveTo(104, y)) return std::nullopt;
  }
  const int goal = kTo - kAbove;
  // The band is where it ends up once the compositor has drawn its last commit.
  bool followed = Eventually([&] { return BandTop(desktop, white) == goal; }, 1s);
  if (!followed) {
    std::printf("    dropped: the band's top at row %d, not %d\n",
                BandTop(desktop, white).value_or(-1), goal);
  }
  // Ends it: the pointer is over it only when it followed.
  if (!desktop.Type({"a"})) return std::nullopt;
  band.process().WaitForExit();
  return followed;
}

int Measure(DesktopKind kind, int trials) {
  std::unique_ptr<Desktop> desktop = MakeDesktop(kind);
  if (std::string error = desktop->Start(0xFFFFFF); !error.empty()) {
    std::fprintf(stderr, "%s: %s\n", NameOf(kind), error.c_str());
    return 1;
  }
  for (int step : {5, 10}) {
    std::printf("%s, %d-pixel steps:\n", NameOf(kind), step);
    int fastest = 0;
    bool all_so_far = true;
    for (int speed : kSpeeds) {
      int followed = 0;
      for (int trial = 0; trial < trials; ++trial) {
        std::optional<bool> result = Carry(*desktop, step, speed);
        if (!result) {
          std::fprintf(stderr, "%s: the carry could not run (logs in %s)\n", NameOf(kind),
                       desktop->directory().c_str());
          return 1;
        }
        followed += *result;
      }
      std::printf("  %6d px/s: followed %d of %d\n", speed, followed, trials);
      std::fflush(stdout);
      all_so_far = all_so_far && followed == trials;
      if (all_so_far) fastest = speed;
      if (followed == 0) break;  // and at every faster speed
    }
    std::printf("  fastest followed every time (and at every slower speed): %d px/s\n", fastest);
  }
  return 0;
}

}  // namespace
}  // namespace stripband::wayland_e2e

int main(int argc, char** argv) {
  using namespace stripband::wayland_e2e;
  if (argc < 3 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: stripband-carry-speed TRIALS sway|kwin...\n");
    return 2;
  }
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::string name = argv[i];
    if (name != "sway" && name != "kwin") {
      std::fprintf(stderr, "unknown desktop %s\n", argv[i]);
      return 2;
    }
    status |= Measure(name == "sway" ? DesktopKind::kSway : DesktopKind::kKwin, std::atoi(argv[1]));
  }
  return status;
}
