// Wayland surfaces for the layer's windows: each one's layer surface of a clear pixel and the
// subsurface at its place that shows its picture from shared memory and takes its input, its
// keyboard interactivity, the commit of what changed, and the cursor over it.
#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/desktop/picture.h"
#include "display/wayland/wayland_backend.h"
#include "os/memory.h"

namespace platform::display::wayland {
namespace {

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
    os::PrefaultForWrite(data, bytes);
    return true;
  }
  ~SharedMemory() {
    if (data != MAP_FAILED) munmap(data, size);
    if (fd >= 0) close(fd);
  }
};

}  // namespace

bool WaylandDisplay::CreateSurface(SurfaceId id, const SurfaceState& state) {
  auto surface = std::make_unique<Surface>();
  surface->id = id;
  surface->owner = this;
  surfaces_[id] = std::move(surface);
  UpdateSurface(id, state);
  return true;
}

void WaylandDisplay::UpdateSurface(SurfaceId id, const SurfaceState& state) {
  Surface* surface = Find(id);
  if (!surface) return;
  const SurfaceState old = surface->state;
  surface->state = state;
  if (state.rect != old.rect) surface->life.Moved();
  bool resized = state.rect.Width() != old.rect.Width() || state.rect.Height() != old.rect.Height();
  if (state.layered != old.layered || resized) surface->life.Redrawn();
  MapAtOnce(*surface);
}

// NOTE: a window shown asks for its layer surface at once, not at the next wait: the
// compositor's configure then comes while the program goes on with its start-up.
void WaylandDisplay::MapAtOnce(Surface& surface) {
  if (!surface.life.MapAtOnce(surface.state.visible)) return;
  Map(surface);
  BindSeat();
  Flush();
}

void WaylandDisplay::DestroySurface(SurfaceId id) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  if (pointer_surface_ == it->second.get()) pointer_surface_ = nullptr;
  Unmap(*it->second);
  surfaces_.erase(it);
  Flush();
}

void WaylandDisplay::SetPicture(SurfaceId id, std::shared_ptr<const Picture> picture) {
  Surface* surface = Find(id);
  if (!surface) return;
  surface->picture = std::move(picture);
  if (surface->state.layered) surface->life.Redrawn();
}

void WaylandDisplay::SetCursor(Cursor cursor) {
  if (cursor == cursor_ && cursor_shown_) return;
  cursor_ = cursor;
  ShowCursor();
}

// What the program changed since it last waited goes to the compositor when it next waits,
// polls or sleeps: each surface once, in its final look.
void WaylandDisplay::Commit() {
  BindSeat();
  // A configure that has come since the window asked for it lets its first picture show with
  // this commit, not with one more exchange after it.
  if (std::ranges::any_of(surfaces_, [](const auto& s) {
        return s.second->life.mapped() && !s.second->life.configured();
      })) {
    ReadAvailable();
  }
  for (auto& [id, surface] : surfaces_) CommitSurface(*surface);
  UseSeatDevices();
}

void WaylandDisplay::CommitSurface(Surface& surface) {
  switch (surface.life.StartCommit(surface.state.visible)) {
    case LayerLife::Begin::kUnmap:
      if (surface.layer) Unmap(surface);
      return;
    case LayerLife::Begin::kMap:
      Map(surface);
      break;
    case LayerLife::Begin::kKeep:
      break;
  }
  const bool moved = surface.life.TakePlace();
  if (moved) SetPlace(surface);
  const bool drawn = surface.life.TakeContent() && Draw(surface);
  // The subsurface's new place, pixels and input region take effect together, with the root's
  // commit; before the compositor has configured the root, they wait for its first.
  if (drawn) {
    SetInput(surface);
    wl_surface_commit(surface.surface);
  }
  const LayerLife::RootAsks asks =
      surface.life.FinishCommit(moved, drawn, surface.buffer != nullptr, OnDemandKeys());
  if (!asks.configured) {
    surface.shown = surface.placed;
    return;
  }
  if (asks.commit) wl_surface_commit(surface.root);
  if (moved) SyncPlace(surface);
  if (asks.keys) {
    zwlr_layer_surface_v1_set_keyboard_interactivity(surface.layer,
                                                     static_cast<uint32_t>(*asks.keys));
    wl_surface_commit(surface.root);
  }
}

// Whether the compositor asked for something since the last commit: the next wait sends it
// before it sleeps.
bool WaylandDisplay::CommitWanted() const {
  bool unshown = false;
  for (const auto& [id, surface] : surfaces_) {
    if (surface->life.wants_commit()) return true;
    unshown = unshown || surface->life.unshown();
  }
  return seat_capabilities_ && !unshown;
}

