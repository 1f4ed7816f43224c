// Starting and stopping the X desktop's processes (Xvfb, the compositor, a window manager or
// mutter), reading its screen, and asking the X server about windows, focus and stacking.
#include "tests/e2e/x_desktop.h"

#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/support/file_bytes.h"

namespace stripband::e2e {
namespace {

uint32_t BigEndian(const unsigned char* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The test's own connection outlives windows that others destroy; their errors are expected.
int IgnoreError(::Display*, XErrorEvent*) { return 0; }

// X display numbers are the machine's: a server takes the first one free of lock and socket
// files, and removes those as it ends. Test processes run side by side (ctest -j), so a server
// takes its number, or gives it back, while holding this lock: never while another server is
// taking one or still cleaning up after its own.
class DisplayNumbers {
 public:
  DisplayNumbers()
      : fd_(open("/tmp/stripband-x-display-numbers.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~DisplayNumbers() {
    if (fd_ >= 0) close(fd_);
  }
  DisplayNumbers(const DisplayNumbers&) = delete;
  DisplayNumbers& operator=(const DisplayNumbers&) = delete;

 private:
  int fd_;
};

// Reads the first line that `fd` is given, within `patience`; empty when none came.
std::string ReadLine(int fd, std::chrono::milliseconds patience) {
  std::string text;
  pollfd ready{fd, POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline && text.find('\n') == std::string::npos) {
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  size_t end = text.find('\n');
  return end == std::string::npos ? "" : text.substr(0, end);
}

std::string Hex(uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", colour & 0xFFFFFF);
  return text;
}

}  // namespace

std::string Under(WindowManager window_manager) {
  switch (window_manager) {
    case WindowManager::kNone:
      return "WithoutWindowManager";
    case WindowManager::kOpenbox:
      return "UnderOpenbox";
    case WindowManager::kI3:
      return "UnderI3";
    case WindowManager::kMutter:
      return "UnderMutter";
    case WindowManager::kAwesome:
      return "UnderAwesome";
  }
  return "";
}

XDesktop::~XDesktop() {
  Stop();
  // A failed test's logs stay for a look.
  if (!directory_.empty() && !::testing::Test::HasFailure()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  } else if (!directory_.empty()) {
    std::fprintf(stderr, "the desktop's logs are in %s\n", directory_.c_str());
  }
}

void XDesktop::Stop() {
  if (x_) XCloseDisplay(x_);
  x_ = nullptr;
  DisplayNumbers giving_back;
  while (!children_.empty()) children_.pop_back();
  server_ = compositor_ = window_manager_ = nullptr;
}

void XDesktop::KillServer() {
  // Our own connection goes first: Xlib ends a process whose server vanishes under it.
  if (x_) XCloseDisplay(x_);
  x_ = nullptr;
  if (!server_) return;
  DisplayNumbers giving_back;
  kill(server_->pid(), SIGKILL);
  server_->WaitForExit();
}

bool XDesktop::StopCompositor() {
  if (!compositor_) return false;
  compositor_->Stop();
  compositor_ = nullptr;
  return WaitForSelection("_NET_WM_CM_S0", false);
}

bool XDesktop::StartCompositor() {
  children_.push_back(std::make_unique<Child>(
      std::vector<std::string>{"picom", "--backend", "xrender", "--config", "/dev/null"},
      DisplayEnvironment(), directory_ + "/picom.log"));
  compositor_ = children_.back().get();
  return WaitForSelection("_NET_WM_CM_S0");
}

bool XDesktop::PaintBackground(uint32_t colour) {
  Child background({"hsetroot", "-solid", Hex(colour)}, DisplayEnvironment(),
                   directory_ + "/hsetroot.log");
  auto status = background.WaitForExit();
  return status && status->code == 0;
}

XWindow XDesktop::WindowManagerCheck() {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Window check = None;
  if (XGetWindowProperty(x_, DefaultRootWindow(x_), Intern("_NET_SUPPORTING_WM_CHECK"), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && count == 1) {
    check = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return check;
}

bool XDesktop::ReplaceWindowManager() {
  Child* old = window_manager_;
  XWindow old_check = WindowManagerCheck();
  children_.push_back(
      std::make_unique<Child>(std::vector<std::string>{"openbox", "--replace", "--sm-disable"},
                              DisplayEnvironment(), directory_ + "/openbox.log"));
  window_manager_ = children_.back().get();
  bool taken_over = Eventually([&] {
    XWindow check = WindowManagerCheck();
    return check != None && check != old_check;
  });
  return taken_over && (!old || old->WaitForExit()) && SyncWindowManager();
}

bool XDesktop::KillWindowManager() {
  if (!window_manager_ || window_manager_ == server_) return false;
  XWindow check = WindowManagerCheck();
  kill(window_manager_->pid(), SIGKILL);
  if (!window_manager_->WaitForExit()) return false;
  window_manager_ = nullptr;
  // The server destroys a client's windows once it has seen the client's connection close.
  return Eventually([&] {
    XWindowAttributes attributes;
    return !XGetWindowAttributes(x_, check, &attributes);
  });
}

bool XDesktop::SyncWindowManager() {
  if (WindowManagerCheck() == None) return true;
  // A manager answers a request for frame extents in the order of everything before it, so an
  // answer means it has handled all that: an unmapped window of ours asks, and is gone after.
  // NOTE: a manager that is starting may leave such a request unanswered (openbox does), so it
  // is made again until one is answered; any answer will do, as each was asked after the call.
  // A manager that takes no such request (awesome) is asked to move the window instead, which
  // it carries out for a window it does not manage.
  std::vector<XAtom> supported = AtomsOf(DefaultRootWindow(x_), "_NET_SUPPORTED");
  const bool asks_extents = std::find(supported.begin(), supported.end(),
                                      Intern("_NET_REQUEST_FRAME_EXTENTS")) != supported.end();
  Window probe = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(x_, probe, PropertyChangeMask | StructureNotifyMask);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = Intern("_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  Atom extents = Intern("_NET_FRAME_EXTENTS");
  int moves = 0;
  bool answered = Eventually([&] {
    XEvent event;
    while (XCheckTypedWindowEvent(x_, probe, PropertyNotify, &event)) {
      if (event.xproperty.atom == extents) return true;
    }
    if (XCheckTypedWindowEvent(x_, probe, ConfigureNotify, &event)) return true;
    if (asks_extents) {
      XSendEvent(x_, DefaultRootWindow(x_), False,
                 SubstructureRedirectMask | SubstructureNotifyMask, &request);
    } else {
      XMoveWindow(x_, probe, ++moves, 0);
    }
    XFlush(x_);
    return false;
  });
  XDestroyWindow(x_, probe);
  XFlush(x_);
  return answered;
}

std::string XDesktop::MakeDirectory() {
  char pattern[] = "/tmp/stripband-e2e-XXXXXX";
  if (!mkdtemp(pattern)) return "cannot make a directory for the desktop";
  directory_ = pattern;
  return "";
}

std::string XDesktop::StartServer(const std::string& screen) {
  if (std::string error = MakeDirectory(); !error.empty()) return error;
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return "no pipe";
  // -displayfd: the server picks a free display and writes its number once it takes clients.
  // -fbdir: the framebuffer, which is what the compositor made of the screen, as a file.
  DisplayNumbers taking;
  children_.push_back(std::make_unique<Child>(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen + "x24", "-fbdir",
                               directory_, "-nolisten", "tcp", "-noreset"},
      std::vector<std::string>{}, directory_ + "/xvfb.log", ready[1]));
  server_ = children_.back().get();
  close(ready[1]);
  std::string number = ReadLine(ready[0], kPatience);
  close(ready[0]);
  if (number.empty()) return "Xvfb did not start (see its log)";
  name_ = ":" + number;
  environment_ = {"DISPLAY=" + name_};
  x_ = XOpenDisplay(name_.c_str());
  if (!x_) return "cannot connect to " + name_;
  XSetErrorHandler(IgnoreError);
  // Answers to pings come to the root.
  XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
  return "";
}

// NOTE: mutter needs a session bus (without one it aborts), starts Xwayland by itself and says
// where it listens only to the command it runs: that command writes its environment to a file
// and then waits, for mutter ends when it does. Its wait ends with mutter (a parent-death
// signal), so nothing outlives the desktop.
std::string XDesktop::StartMutter(const DesktopOptions& options) {
  if (std::string error = MakeDirectory(); !error.empty()) return error;
  mutter_ = true;
  const std::vector<std::string>& monitors = options.monitors;
  monitors_ = monitors;
  const std::string runtime = directory_ + "/runtime";
  if (mkdir(runtime.c_str(), 0700) != 0) return "cannot make the session's runtime directory";
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return "no pipe";
  children_.push_back(std::make_unique<Child>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nosyslog",
                               "--print-address=3", "--address=unix:path=" + directory_ + "/bus"},
      std::vector<std::string>{}, directory_ + "/dbus.log", ready[1]));
  close(ready[1]);
  std::string bus = ReadLine(ready[0], kPatience);
  close(ready[0]);
  if (bus.empty()) return "dbus-daemon did not start (see its log)";

  const std::string session = directory_ + "/session.env";
  std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime, "DBUS_SESSION_BUS_ADDRESS=" + bus};
  {
    // Its settings from a file of the session's own, not the user's: no settings service runs.
    const std::string settings = directory_ + "/config/glib-2.0/settings";
    std::filesystem::create_directories(settings);
    std::ofstream keyfile(settings + "/keyfile");
    if (options.mutter_scales_x11) {
      keyfile << "[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n";
    }
    env.insert(env.end(),
               {"XDG_CONFIG_HOME=" + directory_ + "/config", "GSETTINGS_BACKEND=keyfile"});
  }
  std::vector<std::string> argv{"mutter", "--wayland", "--headless"};
  for (const std::string& monitor : monitors)
    argv.insert(argv.end(), {"--virtual-monitor", monitor});
  argv.insert(argv.end(), {"--", "sh", "-c",
                           "env > \"$0.part\" && mv \"$0.part\" \"$0\" && exec setpriv "
                           "--pdeathsig KILL sleep infinity",
                           session});
  {
    // Its Xwayland's numbers are taken by the time the command runs.
    DisplayNumbers taking;
    children_.push_back(std::make_unique<Child>(argv, env, directory_ + "/mutter.log"));
    server_ = children_.back().get();
    // A software-rendering compositor starting on a busy machine: more time than other waits.
    Eventually([&] { return std::filesystem::exists(session) || !server_->Running(); },
               3 * kPatience);
  }
  if (!std::filesystem::exists(session)) {
    auto status = server_->WaitForExit(std::chrono::milliseconds(0));
    return "mutter did not start (see its log)" +
           (status ? status->exited ? "; it exited with " + std::to_string(status->code)
                                    : "; killed by signal " + std::to_string(status->signal)
                   : std::string());
  }
  std::ifstream lines(session);
  std::map<std::string, std::string> told;
  for (std::string line; std::getline(lines, line);) {
    size_t equals = line.find('=');
    if (equals != std::string::npos) told[line.substr(0, equals)] = line.substr(equals + 1);
  }
  name_ = told["DISPLAY"];
  if (name_.empty() || told["XAUTHORITY"].empty() || told["WAYLAND_DISPLAY"].empty()) {
    return "mutter's session has no DISPLAY, XAUTHORITY or WAYLAND_DISPLAY";
  }
  environment_ = {"DISPLAY=" + name_, "XAUTHORITY=" + told["XAUTHORITY"],
                  "WAYLAND_DISPLAY=" + told["WAYLAND_DISPLAY"], "XDG_RUNTIME_DIR=" + runtime,
                  "DBUS_SESSION_BUS_ADDRESS=" + bus};
  // Xwayland lets in only those who show its cookie; Xlib reads where it is from here.
  setenv("XAUTHORITY", told["XAUTHORITY"].c_str(), 1);
  x_ = XOpenDisplay(name_.c_str());
  if (!x_) return "cannot connect to mutter's Xwayland " + name_;
  XSetErrorHandler(IgnoreError);
  XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
  window_manager_ = server_;
  if (!WaitForWindowManager() || !SyncWindowManager()) return "mutter does not manage windows";
  if (options.monitor_scale != 1 && !ScaleMonitors(options.monitor_scale)) {
    return "mutter did not scale its monitors";
  }
  return "";
}

std::string XDesktop::DisplayConfig(const std::string& method,
                                    const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"gdbus",
                                "call",
                                "--session",
                                "--dest",
                                "org.gnome.Mutter.DisplayConfig",
                                "--object-path",
                                "/org/gnome/Mutter/DisplayConfig",
                                "--method",
                                "org.gnome.Mutter.DisplayConfig." + method};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::string path = directory_ + "/display-config.out";
  Child gdbus(argv, environment_, path);
  auto status = gdbus.WaitForExit();
  return status && status->exited && status->code == 0 ? testing::ReadText(path) : std::string();
}

// Every monitor at `scale`, laid out from left to right; done once Xwayland's screen has the
// size the layout gives it: the monitors' own where mutter leaves X11 windows as they are,
// theirs over the scale where it scales them.
bool XDesktop::ScaleMonitors(int scale) {
  // The configuration names the state it replaces by the serial that state came with.
  const std::string state = DisplayConfig("GetCurrentState", {});
  unsigned serial = 0;
  if (std::sscanf(state.c_str(), "(uint32 %u,", &serial) != 1) return false;
  const bool logical = state.find("'layout-mode': <uint32 1>") != std::string::npos;
  std::string layout = "[";
  int x = 0, height = 0;
  for (size_t i = 0; i < monitors_.size(); ++i) {
    int width = 0, monitor_height = 0;
    std::sscanf(monitors_[i].c_str(), "%dx%d", &width, &monitor_height);
    // Mutter names its virtual monitors Meta-0, Meta-1... and each one's mode by its size.
    layout += std::string(i ? ", " : "") + "(" + std::to_string(x) + ", 0, " +
              std::to_string(scale) + ".0, 0, " + (i == 0 ? "true" : "false") + ", [('Meta-" +
              std::to_string(i) + "', '" + monitors_[i] + "@60.000', @a{sv} {})])";
    x += logical ? width / scale : width;
    height = std::max(height, logical ? monitor_height / scale : monitor_height);
  }
  layout += "]";
  if (DisplayConfig("ApplyMonitorsConfig", {std::to_string(serial), "1", layout, "@a{sv} {}"})
          .empty()) {
    return false;
  }
  return Eventually([&] {
    ::Window root = 0;
    int root_x = 0, root_y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    XGetGeometry(x_, DefaultRootWindow(x_), &root, &root_x, &root_y, &w, &h, &border, &depth);
    return static_cast<int>(w) == x && static_cast<int>(h) == height;
  });
}

std::string XDesktop::Start(const DesktopOptions& options) {
  if (options.window_manager == WindowManager::kMutter) {
    if (std::string error = StartMutter(options); !error.empty()) return error;
    if (options.xft_dpi != 0) SetXftDpi(options.xft_dpi);
    return "";
  }
  if (std::string error = StartServer(options.screen); !error.empty()) return error;
  if (options.xft_dpi != 0) SetXftDpi(options.xft_dpi);
  std::vector<std::string> env = DisplayEnvironment();
  if (options.window_manager == WindowManager::kOpenbox) {
    children_.push_back(std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"},
                                                env, directory_ + "/openbox.log"));
    window_manager_ = children_.back().get();
    // NOTE: a manager announces itself before it is done starting; openbox under load has
    // then left a window mapped straight after unmanaged until some later event woke it. The
    // desktop is ready once the manager answers.
    if (!WaitForWindowManager() || !SyncWindowManager()) return "openbox did not start";
  }
  if (options.window_manager == WindowManager::kI3) {
    // i3 as it comes, but with no bar, and no first-run wizard (only the stock configuration
    // starts it); its control socket stays in the desktop's directory.
    std::string config = directory_ + "/i3.config";
    std::ofstream(config) << "# i3 config file (v4)\n"
                          << "font pango:monospace 8\n"
                          << "ipc-socket " << directory_ << "/i3.socket\n";
    children_.push_back(std::make_unique<Child>(std::vector<std::string>{"i3", "-c", config}, env,
                                                directory_ + "/i3.log"));
    window_manager_ = children_.back().get();
    if (!WaitForWindowManager() || !SyncWindowManager()) return "i3 did not start";
  }
  if (options.window_manager == WindowManager::kAwesome) {
    // awesome as it comes (the system's rc.lua): a home of its own, so that no user's
    // configuration is read and its cache stays here, and no session bus to join or start.
    const std::string home = directory_ + "/home";
    if (mkdir(home.c_str(), 0700) != 0) return "cannot make awesome's home";
    std::vector<std::string> awesome_env = env;
    awesome_env.insert(awesome_env.end(),
                       {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                        "XDG_CACHE_HOME=" + home + "/.cache", "XDG_CONFIG_DIRS=/etc/xdg",
                        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + directory_ + "/no-bus"});
    children_.push_back(std::make_unique<Child>(std::vector<std::string>{"awesome"}, awesome_env,
                                                directory_ + "/awesome.log"));
    window_manager_ = children_.back().get();
    if (!WaitForWindowManager() || !SyncWindowManager()) return "awesome did not start";
  }
  if (options.keyboard_layout != "us") {
    Child layout({"setxkbmap", options.keyboard_layout}, env, directory_ + "/setxkbmap.log");
    auto status = layout.WaitForExit();
    if (!status || status->code != 0) return "setxkbmap failed";
  }
  // NOTE: picom paints the desktop grey unless the root has a background pixmap, which
  // hsetroot sets (xsetroot does not).
  Child background({"hsetroot", "-solid", Hex(options.background)}, env,
                   directory_ + "/hsetroot.log");
  auto status = background.WaitForExit();
  if (!status || status->code != 0) return "hsetroot failed";
  if (options.compositor && !StartCompositor()) return "picom did not start";
  return "";
}

bool XDesktop::WaitForSelection(const char* selection, bool owned) {
  Atom atom = Intern(selection);
  return Eventually([&] { return (XGetSelectionOwner(x_, atom) != None) == owned; });
}

bool XDesktop::WaitForWindowManager() {
  return Eventually([&] { return WindowManagerCheck() != None; });
}

Screen XDesktop::Capture() const {
  Screen screen;
  std::ifstream file(directory_ + "/Xvfb_screen0", std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (bytes.size() < 100) return screen;
  // An XWD file: a header of big-endian 32-bit fields, the colour map, then the pixels.
  auto field = [&](int index) { return BigEndian(&bytes[static_cast<size_t>(index) * 4]); };
  uint32_t header_size = field(0), width = field(4), height = field(5), byte_order = field(7);
  uint32_t bits_per_pixel = field(11), bytes_per_line = field(12), colours = field(19);
  size_t start = header_size + static_cast<size_t>(colours) * 12;
  if (bits_per_pixel != 32 || bytes.size() < start + static_cast<size_t>(bytes_per_line) * height) {
    return screen;
  }
  screen.width = static_cast<int>(width);
  screen.height = static_cast<int>(height);
  screen.pixels.resize(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = &bytes[start + static_cast<size_t>(y) * bytes_per_line + x * 4];
      uint32_t value = byte_order == 0  // LSBFirst
                           ? uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16
                           : uint32_t{p[3]} | uint32_t{p[2]} << 8 | uint32_t{p[1]} << 16;
      screen.pixels[static_cast<size_t>(y) * width + x] = value;
    }
  }
  return screen;
}

bool XDesktop::Xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Child xdotool(argv, DisplayEnvironment(), directory_ + "/xdotool.log");
  auto status = xdotool.WaitForExit();
  return status && status->exited && status->code == 0;
}

