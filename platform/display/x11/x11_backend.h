// The X11 backend's display, X11Display, shared by the files that implement it: the
// connection and the screen (x11_display.cpp), windows and their pictures (x11_window.cpp), and
// events turned into raw input (x11_events.cpp). Only those files include this.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "display/desktop/input_queue.h"
#include "display/desktop/keys.h"
#include "display/desktop/pointer.h"
#include "display/desktop/wake_event.h"
#include "display/display.h"
#include "display/x11/x11_extensions.h"
#include "display/x11/x11_library.h"
#include "display/x11/x11_placement.h"
#include "display/x11/x11_scale.h"

namespace platform::display::x11 {

using Kind = RawInput::Kind;

inline constexpr long kWindowEvents = KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                      ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                      FocusChangeMask | StructureNotifyMask;
// A stand-in's: it takes the pointer where a window of ours is about to be.
inline constexpr long kStandInEvents =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask;
// Other programs' windows appearing (topmost windows stay above them), close requests sent to
// the root window, and a window manager coming or going.
inline constexpr long kRootEvents = SubstructureNotifyMask | PropertyChangeMask;
// With a manager watched: the root's properties alone, for the desktop's resources (its scale).
inline constexpr long kResourceEvents = PropertyChangeMask;

enum AtomName : size_t {
  kWmProtocols,
  kWmDeleteWindow,
  kNetWmPing,
  kNetCloseWindow,
  kNetWmState,
  kNetWmStateAbove,
  kNetActiveWindow,
  kNetSupportingWmCheck,
  kNetWmName,
  kUtf8String,
  kNetWmPid,
  kMotifWmHints,
  kNetWmIcon,
  kCardinal,
  kNetWmCm,  // the compositing manager's selection on our screen, _NET_WM_CM_S<screen>
  kAtomCount,
};

inline const char* const kAtomNames[kAtomCount] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "_NET_CLOSE_WINDOW",
    "_NET_WM_STATE",
    "_NET_WM_STATE_ABOVE",
    "_NET_ACTIVE_WINDOW",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_PID",
    "_MOTIF_WM_HINTS",
    "_NET_WM_ICON",
    "CARDINAL",
    nullptr,  // named after the screen when interned
};

class X11Display final : public Display {
 public:
  // The connection and the screen (x11_display.cpp).
  X11Display(::Display* x, const XVisualInfo& visual, desktop::WakeEvent wake);
  ~X11Display() override;
  Metrics GetMetrics() override;
  uint32_t Now() override;
  void Sleep(uint32_t milliseconds) override;

  // Windows and their pictures (x11_window.cpp).
  bool CreateSurface(SurfaceId id, const SurfaceState& state) override;
  void UpdateSurface(SurfaceId id, const SurfaceState& state) override;
  void DestroySurface(SurfaceId id) override;
  void SetPicture(SurfaceId id, std::shared_ptr<const Picture> picture) override;
  void SetIcon(SurfaceId id, std::shared_ptr<const Picture> icon) override;
  void Restack(std::span<const SurfaceId> top_to_bottom) override;
  void Activate(SurfaceId id) override;
  void SetCursor(Cursor cursor) override;

  // Events turned into raw input (x11_events.cpp).
  std::optional<RawInput> PollInput() override;
  void WaitForInput() override;
  void Wake() override;
  void PassThrough(const RawInput&) override;

 private:
  struct Surface {
    Window window = 0;  // the one the desktop manages, and may make larger than the surface
    Window canvas = 0;  // its child, of the surface's size, that shows the picture
    SurfaceState state;
    std::shared_ptr<const Picture> picture;
    bool picture_pending = false;  // its picture or layering changed since the last commit
    bool see_through = false;      // shown in the pattern that lets beneath show through
    Placement placement;           // changed only through its transitions
    Window stand_in = 0;           // see StandIn(); made at the first move that needs it
    // Where the window takes input, in its own coordinates; everywhere when unset.
    std::optional<std::vector<XRectangle>> input_area;
    bool move_pending = false;  // its place changed and waits for next_move (see Commit())
    uint32_t next_move = 0;     // Now() when it may next move
  };

  static constexpr int kUploadRows = 8;
  // A see-through window moves at most once in this many milliseconds, a frame of a 60 Hz
  // screen: each move costs the server, and the windows beneath, a redraw along every edge of
  // its pattern that the move uncovers, and a screen shows no more moves than frames.
  static constexpr uint32_t kMoveInterval = 16;

  static unsigned Extent(int size) { return static_cast<unsigned>(std::max(size, 1)); }

