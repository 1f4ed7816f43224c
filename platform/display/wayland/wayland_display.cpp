// The Wayland backend: the connection to $WAYLAND_DISPLAY and the globals it offers, the
// output that is the screen, the wait for the compositor or a wake, and the clock.
#include "display/wayland/wayland_display.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "display/system_clock.h"
#include "display/wayland/wayland_backend.h"

namespace platform::display::wayland {
namespace {

constexpr uint32_t kCompositorVersion = 4;  // wl_surface.damage_buffer
constexpr uint32_t kSeatVersion = 5;
constexpr uint32_t kLayerShellVersion = 4;  // on-demand keyboard interactivity, if offered
constexpr uint32_t kOutputVersion = 2;      // scale

[[noreturn]] void EndOnLostDisplay(const std::string& name) {
  std::fprintf(stderr, "%s: lost the connection to the Wayland display %s\n",
               program_invocation_short_name, name.c_str());
  std::fflush(nullptr);
  // The program's own endings are all exit code 0, and so is this one.
  std::_Exit(0);
}

}  // namespace

bool WaylandDisplay::Connect(std::string* why_not) {
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals, then what they tell about themselves (the output's mode, the seat).
  if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
    *why_not = "cannot open display: the Wayland compositor at " + name_ + " closed the connection";
    return false;
  }
  const char* missing = !compositor_      ? "wl_compositor"
                        : !subcompositor_ ? "wl_subcompositor"
                        : !shm_           ? "wl_shm"
                        : !layer_shell_   ? "the layer shell (zwlr_layer_shell_v1)"
                                          : nullptr;
  if (missing) {
    *why_not = "cannot open display: the Wayland compositor at " + name_ + " offers no " + missing;
    return false;
  }
  return true;
}

WaylandDisplay::~WaylandDisplay() {
  for (auto& [id, surface] : surfaces_) Unmap(*surface);
  surfaces_.clear();
  if (cursor_surface_) wl_surface_destroy(cursor_surface_);
  if (cursor_theme_) wl_cursor_theme_destroy(cursor_theme_);
  if (pointer_) wl_pointer_destroy(pointer_);
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  if (seat_) wl_seat_destroy(seat_);
  if (output_) wl_output_destroy(output_);
  if (layer_shell_) zwlr_layer_shell_v1_destroy(layer_shell_);
  if (clear_buffer_) wl_buffer_destroy(clear_buffer_);
  if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
  if (shm_) wl_shm_destroy(shm_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
  close(wake_fd_);
}

Metrics WaylandDisplay::GetMetrics() {
  // Surfaces have buffer scale 1: on a scaled output the screen is the output's logical size.
  int scale = std::max(output_scale_, 1);
  return Metrics{.screen_width = output_width_ / scale, .screen_height = output_height_ / scale};
}

std::optional<RawInput> WaylandDisplay::PollInput() {
  Commit();
  if (pending_.empty()) {
    Dispatch();
    ReadAvailable();
  }
  if (pending_.empty()) return std::nullopt;
  RawInput input = pending_.front();
  pending_.pop_front();
  return input;
}

void WaylandDisplay::WaitForInput() {
  for (;;) {
    Commit();
    if (!pending_.empty() || TakeWake()) return;
    while (wl_display_prepare_read(display_) != 0) Dispatch();
    if (!pending_.empty() || dirty_) {
      wl_display_cancel_read(display_);
      continue;
    }
    Flush();
    // Sleeps until the compositor or another thread speaks: nothing else wakes the band.
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if (fds[0].revents != 0) {
      if (wl_display_read_events(display_) < 0) EndOnLostDisplay(name_);
    } else {
      wl_display_cancel_read(display_);
    }
    Dispatch();
  }
}

void WaylandDisplay::Wake() {
  uint64_t one = 1;
  while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

uint32_t WaylandDisplay::Now() { return SystemMilliseconds(); }

void WaylandDisplay::Sleep(uint32_t milliseconds) {
  Commit();
  Flush();  // what the program showed stays shown while it sleeps
  SleepSystem(milliseconds);
}

bool WaylandDisplay::TakeWake() {
  uint64_t count = 0;
  return read(wake_fd_, &count, sizeof count) == sizeof count && count > 0;
}

void WaylandDisplay::Dispatch() {
  if (wl_display_dispatch_pending(display_) < 0) EndOnLostDisplay(name_);
}

void WaylandDisplay::Flush() {
  while (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) EndOnLostDisplay(name_);
    // The socket is full: wait until the compositor has read some of it.
    pollfd fd{wl_display_get_fd(display_), POLLOUT, 0};
    while (poll(&fd, 1, -1) < 0 && errno == EINTR) {
    }
  }
}

// Reads what the compositor has already sent, without waiting for more.
void WaylandDisplay::ReadAvailable() {
  while (wl_display_prepare_read(display_) != 0) Dispatch();
  Flush();
  pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&fd, 1, 0) > 0) {
    if (wl_display_read_events(display_) < 0) EndOnLostDisplay(name_);
  } else {
    wl_display_cancel_read(display_);
  }
  Dispatch();
}

