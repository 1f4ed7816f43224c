// The Wayland backend: layer surfaces for windows, shared-memory pictures, input at screen points.
#include "display/wayland/wayland_display.h"

#include <errno.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <span>
#include <string_view>

#include "display/wayland/wayland_keyboard.h"
#include "display/x11/x11_picture.h"
#include "kernel/memory.h"
// NOTE: the generated header names a parameter `namespace`, a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace
#include "viewporter-client.h"

namespace platform::display {
namespace {

using Kind = RawInput::Kind;

// A plain window shows its class background, COLOR_BTNFACE, opaque.
constexpr uint32_t kButtonFace = 0xFFF0F0F0;

// The cursor theme's names for the layer's cursors, in the order of Cursor.
constexpr const char* kCursorNames[] = {
    "left_ptr",             // kArrow
    "sb_h_double_arrow",    // kSizeWestEast
    "sb_v_double_arrow",    // kSizeNorthSouth
    "bottom_right_corner",  // kSizeNwSe
    "bottom_left_corner",   // kSizeNeSw
};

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

// A memory file of `size` bytes shared with the compositor, and our mapping of it.
struct SharedMemory {
  int fd = -1;
  void* data = MAP_FAILED;
  size_t size = 0;
  bool Create(size_t bytes) {
    size = bytes;
    fd = memfd_create("stripband-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return false;
    data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return false;
    kernel::PrefaultForWrite(data, bytes);
    return true;
  }
  ~SharedMemory() {
    if (data != MAP_FAILED) munmap(data, size);
    if (fd >= 0) close(fd);
  }
};

class WaylandDisplay final : public Display {
 public:
  WaylandDisplay(wl_display* display, std::string name, int wake_fd)
      : display_(display), name_(std::move(name)), wake_fd_(wake_fd) {}

  // Binds what the compositor offers; false when it lacks something the backend needs.
  bool Connect(std::string* why_not) {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The globals, then what they tell about themselves (the output's mode, the seat).
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
      *why_not =
          "cannot open display: the Wayland compositor at " + name_ + " closed the connection";
      return false;
    }
    const char* missing = !compositor_      ? "wl_compositor"
                          : !subcompositor_ ? "wl_subcompositor"
                          : !shm_           ? "wl_shm"
                          : !viewporter_    ? "wp_viewporter"
                          : !layer_shell_   ? "the layer shell (zwlr_layer_shell_v1)"
                                            : nullptr;
    if (missing) {
      *why_not =
          "cannot open display: the Wayland compositor at " + name_ + " offers no " + missing;
      return false;
    }
    return true;
  }

  ~WaylandDisplay() override {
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
    if (viewporter_) wp_viewporter_destroy(viewporter_);
    if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
    close(wake_fd_);
  }

  Metrics GetMetrics() override {
    // Surfaces have buffer scale 1: on a scaled output the screen is the output's logical size.
    int scale = std::max(output_scale_, 1);
    return Metrics{.screen_width = output_width_ / scale, .screen_height = output_height_ / scale};
  }

  bool CreateSurface(SurfaceId id, const SurfaceState& state) override {
    auto surface = std::make_unique<Surface>();
    surface->id = id;
    surface->owner = this;
    surfaces_[id] = std::move(surface);
    UpdateSurface(id, state);
    return true;
  }

  void UpdateSurface(SurfaceId id, const SurfaceState& state) override {
    Surface* surface = Find(id);
    if (!surface) return;
    const SurfaceState old = surface->state;
    surface->state = state;
    if (state.rect != old.rect) surface->place_pending = true;
    bool resized =
        state.rect.Width() != old.rect.Width() || state.rect.Height() != old.rect.Height();
    if (state.layered != old.layered || resized) surface->content_pending = true;
  }

  void DestroySurface(SurfaceId id) override {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end()) return;
    if (pointer_surface_ == it->second.get()) pointer_surface_ = nullptr;
    Unmap(*it->second);
    surfaces_.erase(it);
    Flush();
  }

  void SetPicture(SurfaceId id, std::shared_ptr<const Picture> picture) override {
    Surface* surface = Find(id);
    if (!surface) return;
    surface->picture = std::move(picture);
    if (surface->state.layered) surface->content_pending = true;
  }

  // NOTE: a layer surface has no taskbar entry, and so no icon.
  void SetIcon(SurfaceId, std::shared_ptr<const Picture>) override {}

