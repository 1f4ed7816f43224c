// The headless KWin desktop of the Wayland tests.
#include "tests/wayland/kwin_desktop.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "fake-input-client.h"

namespace stripband::wayland_e2e {
namespace {

// Masks to the low 24 bits so at most six hex digits and the terminator fit in the 8 chars; for
// example, 0xFF00FF00 gives "00ff00", which is the colour argument passed to
// stripband-test-window.
std::string Hex(uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", colour & 0xFFFFFF);
  return text;
}

// NOTE: KWin compiles its keymap from XKB_DEFAULT_LAYOUT when no layout is configured; German,
// so that a dead key is there to type.
constexpr const char* kLayout = "de";
// Maps the names in Type's strokes to Linux evdev key codes, which are physical key positions. The
// symbol each one gives comes from the kLayout keymap, which is why dead_acute is sent as
// KEY_EQUAL. Type returns false for any name not listed here.
const std::map<std::string, uint32_t> kKeyCodes = {
    {"a", KEY_A},
    {"b", KEY_B},
    {"e", KEY_E},
    {"q", KEY_Q},
    {"x", KEY_X},
    {"space", KEY_SPACE},
    {"Escape", KEY_ESC},
    {"Return", KEY_ENTER},
    {"Tab", KEY_TAB},
    {"F1", KEY_F1},
    {"F4", KEY_F4},
    {"F10", KEY_F10},
    {"Left", KEY_LEFT},
    {"Home", KEY_HOME},
    {"Page_Down", KEY_PAGEDOWN},
    {"Insert", KEY_INSERT},
    {"Delete", KEY_DELETE},
    {"dead_acute", KEY_EQUAL},
    {"shift", KEY_LEFTSHIFT},
    {"ctrl", KEY_LEFTCTRL},
    {"alt", KEY_LEFTALT},
    {"ISO_Level3_Shift", KEY_RIGHTALT},
};

// Given to KWin as --socket and joined to the runtime directory to form socket_, the path this
// client connects to.
constexpr const char* kSocketName = "wayland-stripband";

}  // namespace

// --- The test's own client: fake input -------------------------------------------------------

struct KwinDesktop::Client {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  // Bound only at version 4, and only while a global of that name is advertised at that version or
  // higher.
  org_kde_kwin_fake_input* input = nullptr;
  // The last bitmask from the seat's capabilities event; Start polls it for the pointer bit.
  uint32_t capabilities = 0;

  // Runs for each global during a roundtrip. It binds fake input at exactly version 4 when offered
  // at 4 or higher, and binds only the first wl_seat, so later seats are ignored.
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
    Client& self = *static_cast<Client*>(data);
    std::string which = interface;
    if (which == org_kde_kwin_fake_input_interface.name && version >= 4) {
      self.input = static_cast<org_kde_kwin_fake_input*>(
          wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    } else if (which == wl_seat_interface.name && !self.seat) {
      self.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
      wl_seat_add_listener(self.seat, &kSeatListener, &self);
    }
  }
  // global_remove is ignored: the bound objects stay until ~Client.
  static constexpr wl_registry_listener kRegistryListener = {OnGlobal,
                                                             [](void*, wl_registry*, uint32_t) {}};
  static constexpr wl_seat_listener kSeatListener = {
      .capabilities =
          [](void* data, wl_seat*, uint32_t capabilities) {
            static_cast<Client*>(data)->capabilities = capabilities;
          },
      .name = [](void*, wl_seat*, const char*) {},
  };

  // Proxies are destroyed before the display they belong to is disconnected, in reverse order of
  // creation.
  ~Client() {
    if (input) org_kde_kwin_fake_input_destroy(input);
    if (seat) wl_seat_destroy(seat);
    if (registry) wl_registry_destroy(registry);
    if (display) wl_display_disconnect(display);
  }

  // Blocks until KWin has handled every request sent so far and the resulting events have reached
  // the listeners above; a negative result means the connection failed. Every input method returns
  // this.
  bool Roundtrip() { return wl_display_roundtrip(display) >= 0; }
};

// --- The session bus: KWin's screenshots -----------------------------------------------------

struct KwinDesktop::Bus {
  // A private connection owned here: libdbus requires a private connection to be closed before its
  // last unref, hence both calls in the destructor.
  DBusConnection* connection = nullptr;

