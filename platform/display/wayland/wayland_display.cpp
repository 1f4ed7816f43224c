// The Wayland backend: the connection to $WAYLAND_DISPLAY and the globals it offers, the
// outputs and the one that is the screen, and the clock.
#include "display/wayland/wayland_display.h"

#include <errno.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "display/desktop/clock.h"
#include "display/wayland/wayland_backend.h"

namespace platform::display::wayland {
namespace {

constexpr uint32_t kCompositorVersion = 4;  // wl_surface.damage_buffer
constexpr uint32_t kSeatVersion = 5;
constexpr uint32_t kLayerShellVersion = 4;  // on-demand keyboard interactivity, if offered
constexpr uint32_t kOutputVersion = 2;      // scale

}  // namespace

void WaylandDisplay::EndOnLostDisplay() const {
  std::fprintf(stderr, "%s: lost the connection to the Wayland display %s\n",
               program_invocation_short_name, name_.c_str());
  std::fflush(nullptr);
  // The program's own endings are all exit code 0, and so is this one.
  std::_Exit(0);
}

bool WaylandDisplay::Connect(std::string* why_not) {
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals, then what the outputs tell about themselves (mode and scale).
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
  ProbeScreen();
  announced_ = ScreenMetrics();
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
  for (auto& output : outputs_) wl_output_destroy(output->output);
  if (layer_shell_) zwlr_layer_shell_v1_destroy(layer_shell_);
  if (clear_buffer_) wl_buffer_destroy(clear_buffer_);
  if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
  if (shm_) wl_shm_destroy(shm_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

Metrics WaylandDisplay::GetMetrics() { return announced_; }

uint32_t WaylandDisplay::Now() { return desktop::SystemMilliseconds(); }

void WaylandDisplay::Sleep(uint32_t milliseconds) {
  Commit();
  Flush();  // what the program showed stays shown while it sleeps
  desktop::SleepSystem(milliseconds);
}

void WaylandDisplay::Dispatch() {
  if (wl_display_dispatch_pending(display_) < 0) EndOnLostDisplay();
}

void WaylandDisplay::Flush() {
  while (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) EndOnLostDisplay();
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
    if (wl_display_read_events(display_) < 0) EndOnLostDisplay();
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
  } else if (which == wl_seat_interface.name && !self.seat_ && !self.seat_global_) {
    self.seat_global_ = name;
    self.seat_version_ = std::min(version, kSeatVersion);
  } else if (which == wl_output_interface.name) {
    auto output = std::make_unique<Output>();
    output->owner = &self;
    output->name = name;
    output->output = static_cast<wl_output*>(bind(&wl_output_interface, kOutputVersion));
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    self.outputs_.push_back(std::move(output));
    self.OutputsChanged(false);
  }
}

// The seat is bound once the first window has asked for its surface, or at the first wait:
// the start-up's exchanges with the compositor need none of what it tells, which then comes
// while the program draws.
void WaylandDisplay::BindSeat() {
  if (seat_ || !seat_global_) return;
  seat_ = static_cast<wl_seat*>(
      wl_registry_bind(registry_, seat_global_, &wl_seat_interface, seat_version_));
  wl_seat_add_listener(seat_, &kSeatListener, this);
}

void WaylandDisplay::OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
  WaylandDisplay& self = Self(data);
  auto it = std::find_if(self.outputs_.begin(), self.outputs_.end(),
                         [&](const auto& output) { return output->name == name; });
  if (it == self.outputs_.end()) return;
  const bool was_screen = self.screen_ == it->get();
  if (was_screen) self.screen_ = nullptr;
  wl_output_destroy((*it)->output);
  self.outputs_.erase(it);
  self.OutputsChanged(was_screen);
}

// An output came or went: a window the compositor took away is shown again, where the
// compositor now chooses; one on an output that went moves with it. With no output left,
// every window waits for one, without a sound: the registry tells when one comes.
void WaylandDisplay::OutputsChanged(bool screen_went) {
  for (auto& [id, surface] : surfaces_) {
    if (surface->life.OutputsChanged(!outputs_.empty(), screen_went)) Unmap(*surface);
  }
  NoteScreen();
}

// The screen is the output our layer surfaces are on; before the compositor has said which,
// the first output is the guess.
Metrics WaylandDisplay::ScreenMetrics() const {
  const Output* output = screen_;
  for (const auto& o : outputs_) {
    if (!output && o->width > 0) output = o.get();
  }
  if (!output || output->width <= 0) return announced_;
  // Surfaces have buffer scale 1: on a scaled output the screen is the output's logical size.
  const int scale = std::max(output->scale, 1);
  Metrics metrics = announced_;
  metrics.screen_width = output->width / scale;
  metrics.screen_height = output->height / scale;
  return metrics;
}

// Tells the Win32 rules when the screen changed, which move the windows that no longer fit.
void WaylandDisplay::NoteScreen() {
  const Metrics now = ScreenMetrics();
  if (now.screen_width == announced_.screen_width &&
      now.screen_height == announced_.screen_height) {
    return;
  }
  announced_ = now;
  for (auto& [id, surface] : surfaces_) {
    if (!surface->corner_subsurface) continue;
    wl_subsurface_set_position(surface->corner_subsurface, now.screen_width - 1,
                               now.screen_height - 1);
    surface->life.ScreenChanged();
  }
  if (!surfaces_.empty()) Push({.kind = Kind::kScreenChange});
}

void WaylandDisplay::OnRootEnter(void* data, wl_surface*, wl_output* output) {
  WaylandDisplay& self = Self(data);
  if (Output* entered = self.OutputOf(output)) {
    self.screen_ = entered;
    self.NoteScreen();
  }
}

const wl_surface_listener WaylandDisplay::kRootListener = {
    .enter = OnRootEnter,
    .leave = [](void*, wl_surface*, wl_output*) {},
};

// NOTE: the compositor puts a layer surface that names no output on the output it chooses,
// and the program centres its window on the screen before showing it. With more than one
// output, a clear pixel shown for a moment tells which output that is.
void WaylandDisplay::ProbeScreen() {
  if (outputs_.size() < 2) return;
  struct Probe {
    WaylandDisplay* self;
    wl_surface* surface;
    bool closed = false;
  };
  static const zwlr_layer_surface_v1_listener kProbeListener = {
      .configure =
          [](void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t, uint32_t) {
            auto& probe = *static_cast<Probe*>(data);
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            wl_surface_attach(probe.surface, probe.self->ClearPixel(), 0, 0);
            wl_surface_commit(probe.surface);
          },
      .closed = [](void* data,
                   zwlr_layer_surface_v1*) { static_cast<Probe*>(data)->closed = true; },
  };
  Probe probe{this, InputlessSurface()};
  zwlr_layer_surface_v1* layer = CornerLayer(probe.surface);
  zwlr_layer_surface_v1_add_listener(layer, &kProbeListener, &probe);
  wl_surface_commit(probe.surface);
  // The configure, then the commit of the pixel, which the compositor answers with the enter.
  for (int i = 0; i < 3 && !screen_ && !probe.closed; ++i) {
    if (wl_display_roundtrip(display_) < 0) break;
  }
  zwlr_layer_surface_v1_destroy(layer);
  wl_surface_destroy(probe.surface);
}

const wl_registry_listener WaylandDisplay::kRegistryListener = {OnGlobal, OnGlobalRemove};

void WaylandDisplay::OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width,
                                  int32_t height, int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  auto& output = *static_cast<Output*>(data);
  output.width = width;
  output.height = height;
}