  // NOTE: every surface is on the overlay layer, above all windows; the compositor stacks
  // layer surfaces among themselves in the order they appeared, and takes no requests.
  void Restack(std::span<const SurfaceId>) override {}

  // NOTE: a client cannot take the keyboard focus on Wayland. A surface asks for it once, as it
  // first appears (see Map); afterwards the compositor gives it on a press.
  void Activate(SurfaceId) override {}

  void SetCursor(Cursor cursor) override {
    if (cursor == cursor_ && cursor_shown_) return;
    cursor_ = cursor;
    ShowCursor();
  }

  std::optional<RawInput> PollInput() override {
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

  void WaitForInput() override {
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

  void Wake() override {
    uint64_t one = 1;
    while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  // NOTE: the compositor has already delivered pointer input by each surface's input region;
  // what the layer finds over no window of ours has nowhere else to go.
  void PassThrough(const RawInput&) override {}

  uint32_t Now() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
  }

  void Sleep(uint32_t milliseconds) override {
    Commit();
    Flush();  // what the program showed stays shown while it sleeps
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
    if (until.tv_nsec >= 1000000000) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }

 private:
  struct Surface {
    SurfaceId id = 0;
    WaylandDisplay* owner = nullptr;
    SurfaceState state;
    std::shared_ptr<const Picture> picture;
    // The layer surface over the whole output, clear, taking input where the window does; and
    // the window's pixels on a subsurface of it at the window's place, taking none.
    wl_surface* root = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    wp_viewport* viewport = nullptr;
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    wl_buffer* buffer = nullptr;
    std::vector<Rect> input;       // where it takes input, from its top-left corner
    bool configured = false;       // the compositor has sized it: buffers may follow
    bool closed = false;           // the compositor took it away
    bool place_pending = false;    // its place or size changed since the last commit
    bool content_pending = false;  // its pixels or input region changed since then
    // The keyboard interactivity last committed, and the one the next commit asks for.
    uint32_t keys = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
    uint32_t keys_wanted = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
    bool keys_left = false;  // the compositor took the keyboard away since it last gave it
  };

  Surface* Find(SurfaceId id) {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : it->second.get();
  }

  Surface* Owner(wl_surface* surface) {
    if (!surface) return nullptr;
    for (auto& [id, s] : surfaces_) {
      if (s->surface == surface || s->root == surface) return s.get();
    }
    return nullptr;
  }

  void Push(RawInput input) {
    input.time = Now();
    // Only the latest of a burst of moves matters, as with WM_MOUSEMOVE.
    if (input.kind == Kind::kPointerMove && !pending_.empty() &&
        pending_.back().kind == Kind::kPointerMove) {
      pending_.back() = input;
      return;
    }
    pending_.push_back(input);
  }

  bool TakeWake() {
    uint64_t count = 0;
    return read(wake_fd_, &count, sizeof count) == sizeof count && count > 0;
  }

  void Dispatch() {
    if (wl_display_dispatch_pending(display_) < 0) EndOnLostDisplay(name_);
  }

  void Flush() {
    while (wl_display_flush(display_) < 0) {
      if (errno != EAGAIN) EndOnLostDisplay(name_);
      // The socket is full: wait until the compositor has read some of it.
      pollfd fd{wl_display_get_fd(display_), POLLOUT, 0};
      while (poll(&fd, 1, -1) < 0 && errno == EINTR) {
      }
    }
  }

  // Reads what the compositor has already sent, without waiting for more.
  void ReadAvailable() {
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

  // --- Surfaces ------------------------------------------------------------------------------

  // What the program changed since it last waited goes to the compositor when it next waits,
  // polls or sleeps: each surface once, in its final look.
  void Commit() {
    dirty_ = false;
    for (auto& [id, s] : surfaces_) {
      Surface& surface = *s;
      if (!surface.state.visible || surface.closed) {
        if (surface.layer) Unmap(surface);
        continue;
      }
      if (!surface.layer) {
        Map(surface);
        continue;
      }
      if (!surface.configured) continue;
      const bool moved = surface.place_pending;
      if (moved) {
        surface.place_pending = false;
        SetPlace(surface);
      }
      const bool drawn = surface.content_pending && Draw(surface);
      surface.content_pending = false;
      // The subsurface's new place and pixels, and where the root takes input, take effect
      // together, with this commit.
      if (moved || drawn) {
        SetInput(surface);
        wl_surface_commit(surface.root);
      }
      // Shown with the keyboard; from now on it takes it on demand, as other windows may.
      if (surface.keys_wanted == ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE &&
          surface.buffer) {
        surface.keys_wanted = OnDemandKeys();
      }
      if (surface.keys_wanted != surface.keys) {
        surface.keys = surface.keys_wanted;
        zwlr_layer_surface_v1_set_keyboard_interactivity(surface.layer, surface.keys);
        wl_surface_commit(surface.root);
      }
    }
  }

  // NOTE: before version 4 of the layer shell there is no "on demand": a surface either holds
  // the keyboard exclusively, which would keep it from every other window, or asks for none.
  // It asks for none; KDE's KWin still gives the keyboard to a surface that is pressed.
  uint32_t OnDemandKeys() const {
    return layer_shell_version_ >= 4 ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                                     : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
  }

  // A layer surface on the overlay layer over the whole output, clear, taking input only where
  // the window does; the window is a subsurface of it, placed at the window's screen point.
  // Panels do not push it (exclusive zone -1), so its origin is the output's: pointer
  // positions over it are screen points, whatever the window's place.
  // NOTE: compositors place a layer surface when they lay out their layers, which KWin does
  // after the commit that moved it. A subsurface's place and its parent's input region change
  // with the parent's commit itself: the compositor hit-tests each pointer event against the
  // place the window last committed, and the positions it sends need no translating.
  void Map(Surface& surface) {
    surface.root = wl_compositor_create_surface(compositor_);
    surface.layer = zwlr_layer_shell_v1_get_layer_surface(layer_shell_, surface.root, nullptr,
                                                          ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                          program_invocation_short_name);
    zwlr_layer_surface_v1_add_listener(surface.layer, &kLayerListener, &surface);
    zwlr_layer_surface_v1_set_anchor(
        surface.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                           ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(surface.layer, -1);
    wl_region* nothing = wl_compositor_create_region(compositor_);
    wl_surface_set_input_region(surface.root, nothing);
    surface.viewport = wp_viewporter_get_viewport(viewporter_, surface.root);
    surface.surface = wl_compositor_create_surface(compositor_);
    // Never scaled up by the program: on a scaled output the compositor scales it, as Windows
    // does for a program that is not DPI-aware.
    wl_surface_set_buffer_scale(surface.surface, 1);
    wl_surface_set_input_region(surface.surface, nothing);
    wl_region_destroy(nothing);
    surface.subsurface =
        wl_subcompositor_get_subsurface(subcompositor_, surface.surface, surface.root);
    // NOTE: Win32 gives a window the keyboard when it is shown and activated; a layer surface
    // that asks for the keyboard exclusively gets it as it appears, and keeps it when it then
    // takes it on demand only (Commit). Compositors that do not keep it give it on a press.
    surface.keys = surface.keys_wanted = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
    surface.keys_left = false;
    zwlr_layer_surface_v1_set_keyboard_interactivity(surface.layer, surface.keys);
    SetPlace(surface);
    surface.configured = false;
    surface.place_pending = false;
    surface.content_pending = true;
    // The first commit carries no buffer: the compositor answers with a configure.
    wl_surface_commit(surface.root);
  }

  void Unmap(Surface& surface) {
    if (pointer_surface_ == &surface) pointer_surface_ = nullptr;
    if (surface.subsurface) wl_subsurface_destroy(surface.subsurface);
    if (surface.surface) wl_surface_destroy(surface.surface);
    if (surface.buffer) wl_buffer_destroy(surface.buffer);
    if (surface.viewport) wp_viewport_destroy(surface.viewport);
    if (surface.layer) zwlr_layer_surface_v1_destroy(surface.layer);
    if (surface.root) wl_surface_destroy(surface.root);
    surface.subsurface = nullptr;
    surface.surface = nullptr;
    surface.buffer = nullptr;
    surface.viewport = nullptr;
    surface.layer = nullptr;
    surface.root = nullptr;
    surface.configured = false;
    // Shown again, it comes back with its picture.
    surface.content_pending = true;
  }

  static int Extent(int size) { return std::max(size, 1); }

  // The subsurface's place on the output, for the root's next commit.
  void SetPlace(Surface& surface) {
    wl_subsurface_set_position(surface.subsurface, surface.state.rect.left, surface.state.rect.top);
  }

  // Where the root takes input: the window's input area at the window's place, for the root's
  // next commit.
  void SetInput(Surface& surface) {
    const Point place{surface.state.rect.left, surface.state.rect.top};
    wl_region* region = wl_compositor_create_region(compositor_);
    for (const Rect& r : surface.input) {
      wl_region_add(region, place.x + r.left, place.y + r.top, r.Width(), r.Height());
    }
    wl_surface_set_input_region(surface.root, region);
    wl_region_destroy(region);
  }

  // The surface's pixels in a new shared-memory buffer, and where it takes input. The buffer
  // is never written again; the one it replaces goes.
  bool Draw(Surface& surface) {
    const int width = Extent(surface.state.rect.Width());
    const int height = Extent(surface.state.rect.Height());
    const size_t count = static_cast<size_t>(width) * height;
    SharedMemory memory;
    if (!memory.Create(count * 4)) return false;
    std::span<uint32_t> pixels(static_cast<uint32_t*>(memory.data), count);
    const bool layered = surface.state.layered;
    if (layered) {
      // Premultiplied, scaled by the constant alpha: the compositor's OVER then shows
      // P × ca / 255 + Q × (1 − A × ca / 65025), the Win32 blend.
      static const Picture kNothing;
      x11::WindowRows(surface.picture ? *surface.picture : kNothing, width, 0, pixels);
    } else {
      std::fill(pixels.begin(), pixels.end(), kButtonFace);
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, memory.fd, static_cast<int32_t>(memory.size));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    wl_surface_attach(surface.surface, buffer, 0, 0);
    wl_surface_damage_buffer(surface.surface, 0, 0, INT32_MAX, INT32_MAX);
    // NOTE: a buffer whose storage is never written again may go before the compositor
    // releases it; the compositor keeps the memory it has.
    if (surface.buffer) wl_buffer_destroy(surface.buffer);
    surface.buffer = buffer;

    if (!layered) {
      surface.input = {Rect{0, 0, width, height}};
    } else if (surface.picture) {
      surface.input = x11::InputArea(*surface.picture, width, height);
    } else {
      surface.input.clear();
    }
    // A subsurface's commit is kept until its parent's (Commit).
    wl_surface_commit(surface.surface);
    return true;
  }

  // --- Listeners -----------------------------------------------------------------------------

  static WaylandDisplay& Self(void* data) { return *static_cast<WaylandDisplay*>(data); }

  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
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
    } else if (which == wp_viewporter_interface.name && !self.viewporter_) {
      self.viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    } else if (which == wl_shm_interface.name && !self.shm_) {
      self.shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (which == zwlr_layer_shell_v1_interface.name && !self.layer_shell_) {
      self.layer_shell_version_ = std::min(version, kLayerShellVersion);
      self.layer_shell_ = static_cast<zwlr_layer_shell_v1*>(
          bind(&zwlr_layer_shell_v1_interface, kLayerShellVersion));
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
  static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
  static constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

  static void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                           int32_t) {
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    Self(data).output_width_ = width;
    Self(data).output_height_ = height;
  }
  static void OnOutputScale(void* data, wl_output*, int32_t factor) {
    Self(data).output_scale_ = factor;
  }
  static constexpr wl_output_listener kOutputListener = {
      .geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                     const char*, int32_t) {},
      .mode = OnOutputMode,
      .done = [](void*, wl_output*) {},
      .scale = OnOutputScale,
      .name = [](void*, wl_output*, const char*) {},
      .description = [](void*, wl_output*, const char*) {},
  };

  static void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                               uint32_t width, uint32_t height) {
    Surface& surface = *static_cast<Surface*>(data);
    WaylandDisplay& self = *surface.owner;
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    // The root is one clear pixel stretched over the output.
    if (width == 0 || height == 0) {
      width = static_cast<uint32_t>(std::max(self.output_width_, 1));
      height = static_cast<uint32_t>(std::max(self.output_height_, 1));
    }
    wp_viewport_set_destination(surface.viewport, static_cast<int32_t>(width),
                                static_cast<int32_t>(height));
    if (!surface.configured) {
      wl_surface_attach(surface.root, self.ClearPixel(), 0, 0);
      surface.configured = true;
      surface.content_pending = true;  // the first picture commits the root too
      self.dirty_ = true;
    } else {
      wl_surface_commit(surface.root);
    }
  }

  wl_buffer* ClearPixel() {
    if (!clear_buffer_) {
      SharedMemory memory;
      if (!memory.Create(4)) return nullptr;
      wl_shm_pool* pool = wl_shm_create_pool(shm_, memory.fd, 4);
      clear_buffer_ = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
      wl_shm_pool_destroy(pool);
    }
    return clear_buffer_;
  }
  static void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
    Surface& surface = *static_cast<Surface*>(data);
    // The compositor took the surface away (its output went, or it was told to): for the
    // program, a close request.
    surface.closed = true;
    surface.owner->dirty_ = true;
    surface.owner->Push({.kind = Kind::kCloseRequest, .surface = surface.id});
  }
  static constexpr zwlr_layer_surface_v1_listener kLayerListener = {OnLayerConfigure,
                                                                    OnLayerClosed};

  static void OnSeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    WaylandDisplay& self = Self(data);
    bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !self.pointer_) {
      self.pointer_ = wl_seat_get_pointer(seat);
      wl_pointer_add_listener(self.pointer_, &kPointerListener, &self);
    } else if (!pointer && self.pointer_) {
      wl_pointer_release(self.pointer_);
      self.pointer_ = nullptr;
      self.pointer_surface_ = nullptr;
    }
    if (keyboard && !self.keyboard_) {
      self.keyboard_ = wl_seat_get_keyboard(seat);
      wl_keyboard_add_listener(self.keyboard_, &kKeyboardListener, &self);
    } else if (!keyboard && self.keyboard_) {
      wl_keyboard_release(self.keyboard_);
      self.keyboard_ = nullptr;
    }
  }
  static constexpr wl_seat_listener kSeatListener = {
      .capabilities = OnSeatCapabilities,
      .name = [](void*, wl_seat*, const char*) {},
  };

