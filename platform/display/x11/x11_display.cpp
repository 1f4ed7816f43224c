// The X11 backend: the connection to $DISPLAY, the primary monitor's place on the root window,
// whether a window manager is running, and the clock.
#include "display/x11/x11_display.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/randr.h>
#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "display/desktop/clock.h"
#include "display/x11/x11_backend.h"
#include "display/x11/x11_errors.h"

namespace platform::display {
namespace {

// Xlib's handlers are process-wide and take no context.
std::string& ConnectedDisplayName() {
  static std::string name;
  return name;
}

int EndOnLostDisplay(::Display*) {
  std::fprintf(stderr, "%s: lost the connection to display %s\n", program_invocation_short_name,
               ConnectedDisplayName().c_str());
  std::fflush(nullptr);
  // NOTE: Xlib ends the process with exit code 1 once this handler returns; the program's own
  // endings are all 0, so this one is too.
  std::_Exit(0);
}

}  // namespace

namespace x11 {

X11Display::X11Display(::Display* x, const XVisualInfo& visual, desktop::WakeEvent wake)
    : x_(x), root_(DefaultRootWindow(x)), visual_(visual), wake_(std::move(wake)) {
  const std::string compositor = "_NET_WM_CM_S" + std::to_string(DefaultScreen(x_));
  std::array<const char*, kAtomCount> names;
  std::copy(std::begin(kAtomNames), std::end(kAtomNames), names.begin());
  names[kNetWmCm] = compositor.c_str();
  XInternAtoms(x_, const_cast<char**>(names.data()), kAtomCount, False, atoms_.data());
  // Monitors are RandR 1.5's.
  randr_ = FindExtension(x_, "RANDR");
  if (randr_ && RandRAtLeast(x_, *randr_, 1, 5)) {
    // Watched before it is read, so that a change in between is heard.
    RandRSelectInput(x_, *randr_, root_,
                     RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  } else {
    randr_.reset();
  }
  primary_ = ReadPrimary();
  // Xlib read the resources as it connected.
  scale_ = ReadScale(XResourceManagerString(x_));
  colormap_ = XCreateColormap(x_, root_, visual_.visual, AllocNone);
  shape_ = FindExtension(x_, "SHAPE");
  WatchDesktop();
  // Followed from the first map on (WatchCompositor), which it need not wait for.
  composited_ = CompositorRuns();
}

X11Display::~X11Display() {
  for (auto& [id, surface] : surfaces_) {
    XDestroyWindow(x_, surface.window);
    if (surface.stand_in) XDestroyWindow(x_, surface.stand_in);
  }
  for (::Cursor cursor : cursors_) {
    if (cursor) XFreeCursor(x_, cursor);
  }
  if (gc_) XFreeGC(x_, gc_);
  XFreeColormap(x_, colormap_);
  XCloseDisplay(x_);
}

Metrics X11Display::GetMetrics() {
  return Metrics{.screen_width = scale_.ToLogical(primary_.Width()),
                 .screen_height = scale_.ToLogical(primary_.Height())};
}

// NOTE: Xft.dpi decides, on Xwayland too. GNOME sets it to 96 times the factor by which X
// clients are to draw larger themselves (mutter's legacy-ui-scaling-factor): the monitor's
// scale where mutter leaves X windows as they are and Xwayland's screen is physical, 1 where
// mutter scales them itself and the screen is already logical. So the band is scaled once.
Scale X11Display::ReadScale(const char* resources) {
  return ScaleOfResources(resources ? resources : "");
}

// The desktop's scale changed (its Xft.dpi): every window takes its size on the new scale and
// its picture is drawn again. Its corner is to stay where it was on the screen, as Windows keeps
// a window that is not DPI-aware: the layer hears where that is now, and moves the window there
// (UpdateSurface places it); one whose corner is the same is placed at once. The layer then
// hears of a new screen, as after a change of monitor, and moves those that no longer fit.
void X11Display::OnResourcesChange() {
  std::string resources;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x_, root_, XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 8) {
    resources.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  const Scale scale = ReadScale(resources.c_str());
  if (scale == scale_) return;
  std::map<SurfaceId, Rect> was;
  for (auto& [id, surface] : surfaces_) was[id] = OnRoot(surface.state.rect);
  scale_ = scale;
  for (auto& [id, surface] : surfaces_) {
    const Rect& rect = surface.state.rect;
    const Rect at = OnRoot(rect);
    // NOTE: a manager holds a window to the sizes its hints allow, so the hints go first.
    SetSizeHints(surface.window, at);
    XResizeWindow(x_, surface.canvas, Extent(at.Width()), Extent(at.Height()));
    if (surface.state.layered) surface.picture_pending = true;
    const Point corner = FromRoot(was[id].left, was[id].top);
    if (corner == Point{rect.left, rect.top}) {
      Place(surface);
    } else {
      Push({.kind = Kind::kPlaced, .point = corner, .surface = id});
    }
  }
  if (!surfaces_.empty()) Push({.kind = Kind::kScreenChange});
}

uint32_t X11Display::Now() { return desktop::SystemMilliseconds(); }

void X11Display::Sleep(uint32_t milliseconds) {
  PlaceWaiting(true);
  Commit();
  XFlush(x_);  // what the program showed stays shown while it sleeps
  desktop::SleepSystem(milliseconds);
}

// The primary monitor's place on the root window; without one the first monitor is the main
// screen, and without RandR's monitors the whole root window is.
Rect X11Display::ReadPrimary() {
  int screen = DefaultScreen(x_);
  if (!randr_) return {0, 0, DisplayWidth(x_, screen), DisplayHeight(x_, screen)};
  std::vector<Monitor> monitors = RandRMonitors(x_, *randr_, root_);
  for (const Monitor& monitor : monitors) {
    if (monitor.primary) return monitor.rect;
  }
  if (!monitors.empty()) return monitors.front().rect;
  // The root window as it is now: Xlib's own figures are those of the start.
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(x_, root_, &root, &x, &y, &width, &height, &border, &depth)) {
    return {0, 0, DisplayWidth(x_, screen), DisplayHeight(x_, screen)};
  }
  return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

// Win32 screen coordinates follow the primary monitor: when it changes, each window keeps its
// place from the screen's corner, and the layer moves those that no longer fit onto it.
void X11Display::OnScreenChange() {
  Rect primary = ReadPrimary();
  if (primary == primary_) return;
  primary_ = primary;
  for (auto& [id, surface] : surfaces_) Place(surface);
  if (!surfaces_.empty()) Push({.kind = Kind::kScreenChange});
}

Window X11Display::WindowProperty(Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window value = 0;
  if (XGetWindowProperty(x_, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32 && count == 1) {
    value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return value;
}

// Whether a window manager (of any kind) takes our top-level windows' requests to move.
bool X11Display::MovesRedirected() {
  XWindowAttributes root{};
  return XGetWindowAttributes(x_, root_, &root) &&
         (root.all_event_masks & SubstructureRedirectMask) != 0;
}

// An EWMH manager names a window of its own on the root, and that window names itself.
Window X11Display::WindowManagerCheck() {
  Window check = WindowProperty(root_, atoms_[kNetSupportingWmCheck]);
  return check != 0 && WindowProperty(check, atoms_[kNetSupportingWmCheck]) == check ? check : None;
}

// Without a window manager we keep our windows above the others and listen for one to start;
// with one, only for its check window to go, so that the desktop's comings and goings (the
// manager rewriting the root's client lists) never wake us.
// NOTE: each watch is set before the state it guards is read, so that a manager that comes or
// goes in between is seen either way.
void X11Display::WatchDesktop() {
  XSelectInput(x_, root_, kRootEvents);
  for (;;) {
    Window check = WindowManagerCheck();
    if (check != None) {
      XSelectInput(x_, check, StructureNotifyMask);
      if (WindowManagerCheck() != check) continue;  // gone before it was watched
      XSelectInput(x_, root_, kResourceEvents);
    }
    window_manager_check_ = check;
    break;
  }
  window_manager_ = window_manager_check_ != None;
  moves_redirected_ = MovesRedirected();
}

bool X11Display::CompositorRuns() { return XGetSelectionOwner(x_, atoms_[kNetWmCm]) != None; }

// A compositing manager that starts or stops is heard through XFixes, which tells of every new
// owner of its selection and of the owner's end; the idle band hears nothing meanwhile.
// NOTE: the watch is set before the owner is read again, so that a change in between is seen.
void X11Display::WatchCompositor() {
  xfixes_ = FindExtension(x_, "XFIXES");
  if (xfixes_ && !XFixesAtLeast(x_, *xfixes_, 1)) xfixes_.reset();
  if (!xfixes_) return;
  XFixesWatchSelection(x_, *xfixes_, root_, atoms_[kNetWmCm]);
  OnCompositorChange();
}

// Each layered window is shown again the way the desktop now shows it: blended by the
// compositor, or see-through without one.
void X11Display::OnCompositorChange() {
  const bool composited = CompositorRuns();
  if (composited == composited_) return;
  composited_ = composited;
  for (auto& [id, surface] : surfaces_) {
    if (!surface.state.layered) continue;
    surface.picture_pending = false;
    ShowPicture(surface);
    Cover(surface);
  }
}

}  // namespace x11

std::unique_ptr<Display> OpenX11Display(std::string* why_not) {
  // Before DISPLAY is read: a library that cannot be loaded is the first thing to report.
  if (!x11::LoadXlib(why_not)) {
    *why_not = "cannot open display: " + *why_not;
    return nullptr;
  }
  const char* name = x11::XDisplayName(nullptr);
  if (!name || !*name) {
    *why_not = "cannot open display: DISPLAY is not set";
    return nullptr;
  }
  ::Display* x = x11::XOpenDisplay(nullptr);
  if (!x) {
    *why_not = std::string("cannot open display ") + name;
    return nullptr;
  }
  XVisualInfo visual{};
  std::optional<desktop::WakeEvent> wake;
  if (!x11::XMatchVisualInfo(x, DefaultScreen(x), 32, TrueColor, &visual)) {
    *why_not = std::string("cannot use display ") + name + ": it has no 32-bit colour visual";
  } else if (!(wake = desktop::WakeEvent::Open())) {
    *why_not = std::string("cannot use display ") + name + ": no event descriptor";
  }
  if (!wake) {
    x11::XCloseDisplay(x);
    return nullptr;
  }
  ConnectedDisplayName() = DisplayString(x);
  x11::XSetErrorHandler(x11::ReportProtocolError);
  x11::XSetIOErrorHandler(EndOnLostDisplay);
  return std::make_unique<x11::X11Display>(x, visual, std::move(*wake));
}

}  // namespace platform::display
