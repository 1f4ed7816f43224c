// A real X desktop for end-to-end tests: Xvfb with a compositor, a plain desktop picture and,
// on request, a window manager (openbox, the tiling i3, or awesome, which frames every window
// with a title bar); input through xdotool, the composed
// screen read back from the X server's framebuffer file. Or GNOME's: mutter, headless, with the
// Xwayland it starts, where only the X server's side can be read back (no screen).
//
// Every process a desktop starts is its child, dies with the test process (even when that one
// is killed) and is stopped and reaped when the desktop goes. Waits have generous time-outs
// that only guard against hangs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/patience.h"
#include "tests/support/screen_image.h"

struct _XDisplay;

namespace stripband::e2e {

using namespace std::chrono_literals;

// Xlib's types, without Xlib's macros (None, Bool, Status...) in the tests.
using XWindow = unsigned long;
using XAtom = unsigned long;

// Processes, patient waits and screen pictures are the desktop tests' common ones.
using testing::Child;
using testing::Describe;
using testing::Eventually;
using testing::ExitStatus;
using testing::kPatience;
using testing::Near;
using testing::Rgb;
// What the screen showed, as 0xRRGGBB.
using Screen = testing::ScreenImage;

// kMutter is a whole desktop of its own: GNOME's compositor, headless, as a Wayland compositor
// with its Xwayland, on its own session bus.
enum class WindowManager { kNone, kOpenbox, kI3, kMutter, kAwesome };
// "WithoutWindowManager", "UnderOpenbox", "UnderI3", "UnderMutter", "UnderAwesome": for test
// names.
std::string Under(WindowManager window_manager);

struct DesktopOptions {
  uint32_t background = 0xFFFFFF;  // the desktop picture's plain colour (not under mutter)
  WindowManager window_manager = WindowManager::kNone;
  bool compositor = true;  // picom, xrender backend (mutter composes by itself)
  // The keyboard layout, for setxkbmap. NOTE: xdotool types a keysym the layout lacks on a
  // spare keycode that it unmaps right after, before a client can look the key up; dead keys
  // and AltGr need a layout that has them.
  std::string keyboard_layout = "us";
  // Under mutter: its virtual monitors, "WIDTHxHEIGHT" each, laid out from left to right.
  std::vector<std::string> monitors = {"1920x1080"};
  // Under mutter: its monitors' scale, and whether it lays them out logically and scales X11
  // windows itself (its experimental scale-monitor-framebuffer), or leaves them as they are on
  // Xwayland's screen of physical pixels.
  int monitor_scale = 1;
  bool mutter_scales_x11 = false;
  // Xvfb's screen, "WIDTHxHEIGHT" (not under mutter).
  std::string screen = "1920x1080";
  // The desktop's scale as it announces it, Xft.dpi in the root window's resources; none at 0.
  int xft_dpi = 0;
};

// A monitor as RandR has it: its place on the root window, and the output that shows it.
struct XMonitor {
  int x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
  unsigned long output = 0;
};

// The frame a window manager says it drew around a window (_NET_FRAME_EXTENTS), in pixels on
// each side: awesome's border and title bar; nothing from a manager that draws none.
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// A top-level client window as the desktop has it.
struct ClientWindow {
  XWindow window = 0;
  int x = 0, y = 0;  // on the root window
  int width = 0, height = 0;
  bool viewable = false;
  int border = 0;  // the X border around it, outside its place and size
};

class XDesktop {
 public:
  XDesktop() = default;
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  // Starts the X server and the rest; an empty string on success, else what went wrong.
  std::string Start(const DesktopOptions& options);
  // Takes the whole desktop down, the X server included, as a crash or a logout would.
  void Stop();
  // Kills the X server alone, at once, with whatever else still runs on it.
  void KillServer();

  // The compositor going away and coming back; each returns once the desktop shows it.
  bool StopCompositor();
  bool StartCompositor();
  // The desktop picture repainted in another plain colour (not under mutter).
  bool PaintBackground(uint32_t colour);
  // Announces the desktop's scale as a scaled desktop does, in the root window's resources.
  void SetXftDpi(int dpi);
  // Another openbox takes over from the running window manager (openbox --replace); returns
  // once the new one manages the desktop and its windows, and the old one has gone.
  bool ReplaceWindowManager();
  // The window manager killed, as a crash would end it, leaving its check on the root; returns
  // once the server has destroyed its windows.
  bool KillWindowManager();
  // Returns once the window manager has handled everything the desktop did before the call
  // (at once without one); false when it never answered.
  bool SyncWindowManager();

  const std::string& name() const { return name_; }  // ":N"
  _XDisplay* x() const { return x_; }
  XWindow Root() const;
  const std::string& directory() const { return directory_; }
  // What a program started on this desktop finds in its environment ("NAME=value"): DISPLAY,
  // and under mutter its whole session (XAUTHORITY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR...).
  const std::vector<std::string>& DisplayEnvironment() const { return environment_; }

  // Whether Capture() can read the screen: not under mutter, which keeps it to itself.
  bool CanCapture() const { return !mutter_; }
  Screen Capture() const;
  // Runs xdotool with these arguments against this desktop; true when it succeeded.
  bool Xdotool(const std::vector<std::string>& arguments);

