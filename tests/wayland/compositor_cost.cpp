// stripband-compositor-cost: what the band costs the compositor of a Wayland desktop per pointer
// step, beside the least client that shows such a band and an empty screen
// (scripts/measure-compositor-cost). A measurement, not a test.
//
// For each desktop named (sway, kwin), ROUNDS times, in turn for each subject (nothing on the
// screen, MINIMAL started with `carry`, BAND): the subject started and its band shown at row
// 511, then 1 s to settle; the compositor's processor time over 200 pointer steps 4 ms apart
// over rows 100-105, away from the band ("away"); then, once the band is picked up at (104, 530)
// and 1 s more has passed, over 200 steps 4 ms apart that carry it, 100 up by 1 or 2 rows and
// 100 down by 1, to row 480, which the screen must then show the band following ("carried"; on
// the empty screen the same steps with nothing to carry). Each reading ends 200 ms after the
// last step, for the frames the steps asked for. Both walks are made once first, not counted, on
// the empty screen: a compositor's first cursor and first frames cost more than later ones.
//
// The processor time is the compositor process's utime + stime (/proc/PID/stat, in clock ticks,
// every thread's, those ended too) and, finer, the sum of its threads' /proc/PID/task/*/schedstat.
// Prints both per step for each reading, then each subject's mean over the rounds and the band's
// over the minimal client's.
//
// Usage: stripband-compositor-cost ROUNDS MINIMAL BAND DESKTOP...
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/wayland/desktop.h"
#include "tests/wayland/measured_band.h"