Atom XDesktop::Intern(const char* name) { return XInternAtom(x_, name, False); }

Window XDesktop::Root() const { return DefaultRootWindow(x_); }

Window XDesktop::TopLevel(Window window) {
  for (;;) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x_, window, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    if (parent == root || parent == None) return window;
    window = parent;
  }
}

std::vector<Window> XDesktop::Stacking() {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> stack;
  if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count) && children) {
    stack.assign(children, children + count);
  }
  if (children) XFree(children);
  return stack;
}

std::vector<Window> XDesktop::WindowsOf(const char* property) {
  std::vector<Window> windows;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x_, DefaultRootWindow(x_), Intern(property), 0, 1024, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    auto* values = reinterpret_cast<unsigned long*>(data);
    windows.assign(values, values + count);
  }
  if (data) XFree(data);
  return windows;
}

std::vector<XMonitor> XDesktop::Monitors() {
  std::vector<XMonitor> result;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(x_, DefaultRootWindow(x_), True, &count);
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    result.push_back(
        {m.x, m.y, m.width, m.height, m.primary != 0, m.noutput > 0 ? m.outputs[0] : 0});
  }
  if (monitors) XRRFreeMonitors(monitors);
  return result;
}

bool XDesktop::MakePrimary(const XMonitor& monitor) {
  if (!monitor.output) return false;
  XRRSetOutputPrimary(x_, DefaultRootWindow(x_), monitor.output);
  XSync(x_, False);
  return Eventually([&] {
    for (const XMonitor& m : Monitors()) {
      if (m.output == monitor.output) return m.primary;
    }
    return false;
  });
}

