// The Wayland backend's display, WaylandDisplay, shared by the files that implement it: the
// connection, its globals, the screen and the clock (wayland_display.cpp), surfaces and their
// pictures (wayland_window.cpp), and the seat's pointer and keyboard turned into raw input
// (wayland_events.cpp). Only those files include this.
#pragma once

#include "display/wayland/wayland_client.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "display/desktop/input_queue.h"
#include "display/desktop/pointer.h"
#include "display/desktop/wake_event.h"
#include "display/display.h"
#include "display/wayland/wayland_keyboard.h"
#include "display/wayland/wayland_layer_life.h"
#include "display/wayland/wayland_library.h"
// NOTE: the generated header names a parameter `namespace`, a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

namespace platform::display::wayland {

using Kind = RawInput::Kind;

class WaylandDisplay final : public Display {
 public:
  // The connection, the screen and the clock (wayland_display.cpp).
  WaylandDisplay(wl_display* display, std::string name, desktop::WakeEvent wake)
      : display_(display), name_(std::move(name)), wake_(std::move(wake)) {}

  // Binds what the compositor offers; false when it lacks something the backend needs.
  bool Connect(std::string* why_not);

  ~WaylandDisplay() override;
  Metrics GetMetrics() override;
  uint32_t Now() override;
  void Sleep(uint32_t milliseconds) override;

  // Surfaces and their pictures (wayland_window.cpp).
  bool CreateSurface(SurfaceId id, const SurfaceState& state) override;
  void UpdateSurface(SurfaceId id, const SurfaceState& state) override;
  void DestroySurface(SurfaceId id) override;
  void SetPicture(SurfaceId id, std::shared_ptr<const Picture> picture) override;

  // NOTE: a layer surface has no taskbar entry, and so no icon.
  void SetIcon(SurfaceId, std::shared_ptr<const Picture>) override {}

  // NOTE: every surface is on the overlay layer, above all windows; the compositor stacks
  // layer surfaces among themselves in the order they appeared, and takes no requests.
  void Restack(std::span<const SurfaceId>) override {}

  // NOTE: a client cannot take the keyboard focus on Wayland. A surface asks for it once, as it
  // first appears (see Map); afterwards the compositor gives it on a press.
  void Activate(SurfaceId) override {}

  void SetCursor(Cursor cursor) override;

  // The wait for the compositor, and the pointer and the keyboard turned into raw input
  // (wayland_events.cpp).
  std::optional<RawInput> PollInput() override;
  void WaitForInput() override;
  void Wake() override;

  // NOTE: the compositor has already delivered pointer input by each surface's input region;
  // what the layer finds over no window of ours has nowhere else to go.
  void PassThrough(const RawInput&) override {}

 private:
  // An output as the compositor describes it: its current mode and scale.
  struct Output {
    WaylandDisplay* owner = nullptr;
    uint32_t name = 0;  // its global's
    wl_output* output = nullptr;
    int width = 0;
    int height = 0;
    int scale = 1;
  };

  struct Surface {
    SurfaceId id = 0;
    WaylandDisplay* owner = nullptr;
    SurfaceState state;
    std::shared_ptr<const Picture> picture;
    // A layer surface of one clear pixel at the output's top-left corner, which never moves;
    // and the window's pixels on a subsurface of it at the window's place, taking the input.
    wl_surface* root = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    wl_buffer* buffer = nullptr;
    // A clear pixel at the output's far corner (see Map).
    wl_surface* corner = nullptr;
    wl_subsurface* corner_subsurface = nullptr;
    std::vector<Rect> input;  // where it takes input, from its top-left corner
    // The screen point of its top-left corner: as last committed, and as the compositor
    // measures pointer positions from, which follows each commit's place sync.
    Point placed;
    Point shown;
    std::deque<std::pair<wl_callback*, Point>> place_syncs;
    // Changed only through its transitions.
    LayerLife life;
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

  Output* OutputOf(wl_output* output) {
    for (auto& o : outputs_) {
      if (o->output == output) return o.get();
    }
    return nullptr;
  }

  static int Extent(int size) { return std::max(size, 1); }

  static WaylandDisplay& Self(void* data) { return *static_cast<WaylandDisplay*>(data); }

