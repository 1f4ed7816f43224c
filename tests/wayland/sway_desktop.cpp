// The headless sway desktop of the Wayland tests.
#include "tests/wayland/sway_desktop.h"

#include <linux/input-event-codes.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/support/file_bytes.h"

#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace stripband::wayland_e2e {
namespace {

// Keeps only the low 24 bits as six lowercase hex digits, as sway's bg and foot's colour options
// take them; e.g. 0xFF123456 gives "123456". The buffer holds those six digits and the terminator.
std::string Hex(uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", colour & 0xFFFFFF);
  return text;
}

// Short local names for the screen size, used in the configs, the output width check, the
// background probe and MoveTo's absolute extent.
constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;

}  // namespace

// --- The test's own client: the virtual pointer ----------------------------------------------

struct SwayDesktop::Client {
  // The connection that this struct owns; the destructor closes it after the virtual pointer.
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  // Bound in OnGlobal when sway announces it; Start makes the virtual pointer from it for the
  // bound seat.
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
  zwlr_virtual_pointer_v1* pointer = nullptr;
  // The seat's most recent capability bits; Start polls them until both pointer and keyboard are
  // set.
  uint32_t capabilities = 0;
  // Width of the current mode last reported by any bound output; it stays zero until the second
  // roundtrip delivers mode events.
  int output_width = 0;

  // Binds, at version 1, the globals this client needs as the registry announces them. Only the
  // first seat announced is bound. Each output announced gets its own proxy, whose mode events all
  // write the same output_width, so the last current mode reported wins.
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
  // Removals of globals are ignored.
  static constexpr wl_registry_listener kRegistryListener = {OnGlobal,
                                                             [](void*, wl_registry*, uint32_t) {}};
  // Only the capability bits are kept; the seat's name is ignored.
  static constexpr wl_seat_listener kSeatListener = {
      .capabilities =
          [](void* data, wl_seat*, uint32_t capabilities) {
            static_cast<Client*>(data)->capabilities = capabilities;
          },
      .name = [](void*, wl_seat*, const char*) {},
  };
  // Only mode events matter. Events without the current flag describe other supported modes and
  // are skipped.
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

  // The pointer proxy is destroyed before its display is disconnected. Either may be null when
  // Start failed part way.
  ~Client() {
    if (pointer) zwlr_virtual_pointer_v1_destroy(pointer);
    if (display) wl_display_disconnect(display);
  }

  // Blocks until sway has handled every request sent so far and the resulting events are
  // dispatched; a negative result means the connection failed.
  bool Roundtrip() { return wl_display_roundtrip(display) >= 0; }
};

// --- The desktop -----------------------------------------------------------------------------

SwayDesktop::SwayDesktop(bool nested) : nested_(nested) {}

// The Wayland client is torn down before StopAll runs.
SwayDesktop::~SwayDesktop() {
  client_.reset();
  StopAll();
}

namespace {

// The compositor's socket in its runtime folder, once it appears (or it ends): by its full
// path, empty if none did.
std::string SocketIn(const std::string& runtime, Child& compositor) {
  std::string socket;
  Eventually([&] {
    std::error_code error;
    // The error_code form yields an empty range while the folder does not exist yet, so the poll
    // simply tries again.
    for (const auto& entry : std::filesystem::directory_iterator(runtime, error)) {
      std::string name = entry.path().filename();
      // The lock file shares the "wayland-" prefix and sits beside the socket; only the socket
      // itself is wanted.
      if (name.starts_with("wayland-") && !name.ends_with(".lock")) {
        socket = entry.path();
        return true;
      }
    }
    // Stops waiting once the compositor has exited, so a sway that dies early gives an empty path.
    return !compositor.Running();
  });
  return socket;
}

// Every config ends with Xwayland off and no borders, so a window's colour reaches its edges.
std::string WriteConfig(const std::string& path, const std::string& text) {
  std::ofstream(path) << text << "xwayland disable\n"
                      << "default_border none\n";
  // Made world-readable so the desktop user can read a config that was written as root.
  chmod(path.c_str(), 0644);
  return path;
}

}  // namespace