bool XDesktop::KeepOnlyMonitor(size_t index) {
  if (!mutter_ || index >= monitors_.size()) return false;
  // The configuration names the state it replaces by the serial that state came with.
  unsigned serial = 0;
  if (std::sscanf(DisplayConfig("GetCurrentState", {}).c_str(), "(uint32 %u,", &serial) != 1)
    return false;
  // Mutter names its virtual monitors Meta-0, Meta-1... and each one's mode by its size.
  const std::string only = "[(0, 0, 1.0, 0, true, [('Meta-" + std::to_string(index) + "', '" +
                           monitors_[index] + "@60.000', @a{sv} {})])]";
  if (DisplayConfig("ApplyMonitorsConfig", {std::to_string(serial), "1", only, "@a{sv} {}"})
          .empty())
    return false;
  return Eventually([&] { return Monitors().size() == 1; });
}

Window XDesktop::FocusedWindow() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(x_, &focus, &revert);
  return focus;
}

std::optional<ClientWindow> XDesktop::Geometry(Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x_, window, &attributes)) return std::nullopt;
  int x = 0, y = 0;
  Window child;
  if (!XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return ClientWindow{.window = window,
                      .x = x,
                      .y = y,
                      .width = attributes.width,
                      .height = attributes.height,
                      .viewable = attributes.map_state == IsViewable,
                      .border = attributes.border_width};
}