// NOTE: before version 4 of the layer shell there is no "on demand": a surface either holds
// the keyboard exclusively, which would keep it from every other window, or asks for none.
// It asks for none; KDE's KWin still gives the keyboard to a surface that is pressed.
Keys WaylandDisplay::OnDemandKeys() const {
  return layer_shell_version_ >= 4 ? Keys::kOnDemand : Keys::kNone;
}

// LayerLife's keyboards go to the compositor as they are.
static_assert(static_cast<uint32_t>(Keys::kNone) ==
              ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
static_assert(static_cast<uint32_t>(Keys::kExclusive) ==
              ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
static_assert(static_cast<uint32_t>(Keys::kOnDemand) ==
              ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND);

// A layer surface on the overlay layer, one clear pixel at the output's top-left corner; the
// window is a subsurface of it, placed at the window's screen point, and takes the input.
// Panels do not push it (exclusive zone -1), so its origin is the output's.
// NOTE: compositors place a layer surface when they lay out their layers, which KWin does
// after the commit that moved it; a subsurface's place changes with its parent's commit
// itself, so the compositor hit-tests each pointer event against the place the window last
// committed. The root covers no more than a pixel: the compositor composes the window's
// pixels and nothing else.
void WaylandDisplay::Map(Surface& surface) {
  surface.root = InputlessSurface();
  surface.layer = CornerLayer(surface.root);
  zwlr_layer_surface_v1_add_listener(surface.layer, &kLayerListener, &surface);
  // Its input region comes with its picture (SetInput).
  surface.surface = InputlessSurface();
  // Never scaled up by the program: on a scaled output the compositor scales it, as Windows
  // does for a program that is not DPI-aware.
  wl_surface_set_buffer_scale(surface.surface, 1);
  surface.subsurface =
      wl_subcompositor_get_subsurface(subcompositor_, surface.surface, surface.root);
  // NOTE: sway 1.7 redraws the whole box around a layer surface and its subsurfaces whenever
  // that box changes, as it does with each move of the window: a clear pixel at the far corner
  // keeps the box the output's, and a move redraws the window's old and new places alone.
  const Metrics screen = GetMetrics();
  if (screen.screen_width > 1 && screen.screen_height > 1) {
    surface.corner = InputlessSurface();
    surface.corner_subsurface =
        wl_subcompositor_get_subsurface(subcompositor_, surface.corner, surface.root);
    wl_subsurface_set_position(surface.corner_subsurface, screen.screen_width - 1,
                               screen.screen_height - 1);
    wl_subsurface_place_below(surface.corner_subsurface, surface.root);
  }
  // NOTE: Win32 gives a window the keyboard when it is shown and activated; a layer surface
  // that asks for the keyboard exclusively gets it as it appears, and keeps it when it then
  // takes it on demand only (Commit). Compositors that do not keep it give it on a press.
  zwlr_layer_surface_v1_set_keyboard_interactivity(surface.layer,
                                                   static_cast<uint32_t>(surface.life.Mapped()));
  SetPlace(surface);
  surface.shown = surface.placed;
  // The first commit carries no buffer: the compositor answers with a configure.
  wl_surface_commit(surface.root);
}

wl_surface* WaylandDisplay::InputlessSurface() {
  wl_surface* surface = wl_compositor_create_surface(compositor_);
  wl_region* nothing = wl_compositor_create_region(compositor_);
  wl_surface_set_input_region(surface, nothing);
  wl_region_destroy(nothing);
  return surface;
}

// A layer surface of one pixel at the output's top-left corner on the overlay layer, where
// panels do not push it (exclusive zone -1); its root tells which output it entered.
zwlr_layer_surface_v1* WaylandDisplay::CornerLayer(wl_surface* root) {
  wl_surface_add_listener(root, &kRootListener, this);
  zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
      layer_shell_, root, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
      program_invocation_short_name);
  zwlr_layer_surface_v1_set_anchor(
      layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
  zwlr_layer_surface_v1_set_size(layer, 1, 1);
  zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
  return layer;
}

void WaylandDisplay::Unmap(Surface& surface) {
  if (pointer_surface_ == &surface) pointer_surface_ = nullptr;
  for (auto& [callback, place] : surface.place_syncs) wl_callback_destroy(callback);
  surface.place_syncs.clear();
  if (surface.corner_subsurface) wl_subsurface_destroy(surface.corner_subsurface);
  if (surface.corner) wl_surface_destroy(surface.corner);
  if (surface.subsurface) wl_subsurface_destroy(surface.subsurface);
  if (surface.surface) wl_surface_destroy(surface.surface);
  if (surface.buffer) wl_buffer_destroy(surface.buffer);
  if (surface.layer) zwlr_layer_surface_v1_destroy(surface.layer);
  if (surface.root) wl_surface_destroy(surface.root);
  surface.corner_subsurface = nullptr;
  surface.corner = nullptr;
  surface.subsurface = nullptr;
  surface.surface = nullptr;
  surface.buffer = nullptr;
  surface.layer = nullptr;
  surface.root = nullptr;
  surface.life.Unmapped();
}

// The subsurface's place on the output, for the root's next commit.
void WaylandDisplay::SetPlace(Surface& surface) {
  surface.placed = {surface.state.rect.left, surface.state.rect.top};
  wl_subsurface_set_position(surface.subsurface, surface.placed.x, surface.placed.y);
}

// NOTE: the compositor measures the pointer positions it sends from the surface's place as it
// has it. Positions sent before it took the commit that moved the surface come from the old
// place, and reach us before the answer to a sync sent after that commit.
void WaylandDisplay::SyncPlace(Surface& surface) {
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &kPlaceListener, &surface);
  surface.place_syncs.emplace_back(callback, surface.placed);
}

void WaylandDisplay::OnPlaceSynced(void* data, wl_callback* callback, uint32_t) {
  Surface& surface = *static_cast<Surface*>(data);
  while (!surface.place_syncs.empty()) {
    auto [sent, place] = surface.place_syncs.front();
    surface.place_syncs.pop_front();
    wl_callback_destroy(sent);
    surface.shown = place;
    if (sent == callback) break;
  }
}

const wl_callback_listener WaylandDisplay::kPlaceListener = {OnPlaceSynced};

// Where the surface takes input: the window's input area, for its next commit.
void WaylandDisplay::SetInput(Surface& surface) {
  wl_region* region = wl_compositor_create_region(compositor_);
  for (const Rect& r : surface.input) wl_region_add(region, r.left, r.top, r.Width(), r.Height());
  wl_surface_set_input_region(surface.surface, region);
  wl_region_destroy(region);
}

// The surface's pixels in a new shared-memory buffer, and where it takes input. The buffer
// is never written again; the one it replaces goes.
bool WaylandDisplay::Draw(Surface& surface) {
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
    desktop::WindowRows(surface.picture ? *surface.picture : kNothing, width, 0, pixels);
  } else {
    std::fill(pixels.begin(), pixels.end(), desktop::kButtonFace);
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
    surface.input = desktop::InputArea(*surface.picture, width, height);
  } else {
    surface.input.clear();
  }
  return true;
}

