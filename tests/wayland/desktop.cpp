// What every Wayland test desktop shares: its processes and folder, and when a client of it
// has handled all the compositor sent it.
#include "tests/wayland/desktop.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/wayland/kwin_desktop.h"
#include "tests/wayland/sway_desktop.h"

namespace stripband::wayland_e2e {

// --- The desktop ----------------------------------------------------------------------------

Desktop::~Desktop() {
  // A failed test's logs stay for a look.
  if (!directory_.empty() && !::testing::Test::HasFailure()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  } else if (!directory_.empty()) {
    std::fprintf(stderr, "the desktop's logs are in %s\n", directory_.c_str());
  }
}

void Desktop::StopAll() {
  while (!children_.empty()) children_.pop_back();
}

std::string Desktop::MakeDirectory(const char* prefix, const char* owner) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return "cannot make a directory for the compositor";
  directory_ = pattern;
  chmod(directory_.c_str(), 0755);
  // The compositor's runtime folder: its own, mode 0700, as a session's would be.
  std::string runtime = directory_ + "/runtime";
  if (mkdir(runtime.c_str(), 0700) != 0) return "cannot make the runtime folder";
  if (owner) {
    passwd* user = getpwnam(owner);
    if (!user) {
      return std::string("no user ") + owner +
             " to run the compositor as (scripts/install-deps creates it)";
    }
    if (chown(runtime.c_str(), user->pw_uid, user->pw_gid) != 0)
      return "cannot hand over " + runtime;
  }
  return "";
}

Child& Desktop::Launch(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment, const std::string& log_name) {
  children_.push_back(std::make_unique<Child>(argv, environment, directory_ + "/" + log_name));
  return *children_.back();
}

const char* NameOf(DesktopKind kind) { return kind == DesktopKind::kSway ? "sway" : "kwin"; }

std::unique_ptr<Desktop> MakeDesktop(DesktopKind kind) {
  if (kind == DesktopKind::kSway) return std::make_unique<SwayDesktop>();
  return std::make_unique<KwinDesktop>();
}

// --- Processes from outside ------------------------------------------------------------------

namespace {

// Whether the process is blocked in its wait: in a poll() or ppoll() that waits for something.
// NOTE: a process preempted inside a system call shows it too: a poll that only looks (a zero
// time-out, as when the band reads what has come so far) is not a wait.
bool InItsWait(pid_t pid) {
  // The system call the process is in, by number, and its arguments; "running" while it runs.
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, fds, count, timeout;
  syscall >> number >> fds >> count >> timeout;
  long blocked_in = -1;
  if (!number.empty() && std::isdigit(static_cast<unsigned char>(number[0])))
    blocked_in = std::stol(number);
  const uint64_t limit = timeout.empty() ? 0 : std::stoull(timeout, nullptr, 16);
#ifdef SYS_poll
  // poll()'s time-out in milliseconds, -1 for none.
  if (blocked_in == SYS_poll) return limit != 0;
#endif
  // ppoll()'s is a pointer to a time-out, null for none.
  return blocked_in == SYS_ppoll && limit == 0;
}

}  // namespace

bool WokeAndWaits(Desktop& desktop, pid_t pid, const ProcessState& before) {
  if (!desktop.Sync()) return false;
  return Eventually([&] {
    ProcessState now = ReadProcessState(pid);
    return now.switches > before.switches && InItsWait(pid) && UnreadBytes(pid) == 0;
  });
}

}  // namespace stripband::wayland_e2e