std::vector<Atom> XDesktop::AtomsOf(Window window, const char* property) {
  std::vector<Atom> atoms;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x_, window, Intern(property), 0, 1024, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    auto* values = reinterpret_cast<unsigned long*>(data);
    atoms.assign(values, values + count);
  }
  if (data) XFree(data);
  return atoms;
}

FrameExtents XDesktop::FrameOf(Window window) {
  FrameExtents frame;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x_, window, Intern("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 4) {
    auto* values = reinterpret_cast<long*>(data);
    frame = {.left = static_cast<int>(values[0]),
             .right = static_cast<int>(values[1]),
             .top = static_cast<int>(values[2]),
             .bottom = static_cast<int>(values[3])};
  }
  if (data) XFree(data);
  return frame;
}

std::optional<ClientWindow> XDesktop::FindClient(pid_t pid) {
  Atom pid_atom = Intern("_NET_WM_PID");
  auto has_pid = [&](Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool match = XGetWindowProperty(x_, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                    &count, &after, &data) == Success &&
                 data && count == 1 &&
                 *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
    if (data) XFree(data);
    return match;
  };
  // Top-level windows, and under a window manager the clients inside its frames.
  std::vector<Window> candidates{DefaultRootWindow(x_)};
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<Window> next;
    for (Window parent : candidates) {
      Window root, up, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(x_, parent, &root, &up, &children, &count)) continue;
      for (unsigned i = 0; i < count; ++i) {
        if (has_pid(children[i])) {
          Window found = children[i];
          XFree(children);
          return Geometry(found);
        }
        next.push_back(children[i]);
      }
      if (children) XFree(children);
    }
    candidates = std::move(next);
  }
  return std::nullopt;
}