  ~Bus() {
    if (connection) {
      dbus_connection_close(connection);
      dbus_connection_unref(connection);
    }
  }

  // Returns false with connection left null while the daemon is not yet listening or the Hello
  // fails; Start retries it through Eventually.
  bool Connect(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    connection = dbus_connection_open_private(address.c_str(), &error);
    if (connection) {
      // The bus may go with the desktop: that must not end the test process.
      dbus_connection_set_exit_on_disconnect(connection, false);
      // The Hello call registers this connection on the bus, which is needed before calling KWin's
      // name.
      if (!dbus_bus_register(connection, &error)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
      }
    }
    dbus_error_free(&error);
    return connection != nullptr;
  }

  // KWin's picture of an area of the screen: raw rows of 32-bit pixels (0xAARRGGBB) written
  // into a pipe, with their size in the answer.
  ScreenImage CaptureArea(const Area& area) {
    ScreenImage screen;
    int ends[2];
    // Both pipe ends are close-on-exec, so processes launched later do not inherit a write end
    // that would hold the read open. Without a bus the result is an empty image.
    if (!connection || pipe2(ends, O_CLOEXEC) != 0) return screen;
    DBusMessage* call = dbus_message_new_method_call("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                                     "org.kde.KWin.ScreenShot2", "CaptureArea");
    DBusMessageIter arguments, options;
    dbus_message_iter_init_append(call, &arguments);
    int32_t x = area.x, y = area.y;
    uint32_t width = static_cast<uint32_t>(area.width), height = static_cast<uint32_t>(area.height);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_INT32, &x);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_INT32, &y);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &width);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &height);
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options);
    dbus_message_iter_close_container(&arguments, &options);
    // The options dictionary stays empty; the write end travels as a Unix fd argument.
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UNIX_FD, &ends[1]);
    // NOTE: the message holds a copy of the write end; ours must go, or the read never ends.
    close(ends[1]);
    DBusError error;
    dbus_error_init(&error);
    // Blocks for at most kPatience. Failure is seen only as a null reply; the error text is
    // dropped.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(
        connection, call, static_cast<int>(std::chrono::milliseconds(kPatience).count()), &error);
    // Dropping the call also releases the message's copy of the write end, which must happen
    // before the read loop below so that end of file can arrive.
    dbus_message_unref(call);
    dbus_error_free(&error);
    // Only uint32 values from the reply's a{sv} are kept, such as width, height, stride and
    // format.
    std::map<std::string, uint32_t> sizes;
    if (reply) {
      DBusMessageIter results, entry, value;
      if (dbus_message_iter_init(reply, &results) &&
          dbus_message_iter_get_arg_type(&results) == DBUS_TYPE_ARRAY) {
        dbus_message_iter_recurse(&results, &entry);
        while (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_DICT_ENTRY) {
          DBusMessageIter pair;
          dbus_message_iter_recurse(&entry, &pair);
          const char* key = nullptr;
          dbus_message_iter_get_basic(&pair, &key);
          dbus_message_iter_next(&pair);
          dbus_message_iter_recurse(&pair, &value);
          if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_UINT32) {
            uint32_t number = 0;
            dbus_message_iter_get_basic(&value, &number);
            sizes[key] = number;
          }
          dbus_message_iter_next(&entry);
        }
      }
      dbus_message_unref(reply);
    }
    std::string bytes;
    char chunk[65536];
    // Reads to end of file, retrying on EINTR and stopping on any other error; the bytes are
    // judged afterwards against stride × height.
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      bytes.append(chunk, static_cast<size_t>(got));
    }
    close(ends[0]);
    // QImage's 32-bit formats: RGB32, ARGB32 and its premultiplied form.
    const uint32_t format = sizes["format"];
    const size_t w = sizes["width"], h = sizes["height"], stride = sizes["stride"];
    // Rejects a missing reply, a format outside 4 to 6, zero width, a stride shorter than a row,
    // or too few bytes. For example, width 1920 needs a stride of at least 7680 and, with height
    // 1080, at least 8294400 bytes.
    if (!reply || (format < 4 || format > 6) || w == 0 || stride < w * 4 ||
        bytes.size() < stride * h)
      return screen;
    screen.width = static_cast<int>(w);
    screen.height = static_cast<int>(h);
    screen.pixels.resize(w * h);
    for (size_t row = 0; row < h; ++row) {
      for (size_t column = 0; column < w; ++column) {
        uint32_t pixel;
        // memcpy reads each 4-byte pixel without an alignment assumption, in host byte order; the
        // mask drops alpha, leaving 0xRRGGBB.
        std::memcpy(&pixel, bytes.data() + row * stride + column * 4, 4);
        screen.pixels[row * w + column] = pixel & 0xFFFFFF;
      }
    }
    return screen;
  }
};

