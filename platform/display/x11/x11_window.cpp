// X11 windows for the layer's surfaces: each one's window and the canvas inside it that shows
// the picture, their properties for the desktop, stacking, activation, the cursor, the input
// area and the stand-in that takes the pointer while a window manager has yet to move a window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cstring>
#include <string>

#include "display/desktop/picture.h"
#include "display/x11/x11_backend.h"
#include "display/x11/x11_see_through.h"

// The desktop backends' cursor table names its glyphs by number.
static_assert(platform::display::desktop::ShapeOf(platform::display::Cursor::kArrow).font_glyph ==
              XC_left_ptr);
static_assert(platform::display::desktop::ShapeOf(platform::display::Cursor::kSizeWestEast)
                  .font_glyph == XC_sb_h_double_arrow);
static_assert(platform::display::desktop::ShapeOf(platform::display::Cursor::kSizeNorthSouth)
                  .font_glyph == XC_sb_v_double_arrow);
static_assert(platform::display::desktop::ShapeOf(platform::display::Cursor::kSizeNwSe)
                  .font_glyph == XC_bottom_right_corner);
static_assert(platform::display::desktop::ShapeOf(platform::display::Cursor::kSizeNeSw)
                  .font_glyph == XC_bottom_left_corner);

namespace platform::display::x11 {
namespace {

std::vector<XRectangle> XRectangles(const std::vector<Rect>& rects) {
  std::vector<XRectangle> out;
  out.reserve(rects.size());
  for (const Rect& r : rects) {
    out.push_back({static_cast<short>(r.left), static_cast<short>(r.top),
                   static_cast<unsigned short>(r.Width()),
                   static_cast<unsigned short>(r.Height())});
  }
  return out;
}

}  // namespace

bool X11Display::CreateSurface(SurfaceId id, const SurfaceState& state) {
  XSetWindowAttributes attributes{};
  attributes.colormap = colormap_;
  attributes.border_pixel = 0;
  attributes.background_pixel = desktop::kButtonFace;
  attributes.event_mask = kWindowEvents;
  Rect at = OnRoot(state.rect);
  Window window =
      XCreateWindow(x_, root_, at.left, at.top, Extent(at.Width()), Extent(at.Height()), 0,
                    visual_.depth, InputOutput, visual_.visual,
                    CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
  if (!window) return false;
  // The picture's own window, as large as the surface at its top left. It selects no events:
  // input on it goes up to the window the desktop manages.
  attributes.event_mask = NoEventMask;
  Window canvas = XCreateWindow(
      x_, window, 0, 0, Extent(at.Width()), Extent(at.Height()), 0, visual_.depth, InputOutput,
      visual_.visual, CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
  XMapWindow(x_, canvas);
  Describe(window);
  if (cursors_[static_cast<size_t>(cursor_)]) {
    XDefineCursor(x_, window, cursors_[static_cast<size_t>(cursor_)]);
  }
  surfaces_[id] = Surface{.window = window, .canvas = canvas, .state = {.rect = state.rect}};
  UpdateSurface(id, state);
  return true;
}

void X11Display::UpdateSurface(SurfaceId id, const SurfaceState& state) {
  Surface* surface = Find(id);
  if (!surface) return;
  const SurfaceState old = surface->state;
  surface->state = state;
  Window window = surface->window;
  bool resized = state.rect.Width() != old.rect.Width() || state.rect.Height() != old.rect.Height();
  if (state.rect != old.rect) {
    Rect at = OnRoot(state.rect);
    // NOTE: a manager holds a window to the sizes its hints allow, so the hints go first.
    if (resized) {
      SetSizeHints(window, at);
      XResizeWindow(x_, surface->canvas, Extent(at.Width()), Extent(at.Height()));
    }
    if (surface->see_through && !resized) {
      surface->move_pending = true;  // Commit() places it when its interval allows
    } else {
      Place(*surface);
    }
  }
  if (state.layered != old.layered || (state.layered && resized)) surface->picture_pending = true;
  if (state.visible && !old.visible) surface->placement.Show();
  if (!state.visible && old.visible) {
    Placement::Withdrawal withdrawal = surface->placement.Withdraw();
    if (withdrawal.window) XWithdrawWindow(x_, window, DefaultScreen(x_));
    if (withdrawal.stand_in) XUnmapWindow(x_, surface->stand_in);
  }
  if (state.topmost != old.topmost) SetAbove(*surface);
}

// Puts the window where its state says on the root window, as the primary monitor is now.
void X11Display::Place(Surface& surface) {
  Rect at = OnRoot(surface.state.rect);
  if (surface.placement.NeedsStandIn(moves_redirected_)) {
    StandIn(surface, surface.placement.Shifted(at));
  }
  surface.placement.AskMove(NextRequest(x_), at);
  XMoveResizeWindow(x_, surface.window, at.left, at.top, Extent(at.Width()), Extent(at.Height()));
  surface.move_pending = false;
  surface.next_move = Now() + kMoveInterval;
}

// The windows whose move waits: those whose interval has passed, or `all`.
void X11Display::PlaceWaiting(bool all) {
  const uint32_t now = Now();
  for (auto& [id, surface] : surfaces_) {
    if (surface.move_pending && (all || static_cast<int32_t>(now - surface.next_move) >= 0)) {
      Place(surface);
    }
  }
}

// Milliseconds until the first waiting move is due; -1 when none waits.
int X11Display::NextMoveIn() {
  const uint32_t now = Now();
  int in = -1;
  for (const auto& [id, surface] : surfaces_) {
    if (!surface.move_pending) continue;
    const int left = std::max(0, static_cast<int>(static_cast<int32_t>(surface.next_move - now)));
    in = in < 0 ? left : std::min(in, left);
  }
  return in;
}

void X11Display::DestroySurface(SurfaceId id) {
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  XDestroyWindow(x_, it->second.window);
  if (it->second.stand_in) XDestroyWindow(x_, it->second.stand_in);
  surfaces_.erase(it);
  std::erase(stack_, id);
  XFlush(x_);
}

void X11Display::SetPicture(SurfaceId id, std::shared_ptr<const Picture> picture) {
  Surface* surface = Find(id);
  if (!surface) return;
  surface->picture = std::move(picture);
  if (surface->state.layered) surface->picture_pending = true;
}

void X11Display::SetIcon(SurfaceId id, std::shared_ptr<const Picture> icon) {
  Surface* surface = Find(id);
  if (!surface || !icon) return;
  // NOTE: a format-32 property travels as C longs, whatever their size; each holds one
  // 0xAARRGGBB pixel after the width and the height.
  std::vector<long> data;
  data.reserve(2 + icon->pixels.size());
  data.push_back(icon->width);
  data.push_back(icon->height);
  for (uint32_t pixel : icon->pixels) data.push_back(static_cast<long>(pixel));
  XChangeProperty(x_, surface->window, atoms_[kNetWmIcon], atoms_[kCardinal], 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
}

void X11Display::Restack(std::span<const SurfaceId> top_to_bottom) {
  stack_.assign(top_to_bottom.begin(), top_to_bottom.end());
  // NOTE: under a window manager our windows are its frames' children, not siblings, and
  // the manager stacks them (keeping _NET_WM_STATE_ABOVE ones above); only without one do
  // we stack them ourselves.
  if (window_manager_) return;
  std::vector<Window> windows;
  for (SurfaceId id : stack_) {
    if (Surface* surface = Find(id)) windows.push_back(surface->window);
  }
  RaiseTopmost();
  if (windows.size() > 1) XRestackWindows(x_, windows.data(), static_cast<int>(windows.size()));
}

void X11Display::Activate(SurfaceId id) {
  Surface* surface = Find(id);
  if (!surface) return;
  if (window_manager_) {
    // A window manager focuses a window it maps by itself, and takes requests for mapped ones.
    if (surface->placement.mapped())
      AskWindowManager(surface->window, atoms_[kNetActiveWindow], 1, last_input_time_, 0);
    return;
  }
  XRaiseWindow(x_, surface->window);
  RaiseTopmost();
  // NOTE: focusing a window that the server has not mapped yet is an error; it waits for the
  // MapNotify.
  if (surface->placement.AskFocus()) {
    XSetInputFocus(x_, surface->window, RevertToPointerRoot, CurrentTime);
  }
}

void X11Display::SetCursor(Cursor cursor) {
  if (cursor == cursor_ && cursors_[static_cast<size_t>(cursor)]) return;
  cursor_ = cursor;
  ::Cursor& shape = cursors_[static_cast<size_t>(cursor)];
  if (!shape) shape = XCreateFontCursor(x_, desktop::ShapeOf(cursor).font_glyph);
  for (auto& [id, surface] : surfaces_) {
    XDefineCursor(x_, surface.window, shape);
    if (surface.stand_in) XDefineCursor(x_, surface.stand_in, shape);
  }
}

// The properties a desktop reads: an empty title, who we are, what we answer, no frame.
void X11Display::Describe(Window window) {
  XStoreName(x_, window, "");
  XChangeProperty(x_, window, atoms_[kNetWmName], atoms_[kUtf8String], 8, PropModeReplace, nullptr,
                  0);
  std::string name = program_invocation_short_name;
  std::string class_name = name;
  if (!class_name.empty()) class_name[0] = static_cast<char>(std::toupper(class_name[0]));
  XClassHint class_hint{name.data(), class_name.data()};
  XSetClassHint(x_, window, &class_hint);

  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  XSetWMHints(x_, window, &hints);

  Atom protocols[] = {atoms_[kWmDeleteWindow], atoms_[kNetWmPing]};
  XSetWMProtocols(x_, window, protocols, 2);
  long pid = getpid();
  XChangeProperty(x_, window, atoms_[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  XChangeProperty(x_, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<unsigned char*>(host), static_cast<int>(std::strlen(host)));
  // Motif hints, flags: decorations given; decorations: none. Every manager reads these.
  long motif[5] = {2, 0, 0, 0, 0};
  XChangeProperty(x_, window, atoms_[kMotifWmHints], atoms_[kMotifWmHints], 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);
}

// The program places and sizes its windows itself: a fixed size (which tiling managers
// float) at the place it gives. Written before each map and each resize.
void X11Display::SetSizeHints(Window window, Rect at) {
  XSizeHints size{};
  size.flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize;
  size.x = at.left;
  size.y = at.top;
  size.width = size.min_width = size.max_width = static_cast<int>(Extent(at.Width()));
  size.height = size.min_height = size.max_height = static_cast<int>(Extent(at.Height()));
  XSetWMNormalHints(x_, window, &size);
}

void X11Display::SetAbove(const Surface& surface) {
  bool above = surface.state.topmost;
  // NOTE: a manager reads the property when it takes a window on, and afterwards listens for
  // requests; a window it is taking on just now may miss the request, so both are sent.
  Atom state = atoms_[kNetWmStateAbove];
  XChangeProperty(x_, surface.window, atoms_[kNetWmState], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&state), above ? 1 : 0);
  if (surface.state.visible) {
    AskWindowManager(surface.window, atoms_[kNetWmState], above ? 1 : 0, static_cast<long>(state),
                     0);
  }
  if (!window_manager_ && above) RaiseTopmost();
}

// Our topmost windows above all others, in our order.
void X11Display::RaiseTopmost() {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    Surface* surface = Find(*it);
    if (surface && surface->state.topmost && surface->state.visible) {
      XRaiseWindow(x_, surface->window);
      if (surface->placement.covered()) XRaiseWindow(x_, surface->stand_in);
    }
  }
}

// An EWMH request about one of our windows, sent to the root where the manager listens.
void X11Display::AskWindowManager(Window window, Atom request, long l0, long l1, long l2) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = request;
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = 1;  // the source: an application
  XSendEvent(x_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// The X server keeps the picture as the canvas window's background and repaints it by
// itself whenever it is exposed; the program never paints.
// NOTE: a background pixmap repeats over a window larger than itself, and managers (tiling
// ones above all) may make the managed window larger than asked. The picture therefore sits
// on the canvas, which keeps the surface's size, and the managed window around it is
// transparent and lets input through: the input shape is the picture's alone.
// NOTE: a server with no compositing manager shows a window's pixels as they are, alpha
// ignored: a layered picture is then shown in its straight colours in a pattern that lets what
// is beneath show through, as its shape (x11_see_through.h).
void X11Display::ShowPicture(Surface& surface) {
  Window window = surface.window;
  Window canvas = surface.canvas;
  if (!surface.state.layered) {
    XSetWindowBackground(x_, window, desktop::kButtonFace);
    XSetWindowBackground(x_, canvas, desktop::kButtonFace);
    SetInputArea(surface, std::nullopt);
    SetSeeThrough(surface, std::nullopt);
    XClearWindow(x_, window);
    XClearWindow(x_, canvas);
    return;
  }
  XSetWindowBackground(x_, window, 0);
  XClearWindow(x_, window);
  if (!surface.picture || surface.picture->pixels.empty()) {
    // A layered window with no picture yet shows nothing and takes no input: a transparent
    // background pixel and an empty input shape, with nothing to upload; without a compositor,
    // an empty shape.
    XSetWindowBackground(x_, canvas, 0);
    SetInputArea(surface, std::vector<XRectangle>{});
    SetSeeThrough(surface, composited_ ? std::nullopt
                                       : std::optional<std::vector<XRectangle>>(std::in_place));
    XClearWindow(x_, canvas);
    return;
  }
  // On a scaled desktop the picture is drawn scaled, the window's size on the screen.
  Picture scaled;
  if (!scale_.plain()) scaled = ScaledPicture(*surface.picture, scale_);
  const Picture& picture = scale_.plain() ? *surface.picture : scaled;
  const Rect at = OnRoot(surface.state.rect);
  int width = static_cast<int>(Extent(at.Width()));
  int height = static_cast<int>(Extent(at.Height()));
  Pixmap pixmap =
      XCreatePixmap(x_, canvas, static_cast<unsigned>(width), static_cast<unsigned>(height), 32);
  UploadPicture(picture, pixmap, width, height);
  // The server holds on to the background; our handle can go at once.
  XSetWindowBackgroundPixmap(x_, canvas, pixmap);
  XFreePixmap(x_, pixmap);
  SetInputArea(surface, XRectangles(desktop::InputArea(picture, width, height)));
  SetSeeThrough(surface, composited_
                             ? std::nullopt
                             : std::optional(XRectangles(SeeThroughArea(picture, width, height))));
  XClearWindow(x_, canvas);
}

// The window's pixels, blended by a compositor or shown as they are without one.
void X11Display::UploadPicture(const Picture& picture, Pixmap pixmap, int width, int height) {
  if (!gc_) gc_ = XCreateGC(x_, pixmap, 0, nullptr);
  // A few rows at a time through one reused buffer: Xlib has sent or copied them when
  // XPutImage returns, and a picture then costs no new memory of its own size.
  upload_.resize(static_cast<size_t>(width) * std::min(height, kUploadRows));
  for (int top = 0; top < height; top += kUploadRows) {
    int rows = std::min(kUploadRows, height - top);
    std::span<uint32_t> chunk(upload_.data(), static_cast<size_t>(width) * rows);
    if (composited_) {
      desktop::WindowRows(picture, width, top, chunk);
    } else {
      SeeThroughRows(picture, width, top, chunk);
    }
    XImage* image =
        XCreateImage(x_, visual_.visual, 32, ZPixmap, 0, reinterpret_cast<char*>(chunk.data()),
                     static_cast<unsigned>(width), static_cast<unsigned>(rows), 32, width * 4);
    if (!image) break;
    // Our words are in the host's byte order; Xlib converts them for the server.
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    XPutImage(x_, pixmap, gc_, image, 0, 0, 0, top, static_cast<unsigned>(width),
              static_cast<unsigned>(rows));
    image->data = nullptr;  // the buffer is ours
    XDestroyImage(image);
  }
}

// Where the window shows itself: everywhere when unset, else only on `shown`, beneath showing
// through the rest; a window shown in part is covered by its stand-in, which takes the pointer.
void X11Display::SetSeeThrough(Surface& surface, std::optional<std::vector<XRectangle>> shown) {
  if (!shape_) return;
  if (shown) {
    SetShape(x_, *shape_, surface.window, ShapeKind::kBounding, *shown);
  } else if (surface.see_through) {
    ResetShape(x_, *shape_, surface.window, ShapeKind::kBounding);
  }
  surface.see_through = shown.has_value();
}

// A window shown see-through has its stand-in over it for as long as it is shown.
void X11Display::Cover(Surface& surface) {
  const bool cover = surface.see_through && surface.state.visible;
  if (cover == surface.placement.covered()) return;
  if (cover) {
    surface.placement.Cover();
    StandIn(surface, OnRoot(surface.state.rect));
  } else if (surface.placement.Uncover()) {
    XUnmapWindow(x_, surface.stand_in);
  }
}

void X11Display::SetInputArea(Surface& surface, std::optional<std::vector<XRectangle>> area) {
  surface.input_area = std::move(area);
  ApplyInputArea(surface.window, surface.input_area);
  if (surface.stand_in) ApplyInputArea(surface.stand_in, surface.input_area);
}

void X11Display::ApplyInputArea(Window window, const std::optional<std::vector<XRectangle>>& area) {
  if (!shape_) return;
  if (!area) {
    ResetShape(x_, *shape_, window, ShapeKind::kInput);
  } else {
    SetShape(x_, *shape_, window, ShapeKind::kInput, *area);
  }
}

// NOTE: a window manager carries out a move of the window it manages some time after we ask
// for it (a compositing one as late as its next frame, or later), and until then the server
// hit-tests the pointer against the window's old place: a pointer that follows the window
// runs off it and its input goes to whatever lies beneath. On Win32 the move is made before
// the next mouse message. So while a move is outstanding, an unmanaged input-only window,
// which the server places at once, stands in at the new place with the same input area,
// and takes the pointer there for the window; the layer hit-tests every point by its own
// rectangles as always. It goes once the server has the window itself there.
void X11Display::StandIn(Surface& surface, Rect at) {
  if (!surface.stand_in) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = kStandInEvents;
    attributes.cursor = cursors_[static_cast<size_t>(cursor_)];
    surface.stand_in = XCreateWindow(x_, root_, at.left, at.top, Extent(at.Width()),
                                     Extent(at.Height()), 0, 0, InputOnly, CopyFromParent,
                                     CWOverrideRedirect | CWEventMask | CWCursor, &attributes);
    ApplyInputArea(surface.stand_in, surface.input_area);
  } else {
    XMoveResizeWindow(x_, surface.stand_in, at.left, at.top, Extent(at.Width()),
                      Extent(at.Height()));
  }
  if (surface.placement.ShowStandIn()) XMapRaised(x_, surface.stand_in);
}

// What the program changed since it last waited goes to the server when it next waits or
// sleeps: a window's picture once however often it changed, and before the window's map, so
// that the server and the compositor see each window once, in its final look. A see-through
// window's move goes once its interval (kMoveInterval) has passed, the last place asked for.
void X11Display::Commit() {
  PlaceWaiting(false);
  for (auto& [id, surface] : surfaces_) {
    if (surface.picture_pending) {
      surface.picture_pending = false;
      ShowPicture(surface);
    }
    if (surface.placement.MapDue()) {
      const Rect at = OnRoot(surface.state.rect);
      SetSizeHints(surface.window, at);
      surface.placement.AskMap(NextRequest(x_), at);
      XMapWindow(x_, surface.window);
      AfterFirstMap();
    }
    Cover(surface);
  }
}

// What waits for an answer from the server is asked for once, right behind the first map rather
// than before it, so that the window shows a round trip sooner each: held keys that repeat as
// presses alone, as on Windows, instead of release-press pairs (keys come only to a window the
// server shows, from that map on); and the watch on the compositing manager.
void X11Display::AfterFirstMap() {
  if (first_mapped_) return;
  first_mapped_ = true;
  XkbSetDetectableAutoRepeat(x_, True, nullptr);
  WatchCompositor();
}

}  // namespace platform::display::x11