long XDesktop::SendPing(Window window) {
  long serial = ++ping_serial_;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = Intern("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(Intern("_NET_WM_PING"));
  event.xclient.data.l[1] = serial;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(x_, window, False, NoEventMask, &event);
  XFlush(x_);
  return serial;
}

bool XDesktop::Answered(long ping, std::chrono::milliseconds wait) {
  Atom protocols = Intern("WM_PROTOCOLS");
  Atom ping_atom = Intern("_NET_WM_PING");
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    while (XPending(x_) > 0) {
      XEvent answer;
      XNextEvent(x_, &answer);
      if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
          static_cast<Atom>(answer.xclient.data.l[0]) == ping_atom &&
          answer.xclient.data.l[1] == ping) {
        return true;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(x_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 50)));
  }
}

void XDesktop::Sync() { XSync(x_, False); }

bool XDesktop::Ping(Window window) { return Answered(SendPing(window), kPatience); }

void XDesktop::SendDeleteWindow(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = Intern("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(Intern("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x_, window, False, NoEventMask, &event);
  XFlush(x_);
}

void XDesktop::RequestClose(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = Intern("_NET_CLOSE_WINDOW");
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // from a pager
  XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(x_);
}

void XDesktop::SendClientMessage(Window destination, Window window, Atom type, int format,
                                 const std::vector<long>& data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = type;
  event.xclient.format = format;
  // The 20 bytes of data as the format divides them.
  for (size_t i = 0; i < data.size(); ++i) {
    if (format == 8 && i < 20) event.xclient.data.b[i] = static_cast<char>(data[i]);
    if (format == 16 && i < 10) event.xclient.data.s[i] = static_cast<short>(data[i]);
    if (format == 32 && i < 5) event.xclient.data.l[i] = data[i];
  }
  XSendEvent(x_, destination, False, NoEventMask, &event);
  XFlush(x_);
}