void WaylandDisplay::OnOutputScale(void* data, wl_output*, int32_t factor) {
  static_cast<Output*>(data)->scale = factor;
}

// A change of mode or scale takes effect with its done.
void WaylandDisplay::OnOutputDone(void* data, wl_output*) {
  static_cast<Output*>(data)->owner->NoteScreen();
}

const wl_output_listener WaylandDisplay::kOutputListener = {
    .geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                   const char*, int32_t) {},
    .mode = OnOutputMode,
    .done = OnOutputDone,
    .scale = OnOutputScale,
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

}  // namespace platform::display::wayland

namespace platform::display {

std::unique_ptr<Display> OpenWaylandDisplay(std::string* why_not) {
  // Before WAYLAND_DISPLAY is read: a library that cannot be loaded is the first thing to report.
  if (!wayland::LoadWaylandClient(why_not)) {
    *why_not = "cannot open display: " + *why_not;
    return nullptr;
  }
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) {
    *why_not = "cannot open display: WAYLAND_DISPLAY is not set";
    return nullptr;
  }
  wl_display* display = wayland::wl_display_connect(nullptr);
  if (!display) {
    *why_not = std::string("cannot open display: no Wayland compositor at ") + name;
    return nullptr;
  }
  std::optional<desktop::WakeEvent> wake = desktop::WakeEvent::Open();
  if (!wake) {
    *why_not = std::string("cannot use Wayland display ") + name + ": no event descriptor";
    wayland::wl_display_disconnect(display);
    return nullptr;
  }
  auto result = std::make_unique<wayland::WaylandDisplay>(display, name, std::move(*wake));
  if (!result->Connect(why_not)) return nullptr;
  return result;
}

}  // namespace platform::display
