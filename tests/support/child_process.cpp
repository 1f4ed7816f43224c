// Starting a child process with its own environment and output, and waiting for its end.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace stripband::testing {
namespace {

using namespace std::chrono_literals;

// The pointers point into the strings' buffers, so `strings` must outlive them unchanged; the
// trailing null ends the array as execvpe requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The text before the first '=', or the whole entry when it has none, so "NAME" and "NAME=x" name
// the same variable.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& output_path, int ready_fd) {
  std::vector<std::string> env;
  // Drops each inherited entry whose name any change names, removals included.
  for (char** entry = environ; *entry; ++entry) {
    std::string line = *entry;
    bool changed = false;
    for (const std::string& change : environment)
      changed = changed || NameOf(line) == NameOf(change);
    if (!changed) env.push_back(line);
  }
  // Only the last change for a name is added, and only one with '='; {"A=1", "A=2", "B"} adds A=2
  // and leaves B unset.
  for (size_t i = 0; i < environment.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < environment.size(); ++j) {
      later = later || NameOf(environment[j]) == NameOf(environment[i]);
    }
    if (!later && environment[i].find('=') != std::string::npos) env.push_back(environment[i]);
  }
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers = Pointers(args);
  std::vector<char*> env_pointers = Pointers(env);
  // O_CLOEXEC keeps this descriptor out of the exec'd program; its dup2 copies onto 1 and 2 do not
  // carry that flag and survive.
  int output = output_path.empty()
                   ? -1
                   : open(output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Dies with the test process, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before prctl took hold, the child has been reparented and exits instead
    // of outliving it.
    if (getppid() != parent) _exit(127);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (output >= 0) {
      dup2(output, 1);
      dup2(output, 2);
    }
    // dup2 of descriptor 3 onto itself would leave its close-on-exec flag set, so the flag is
    // cleared instead.
    if (ready_fd == 3) {
      fcntl(3, F_SETFD, 0);
    } else if (ready_fd >= 0) {
      dup2(ready_fd, 3);
    }
    execvpe(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    _exit(127);
  }
  if (output >= 0) close(output);
}

Child::~Child() { Stop(); }

bool Child::Running() {
  if (pid_ <= 0 || status_) return false;
  return !WaitForExit(0ms);
}

// Polls waitpid every 5 ms until the deadline; the first status seen is kept and returned by every
// later call, and a waitpid error returns nullopt at once.
std::optional<ExitStatus> Child::WaitForExit(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = ExitStatus{.exited = WIFEXITED(raw),
                           .code = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
                           .signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0};
      return status_;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

// No signal once reaped, since the pid may then belong to another process.
void Child::Kill(int signal) {
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

void Child::Stop() {
  if (pid_ <= 0 || status_) return;
  kill(pid_, SIGTERM);
  if (WaitForExit(3s)) return;
  kill(pid_, SIGKILL);
  WaitForExit(kPatience);
}

}  // namespace stripband::testing