Window XDesktop::OpenWindow(int x, int y, int width, int height, uint32_t colour) {
  Window window = XCreateSimpleWindow(x_, DefaultRootWindow(x_), x, y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 0, colour);
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = width;
  hints.height = height;
  XSetWMNormalHints(x_, window, &hints);
  XMapRaised(x_, window);
  XFlush(x_);
  return window;
}

void XDesktop::CloseWindow(Window window) {
  XDestroyWindow(x_, window);
  XFlush(x_);
}

void XDesktop::WatchPresses(Window window) {
  XSelectInput(x_, window, ButtonPressMask);
  XSync(x_, False);
}

bool XDesktop::Pressed(Window window) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    while (XPending(x_) > 0) {
      XEvent event;
      XNextEvent(x_, &event);
      if (event.type == ButtonPress && event.xbutton.window == window) return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(x_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 50)));
  }
}

void XDesktop::SetXftDpi(int dpi) {
  const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  XChangeProperty(x_, DefaultRootWindow(x_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  XSync(x_, False);
}

void XDesktop::WatchMoves(Window window) {
  XSelectInput(x_, window, StructureNotifyMask);
  XSync(x_, False);
}

std::vector<std::pair<int, int>> XDesktop::Moves(Window window) {
  std::vector<std::pair<int, int>> moves;
  XSync(x_, False);
  while (XPending(x_) > 0) {
    XEvent event;
    XNextEvent(x_, &event);
    if (event.type == ConfigureNotify && event.xconfigure.event == window &&
        event.xconfigure.window == window) {
      moves.emplace_back(event.xconfigure.x, event.xconfigure.y);
    }
  }
  return moves;
}

namespace {
bool redirect_refused = false;
int NoteRefusal(::Display*, XErrorEvent* error) {
  redirect_refused = redirect_refused || error->error_code == BadAccess;
  return 0;
}
}  // namespace

LateWindowManager::LateWindowManager(const XDesktop& desktop, int shift_x, int shift_y)
    : shift_x_(shift_x), shift_y_(shift_y) {
  x_ = XOpenDisplay(desktop.name().c_str());
  if (!x_) return;
  // Only one client may redirect the root's children: a refusal comes as an error.
  redirect_refused = false;
  auto previous = XSetErrorHandler(NoteRefusal);
  XSelectInput(x_, DefaultRootWindow(x_), SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(x_, False);
  XSetErrorHandler(previous);
  running_ = !redirect_refused;
}

LateWindowManager::~LateWindowManager() {
  if (x_) XCloseDisplay(x_);
}

void LateWindowManager::Serve() {
  if (!x_) return;
  while (XPending(x_) > 0) {
    XEvent event;
    XNextEvent(x_, &event);
    if (event.type == MapRequest) {
      const Window window = event.xmaprequest.window;
      XWindowAttributes attributes;
      if ((shift_x_ || shift_y_) && XGetWindowAttributes(x_, window, &attributes)) {
        Place(window, attributes.x, attributes.y, attributes.width, attributes.height);
      }
      XMapWindow(x_, window);
    } else if (event.type == ConfigureRequest) {
      const XConfigureRequestEvent& asked = event.xconfigurerequest;
      held_.push_back({asked.window, asked.value_mask & (CWX | CWY | CWWidth | CWHeight), asked.x,
                       asked.y, asked.width, asked.height});
    }
  }
  XFlush(x_);
}

void LateWindowManager::CarryOut() {
  Serve();
  for (const Request& r : held_) {
    if ((shift_x_ || shift_y_) && (r.mask & (CWX | CWY)) == (CWX | CWY)) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(x_, r.window, &attributes)) {
        Place(r.window, r.x, r.y, r.mask & CWWidth ? r.width : attributes.width,
              r.mask & CWHeight ? r.height : attributes.height);
      }
      continue;
    }
    XWindowChanges changes{};
    changes.x = r.x;
    changes.y = r.y;
    changes.width = r.width;
    changes.height = r.height;
    XConfigureWindow(x_, r.window, static_cast<unsigned>(r.mask), &changes);
  }
  held_.clear();
  XSync(x_, False);
}

void LateWindowManager::Place(Window window, int x, int y, int width, int height) {
  XMoveResizeWindow(x_, window, x + shift_x_, y + shift_y_, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XEvent notice{};
  notice.xconfigure.type = ConfigureNotify;
  notice.xconfigure.event = window;
  notice.xconfigure.window = window;
  notice.xconfigure.x = x + shift_x_;
  notice.xconfigure.y = y + shift_y_;
  notice.xconfigure.width = width;
  notice.xconfigure.height = height;
  XSendEvent(x_, window, False, StructureNotifyMask, &notice);
}

void LateWindowManager::Move(Window window, int x, int y) {
  XMoveWindow(x_, window, x, y);
  XSync(x_, False);
}

}  // namespace stripband::e2e
