// A program the tests start as a child process: a server, a compositor, the band itself, a
// tool. It dies with the test process (even when that one is killed) and is stopped and reaped
// when it goes out of scope.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/patience.h"

namespace stripband::testing {

struct ExitStatus {
  bool exited = false;  // ended by exit(), not by a signal
  int code = -1;
  int signal = 0;
};

class Child {
 public:
  // `environment` changes this process's environment for the child: "NAME=value" sets NAME
  // (the last entry for a name holds), "NAME" alone removes it. Standard output and error go
  // to `output_path` (appended) when given. `ready_fd` is handed to the child as its
  // descriptor 3.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
        const std::string& output_path = "", int ready_fd = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // The exit status once the process has ended within `timeout`.
  std::optional<ExitStatus> WaitForExit(std::chrono::milliseconds timeout = kPatience);
  void Kill(int signal);
  // SIGTERM, then SIGKILL if it has not ended within 3 seconds.
  void Stop();

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

// An environment for Child: `first`, then `then`, whose entries hold over `first`'s.
inline std::vector<std::string> Joined(std::vector<std::string> first,
                                       const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

}  // namespace stripband::testing