  // Pointer positions come relative to the root, whose origin is the screen's.
  void PointerAt(wl_fixed_t x, wl_fixed_t y) {
    if (!pointer_surface_) return;
    point_ = {static_cast<int>(std::floor(wl_fixed_to_double(x))),
              static_cast<int>(std::floor(wl_fixed_to_double(y)))};
    Push({.kind = Kind::kPointerMove, .point = point_});
  }

  static void OnPointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface,
                             wl_fixed_t x, wl_fixed_t y) {
    WaylandDisplay& self = Self(data);
    self.pointer_surface_ = self.Owner(surface);
    self.enter_serial_ = serial;
    self.cursor_shown_ = false;
    self.ShowCursor();
    self.PointerAt(x, y);
  }
  static void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
    Self(data).pointer_surface_ = nullptr;
  }
  static void OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    Self(data).PointerAt(x, y);
  }
  static void OnPointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t code,
                              uint32_t state) {
    WaylandDisplay& self = Self(data);
    Surface* surface = self.pointer_surface_;
    if (!surface) return;
    const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
    // A press on a surface that asks for no keyboard asks for it (OnKeyboardEnter).
    if (pressed && surface->keys == ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE &&
        self.OnDemandKeys() != surface->keys) {
      surface->keys_wanted = self.OnDemandKeys();
      self.dirty_ = true;
    }
    constexpr std::pair<uint32_t, Button> kButtons[] = {
        {BTN_LEFT, Button::kLeft}, {BTN_MIDDLE, Button::kMiddle}, {BTN_RIGHT, Button::kRight}};
    for (auto [number, button] : kButtons) {
      if (code != number) continue;
      self.Push({.kind = pressed ? Kind::kButtonDown : Kind::kButtonUp,
                 .point = self.point_,
                 .button = button});
    }
  }
  static constexpr wl_pointer_listener kPointerListener = {
      .enter = OnPointerEnter,
      .leave = OnPointerLeave,
      .motion = OnPointerMotion,
      .button = OnPointerButton,
      .axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
      .frame = [](void*, wl_pointer*) {},
      .axis_source = [](void*, wl_pointer*, uint32_t) {},
      .axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {},
      .axis_discrete = [](void*, wl_pointer*, uint32_t, int32_t) {},
      .axis_value120 = [](void*, wl_pointer*, uint32_t, int32_t) {},
  };

  static void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
      void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (text != MAP_FAILED) {
        Self(data).keys_.SetKeymap(std::string_view(static_cast<const char*>(text), size));
        munmap(text, size);
      }
    }
    close(fd);
  }
  // NOTE: sway 1.7 treats a layer surface that takes the keyboard on demand as one that takes
  // it exclusively: whenever it gives the keyboard to a window (the user pressed it, or it
  // opened), it gives it straight back to the surface. The keyboard leaves the surface and
  // comes back with the pointer elsewhere, where a press on the surface brings it with the
  // pointer over it. Given back so, the surface asks for no keyboard, and the compositor
  // leaves it to that window; a press on the surface asks for it again (OnPointerButton),
  // which sway 1.7 grants with the commit.
  static void OnKeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
    WaylandDisplay& self = Self(data);
    Surface* ours = self.Owner(surface);
    if (!ours) return;
    const bool given_back = ours->keys_left && self.pointer_surface_ != ours;
    ours->keys_left = false;
    if (given_back && ours->keys == ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND) {
      ours->keys_wanted = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
      self.dirty_ = true;
      return;  // not active: the window keeps the keyboard once the compositor has the commit
    }
    self.Push({.kind = Kind::kFocusIn, .surface = ours->id});
  }
  static void OnKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
    WaylandDisplay& self = Self(data);
    if (Surface* ours = self.Owner(surface)) {
      ours->keys_left = true;
      self.Push({.kind = Kind::kFocusOut, .surface = ours->id});
    }
  }
  static void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    WaylandDisplay& self = Self(data);
    bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    for (const KeyInput& input : self.keys_.Key(key, down)) {
      self.Push({.kind = down ? Kind::kKeyDown : Kind::kKeyUp, .key = input});
    }
  }
  static void OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                          uint32_t locked, uint32_t group) {
    Self(data).keys_.SetModifiers(depressed, latched, locked, group);
  }
  // NOTE: the compositor does not repeat held keys and leaves it to clients; the first press
  // is all the layer's programs act on, so held keys do not repeat here.
  static constexpr wl_keyboard_listener kKeyboardListener = {
      .keymap = OnKeymap,
      .enter = OnKeyboardEnter,
      .leave = OnKeyboardLeave,
      .key = OnKey,
      .modifiers = OnModifiers,
      .repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {},
  };

  // The cursor over our surfaces, from the user's cursor theme, loaded when first needed.
  void ShowCursor() {
    if (!pointer_ || !pointer_surface_) return;
    if (!cursor_theme_ && !cursor_theme_failed_) {
      const char* size = std::getenv("XCURSOR_SIZE");
      int pixels = size ? std::atoi(size) : 0;
      cursor_theme_ =
          wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), pixels > 0 ? pixels : 24, shm_);
      cursor_theme_failed_ = !cursor_theme_;
      if (cursor_theme_) cursor_surface_ = wl_compositor_create_surface(compositor_);
    }
    if (!cursor_theme_) return;
    wl_cursor* cursor =
        wl_cursor_theme_get_cursor(cursor_theme_, kCursorNames[static_cast<size_t>(cursor_)]);
    if (!cursor) cursor = wl_cursor_theme_get_cursor(cursor_theme_, "left_ptr");
    if (!cursor || cursor->image_count == 0) return;
    wl_cursor_image* image = cursor->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (!buffer) return;
    wl_pointer_set_cursor(pointer_, enter_serial_, cursor_surface_,
                          static_cast<int32_t>(image->hotspot_x),
                          static_cast<int32_t>(image->hotspot_y));
    wl_surface_attach(cursor_surface_, buffer, 0, 0);
    wl_surface_damage_buffer(cursor_surface_, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(cursor_surface_);
    cursor_shown_ = true;
  }

  wl_display* const display_;
  const std::string name_;
  const int wake_fd_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wl_buffer* clear_buffer_ = nullptr;  // one clear pixel, every root's picture
  zwlr_layer_shell_v1* layer_shell_ = nullptr;
  uint32_t layer_shell_version_ = 0;
  wl_seat* seat_ = nullptr;
  wl_output* output_ = nullptr;
  int output_width_ = 0;
  int output_height_ = 0;
  int output_scale_ = 1;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  Surface* pointer_surface_ = nullptr;  // the surface of ours the pointer is over
  uint32_t enter_serial_ = 0;
  Point point_;  // the pointer's last screen point
  wayland::Keyboard keys_;
  wl_cursor_theme* cursor_theme_ = nullptr;
  bool cursor_theme_failed_ = false;
  wl_surface* cursor_surface_ = nullptr;
  Cursor cursor_ = Cursor::kArrow;
  bool cursor_shown_ = false;
  bool dirty_ = false;  // the compositor asked for something that the next commit sends
  std::map<SurfaceId, std::unique_ptr<Surface>> surfaces_;
  std::deque<RawInput> pending_;
};

}  // namespace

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
  auto result = std::make_unique<WaylandDisplay>(display, name, wake_fd);
  if (!result->Connect(why_not)) return nullptr;
  return result;
}

}  // namespace platform::display