void WaylandDisplay::OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                                      uint32_t, uint32_t) {
  Surface& surface = *static_cast<Surface*>(data);
  WaylandDisplay& self = *surface.owner;
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  if (surface.life.Configured()) {
    // The root's first commit with its pixel shows the window, drawn by then or next.
    wl_surface_attach(surface.root, self.ClearPixel(), 0, 0);
    if (surface.corner) {
      wl_surface_attach(surface.corner, self.ClearPixel(), 0, 0);
      wl_surface_commit(surface.corner);
    }
  } else {
    wl_surface_commit(surface.root);
  }
}

wl_buffer* WaylandDisplay::ClearPixel() {
  if (!clear_buffer_) {
    SharedMemory memory;
    if (!memory.Create(4)) return nullptr;
    wl_shm_pool* pool = wl_shm_create_pool(shm_, memory.fd, 4);
    clear_buffer_ = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
  }
  return clear_buffer_;
}

// NOTE: the compositor takes a layer surface away when its output goes (or when it has none
// to put a new one on). The window is not closed: as on Windows when a monitor goes, it stays,
// and shows again on an output once one comes or goes (OutputsChanged).
void WaylandDisplay::OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
  static_cast<Surface*>(data)->life.Closed();
}

const zwlr_layer_surface_v1_listener WaylandDisplay::kLayerListener = {OnLayerConfigure,
                                                                       OnLayerClosed};

// The cursor over our surfaces, from the user's cursor theme, loaded when first needed, with
// the library that reads it. Without either the compositor's cursor stays.
void WaylandDisplay::ShowCursor() {
  if (!pointer_ || !pointer_surface_) return;
  if (!cursor_theme_ && !cursor_theme_failed_) {
    std::string why_not;
    if (!LoadWaylandCursor(&why_not)) {
      cursor_theme_failed_ = true;
      std::fprintf(stderr, "%s: no cursor: %s\n", program_invocation_short_name, why_not.c_str());
      return;
    }
    const char* size = std::getenv("XCURSOR_SIZE");
    int pixels = size ? std::atoi(size) : 0;
    cursor_theme_ =
        wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), pixels > 0 ? pixels : 24, shm_);
    cursor_theme_failed_ = !cursor_theme_;
    if (cursor_theme_) cursor_surface_ = wl_compositor_create_surface(compositor_);
  }
  if (!cursor_theme_) return;
  wl_cursor* cursor = wl_cursor_theme_get_cursor(cursor_theme_, desktop::ShapeOf(cursor_).name);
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

}  // namespace platform::display::wayland