namespace stripband::wayland_e2e {
namespace {

constexpr int kSteps = 200;
constexpr double kPause = 0.004;
constexpr int kTop = 511, kPickUpX = 104, kPickUpY = 530;
const Rgb kWhite{255, 255, 255};

using Path = std::vector<std::pair<int, int>>;

// Where the pointer starts and its kSteps steps after that.
Path Away() {
  Path path;
  for (int i = 0; i <= kSteps; ++i) path.emplace_back(300 + 5 * i, 100 + i % 6);
  return path;
}
Path Carried() {
  Path path{{kPickUpX, kPickUpY}};
  int y = kPickUpY;
  for (int i = 0; i < kSteps / 2; ++i) path.emplace_back(kPickUpX, y -= 1 + i % 2);
  for (int i = 0; i < kSteps / 2; ++i) path.emplace_back(kPickUpX, y += 1);
  return path;
}

struct Cpu {
  long ticks = 0;
  uint64_t ns = 0;
};

Cpu ReadCpu(pid_t pid) {
  Cpu cpu;
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Fields 14 and 15, counted from the command's closing parenthesis (field 2 may hold spaces).
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i < 14 && rest >> field; ++i) {
  }
  long utime = 0, stime = 0;
  rest >> utime >> stime;
  cpu.ticks = utime + stime;
  cpu.ns = ReadProcessState(pid).run_ns;
  return cpu;
}

// A figure per step: from the finer schedstat sum, and from the clock ticks.
struct PerStep {
  double ms = 0, ms_ticks = 0;
};

// The compositor's time over the steps of `path` after its first point, where the pointer is.
std::optional<PerStep> Measure(Desktop& desktop, const Path& path) {
  const pid_t compositor = desktop.compositor_pid();
  const Cpu before = ReadCpu(compositor);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (size_t i = 1; i < path.size(); ++i) {
    SleepUntil(After(start, static_cast<double>(i - 1) * kPause));
    if (!desktop.MoveTo(path[i].first, path[i].second)) return std::nullopt;
  }
  std::this_thread::sleep_for(200ms);
  const Cpu after = ReadCpu(compositor);
  const double steps = static_cast<double>(path.size() - 1);
  return PerStep{static_cast<double>(after.ns - before.ns) / 1e6 / steps,
                 static_cast<double>(after.ticks - before.ticks) * 1000.0 /
                     static_cast<double>(sysconf(_SC_CLK_TCK)) / steps};
}

struct Reading {
  PerStep away, carried;
  std::string off;  // where a carried band ended when not where the pointer left it
};

std::optional<Reading> Round(Desktop& desktop, const Subject& subject) {
  std::unique_ptr<Child> process;
  if (!subject.argv.empty()) {
    process = std::make_unique<Child>(subject.argv, desktop.ClientEnvironment(),
                                      desktop.directory() + "/" + subject.name + ".log");
    if (!Eventually([&] { return YellowTop(desktop) == kTop; })) {
      std::fprintf(stderr, "%s: %s did not show its band at row %d\n", desktop.name(), subject.name,
                   kTop);
      return std::nullopt;
    }
  }
  const Path away = Away(), carried = Carried();
  Reading reading;
  if (!desktop.MoveTo(away[0].first, away[0].second)) return std::nullopt;
  std::this_thread::sleep_for(1s);
  std::optional<PerStep> figure = Measure(desktop, away);
  if (!figure) return std::nullopt;
  reading.away = *figure;

  // Picked up once it has handled the pointer's coming and the click.
  ProcessState before = process ? ReadProcessState(process->pid()) : ProcessState{};
  if (!desktop.MoveTo(carried[0].first, carried[0].second)) return std::nullopt;
  if (process) {
    if (!WokeAndWaits(desktop, process->pid(), before)) {
      std::fprintf(stderr, "%s: %s did not take the pointer\n", desktop.name(), subject.name);
      return std::nullopt;
    }
    before = ReadProcessState(process->pid());
    if (!desktop.Click(PointerButton::kLeft) || !WokeAndWaits(desktop, process->pid(), before)) {
      std::fprintf(stderr, "%s: %s did not take the click\n", desktop.name(), subject.name);
      return std::nullopt;
    }
  }
  std::this_thread::sleep_for(1s);
  figure = Measure(desktop, carried);
  if (!figure) return std::nullopt;
  reading.carried = *figure;
  if (process) {
    // It is where it ends up once the compositor has drawn its last commit.
    const int goal = carried.back().second - subject.above;
    if (!Eventually([&] { return YellowTop(desktop) == goal; }, 1s)) {
      reading.off = "  (its top ended at row " + std::to_string(YellowTop(desktop).value_or(-1)) +
                    ", not " + std::to_string(goal) + ")";
    }
  }
  return reading;
}

int MeasureDesktop(DesktopKind kind, int rounds, const std::vector<Subject>& subjects) {
  std::unique_ptr<Desktop> desktop = MakeDesktop(kind);
  if (std::string error = desktop->Start(0xFFFFFF); !error.empty()) {
    std::fprintf(stderr, "%s: %s\n", NameOf(kind), error.c_str());
    return 1;
  }
  std::printf("%s: the compositor's processor time per step, in ms (schedstat; clock ticks)\n",
              NameOf(kind));
  for (const Path& path : {Away(), Carried()}) {
    if (!desktop->MoveTo(path[0].first, path[0].second) || !Measure(*desktop, path)) {
      std::fprintf(stderr, "%s: the pointer does not move\n", NameOf(kind));
      return 1;
    }
  }
  std::vector<PerStep> away(subjects.size()), carried(subjects.size());
  for (int round = 1; round <= rounds; ++round) {
    for (size_t i = 0; i < subjects.size(); ++i) {
      std::optional<Reading> reading = Round(*desktop, subjects[i]);
      if (!reading) {
        std::fprintf(stderr, "%s: the measurement could not run (logs in %s)\n", NameOf(kind),
                     desktop->directory().c_str());
        return 1;
      }
      std::printf("  round %d  %-16s away %7.4f (%7.4f)   carried %7.4f (%7.4f)%s\n", round,
                  subjects[i].name, reading->away.ms, reading->away.ms_ticks, reading->carried.ms,
                  reading->carried.ms_ticks, reading->off.c_str());
      std::fflush(stdout);
      away[i].ms += reading->away.ms / rounds;
      away[i].ms_ticks += reading->away.ms_ticks / rounds;
      carried[i].ms += reading->carried.ms / rounds;
      carried[i].ms_ticks += reading->carried.ms_ticks / rounds;
    }
  }
  std::printf("  mean of %d\n", rounds);
  for (size_t i = 0; i < subjects.size(); ++i) {
    std::printf("           %-16s away %7.4f (%7.4f)   carried %7.4f (%7.4f)\n", subjects[i].name,
                away[i].ms, away[i].ms_ticks, carried[i].ms, carried[i].ms_ticks);
  }
  // The subjects' order: nothing, the minimal client, the band.
  // "-" where either is nothing or less, as the noise can make a difference.
  auto ratio = [](double a, double b) {
    char text[16] = "-";
    if (a > 0 && b > 0) std::snprintf(text, sizeof text, "%.2f", a / b);
    return std::string(text);
  };
  std::printf("  band / minimal:          away %7s (%7s)   carried %7s (%7s)\n",
              ratio(away[2].ms, away[1].ms).c_str(),
              ratio(away[2].ms_ticks, away[1].ms_ticks).c_str(),
              ratio(carried[2].ms, carried[1].ms).c_str(),
              ratio(carried[2].ms_ticks, carried[1].ms_ticks).c_str());
  // What each adds to the compositor's own handling of the pointer.
  std::printf("  band / minimal, each less the empty screen: away %s   carried %s (schedstat)\n",
              ratio(away[2].ms - away[0].ms, away[1].ms - away[0].ms).c_str(),
              ratio(carried[2].ms - carried[0].ms, carried[1].ms - carried[0].ms).c_str());
  return 0;
}

}  // namespace
}  // namespace stripband::wayland_e2e

int main(int argc, char** argv) {
  using namespace stripband::wayland_e2e;
  if (argc < 5 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: stripband-compositor-cost ROUNDS MINIMAL BAND sway|kwin...\n");
    return 2;
  }
  // Both keep 16 rows above the pointer once picked up (as in stripband-carry-speed).
  const std::vector<Subject> subjects = {{"nothing", {}, 0},
                                         {"wayland-minimal", {argv[2], "carry"}, 16},
                                         {"stripband", {argv[3]}, 16}};
  int status = 0;
  for (int i = 4; i < argc; ++i) {
    std::string name = argv[i];
    if (name != "sway" && name != "kwin") {
      std::fprintf(stderr, "unknown desktop %s\n", argv[i]);
      return 2;
    }
    status |= MeasureDesktop(name == "sway" ? DesktopKind::kSway : DesktopKind::kKwin,
                             std::atoi(argv[1]), subjects);
  }
  return status;
}