void WaylandDisplay::OnGlobal(void* data, wl_registry* registry, uint32_t name,
                              const char* interface, uint32_t version) {
  WaylandDisplay& self = Self(data);
  std::string_view which = interface;
  auto bind = [&](const wl_interface* type, uint32_t most) {
    return wl_registry_bind(registry, name, type, std::min(version, most));
  };
  if (which == wl_compositor_interface.name && !self.compositor_) {
    self.compositor_ =
        static_cast<wl_compositor*>(bind(&wl_compositor_interface, kCompositorVersion));
  } else if (which == wl_subcompositor_interface.name && !self.subcompositor_) {
    self.subcompositor_ = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
  } else if (which == wl_shm_interface.name && !self.shm_) {
    self.shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (which == zwlr_layer_shell_v1_interface.name && !self.layer_shell_) {
    self.layer_shell_version_ = std::min(version, kLayerShellVersion);
    self.layer_shell_ =
        static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, kLayerShellVersion));
  } else if (which == wl_seat_interface.name && !self.seat_) {
    self.seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion));
    wl_seat_add_listener(self.seat_, &kSeatListener, &self);
  } else if (which == wl_output_interface.name && !self.output_) {
    // NOTE: the first output is the screen; the compositor puts layer surfaces that name
    // no output on the one it chooses, which is this one on a single screen.
    self.output_ = static_cast<wl_output*>(bind(&wl_output_interface, kOutputVersion));
    wl_output_add_listener(self.output_, &kOutputListener, &self);
  }
}

void WaylandDisplay::OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener WaylandDisplay::kRegistryListener = {OnGlobal, OnGlobalRemove};

void WaylandDisplay::OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width,
                                  int32_t height, int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  Self(data).output_width_ = width;
  Self(data).output_height_ = height;
}

void WaylandDisplay::OnOutputScale(void* data, wl_output*, int32_t factor) {
  Self(data).output_scale_ = factor;
}

const wl_output_listener WaylandDisplay::kOutputListener = {
    .geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                   const char*, int32_t) {},
    .mode = OnOutputMode,
    .done = [](void*, wl_output*) {},
    .scale = OnOutputScale,
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

}  // namespace platform::display::wayland

namespace platform::display {

std::unique_ptr<Display> OpenWaylandDisplay(std::string* why_not) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) {
    *why_not = "cannot open display: WAYLAND_DISPLAY is not set";
    return nullptr;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    *why_not = std::string("cannot open display: no Wayland compositor at ") + name;
    return nullptr;
  }
  int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) {
    *why_not = std::string("cannot use Wayland display ") + name + ": no event descriptor";
    wl_display_disconnect(display);
    return nullptr;
  }
  auto result = std::make_unique<wayland::WaylandDisplay>(display, name, wake_fd);
  if (!result->Connect(why_not)) return nullptr;
  return result;
}

}  // namespace platform::display
