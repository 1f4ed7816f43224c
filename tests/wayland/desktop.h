// A real Wayland desktop for end-to-end tests, whichever compositor runs it (sway_desktop.h,
// kwin_desktop.h): its processes, the pointer and keys it is driven with, and the screen it
// shows; and when a client of it has handled all the compositor sent it.
//
// Every process a desktop starts is its child, dies with the test process (even when that one
// is killed) and is stopped and reaped when the desktop goes. Waits have generous time-outs that
// only guard against hangs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/patience.h"
#include "tests/support/process_watch.h"
#include "tests/support/screen_image.h"

namespace stripband::wayland_e2e {

using namespace std::chrono_literals;
using testing::Child;
using testing::Describe;
using testing::Eventually;
using testing::kPatience;
using testing::Near;
using testing::ProcessState;
using testing::ReadProcessState;
using testing::Rgb;
using testing::ScreenImage;
using testing::SystemCalls;
using testing::Traced;
using testing::UnreadBytes;

// Every desktop's one output.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// A part of the screen; the whole screen when empty.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

enum class PointerButton { kLeft, kRight };

class Desktop {
 public:
  virtual ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // "sway", "kwin": for test names and messages.
  virtual const char* name() const = 0;

  // Starts the compositor with a plain desktop of this colour (0xRRGGBB), and a pointer and a
  // keyboard on its seat; returns once the screen shows the desktop. An empty string on
  // success, else what went wrong.
  virtual std::string Start(uint32_t background) = 0;
  // Kills the compositor at once, as a crash would; or asks it to end, as a logout does.
  void KillCompositor();
  void StopCompositor();

  const std::string& directory() const { return directory_; }
  // The compositor's process, whose processor time a measurement reads; -1 before Start.
  pid_t compositor_pid() const { return compositor_ ? compositor_->pid() : -1; }
  // What a client of this desktop needs in its environment: its socket, and no X display.
  std::vector<std::string> ClientEnvironment() const;

  // What the screen shows, without the pointer.
  virtual ScreenImage Capture(const Area& area = {}) = 0;
  // Types keys one after the other, each named by its X keysym ("a", "Escape", "dead_acute"),
  // with the modifiers held that come before it ("shift+q", "ctrl+b"); true when every key
  // reached the compositor.
  virtual bool Type(const std::vector<std::string>& keys) = 0;
  // Opens a native window in one colour that covers the band's rows.
  virtual void OpenWindow(uint32_t colour) = 0;

  // The pointer; each returns once the compositor has handled it.
  virtual bool MoveTo(int x, int y) = 0;
  virtual bool Press(PointerButton button) = 0;
  virtual bool Release(PointerButton button) = 0;
  bool Click(PointerButton button) { return Press(button) && Release(button); }
  // Returns once the compositor has sent every client what it had for it so far.
  // NOTE: the answer that ends an action's round trip goes out in the same sending as the
  // events the action caused for other clients, and may reach us before theirs reach them: a
  // round trip more leaves them all sent.
  virtual bool Sync() = 0;

 protected:
  Desktop() = default;
  // A fresh folder for the compositor's logs and the tests' files, with its runtime folder
  // (mode 0700) inside, owned by `owner` when given (a user name); an empty string on success.
  std::string MakeDirectory(const char* prefix, const char* owner);
  Child& Launch(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const std::string& log_name);
  // Stops every process started by Launch, last first.
  void StopAll();

  // Ends the test's own connection to the compositor, before the compositor is killed.
  virtual void DropClient() = 0;

  std::string directory_;  // the runtime folder, logs and screenshots
  std::string socket_;     // the compositor's socket, by its full path
  Child* compositor_ = nullptr;
  std::vector<std::unique_ptr<Child>> children_;
};

enum class DesktopKind { kSway, kKwin };
std::unique_ptr<Desktop> MakeDesktop(DesktopKind kind);
const char* NameOf(DesktopKind kind);
inline void PrintTo(DesktopKind kind, std::ostream* out) { *out << NameOf(kind); }

// Waits until `pid`, a client of `desktop`, has woken since `before` was read and is waiting
// again with nothing left to read from the compositor: it has handled everything the compositor
// sent it so far (after a pointer action, which returns once the compositor has handled it).
// What the compositor answers to what `pid` sent last may still be on its way (AtRest waits
// for that too). False when that did not happen.
bool WokeAndWaits(Desktop& desktop, pid_t pid, const ProcessState& before);

// Waits until `pid` waits with nothing to read and nothing more on its way from the compositor,
// answers included: a wait that nothing but a new action ends. False when that did not happen.
bool AtRest(Desktop& desktop, pid_t pid);

}  // namespace stripband::wayland_e2e