  // Win32 screen coordinates start at the primary monitor's top-left corner, in logical pixels
  // of the desktop's scale.
  Rect OnRoot(Rect rect) const {
    const Rect at = scale_.ToPhysical(rect);
    return {at.left + primary_.left, at.top + primary_.top, at.right + primary_.left,
            at.bottom + primary_.top};
  }

  Point FromRoot(int x, int y) const {
    return {scale_.ToLogical(x - primary_.left), scale_.ToLogical(y - primary_.top)};
  }
  // A point on a window of ours, where the layer has that window: a manager that puts it
  // elsewhere than asked shifts the window and its points alike (Placement::shift).
  Point FromRoot(SurfaceId id, int x, int y) const {
    const Point shift = surfaces_.at(id).placement.shift();
    return FromRoot(x - shift.x, y - shift.y);
  }

  Surface* Find(SurfaceId id) {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : &it->second;
  }

  std::optional<SurfaceId> Owner(Window window) const {
    for (const auto& [id, surface] : surfaces_) {
      if (surface.window == window || (surface.stand_in && surface.stand_in == window)) return id;
    }
    return std::nullopt;
  }

  // x11_display.cpp: the primary monitor and its changes; the window manager, as the root
  // window names it, and what we watch of it.
  Rect ReadPrimary();
  void OnScreenChange();
  Window WindowProperty(Window window, Atom property);
  bool MovesRedirected();
  Window WindowManagerCheck();
  void WatchDesktop();
  bool CompositorRuns();
  void WatchCompositor();
  void OnCompositorChange();
  Scale ReadScale(const char* resources);
  void OnResourcesChange();

  // x11_window.cpp: properties, stacking, pictures and input areas, the stand-in, and the
  // commit of what changed since the program last waited.
  void Describe(Window window);
  void SetSizeHints(Window window, Rect at);
  void SetAbove(const Surface& surface);
  void RaiseTopmost();
  void AskWindowManager(Window window, Atom request, long l0, long l1, long l2);
  void ShowPicture(Surface& surface);
  void UploadPicture(const Picture& picture, Pixmap pixmap, int width, int height);
  void SetSeeThrough(Surface& surface, std::optional<std::vector<XRectangle>> shown);
  void Cover(Surface& surface);
  void SetInputArea(Surface& surface, std::optional<std::vector<XRectangle>> area);
  void ApplyInputArea(Window window, const std::optional<std::vector<XRectangle>>& area);
  void Place(Surface& surface);
  void PlaceWaiting(bool all);
  int NextMoveIn();
  void StandIn(Surface& surface, Rect at);
  void Commit();
  void AfterFirstMap();

  // x11_events.cpp: one handler for each kind of X event we select.
  void Push(RawInput input);
  void ReadUntilInput();
  void Dispatch(const XEvent& event);
  void OnMotion(const XEvent& event);
  void OnEnter(const XEvent& event);
  void OnButton(const XEvent& event);
  void OnKey(const XEvent& event);
  void OnFocus(const XEvent& event);
  void OnClientMessage(const XEvent& event);
  void OnMap(const XEvent& event);
  void OnConfigure(const XEvent& event);
  void OnReparent(const XEvent& event);
  void OnProperty(const XEvent& event);
  void OnDestroy(const XEvent& event);
  void OnKeyboardMapping(const XEvent& event);

  ::Display* const x_;
  const Window root_;
  const XVisualInfo visual_;
  desktop::WakeEvent wake_;
  std::optional<Extension> randr_;  // when it tells of monitors
  Rect primary_;
  Scale scale_;  // the desktop's, from its Xft.dpi
  std::array<Atom, kAtomCount> atoms_{};
  Colormap colormap_ = 0;
  GC gc_ = nullptr;
  std::optional<Extension> shape_;
  bool first_mapped_ = false;  // what waits for the first map has been asked for
  // Whether a compositing manager blends our windows' pixels; without one the server shows them
  // as they are, and a layered window is shown see-through.
  bool composited_ = false;
  std::optional<Extension> xfixes_;  // when it tells us of the compositing manager's comings
  bool window_manager_ = false;
  Window window_manager_check_ = None;  // the manager's own window, watched for its end
  bool moves_redirected_ = false;
  std::map<SurfaceId, Surface> surfaces_;
  std::vector<SurfaceId> stack_;
  desktop::InputQueue pending_;
  std::vector<uint32_t> upload_;
  desktop::KeyTranslator keys_;
  Cursor cursor_ = Cursor::kArrow;
  std::array<::Cursor, desktop::kCursorCount> cursors_{};
  Time last_input_time_ = CurrentTime;
};

}  // namespace platform::display::x11