// --- The desktop -----------------------------------------------------------------------------

KwinDesktop::KwinDesktop(int outputs) : outputs_(outputs) {}

// Both connections close while dbus-daemon and KWin still run; StopAll then ends the launched
// processes.
KwinDesktop::~KwinDesktop() {
  bus_.reset();
  client_.reset();
  StopAll();
}

// Returns "" on success or a message naming the failing step. The order matters: the bus daemon
// runs before KWin is given its address, the Wayland client binds before it authenticates, and the
// pointer exists before any desktop window is placed by it.
std::string KwinDesktop::Start(uint32_t background) {
  if (std::string error = MakeDirectory("stripband-kwin", nullptr); !error.empty()) return error;
  // NOTE: the installed kwin_wayland carries the file capability cap_sys_resource, and exec
  // fails where the capability bounding set lacks it (as in containers); a copy carries none.
  const std::string kwin = directory_ + "/kwin_wayland";
  std::error_code copy_error;
  std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin, copy_error);
  if (copy_error) return "cannot copy /usr/bin/kwin_wayland: " + copy_error.message();

  // A session bus of its own, for the screenshots.
  const std::string bus_path = directory_ + "/bus";
  bus_address_ = "unix:path=" + bus_path;
  Child& bus =
      Launch({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus_address_},
             {}, "dbus.log");
  bus_ = std::make_unique<Bus>();
  // Eventually ends early if the daemon exits, which leaves connection null and gives the error
  // below.
  if (!Eventually([&] { return bus_->Connect(bus_address_) || !bus.Running(); }) ||
      !bus_->connection)
    return "the session bus did not start (see dbus.log)";

  const std::string runtime = directory_ + "/runtime";
  // compositor_ points at the Child that Launch keeps; Start polls it to stop waiting once KWin
  // has exited.
  compositor_ = &Launch(
      {kwin, "--virtual", "--width", std::to_string(kScreenWidth), "--height",
       std::to_string(kScreenHeight), "--output-count", std::to_string(outputs_), "--socket",
       kSocketName, "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
      {"XDG_RUNTIME_DIR=" + runtime, "DBUS_SESSION_BUS_ADDRESS=" + bus_address_,
       // Fake input and screenshots for any client, as a test needs them.
       "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1",
       "HOME=" + directory_, "XDG_CONFIG_HOME=" + directory_ + "/config",
       std::string("XKB_DEFAULT_LAYOUT=") + kLayout, "WAYLAND_DISPLAY", "DISPLAY"},
      "kwin.log");
  socket_ = runtime + "/" + kSocketName;

  client_ = std::make_unique<Client>();
  // NOTE: the socket's file appears as it is bound, a moment before the compositor listens.
  Eventually([&] {
    // Each failed attempt returns null and is retried; a KWin that exited ends the wait, leaving
    // display null.
    client_->display = wl_display_connect(socket_.c_str());
    return client_->display != nullptr || !compositor_->Running();
  });
  if (!client_->display) return "KWin did not start (see kwin.log)";
  client_->registry = wl_display_get_registry(client_->display);
  wl_registry_add_listener(client_->registry, &Client::kRegistryListener, client_.get());
  // The first roundtrip delivers the globals and sends the binds; the second delivers the events
  // of the bound seat, its capabilities among them.
  if (!client_->Roundtrip() || !client_->Roundtrip()) return "KWin closed the connection";
  if (!client_->input || !client_->seat) return "KWin offers no fake input (version 4) or no seat";
  org_kde_kwin_fake_input_authenticate(client_->input, "stripband tests",
                                       "drives the pointer and keys of a test desktop");
  // NOTE: the seat has a pointer only while a fake input device is there: this one stays for
  // the desktop's life.
  if (!Eventually([&] {
        return client_->Roundtrip() && (client_->capabilities & WL_SEAT_CAPABILITY_POINTER);
      }))
    return "the seat got no pointer";

  // NOTE: KWin puts a layer surface that names no output on the output with the pointer.
  const Rgb colour = Rgb::Of(background);
  // With several outputs the pointer is first moved to the centre of each one, so that KWin puts
  // its desktop surface there. For example, output 1 has left = 1920 and the pointer goes to
  // (2880, 540); a single output needs no move.
  for (int output = 0; output < outputs_; ++output) {
    const int left = output * kScreenWidth;
    if (outputs_ > 1 && !MoveTo(left + kScreenWidth / 2, kScreenHeight / 2))
      return "KWin took no pointer move";
    Launch({STRIPBAND_TEST_WINDOW, "desktop", Hex(background)}, ClientEnvironment(),
           "desktop." + std::to_string(output) + ".log");
    // The window starts at once, but its colour is checked at the output's top-left, bottom-right
    // and centre (960, 540), until all three match or patience ends.
    bool shown = Eventually([&] {
      ScreenImage screen = Capture({left, 0, kScreenWidth, kScreenHeight});
      return screen.width == kScreenWidth && Rgb::Of(screen.At(0, 0)) == colour &&
             Rgb::Of(screen.At(kScreenWidth - 1, kScreenHeight - 1)) == colour &&
             Rgb::Of(screen.At(960, 540)) == colour;
    });
    if (!shown) return "the desktop's colour never showed on output " + std::to_string(output);
  }
  return "";
}