  // The top-level window (or the client inside a manager's frame) whose _NET_WM_PID is `pid`.
  std::optional<ClientWindow> FindClient(pid_t pid);
  std::optional<ClientWindow> Geometry(XWindow window);
  // The child of the root that holds `window`: the window itself, or a manager's frame.
  XWindow TopLevel(XWindow window);
  // The root's children from the bottom of the stack up, as the X server stacks them.
  std::vector<XWindow> Stacking();
  // Windows listed in a property of the root (_NET_CLIENT_LIST_STACKING...).
  std::vector<XWindow> WindowsOf(const char* property);
  // The monitors, as RandR lists them; and one made the primary, as xrandr --primary does.
  std::vector<XMonitor> Monitors();
  bool MakePrimary(const XMonitor& monitor);
  // Under mutter: every monitor but one switched off (through its display configuration, as
  // the settings do), the one left at the root's corner; returns once RandR lists it alone.
  bool KeepOnlyMonitor(size_t index);
  // The window that has the keyboard focus.
  XWindow FocusedWindow();
  std::vector<XAtom> AtomsOf(XWindow window, const char* property);
  FrameExtents FrameOf(XWindow window);
  XAtom Intern(const char* name);

  // A round trip to the X server: it has handled every request made before, and sent every
  // client what those made for it.
  void Sync();
  // Sends _NET_WM_PING and waits for the answer: the client has handled everything the
  // desktop gave it before the ping. False when no answer came.
  bool Ping(XWindow window);
  // The same in two halves, for a client in this process that must be kept running meanwhile.
  long SendPing(XWindow window);
  bool Answered(long ping, std::chrono::milliseconds wait);
  // WM_DELETE_WINDOW, as a window manager or a taskbar sends it.
  void SendDeleteWindow(XWindow window);
  // _NET_CLOSE_WINDOW to the root, as a pager sends it.
  void RequestClose(XWindow window);
  // Any client message, as another client may send it to `destination`: `window` is the
  // window the message names, `type` its message type, `format` 8, 16 or 32.
  void SendClientMessage(XWindow destination, XWindow window, XAtom type, int format,
                         const std::vector<long>& data);
  // An opaque window of another program, mapped above everything there is.
  XWindow OpenWindow(int x, int y, int width, int height, uint32_t colour);
  void CloseWindow(XWindow window);
  // Whether a button press reaches `window`, one of this desktop's own, within the patience:
  // watch it first, then act, then ask.
  void WatchPresses(XWindow window);
  bool Pressed(XWindow window);
  // Each place the server has given `window` since WatchMoves(window), in order; those read so
  // far, without waiting.
  void WatchMoves(XWindow window);
  std::vector<std::pair<int, int>> Moves(XWindow window);

 private:
  std::string MakeDirectory();
  std::string StartServer(const std::string& screen);
  std::string StartMutter(const DesktopOptions& options);
  // Calls a method of mutter's display configuration; its answer, empty when it failed.
  std::string DisplayConfig(const std::string& method, const std::vector<std::string>& arguments);
  bool ScaleMonitors(int scale);
  bool WaitForSelection(const char* selection, bool owned = true);
  bool WaitForWindowManager();
  XWindow WindowManagerCheck();

  std::string directory_;
  std::string name_;
  std::vector<std::string> environment_;
  bool mutter_ = false;
  std::vector<std::string> monitors_;  // mutter's, as asked for
  _XDisplay* x_ = nullptr;
  std::vector<std::unique_ptr<Child>> children_;  // stopped last to first
  Child* server_ = nullptr;
  Child* compositor_ = nullptr;
  Child* window_manager_ = nullptr;
  long ping_serial_ = 0;
};

// A window manager of the test's own on a desktop that has none: it maps every window that
// asks to be mapped, but moves one only when told to, as a compositing manager carries out a
// request a frame or more after it was made. Given a shift, it puts each window that far from
// every place asked, and tells it where, as awesome does with the frame it draws around it.
class LateWindowManager {
 public:
  // Takes the desktop's windows over; false from Running() if another manager has them.
  explicit LateWindowManager(const XDesktop& desktop, int shift_x = 0, int shift_y = 0);
  ~LateWindowManager();
  LateWindowManager(const LateWindowManager&) = delete;
  LateWindowManager& operator=(const LateWindowManager&) = delete;

  bool Running() const { return running_; }
  // Maps what asked to be mapped, and keeps what asked to be moved or resized.
  void Serve();
  // Carries out, in order, every request to move or resize kept until now.
  void CarryOut();
  // Moves a window of its own accord, as when the user drags it, and waits until it is done.
  void Move(XWindow window, int x, int y);

 private:
  struct Request {
    XWindow window;
    unsigned long mask;
    int x, y, width, height;
  };
  // Puts a window at (x, y) moved by the shift, and tells it so as a manager does.
  void Place(XWindow window, int x, int y, int width, int height);

  _XDisplay* x_ = nullptr;
  bool running_ = false;
  int shift_x_ = 0, shift_y_ = 0;
  std::vector<Request> held_;
};

}  // namespace stripband::e2e
