// The headless sway desktop of the Wayland tests.
#include "tests/wayland/sway_desktop.h"

#include <linux/input-event-codes.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace stripband::wayland_e2e {
namespace {

std::string Hex(uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", colour & 0xFFFFFF);
  return text;
}

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;

}  // namespace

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
  StopAll();
}

std::string SwayDesktop::Start(uint32_t background) {
  const char* owner = geteuid() == 0 ? kDesktopUser : nullptr;
  if (std::string error = MakeDirectory("stripband-wayland", owner); !error.empty()) return error;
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
  compositor_ = &Launch(argv,
                        {"XDG_RUNTIME_DIR=" + directory_ + "/runtime", "WLR_BACKENDS=headless",
                         "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "WAYLAND_DISPLAY",
                         "DISPLAY", "HOME=" + directory_},
                        "sway.log");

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
  Launch({"wtype", "-s", "3600000"}, ClientEnvironment(), "wtype-keyboard.log");
  constexpr uint32_t kBoth = WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD;
  if (!Eventually([&] { return client_->Roundtrip() && (client_->capabilities & kBoth) == kBoth; }))
    return "the seat got no pointer and keyboard";

  // The background drawn (swaybg is a client of its own).
  const Rgb colour = Rgb::Of(background);
  bool shown = Eventually([&] {
    ScreenImage screen = Capture();
    return screen.width == kWidth && Rgb::Of(screen.At(0, 0)) == colour &&
           Rgb::Of(screen.At(kWidth - 1, kHeight - 1)) == colour &&
           Rgb::Of(screen.At(960, 540)) == colour;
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
  return {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + directory_ + "/runtime", "DISPLAY",
          "STRIPBAND_DISPLAY"};
}

ScreenImage SwayDesktop::Capture(const Area& area) {
  ScreenImage screen;
  std::string path = directory_ + "/capture.ppm";
  {
    std::vector<std::string> argv{"grim", "-t", "ppm"};
    if (area.empty()) {
      argv.insert(argv.end(), {"-o", "HEADLESS-1"});
    } else {
      argv.insert(argv.end(),
                  {"-g", std::to_string(area.x) + "," + std::to_string(area.y) + " " +
                             std::to_string(area.width) + "x" + std::to_string(area.height)});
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

bool SwayDesktop::Type(const std::vector<std::string>& keys) {
  // wtype presses each keysym through a keymap of its own, whatever sway's layout.
  std::vector<std::string> argv{"wtype"};
  for (const std::string& stroke : keys) {
    std::vector<std::string> held;
    size_t start = 0;
    for (size_t plus; (plus = stroke.find('+', start)) != std::string::npos; start = plus + 1)
      held.push_back(stroke.substr(start, plus - start));
    for (const std::string& modifier : held) argv.insert(argv.end(), {"-M", modifier});
    argv.insert(argv.end(), {"-k", stroke.substr(start)});
    for (const std::string& modifier : held) argv.insert(argv.end(), {"-m", modifier});
  }
  Child wtype(argv, ClientEnvironment(), directory_ + "/wtype.log");
  auto status = wtype.WaitForExit();
  return status && status->exited && status->code == 0;
}

void SwayDesktop::OpenWindow(uint32_t colour) {
  Launch({"foot", "--override=colors.background=" + Hex(colour)}, ClientEnvironment(), "foot.log");
}

bool SwayDesktop::MoveTo(int x, int y) {
  if (!client_) return false;
  zwlr_virtual_pointer_v1_motion_absolute(client_->pointer, ++time_, static_cast<uint32_t>(x),
                                          static_cast<uint32_t>(y), kWidth, kHeight);
  zwlr_virtual_pointer_v1_frame(client_->pointer);
  return client_->Roundtrip();
}

bool SwayDesktop::Sync() { return client_ && client_->Roundtrip(); }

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

}  // namespace stripband::wayland_e2e
