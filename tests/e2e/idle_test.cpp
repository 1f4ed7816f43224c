// The band left alone costs nothing: while it waits it makes no system call and never runs.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/band_picture.h"
#include "tests/e2e/band_process.h"
#include "tests/e2e/x_desktop.h"

namespace stripband::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kIdle = 2s;

// The process's own counters, summed over its threads: nanoseconds on a processor and context
// switches, each of which is a wake-up.
struct Counters {
  uint64_t run_ns = 0;
  long switches = 0;
};

Counters ReadCounters(pid_t pid) {
  Counters counters;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream schedstat(task.path() / "schedstat");
    uint64_t run_ns = 0;
    schedstat >> run_ns;
    counters.run_ns += run_ns;
    std::ifstream status(task.path() / "status");
    std::string key;
    long value = 0;
    while (status >> key) {
      if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
        status >> value;
        counters.switches += value;
      }
    }
  }
  return counters;
}

bool Traced(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long tracer = 0;
  while (status >> key) {
    if (key == "TracerPid:") {
      status >> tracer;
      return tracer != 0;
    }
  }
  return false;
}

// Whether the process is blocked in its wait with nothing unread on any of its sockets: it runs
// again only once something is sent to it.
bool AtRestInItsWait(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  long number = -1;
  std::ifstream(proc + "/syscall") >> number;
  if (number != SYS_poll && number != SYS_ppoll) return false;
  int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) return false;
  bool unread = false;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
    std::error_code error;
    if (!std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:")) {
      continue;
    }
    int fd = static_cast<int>(
        syscall(SYS_pidfd_getfd, process, std::stoi(entry.path().filename().string()), 0));
    int bytes = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &bytes) != 0 || bytes > 0) unread = true;
    if (fd >= 0) close(fd);
  }
  close(process);
  return !unread;
}

// The system calls the process completes over `span`, as strace attached to it sees them; `act`
// runs at the start. Attaching interrupts the wait the process is in; that wait shows as a
// restarted call, complete only if something wakes the process.
int SystemCalls(XDesktop& desktop, pid_t pid, std::chrono::milliseconds span,
                const std::function<void()>& act) {
  std::string log = desktop.directory() + "/strace." + std::to_string(pid) + ".log";
  std::filesystem::remove(log);
  Child strace({"strace", "-f", "-qq", "-p", std::to_string(pid), "-o", log}, {});
  EXPECT_TRUE(XDesktop::Eventually([&] { return Traced(pid); })) << "strace did not attach";
  act();
  std::this_thread::sleep_for(span);
  strace.Stop();
  std::ifstream lines(log);
  int calls = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(") = ") != std::string::npos) ++calls;
  }
  return calls;
}

struct IdleCase {
  const char* name;
  WindowManager window_manager;
  int pointer_moves;  // over the band at the start of the watch: the control
};

class BandIdle : public ::testing::TestWithParam<IdleCase> {};

TEST_P(BandIdle, MakesNoSystemCallAndNeverRunsUntilSomethingHappens) {
  const IdleCase& c = GetParam();
  XDesktop desktop;
  ASSERT_EQ(desktop.Start({.window_manager = c.window_manager}), "");
  Band band(desktop);
  auto shown = band.WaitShown();
  ASSERT_TRUE(shown) << band.Stderr();
  // The compositor starts redirecting, and maps its overlay window, only when it first paints:
  // a window mapped on the desktop, which the band hears of. Watch once the band is on the
  // screen and has handled all the desktop told it until then. (mutter composes its screen
  // before it shows a window.)
  if (desktop.CanCapture()) {
    ASSERT_TRUE(XDesktop::Eventually([&] {
      return !RowNotShownOver(desktop.Capture(), Rgb::Of(0xFFFFFF)).has_value();
    })) << "the band never showed on the screen";
  }
  // NOTE: the band answers a ping to the root window, and hears its own answer there as a window
  // of the root's: one more wake-up, which may come late. Once the server has sent it (a round
  // trip after the answer), the watch waits until the band has read all there was.
  ASSERT_TRUE(desktop.Ping(shown->window));
  desktop.Sync();
  pid_t pid = band.process().pid();
  ASSERT_TRUE(XDesktop::Eventually([&] { return AtRestInItsWait(pid); }))
      << "the band never came to rest";

  auto act = [&] {
    for (int i = 0; i < c.pointer_moves; ++i) {
      ASSERT_TRUE(desktop.Xdotool(
          {"mousemove", std::to_string(100 + 40 * i), std::to_string(kBandTop + 10 + i % 2)}));
    }
  };
  Counters before = ReadCounters(pid);
  act();
  std::this_thread::sleep_for(kIdle);
  Counters after = ReadCounters(pid);
  int calls = SystemCalls(desktop, pid, kIdle, act);

  if (c.pointer_moves == 0) {
    EXPECT_EQ(after.run_ns - before.run_ns, 0u) << "nanoseconds on a processor while idle";
    EXPECT_EQ(after.switches - before.switches, 0) << "wake-ups while idle";
    EXPECT_EQ(calls, 0) << "system calls while idle";
  } else {
    // The same watches see the work that pointer moves cause.
    EXPECT_GT(after.run_ns - before.run_ns, 0u);
    EXPECT_GE(after.switches - before.switches, 1);
    // The band may read several moves at once.
    EXPECT_GE(calls, 1);
  }
  EXPECT_TRUE(band.process().Running());
}

INSTANTIATE_TEST_SUITE_P(Desktops, BandIdle,
                         ::testing::Values(IdleCase{"Plain", WindowManager::kNone, 0},
                                           IdleCase{"UnderOpenbox", WindowManager::kOpenbox, 0},
                                           IdleCase{"UnderMutter", WindowManager::kMutter, 0},
                                           IdleCase{"PointerMoves", WindowManager::kNone, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stripband::e2e
