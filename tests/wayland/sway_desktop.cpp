// The headless sway desktop of the Wayland tests, its processes, and what they read from /proc.
#include "tests/wayland/sway_desktop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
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
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "wlr-virtual-pointer-unstable-v1-client.h"

extern char** environ;

namespace stripband::wayland_e2e {
namespace {

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string Hex(uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", colour & 0xFFFFFF);
  return text;
}

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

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

// --- The test's own client: the virtual pointer ----------------------------------------------

struct SwayDesktop::Client {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
  zwlr_virtual_pointer_v1* pointer = nullptr;
  uint32_t capabilities = 0;
  int output_width = 0;

  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t) {
    Client& self = *static_cast<Client*>(data);
    std::string which = interface;
    if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
      self.pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (which == wl_seat_interface.name && !self.seat) {
      self.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
      wl_seat_add_listener(self.seat, &kSeatListener, &self);
    } else if (which == wl_output_interface.name) {
      auto* output =
          static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
      wl_output_add_listener(output, &kOutputListener, &self);
    }
  }
  static constexpr wl_registry_listener kRegistryListener = {OnGlobal,
                                                             [](void*, wl_registry*, uint32_t) {}};
  static constexpr wl_seat_listener kSeatListener = {
      .capabilities =
          [](void* data, wl_seat*, uint32_t capabilities) {
            static_cast<Client*>(data)->capabilities = capabilities;
          },
      .name = [](void*, wl_seat*, const char*) {},
  };
  static constexpr wl_output_listener kOutputListener = {
      .geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                     const char*, int32_t) {},
      .mode =
          [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t, int32_t) {
            if (flags & WL_OUTPUT_MODE_CURRENT) static_cast<Client*>(data)->output_width = width;
          },
      .done = [](void*, wl_output*) {},
      .scale = [](void*, wl_output*, int32_t) {},
  };

  ~Client() {
    if (pointer) zwlr_virtual_pointer_v1_destroy(pointer);
    if (display) wl_display_disconnect(display);
  }

  bool Roundtrip() { return wl_display_roundtrip(display) >= 0; }
};

// --- The desktop -----------------------------------------------------------------------------

SwayDesktop::SwayDesktop() = default;

SwayDesktop::~SwayDesktop() {
  client_.reset();
  while (!children_.empty()) children_.pop_back();
  // A failed test's logs stay for a look.
  if (!directory_.empty() && !::testing::Test::HasFailure()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  } else if (!directory_.empty()) {
    std::fprintf(stderr, "the desktop's logs are in %s\n", directory_.c_str());
  }
}

void SwayDesktop::PauseBriefly() { std::this_thread::sleep_for(20ms); }

std::string SwayDesktop::MakeRuntimeDirectory() {
  char pattern[] = "/tmp/stripband-wayland-XXXXXX";
  if (!mkdtemp(pattern)) return "cannot make a directory for the compositor";
  directory_ = pattern;
  chmod(directory_.c_str(), 0755);
  // The compositor's runtime folder: its own, mode 0700, as a session's would be.
  std::string runtime = directory_ + "/runtime";
  if (mkdir(runtime.c_str(), 0700) != 0) return "cannot make the runtime folder";
  if (geteuid() == 0) {
    passwd* user = getpwnam(kDesktopUser);
    if (!user) {
      return std::string("no user ") + kDesktopUser +
             " to run sway as (scripts/install-deps creates it)";
    }
    if (chown(runtime.c_str(), user->pw_uid, user->pw_gid) != 0)
      return "cannot hand over " + runtime;
  }
  return "";
}

std::string SwayDesktop::Start(uint32_t background) {
  if (std::string error = MakeRuntimeDirectory(); !error.empty()) return error;
  std::string config = directory_ + "/sway.config";
  {
    std::ofstream out(config);
    out << "output HEADLESS-1 resolution " << kWidth << "x" << kHeight << " position 0 0 bg #"
        << Hex(background) << " solid_color\n"
        << "xwayland disable\n"
        << "default_border none\n";
  }
  chmod(config.c_str(), 0644);
  std::vector<std::string> argv;
  if (geteuid() == 0) {
    // NOTE: sway refuses to run as root.
    passwd* user = getpwnam(kDesktopUser);
    std::string uid = std::to_string(user->pw_uid), gid = std::to_string(user->pw_gid);
    argv = {"setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups"};
  }
  argv.insert(argv.end(), {"sway", "--config", config});
  children_.push_back(std::make_unique<Child>(
      argv,
      std::vector<std::string>{"XDG_RUNTIME_DIR=" + directory_ + "/runtime",
                               "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                               "WLR_RENDERER=pixman",
                               "WAYLAND_DISPLAY=", "DISPLAY=", "HOME=" + directory_},
      directory_ + "/sway.log"));
  compositor_ = children_.back().get();

  // The socket appears once sway takes clients.
  bool listening = Eventually([&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory_ + "/runtime", error)) {
      std::string name = entry.path().filename();
      if (name.starts_with("wayland-") && !name.ends_with(".lock")) {
        socket_ = entry.path();
        return true;
      }
    }
    return !compositor_->Running();
  });
  if (!listening || socket_.empty()) return "sway did not start (see its log)";

  client_ = std::make_unique<Client>();
  // NOTE: the socket's file appears as it is bound, a moment before the compositor listens.
  Eventually([&] {
    client_->display = wl_display_connect(socket_.c_str());
    return client_->display != nullptr || !compositor_->Running();
  });
  if (!client_->display) return "cannot connect to " + socket_;
  client_->registry = wl_display_get_registry(client_->display);
  wl_registry_add_listener(client_->registry, &Client::kRegistryListener, client_.get());
  if (!client_->Roundtrip() || !client_->Roundtrip()) return "sway closed the connection";
  if (!client_->pointers || !client_->seat) return "sway offers no virtual pointer or no seat";
  if (client_->output_width != kWidth) return "sway's output is not 1920 wide";

  // NOTE: with no input device the seat has neither pointer nor keyboard, and a client only
  // gets the keyboard when the seat has one as its surface appears. A virtual pointer, and a
  // wtype that waits for an hour, stand in for the mouse and the keyboard of a real desktop.
  client_->pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(client_->pointers, client_->seat);
  children_.push_back(std::make_unique<Child>(std::vector<std::string>{"wtype", "-s", "3600000"},
                                              ClientEnvironment(),
                                              directory_ + "/wtype-keyboard.log"));
  constexpr uint32_t kBoth = WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD;
  if (!Eventually([&] { return client_->Roundtrip() && (client_->capabilities & kBoth) == kBoth; }))
    return "the seat got no pointer and keyboard";

  // The background drawn (swaybg is a client of its own).
  const Rgb colour = Rgb::Of(background);
  bool shown = Eventually([&] {
    Screen screen = Capture();
    return screen.width == kWidth && screen.At(0, 0) == colour &&
           screen.At(kWidth - 1, kHeight - 1) == colour && screen.At(960, 540) == colour;
  });
  return shown ? "" : "the background never showed";
}

