// A real Wayland desktop for end-to-end tests: sway on its headless backend (1920 × 1080, one
// output, a plain background, no Xwayland), run as an unprivileged user with its own runtime
// folder; the pointer through a virtual pointer of this process's own, keys through wtype, the
// composed screen through grim, a native window through foot.
//
// Every process a desktop starts is its child, dies with the test process (even when that one
// is killed) and is stopped and reaped when the desktop goes. Waits have generous time-outs that
// only guard against hangs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct wl_display;

namespace stripband::wayland_e2e {

using namespace std::chrono_literals;

// Long enough for anything that works, short enough that a hang fails the test.
constexpr auto kPatience = 10s;

// The user sway runs as when the tests run as root (sway refuses root); scripts/install-deps
// creates it.
constexpr const char* kDesktopUser = "stripband-wayland";

struct ExitStatus {
  bool exited = false;  // ended by exit(), not by a signal
  int code = -1;
  int signal = 0;
};

// A child process, stopped and reaped when it goes out of scope.
class Child {
 public:
  // `environment` entries ("NAME=value") replace or add to this process's environment; an
  // entry "NAME=" removes NAME; the last entry for a name holds. Standard output and error go
  // to `output_path` (appended).
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
        const std::string& output_path);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  std::optional<ExitStatus> WaitForExit(std::chrono::milliseconds timeout = kPatience);
  void Kill(int signal);
  void Stop();

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
  static Rgb Of(uint32_t pixel) {
    return {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
            static_cast<int>(pixel & 0xFF)};
  }
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::string Describe(Rgb colour);
bool Near(Rgb a, Rgb b, int tolerance);

// What the screen showed, as 0xRRGGBB.
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  Rgb At(int x, int y) const { return Rgb::Of(pixels[static_cast<size_t>(y) * width + x]); }
  bool SavePng(const std::string& path) const;
};

enum class PointerButton { kLeft, kRight };

class SwayDesktop {
 public:
  SwayDesktop();
  ~SwayDesktop();
  SwayDesktop(const SwayDesktop&) = delete;
  SwayDesktop& operator=(const SwayDesktop&) = delete;

  // Starts sway with a plain background of this colour (0xRRGGBB), and a pointer and a
  // keyboard on its seat; returns once the screen shows the background. An empty string on
  // success, else what went wrong.
  std::string Start(uint32_t background);
  // Kills the compositor at once, as a crash would.
  void KillCompositor();

  const std::string& directory() const { return directory_; }
  // What a client of this desktop needs in its environment: its socket, and no X display.
  std::vector<std::string> ClientEnvironment() const;

  // The whole screen, or the part `geometry` names ("X,Y WxH", as grim takes it).
  Screen Capture(const std::string& geometry = "");
  // Runs wtype with these arguments; true when it succeeded.
  bool Type(const std::vector<std::string>& arguments);
  // Opens a foot terminal whose background is this colour; sway tiles it over the output.
  Child& OpenTerminal(uint32_t background);

  // The virtual pointer; each returns once the compositor has handled it.
  bool MoveTo(int x, int y);
  bool Press(PointerButton button);
  bool Release(PointerButton button);
  bool Click(PointerButton button) { return Press(button) && Release(button); }

  // Polls `condition` until it holds or the patience runs out.
  template <typename F>
  static bool Eventually(F&& condition, std::chrono::milliseconds timeout = kPatience) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      PauseBriefly();
    }
  }

 private:
  struct Client;
  static void PauseBriefly();
  std::string MakeRuntimeDirectory();
  bool Button(uint32_t code, bool pressed);

  std::string directory_;  // the runtime folder, logs and screenshots
  std::string socket_;     // the compositor's socket, by its full path
  std::unique_ptr<Client> client_;
  std::vector<std::unique_ptr<Child>> children_;  // stopped last to first
  Child* compositor_ = nullptr;
  uint32_t time_ = 0;
};

// A process's own counters and whether it is blocked waiting, from /proc.
struct ProcessState {
  long switches = 0;     // context switches, voluntary and not: each is a wake-up or more
  uint64_t run_ns = 0;   // nanoseconds on a processor
  bool waiting = false;  // asleep in poll()
};
ProcessState ReadProcessState(pid_t pid);

// Waits until `pid` has woken since `before` was read and is waiting again with nothing left to
// read from the compositor: it has handled everything the compositor sent it so far (after a
// pointer action, which returns once the compositor has handled it and sent what follows).
// False when that did not happen.
bool WokeAndWaits(pid_t pid, const ProcessState& before);

}  // namespace stripband::wayland_e2e
