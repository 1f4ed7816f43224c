// stripband-carry-speed: how fast a hand may carry the band on a Wayland desktop before the band
// drops behind (scripts/measure-carry-wayland), beside the least client that does the same job.
// A measurement, not a test.
//
// For each desktop named (sway, kwin), each step size and each speed of a ladder, TRIALS times:
// a fresh band, picked up at screen row 530 (19 rows below its top, which then keeps 16 rows
// above the pointer: 12 below the top of its client area), then a 225-pixel carry up to row 305
// in steps of that size, each step sent when a hand at that speed would be there and handled by
// the compositor (as xdotool's are), none waiting for the band; the band followed when the screen
// then shows its top at row 289. With MINIMAL given (`wayland-minimal`, run as `MINIMAL carry`:
// one layer surface moved by its margins, keeping 16 rows above the pointer as the band does),
// each trial of the band is followed by one of it, on the same desktop. Prints, per step size,
// every speed with how many trials followed, and the fastest speed at which every trial at it
// and below followed.
//
// Usage: stripband-carry-speed TRIALS [--minimal MINIMAL] DESKTOP...
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/wayland/band_on_desktop.h"
#include "tests/wayland/desktop.h"
#include "tests/wayland/measured_band.h"

namespace stripband::wayland_e2e {
namespace {

constexpr int kFrom = 530, kTo = 305, kAbove = 16;
constexpr int kSpeeds[] = {250, 500, 1000, 1500, 2000, 3000, 4000, 6000, 8000, 12000, 16000};

// One carry; true when the band followed it to the end. Empty on a failure to run it.
std::optional<bool> Carry(Desktop& desktop, const Subject& subject, int step, int speed) {
  Child process(subject.argv, desktop.ClientEnvironment(),
                desktop.directory() + "/" + subject.name + ".log");
  if (!Eventually([&] { return YellowTop(desktop) == kBandTop; })) return std::nullopt;
  ProcessState before = ReadProcessState(process.pid());
  if (!desktop.MoveTo(104, kFrom) || !WokeAndWaits(desktop, process.pid(), before))
    return std::nullopt;
  before = ReadProcessState(process.pid());
  if (!desktop.Click(PointerButton::kLeft) || !WokeAndWaits(desktop, process.pid(), before))
    return std::nullopt;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  int y = kFrom;
  for (int i = 1; y != kTo; ++i) {
    y = std::max(kFrom - i * step, kTo);
    SleepUntil(After(start, static_cast<double>(kFrom - y) / speed));
    if (!desktop.MoveTo(104, y)) return std::nullopt;
  }
  const int goal = kTo - subject.above;
  // It is where it ends up once the compositor has drawn its last commit.
  bool followed = Eventually([&] { return YellowTop(desktop) == goal; }, 1s);
  if (!followed) {
    std::printf("    %s dropped: its top at row %d, not %d\n", subject.name,
                YellowTop(desktop).value_or(-1), goal);
  }
  process.Stop();
  return followed;
}

int Measure(DesktopKind kind, int trials, const std::vector<Subject>& subjects) {
  std::unique_ptr<Desktop> desktop = MakeDesktop(kind);
  if (std::string error = desktop->Start(0xFFFFFF); !error.empty()) {
    std::fprintf(stderr, "%s: %s\n", NameOf(kind), error.c_str());
    return 1;
  }
  for (int step : {5, 10}) {
    std::printf("%s, %d-pixel steps:\n", NameOf(kind), step);
    std::vector<int> fastest(subjects.size(), 0);
    std::vector<bool> all_so_far(subjects.size(), true), gone(subjects.size(), false);
    for (int speed : kSpeeds) {
      std::vector<int> followed(subjects.size(), 0);
      for (int trial = 0; trial < trials; ++trial) {
        for (size_t i = 0; i < subjects.size(); ++i) {
          if (gone[i]) continue;
          std::optional<bool> result = Carry(*desktop, subjects[i], step, speed);
          if (!result) {
            std::fprintf(stderr, "%s: %s's carry could not run (logs in %s)\n", NameOf(kind),
                         subjects[i].name, desktop->directory().c_str());
            return 1;
          }
          followed[i] += *result;
        }
      }
      for (size_t i = 0; i < subjects.size(); ++i) {
        if (gone[i]) continue;
        std::printf("  %6d px/s  %-16s followed %d of %d\n", speed, subjects[i].name, followed[i],
                    trials);
        all_so_far[i] = all_so_far[i] && followed[i] == trials;
        if (all_so_far[i]) fastest[i] = speed;
        gone[i] = followed[i] == 0;  // and at every faster speed
      }
      std::fflush(stdout);
      if (std::all_of(gone.begin(), gone.end(), [](bool g) { return g; })) break;
    }
    for (size_t i = 0; i < subjects.size(); ++i) {
      std::printf("  %-16s fastest followed every time (and at every slower speed): %d px/s\n",
                  subjects[i].name, fastest[i]);
    }
  }
  return 0;
}

}  // namespace
}  // namespace stripband::wayland_e2e

int main(int argc, char** argv) {
  using namespace stripband::wayland_e2e;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<Subject> subjects = {{"stripband", {STRIPBAND_BINARY}, 16}};
  if (args.size() >= 3 && args[1] == "--minimal") {
    subjects.push_back({"wayland-minimal", {args[2], "carry"}, 16});
    args.erase(args.begin() + 1, args.begin() + 3);
  }
  if (args.size() < 2 || std::atoi(args[0].c_str()) <= 0) {
    std::fprintf(stderr, "usage: stripband-carry-speed TRIALS [--minimal MINIMAL] sway|kwin...\n");
    return 2;
  }
  int status = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "sway" && args[i] != "kwin") {
      std::fprintf(stderr, "unknown desktop %s\n", args[i].c_str());
      return 2;
    }
    status |= Measure(args[i] == "sway" ? DesktopKind::kSway : DesktopKind::kKwin,
                      std::atoi(args[0].c_str()), subjects);
  }
  return status;
}