// Afterwards Type, MoveTo, Button and Sync return false because client_ is null.
void KwinDesktop::DropClient() { client_.reset(); }

// An empty area means the whole 1920 × 1080 region at the origin, the first output.
ScreenImage KwinDesktop::Capture(const Area& area) {
  return bus_ ? bus_->CaptureArea(area.empty() ? Area{0, 0, kScreenWidth, kScreenHeight} : area)
              : ScreenImage{};
}

// Reached only from Type, after its null check.
bool KwinDesktop::Key(uint32_t code, bool pressed) {
  org_kde_kwin_fake_input_keyboard_key(
      client_->input, code,
      pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  return client_->Roundtrip();
}

// Each stroke, such as "ctrl+alt+Delete", is split on '+', and every key is pressed in order and
// then released in reverse: ctrl, alt, Delete down, then Delete, alt, ctrl up. An unknown name
// fails its stroke before any of its keys are sent, though earlier strokes have already been
// typed.
bool KwinDesktop::Type(const std::vector<std::string>& keys) {
  if (!client_) return false;
  for (const std::string& stroke : keys) {
    std::vector<uint32_t> codes;
    size_t start = 0;
    // The last piece has end == npos, so substr takes the rest of the string and the loop then
    // stops.
    for (size_t end = 0; end != std::string::npos; start = end + 1) {
      end = stroke.find('+', start);
      auto code = kKeyCodes.find(stroke.substr(start, end - start));
      if (code == kKeyCodes.end()) return false;
      codes.push_back(code->second);
    }
    for (uint32_t code : codes) {
      if (!Key(code, true)) return false;
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
      if (!Key(*code, false)) return false;
    }
  }
  return true;
}

// Returns without waiting for the window to show.
void KwinDesktop::OpenWindow(uint32_t colour) {
  Launch({STRIPBAND_TEST_WINDOW, "window", Hex(colour)}, ClientEnvironment(), "window.log");
}

bool KwinDesktop::Sync() { return client_ && client_->Roundtrip(); }

// Coordinates span the outputs side by side: x = 2020 is column 100 of the second output.
bool KwinDesktop::MoveTo(int x, int y) {
  if (!client_) return false;
  org_kde_kwin_fake_input_pointer_motion_absolute(client_->input, wl_fixed_from_int(x),
                                                  wl_fixed_from_int(y));
  return client_->Roundtrip();
}

bool KwinDesktop::Button(uint32_t code, bool pressed) {
  if (!client_) return false;
  org_kde_kwin_fake_input_button(
      client_->input, code,
      pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  return client_->Roundtrip();
}

// Any button other than kLeft is sent as BTN_RIGHT.
bool KwinDesktop::Press(PointerButton button) {
  return Button(button == PointerButton::kLeft ? BTN_LEFT : BTN_RIGHT, true);
}

bool KwinDesktop::Release(PointerButton button) {
  return Button(button == PointerButton::kLeft ? BTN_LEFT : BTN_RIGHT, false);
}

}  // namespace stripband::wayland_e2e