// Launches sway, first with a host sway when nested. It then connects the test's own client,
// creates the virtual pointer and a long-lived wtype keyboard, and waits for the background. It
// returns "" on success, or else the step that failed.
std::string SwayDesktop::Start(uint32_t background) {
  // As root, folders go to the desktop user and sway runs under setpriv as that user. Otherwise
  // owner stays null and nothing is handed over.
  const char* owner = geteuid() == 0 ? kDesktopUser : nullptr;
  if (std::string error = MakeDirectory("stripband-wayland", owner); !error.empty()) return error;
  std::vector<std::string> as;
  if (geteuid() == 0) {
    // NOTE: sway refuses to run as root.
    passwd* user = getpwnam(kDesktopUser);
    std::string uid = std::to_string(user->pw_uid), gid = std::to_string(user->pw_gid);
    as = {"setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups"};
  }
  // Puts the setpriv prefix, when there is one, in front of sway's own arguments.
  auto sway = [&](const std::string& config) {
    std::vector<std::string> argv = as;
    argv.insert(argv.end(), {"sway", "--config", config});
    return argv;
  };
  std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + directory_ + "/runtime",
                                       "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                                       "DISPLAY", "HOME=" + directory_};
  std::string outputs;
  if (nested_) {
    // NOTE: the outputs of a sway on the Wayland backend are windows of the host, floating at
    // the size each output asks for; closing one takes the output away.
    std::string runtime = directory_ + "/host";
    mkdir(runtime.c_str(), 0700);
    if (owner) {
      passwd* user = getpwnam(owner);
      if (chown(runtime.c_str(), user->pw_uid, user->pw_gid) != 0)
        return "cannot hand over " + runtime;
    }
    // One wide headless output, no cap on floating size, and every wlroots window floated. Each
    // nested output window therefore floats at the size it asks for.
    std::string config =
        WriteConfig(directory_ + "/host.config",
                    "output HEADLESS-1 resolution 4480x1440 bg #000000 solid_color\n"
                    "floating_maximum_size -1 x -1\n"
                    "for_window [app_id=\"wlroots\"] floating enable\n");
    Child& host =
        Launch(sway(config),
               {"XDG_RUNTIME_DIR=" + runtime, "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                "WLR_RENDERER=pixman", "WAYLAND_DISPLAY", "DISPLAY", "HOME=" + directory_},
               "host-sway.log");
    // The host's socket is what the nested sway's Wayland backend connects to.
    host_socket_ = SocketIn(runtime, host);
    if (host_socket_.empty()) return "the host sway did not start (see its log)";
    // WLR_WL_OUTPUTS=1 makes the nested sway open a single output window at start, named WL-1.
    environment.insert(environment.end(), {"WLR_BACKENDS=wayland", "WLR_WL_OUTPUTS=1",
                                           "WAYLAND_DISPLAY=" + host_socket_});
    output_ = "WL-1";
    // "output *" matches every output, so outputs that AddOutput creates later also get this size
    // and background.
    outputs = "output * resolution " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
              " bg #" + Hex(background) + " solid_color\n";
  } else {
    environment.insert(environment.end(), {"WLR_BACKENDS=headless", "WAYLAND_DISPLAY"});
    output_ = "HEADLESS-1";
    // The headless output is placed at the layout origin, so layout coordinates match screen
    // pixels.
    outputs = "output HEADLESS-1 resolution " + std::to_string(kWidth) + "x" +
              std::to_string(kHeight) + " position 0 0 bg #" + Hex(background) + " solid_color\n";
  }
  std::string config = WriteConfig(directory_ + "/sway.config", outputs);
  compositor_ = &Launch(sway(config), environment, "sway.log");

  // The socket appears once sway takes clients.
  socket_ = SocketIn(directory_ + "/runtime", *compositor_);
  if (socket_.empty()) return "sway did not start (see its log)";

  client_ = std::make_unique<Client>();
  // NOTE: the socket's file appears as it is bound, a moment before the compositor listens.
  Eventually([&] {
    client_->display = wl_display_connect(socket_.c_str());
    return client_->display != nullptr || !compositor_->Running();
  });
  if (!client_->display) return "cannot connect to " + socket_;
  client_->registry = wl_display_get_registry(client_->display);
  wl_registry_add_listener(client_->registry, &Client::kRegistryListener, client_.get());
  // The first roundtrip delivers the globals and sends the binds. The second delivers what those
  // binds cause: the seat's capabilities and the outputs' modes.
  if (!client_->Roundtrip() || !client_->Roundtrip()) return "sway closed the connection";
  if (!client_->pointers || !client_->seat) return "sway offers no virtual pointer or no seat";
  if (client_->output_width != kWidth) return "sway's output is not 1920 wide";

  // NOTE: with no input device the seat has neither pointer nor keyboard, and a client only
  // gets the keyboard when the seat has one as its surface appears. A virtual pointer, and a
  // wtype that waits for an hour, stand in for the mouse and the keyboard of a real desktop.
  client_->pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(client_->pointers, client_->seat);
  // -s 3600000 is a sleep in milliseconds. It keeps wtype's virtual keyboard on the seat for the
  // whole test.
  Launch({"wtype", "-s", "3600000"}, ClientEnvironment(), "wtype-keyboard.log");
  constexpr uint32_t kBoth = WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD;
  // Each attempt roundtrips so that new capability events are dispatched before the bits are
  // checked.
  if (!Eventually([&] { return client_->Roundtrip() && (client_->capabilities & kBoth) == kBoth; }))
    return "the seat got no pointer and keyboard";

  // The background drawn (swaybg is a client of its own).
  const Rgb colour = Rgb::Of(background);
  // The capture must be full width, and three probes must all equal the background: the top-left
  // corner, the bottom-right corner and (960, 540).
  bool shown = Eventually([&] {
    ScreenImage screen = Capture();
    return screen.width == kWidth && Rgb::Of(screen.At(0, 0)) == colour &&
           Rgb::Of(screen.At(kWidth - 1, kHeight - 1)) == colour &&
           Rgb::Of(screen.At(960, 540)) == colour;
  });
  return shown ? "" : "the background never showed";
}

// After this, every pointer call and Sync return false, since client_ is null.
void SwayDesktop::DropClient() { client_.reset(); }

// Runs grim to write a binary PPM into directory_, then parses it. Any failure returns the
// ScreenImage as default-constructed.
ScreenImage SwayDesktop::Capture(const Area& area) {
  ScreenImage screen;
  std::string path = directory_ + "/capture.ppm";
  {
    std::vector<std::string> argv{"grim", "-t", "ppm"};
    // An empty area captures the first output by name. Otherwise -g "x,y WxH" takes layout
    // coordinates, which may span several outputs.
    if (area.empty()) {
      argv.insert(argv.end(), {"-o", output_});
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
  // Skips the single whitespace byte that ends the header, so the read starts at the first pixel.
  file.get();
  // Only 8-bit binary P6 is accepted.
  if (magic != "P6" || maximum != 255 || width <= 0 || height <= 0) return screen;
  // Three bytes per pixel; e.g. 1920x1080 needs 6220800 bytes, and a short file fails the read
  // below.
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 3);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return screen;
  screen.width = width;
  screen.height = height;
  screen.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < screen.pixels.size(); ++i) {
    // Packs each RGB triple as 0xRRGGBB, row by row; e.g. bytes 12 34 56 become 0x123456.
    screen.pixels[i] =
        uint32_t{bytes[i * 3]} << 16 | uint32_t{bytes[i * 3 + 1]} << 8 | bytes[i * 3 + 2];
  }
  return screen;
}

// Each string is one stroke such as "ctrl+shift+t". Every name before the last '+' must be a known
// modifier, or false is returned before anything is typed. All strokes go, in order, into one
// wtype command line.
bool SwayDesktop::Type(const std::vector<std::string>& keys) {
  // wtype presses each keysym through a keymap of its own, whatever sway's layout. A modifier
  // is held as a keyboard holds it: its key pressed, and its state set, by wtype's name for it.
  struct Modifier {
    const char* key;
    const char* state;
  };
  auto modifier = [](const std::string& name) -> std::optional<Modifier> {
    if (name == "shift") return Modifier{"Shift_L", "shift"};
    if (name == "ctrl") return Modifier{"Control_L", "ctrl"};
    if (name == "alt") return Modifier{"Alt_L", "alt"};
    if (name == "ISO_Level3_Shift") return Modifier{"ISO_Level3_Shift", "altgr"};
    return std::nullopt;
  };
  std::vector<std::string> argv{"wtype"};
  for (const std::string& stroke : keys) {
    std::vector<Modifier> held;
    size_t start = 0;
    // Splits on '+'; start ends up just past the last '+', so the remainder is the key.
    for (size_t plus; (plus = stroke.find('+', start)) != std::string::npos; start = plus + 1) {
      auto named = modifier(stroke.substr(start, plus - start));
      if (!named) return false;
      held.push_back(*named);
    }
    const std::string last = stroke.substr(start);
    // A stroke that is only a modifier, e.g. "shift", presses and releases it with no key between.
    if (auto alone = modifier(last)) held.push_back(*alone);
    // For "ctrl+t" this gives -P Control_L -M ctrl, then -k t, then -m ctrl -p Control_L.
    // Modifiers are released in the reverse order of pressing.
    for (const Modifier& m : held) argv.insert(argv.end(), {"-P", m.key, "-M", m.state});
    if (!modifier(last)) argv.insert(argv.end(), {"-k", last});
    for (auto m = held.rbegin(); m != held.rend(); ++m) {
      argv.insert(argv.end(), {"-m", m->state, "-p", m->key});
    }
  }
  Child wtype(argv, ClientEnvironment(), directory_ + "/wtype.log");
  auto status = wtype.WaitForExit();
  // True only when wtype exited normally with code 0.
  return status && status->exited && status->code == 0;
}

void SwayDesktop::OpenWindow(uint32_t colour) {
  // Does not wait; seeing the window appear is left to the caller, e.g. through Capture.
  Launch({"foot", "--override=colors.background=" + Hex(colour)}, ClientEnvironment(), "foot.log");
}

// --- Outputs ---------------------------------------------------------------------------------

std::optional<std::string> SwayDesktop::Swaymsg(const std::vector<std::string>& args,
                                                bool host) const {
  // host=true addresses the host sway of the nested setup through the host runtime folder.
  std::string runtime = directory_ + (host ? "/host" : "/runtime");
  std::string ipc;
  std::error_code error;
  // The IPC socket is found by prefix; if several match, the last one listed wins.
  for (const auto& entry : std::filesystem::directory_iterator(runtime, error)) {
    std::string name = entry.path().filename();
    if (name.starts_with("sway-ipc.")) ipc = entry.path();
  }
  if (ipc.empty()) return std::nullopt;
  std::string path = directory_ + "/swaymsg.out";
  // Removes any earlier output, so a failed run cannot leave stale text to be read.
  std::filesystem::remove(path, error);
  std::vector<std::string> argv{"swaymsg"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The path Child is given as its log receives swaymsg's output, which is read back when it
  // succeeds.
  Child swaymsg(argv, {"SWAYSOCK=" + ipc}, path);
  auto status = swaymsg.WaitForExit();
  if (!status || !status->exited || status->code != 0) return std::nullopt;
  return testing::ReadText(path);
}

// Parses the pretty output. An "Output NAME" line starts an entry; the indented "Current mode:
// WxH" and "Position: X,Y" lines fill in its area.
std::vector<Output> SwayDesktop::Outputs() const {
  std::vector<Output> outputs;
  std::optional<std::string> text = Swaymsg({"-p", "-t", "get_outputs"});
  if (!text) return outputs;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    char name[64];
    int a = 0, b = 0;
    if (std::sscanf(line.c_str(), "Output %63s", name) == 1) {
      outputs.push_back({name, {}});
    } else if (outputs.empty()) {
      // Lines before the first Output header are ignored.
      continue;
    } else if (std::sscanf(line.c_str(), " Current mode: %dx%d", &a, &b) == 2) {
      outputs.back().area.width = a;
      outputs.back().area.height = b;
    } else if (std::sscanf(line.c_str(), " Position: %d,%d", &a, &b) == 2) {
      outputs.back().area.x = a;
      outputs.back().area.y = b;
    }
  }
  // Outputs that never received a mode line keep a zero size and are dropped here.
  std::erase_if(outputs, [](const Output& o) { return o.area.empty(); });
  return outputs;
}

// Returns "" when not nested. It records the current names, asks for a new output, and waits for a
// name that was not there before. It then sets the resolution and waits until sway reports that
// size.
std::string SwayDesktop::AddOutput(int width, int height) {
  if (!nested_) return "";
  std::vector<Output> before = Outputs();
  if (!Swaymsg({"create_output"})) return "";
  std::string name;
  Eventually([&] {
    for (const Output& o : Outputs()) {
      // If several names are new, the last one listed is taken.
      if (std::none_of(before.begin(), before.end(), [&](auto& b) { return b.name == o.name; }))
        name = o.name;
    }
    return !name.empty();
  });
  if (name.empty() || !Swaymsg({"output", name, "resolution",
                                std::to_string(width) + "x" + std::to_string(height)}))
    return "";
  bool sized = Eventually([&] {
    for (const Output& o : Outputs()) {
      if (o.name == name) return o.area.width == width && o.area.height == height;
    }
    return false;
  });
  return sized ? name : "";
}

bool SwayDesktop::RemoveOutput(const std::string& name) {
  // Closes the host window titled "wlroots - NAME" through the host's IPC; per the note in Start,
  // closing it takes the output away.
  if (!nested_ || !Swaymsg({"[title=\"wlroots - " + name + "\"]", "kill"}, true)) return false;
  // Succeeds once the name is gone from the nested sway's outputs.
  return Eventually([&] {
    std::vector<Output> now = Outputs();
    return std::none_of(now.begin(), now.end(), [&](auto& o) { return o.name == name; });
  });
}

// The area is relative to the output and is shifted by the output's layout position. E.g. an
// output at (1920, 0) and area {10, 20, 5, 5} give the capture {1930, 20, 5, 5}. An unknown name
// returns an empty image.
ScreenImage SwayDesktop::CaptureOutput(const std::string& name, const Area& area) {
  for (const Output& o : Outputs()) {
    if (o.name != name) continue;
    Area part = area.empty() ? Area{0, 0, o.area.width, o.area.height} : area;
    return Capture({o.area.x + part.x, o.area.y + part.y, part.width, part.height});
  }
  return {};
}

bool SwayDesktop::MoveOn(const std::string& name, int x, int y) {
  for (const Output& o : Outputs()) {
    // Shifts the point by the output's layout position, as CaptureOutput does.
    if (o.name == name) return MoveInLayout(o.area.x + x, o.area.y + y);
  }
  return false;
}

// NOTE: sway puts an absolute position at its fraction of the layout's box: the middle of a
// pixel, on a grid twice as fine, lands on that pixel however the fraction rounds.
bool SwayDesktop::MoveInLayout(int x, int y) {
  // Uses the bounding box of all outputs as the extent. E.g. with two 1920-wide outputs side by
  // side and x = 1920, the pointer gets 3841 of 7680, a fraction of 0.50013. That lands at
  // 1920.03, on pixel 1920.
  std::vector<Output> outputs = Outputs();
  if (!client_ || outputs.empty()) return false;
  // Both bounds start at the opposite extreme, so the first output sets them.
  int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (const Output& o : outputs) {
    left = std::min(left, o.area.x);
    top = std::min(top, o.area.y);
    right = std::max(right, o.area.x + o.area.width);
    bottom = std::max(bottom, o.area.y + o.area.height);
  }
  zwlr_virtual_pointer_v1_motion_absolute(
      client_->pointer, ++time_, static_cast<uint32_t>(2 * (x - left) + 1),
      static_cast<uint32_t>(2 * (y - top) + 1), static_cast<uint32_t>(2 * (right - left)),
      static_cast<uint32_t>(2 * (bottom - top)));
  zwlr_virtual_pointer_v1_frame(client_->pointer);
  return client_->Roundtrip();
}

// Gives raw x and y against an extent of kWidth by kHeight, without MoveInLayout's half-pixel
// offset.
bool SwayDesktop::MoveTo(int x, int y) {
  if (!client_) return false;
  zwlr_virtual_pointer_v1_motion_absolute(client_->pointer, ++time_, static_cast<uint32_t>(x),
                                          static_cast<uint32_t>(y), kWidth, kHeight);
  zwlr_virtual_pointer_v1_frame(client_->pointer);
  return client_->Roundtrip();
}

bool SwayDesktop::Sync() { return client_ && client_->Roundtrip(); }

// time_ is incremented for each event, so timestamps increase across moves and buttons. The frame
// then ends the event, and the roundtrip waits until sway has taken it.
bool SwayDesktop::Button(uint32_t code, bool pressed) {
  if (!client_) return false;
  zwlr_virtual_pointer_v1_button(
      client_->pointer, ++time_, code,
      pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(client_->pointer);
  return client_->Roundtrip();
}

bool SwayDesktop::Press(PointerButton button) {
  // Any button other than kLeft maps to BTN_RIGHT.
  return Button(button == PointerButton::kLeft ? BTN_LEFT : BTN_RIGHT, true);
}

bool SwayDesktop::Release(PointerButton button) {
  return Button(button == PointerButton::kLeft ? BTN_LEFT : BTN_RIGHT, false);
}

}  // namespace stripband::wayland_e2e
