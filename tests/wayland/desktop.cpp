// What every Wayland test desktop shares: its processes and folder, the screen's pictures,
// and what the tests read of a process from /proc.
#include "tests/wayland/desktop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <pwd.h>
#include <signal.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/wayland/kwin_desktop.h"
#include "tests/wayland/sway_desktop.h"

extern char** environ;

namespace stripband::wayland_e2e {
namespace {

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// --- Processes -------------------------------------------------------------------------------

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& output_path) {
  std::vector<std::string> env;
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
  for (char** entry = environ; *entry; ++entry) {
    std::string line = *entry;
    bool replaced = false;
    for (const std::string& added : environment)
      replaced = replaced || name_of(line) == name_of(added);
    if (!replaced) env.push_back(line);
  }
  // The last entry for a name holds.
  for (size_t i = 0; i < environment.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < environment.size(); ++j) {
      later = later || name_of(environment[j]) == name_of(environment[i]);
    }
    if (!later && environment[i].back() != '=') env.push_back(environment[i]);
  }
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers = Pointers(args);
  std::vector<char*> env_pointers = Pointers(env);
  int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Dies with the test process, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (output >= 0) {
      dup2(output, 1);
      dup2(output, 2);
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

// --- Pictures --------------------------------------------------------------------------------

std::string Describe(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

bool Screen::SavePng(const std::string& path) const {
  std::vector<uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (uint32_t p : pixels) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// --- The desktop ----------------------------------------------------------------------------

bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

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

ProcessState ReadProcessState(pid_t pid) {
  ProcessState state;
  std::string base = "/proc/" + std::to_string(pid);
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
  // NOTE: a process preempted inside a system call shows it too: a poll that only looks (a
  // zero time-out, as when the band reads what has come so far) is not a wait.
  std::ifstream syscall(base + "/syscall");
  std::string number, fds, count, timeout;
  syscall >> number >> fds >> count >> timeout;
  long blocked_in = -1;
  if (!number.empty() && std::isdigit(static_cast<unsigned char>(number[0])))
    blocked_in = std::stol(number);
  const uint64_t limit = timeout.empty() ? 0 : std::stoull(timeout, nullptr, 16);
#ifdef SYS_poll
  // poll()'s time-out in milliseconds, -1 for none.
  if (blocked_in == SYS_poll) state.waiting = limit != 0;
#endif
  // ppoll()'s is a pointer to a time-out, null for none.
  if (blocked_in == SYS_ppoll) state.waiting = limit == 0;
  return state;
}

// The bytes waiting to be read on the process's socket (its one connection, to the
// compositor), through a copy of its descriptor; -1 when it cannot be had.
long UnreadBytes(pid_t pid) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  int target = -1;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    std::string link = std::filesystem::read_symlink(entry.path(), error).string();
    if (link.starts_with("socket:")) target = std::stoi(entry.path().filename().string());
  }
  if (target < 0) return -1;
  // NOTE: through syscall(): glibc 2.36 declares the wrappers without C linkage for C++.
  int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) return -1;
  int socket = static_cast<int>(syscall(SYS_pidfd_getfd, process, target, 0));
  close(process);
  if (socket < 0) return -1;
  int unread = -1;
  if (ioctl(socket, SIOCINQ, &unread) != 0) unread = -1;
  close(socket);
  return unread;
}

bool WokeAndWaits(Desktop& desktop, pid_t pid, const ProcessState& before) {
  if (!desktop.Sync()) return false;
  return Desktop::Eventually([&] {
    ProcessState now = ReadProcessState(pid);
    return now.switches > before.switches && now.waiting && UnreadBytes(pid) == 0;
  });
}

}  // namespace stripband::wayland_e2e
