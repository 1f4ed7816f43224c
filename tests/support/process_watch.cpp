// Reading a process's counters and state from /proc, its sockets through pidfd_getfd, and its
// system calls through strace.
#include "tests/support/process_watch.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/child_process.h"

namespace stripband::testing {

ProcessState ReadProcessState(pid_t pid) {
  ProcessState state;
  const std::string base = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(base + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    uint64_t run_ns = 0;
    schedstat >> run_ns;
    state.run_ns += run_ns;
    std::ifstream status(task.path() / "status");
    std::string key;
    long value = 0;
    while (status >> key) {
      if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
        status >> value;
        state.switches += value;
      }
    }
  }
  // The system call the process is in, by number, and its arguments; "running" while it runs.
  // NOTE: a process preempted inside a system call shows it too: a poll that only looks (a zero
  // time-out, as when a program reads what has come so far) is not a wait.
  std::ifstream syscall(base + "/syscall");
  std::string number, fds, count, timeout;
  syscall >> number >> fds >> count >> timeout;
  long blocked_in = -1;
  if (!number.empty() && std::isdigit(static_cast<unsigned char>(number[0]))) {
    blocked_in = std::stol(number);
  }
  const uint64_t limit = timeout.empty() ? 0 : std::stoull(timeout, nullptr, 16);
#ifdef SYS_poll
  // poll()'s time-out in milliseconds, -1 for none.
  if (blocked_in == SYS_poll) state.waiting = limit != 0;
#endif
  // ppoll()'s is a pointer to a time-out, null for none.
  if (blocked_in == SYS_ppoll) state.waiting = limit == 0;
  return state;
}

long UnreadBytes(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  // NOTE: through syscall(): glibc 2.36 declares the wrappers without C linkage for C++.
  int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) return -1;
  long unread = 0;
  bool any = false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::error_code unreadable;
    if (!std::filesystem::read_symlink(entry.path(), unreadable).string().starts_with("socket:")) {
      continue;
    }
    any = true;
    int socket = static_cast<int>(
        syscall(SYS_pidfd_getfd, process, std::stoi(entry.path().filename().string()), 0));
    int bytes = 0;
    bool read = socket >= 0 && ioctl(socket, FIONREAD, &bytes) == 0;
    if (socket >= 0) close(socket);
    if (!read) {
      unread = -1;
      break;
    }
    unread += bytes;
  }
  close(process);
  return any ? unread : -1;
}

bool AtRestInItsWait(pid_t pid) { return ReadProcessState(pid).waiting && UnreadBytes(pid) == 0; }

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

int SystemCalls(const std::string& directory, pid_t pid, std::chrono::milliseconds span,
                const std::function<void()>& act) {
  const std::string log = directory + "/strace." + std::to_string(pid) + ".log";
  std::filesystem::remove(log);
  Child strace({"strace", "-f", "-qq", "-p", std::to_string(pid), "-o", log}, {},
               directory + "/strace.out");
  EXPECT_TRUE(Eventually([&] { return Traced(pid); })) << "strace did not attach";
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

}  // namespace stripband::testing