  // wayland_display.cpp: the socket to the compositor, and what the registry and the output
  // tell.
  [[noreturn]] void EndOnLostDisplay() const;
  void Dispatch();
  void Flush();
  void ReadAvailable();
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry*, uint32_t name);
  static void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                           int32_t);
  static void OnOutputScale(void* data, wl_output*, int32_t factor);
  static void OnOutputDone(void* data, wl_output*);
  static const wl_registry_listener kRegistryListener;
  static const wl_output_listener kOutputListener;
  // The screen: the output our layer surfaces are on, as wl_surface.enter tells.
  void ProbeScreen();
  Metrics ScreenMetrics() const;
  void NoteScreen();
  void OutputsChanged(bool screen_went);
  static void OnRootEnter(void* data, wl_surface*, wl_output* output);
  static const wl_surface_listener kRootListener;
  // The seat, bound once the first window has asked for its surface, or at the first wait.
  void BindSeat();

  // wayland_window.cpp: the commit of what changed since the program last waited, each
  // surface's layer surface and subsurface, their places as the compositor has them, their
  // pictures, input regions and the cursor.
  void Commit();
  void CommitSurface(Surface& surface);
  bool CommitWanted() const;
  Keys OnDemandKeys() const;
  void Map(Surface& surface);
  wl_surface* InputlessSurface();
  zwlr_layer_surface_v1* CornerLayer(wl_surface* root);
  void MapAtOnce(Surface& surface);
  void Unmap(Surface& surface);
  void SetPlace(Surface& surface);
  void SetInput(Surface& surface);
  void SyncPlace(Surface& surface);
  bool Draw(Surface& surface);
  wl_buffer* ClearPixel();
  void ShowCursor();
  static void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial,
                               uint32_t width, uint32_t height);
  static void OnLayerClosed(void* data, zwlr_layer_surface_v1*);
  static const zwlr_layer_surface_v1_listener kLayerListener;
  static void OnPlaceSynced(void* data, wl_callback* callback, uint32_t);
  static const wl_callback_listener kPlaceListener;

  // wayland_events.cpp: the seat's devices, asked for after the windows' commits, and one handler
  // for each seat, pointer and keyboard event we take.
  void UseSeatDevices();
  void Push(RawInput input);
  void PointerAt(wl_fixed_t x, wl_fixed_t y);
  static void OnSeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities);
  static void OnPointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface,
                             wl_fixed_t x, wl_fixed_t y);
  static void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*);
  static void OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y);
  static void OnPointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t code,
                              uint32_t state);
  static void OnPointerFrame(void* data, wl_pointer*);
  static void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size);
  static void OnKeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*);
  static void OnKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface);
  static void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state);
  static void OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                          uint32_t locked, uint32_t group);
  static const wl_seat_listener kSeatListener;
  static const wl_pointer_listener kPointerListener;
  static const wl_keyboard_listener kKeyboardListener;

  wl_display* const display_;
  const std::string name_;
  desktop::WakeEvent wake_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_buffer* clear_buffer_ = nullptr;  // one clear pixel, every root's picture
  zwlr_layer_shell_v1* layer_shell_ = nullptr;
  uint32_t layer_shell_version_ = 0;
  wl_seat* seat_ = nullptr;
  uint32_t seat_global_ = 0;  // the seat's registry name, until it is bound
  uint32_t seat_version_ = 0;
  std::optional<uint32_t> seat_capabilities_;     // told, and not yet acted on
  std::vector<std::unique_ptr<Output>> outputs_;  // in the order advertised
  Output* screen_ = nullptr;  // the output our layer surface entered last, while it exists
  // The screen as the program was last told; kept while no output remains.
  Metrics announced_;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  Surface* pointer_surface_ = nullptr;  // the surface of ours the pointer is over
  uint32_t enter_serial_ = 0;
  Point local_;               // the pointer's last position on the surface it is over
  Point point_;               // the pointer's last screen point
  bool frame_spoke_ = false;  // the pointer frame under way told a position
  Keyboard keys_;
  wl_cursor_theme* cursor_theme_ = nullptr;
  bool cursor_theme_failed_ = false;
  wl_surface* cursor_surface_ = nullptr;
  Cursor cursor_ = Cursor::kArrow;
  bool cursor_shown_ = false;
  std::map<SurfaceId, std::unique_ptr<Surface>> surfaces_;
  desktop::InputQueue pending_;
};

}  // namespace platform::display::wayland