void SwayDesktop::KillCompositor() {
  client_.reset();
  if (compositor_) {
    compositor_->Kill(SIGKILL);
    compositor_->WaitForExit();
  }
}

std::vector<std::string> SwayDesktop::ClientEnvironment() const {
  return {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + directory_ + "/runtime",
          "DISPLAY=", "STRIPBAND_DISPLAY="};
}

Screen SwayDesktop::Capture(const std::string& geometry) {
  Screen screen;
  std::string path = directory_ + "/capture.ppm";
  {
    std::vector<std::string> argv{"grim", "-t", "ppm"};
    if (geometry.empty()) {
      argv.insert(argv.end(), {"-o", "HEADLESS-1"});
    } else {
      argv.insert(argv.end(), {"-g", geometry});
    }
    argv.push_back(path);
    Child grim(argv, ClientEnvironment(), directory_ + "/grim.log");
    auto status = grim.WaitForExit();
    if (!status || status->code != 0) return screen;
  }
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  file >> magic >> width >> height >> maximum;
  file.get();
  if (magic != "P6" || maximum != 255 || width <= 0 || height <= 0) return screen;
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return screen;
  screen.width = width;
  screen.height = height;
  screen.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < screen.pixels.size(); ++i) {
    screen.pixels[i] =
        uint32_t{bytes[i * 3]} << 16 | uint32_t{bytes[i * 3 + 1]} << 8 | bytes[i * 3 + 2];
  }
  return screen;
}

bool SwayDesktop::Type(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"wtype"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Child wtype(argv, ClientEnvironment(), directory_ + "/wtype.log");
  auto status = wtype.WaitForExit();
  return status && status->exited && status->code == 0;
}

Child& SwayDesktop::OpenTerminal(uint32_t background) {
  children_.push_back(std::make_unique<Child>(
      std::vector<std::string>{"foot", "--override=colors.background=" + Hex(background)},
      ClientEnvironment(), directory_ + "/foot.log"));
  return *children_.back();
}

bool SwayDesktop::MoveTo(int x, int y) {
  if (!client_) return false;
  zwlr_virtual_pointer_v1_motion_absolute(client_->pointer, ++time_, static_cast<uint32_t>(x),
                                          static_cast<uint32_t>(y), kWidth, kHeight);
  zwlr_virtual_pointer_v1_frame(client_->pointer);
  return client_->Roundtrip();
}

bool SwayDesktop::Button(uint32_t code, bool pressed) {
  if (!client_) return false;
  zwlr_virtual_pointer_v1_button(
      client_->pointer, ++time_, code,
      pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(client_->pointer);
  return client_->Roundtrip();
}

bool SwayDesktop::Press(PointerButton button) {
  return Button(button == PointerButton::kLeft ? BTN_LEFT : BTN_RIGHT, true);
}

bool SwayDesktop::Release(PointerButton button) {
  return Button(button == PointerButton::kLeft ? BTN_LEFT : BTN_RIGHT, false);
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
  // The system call the process is blocked in, by number; "running" while it runs.
  std::ifstream syscall(base + "/syscall");
  std::string number;
  syscall >> number;
  long blocked_in = -1;
  if (!number.empty() && std::isdigit(static_cast<unsigned char>(number[0])))
    blocked_in = std::stol(number);
#ifdef SYS_poll
  state.waiting = blocked_in == SYS_poll || blocked_in == SYS_ppoll;
#else
  state.waiting = blocked_in == SYS_ppoll;
#endif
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

bool WokeAndWaits(pid_t pid, const ProcessState& before) {
  return SwayDesktop::Eventually([&] {
    ProcessState now = ReadProcessState(pid);
    return now.switches > before.switches && now.waiting && UnreadBytes(pid) == 0;
  });
}

}  // namespace stripband::wayland_e2e
