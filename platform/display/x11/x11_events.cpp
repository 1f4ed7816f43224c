// X events turned into the layer's raw input: the pointer, buttons and keys on our windows,
// focus, close requests and pings, and the window manager's notices about our windows.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/randr.h>
#include <X11/extensions/xfixeswire.h>
#include <errno.h>
#include <poll.h>

#include "display/x11/x11_backend.h"

namespace platform::display::x11 {

std::optional<RawInput> X11Display::PollInput() {
  Commit();
  ReadUntilInput();
  return pending_.Pop();
}

void X11Display::WaitForInput() {
  Commit();
  for (;;) {
    ReadUntilInput();
    if (!pending_.empty() || wake_.Take()) return;
    // XPending flushed our requests and emptied the connection: sleep until either speaks, or
    // until a waiting move is due.
    pollfd fds[2] = {{ConnectionNumber(x_), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    while (poll(fds, 2, NextMoveIn()) < 0 && errno == EINTR) {
    }
    PlaceWaiting(false);
  }
}

// One X event at a time, so everything before an event is handled before it is read: a ping
// answered in order tells its sender that the input it sent earlier is done. A move waits for
// the next event when that is a move too, which then takes its place in the queue.
void X11Display::ReadUntilInput() {
  auto next_is_move = [&] {
    XEvent next;
    XPeekEvent(x_, &next);
    return next.type == MotionNotify;
  };
  while (XPending(x_) > 0 && (pending_.empty() || (pending_.EndsWithMove() && next_is_move()))) {
    XEvent event;
    XNextEvent(x_, &event);
    Dispatch(event);
  }
}

void X11Display::Wake() { wake_.Wake(); }

// NOTE: the X server has already delivered pointer input to our window by its input shape;
// where the layer finds no window of ours (during the implicit grab that follows a press)
// there is nothing left to hand on.
void X11Display::PassThrough(const RawInput&) {}

void X11Display::Push(RawInput input) {
  input.time = Now();
  pending_.Push(input);
}

void X11Display::Dispatch(const XEvent& event) {
  using Handler = void (X11Display::*)(const XEvent&);
  struct Route {
    int type;
    Handler handle;
  };
  static constexpr Route kRoutes[] = {
      {MotionNotify, &X11Display::OnMotion},
      {EnterNotify, &X11Display::OnEnter},
      {ButtonPress, &X11Display::OnButton},
      {ButtonRelease, &X11Display::OnButton},
      {KeyPress, &X11Display::OnKey},
      {KeyRelease, &X11Display::OnKey},
      {FocusIn, &X11Display::OnFocus},
      {FocusOut, &X11Display::OnFocus},
      {ClientMessage, &X11Display::OnClientMessage},
      {MapNotify, &X11Display::OnMap},
      {ConfigureNotify, &X11Display::OnConfigure},
      {ReparentNotify, &X11Display::OnReparent},
      {PropertyNotify, &X11Display::OnProperty},
      {DestroyNotify, &X11Display::OnDestroy},
      {MappingNotify, &X11Display::OnKeyboardMapping},
  };
  for (const Route& route : kRoutes) {
    if (route.type == event.type) return (this->*route.handle)(event);
  }
  if (randr_ && (event.type == randr_->first_event + RRScreenChangeNotify ||
                 event.type == randr_->first_event + RRNotify)) {
    OnScreenChange();
  }
  if (xfixes_ && event.type == xfixes_->first_event + XFixesSelectionNotify) OnCompositorChange();
}

void X11Display::OnMotion(const XEvent& event) {
  const XMotionEvent& motion = event.xmotion;
  std::optional<SurfaceId> id = Owner(motion.window);
  if (!id) return;
  Push({.kind = Kind::kPointerMove, .point = FromRoot(*id, motion.x_root, motion.y_root)});
}

void X11Display::OnEnter(const XEvent& event) {
  const XCrossingEvent& crossing = event.xcrossing;
  std::optional<SurfaceId> id = Owner(crossing.window);
  if (!id || crossing.mode != NotifyNormal) return;
  Push({.kind = Kind::kPointerMove, .point = FromRoot(*id, crossing.x_root, crossing.y_root)});
}

void X11Display::OnButton(const XEvent& event) {
  const XButtonEvent& press = event.xbutton;
  std::optional<SurfaceId> id = Owner(press.window);
  if (!id) return;
  std::optional<Button> button = desktop::ButtonOfX(press.button);
  if (!button) return;
  last_input_time_ = press.time;
  // Screen points, not window points: the layer hit-tests every event itself, so the implicit
  // grab a press starts never acts as mouse capture.
  Push({.kind = event.type == ButtonPress ? Kind::kButtonDown : Kind::kButtonUp,
        .point = FromRoot(*id, press.x_root, press.y_root),
        .button = *button});
}

void X11Display::OnKey(const XEvent& event) {
  XKeyEvent key = event.xkey;
  if (!Owner(key.window)) return;
  last_input_time_ = key.time;
  desktop::KeyFacts facts{.keycode = key.keycode};
  int group = XkbGroupForCoreState(key.state);
  auto level = [&](int shift_level) {
    KeySym sym = XkbKeycodeToKeysym(x_, static_cast<KeyCode>(key.keycode), group, shift_level);
    // Keys with fewer groups than the active one fall back to their first.
    if (sym == NoSymbol)
      sym = XkbKeycodeToKeysym(x_, static_cast<KeyCode>(key.keycode), 0, shift_level);
    return static_cast<desktop::Keysym>(sym);
  };
  facts.level1 = level(0);
  facts.level2 = level(1);
  char typed[8] = {};
  KeySym produced = NoSymbol;
  int count = XLookupString(&key, typed, sizeof typed, &produced, nullptr);
  facts.produced = static_cast<desktop::Keysym>(produced);
  facts.typed = count == 1 ? static_cast<uint8_t>(typed[0]) : 0;
  bool down = event.type == KeyPress;
  for (const KeyInput& input : down ? keys_.Press(facts) : keys_.Release(facts)) {
    Push({.kind = down ? Kind::kKeyDown : Kind::kKeyUp, .key = input});
  }
}

void X11Display::OnFocus(const XEvent& event) {
  const XFocusChangeEvent& focus = event.xfocus;
  std::optional<SurfaceId> id = Owner(focus.window);
  if (!id) return;
  // Keyboard grabs (a window manager's shortcut, a menu) borrow the focus without moving it.
  if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab) return;
  if (focus.detail == NotifyInferior || focus.detail == NotifyPointer) return;
  Push({.kind = event.type == FocusIn ? Kind::kFocusIn : Kind::kFocusOut, .surface = *id});
}

void X11Display::OnClientMessage(const XEvent& event) {
  const XClientMessageEvent& message = event.xclient;
  std::optional<SurfaceId> id = Owner(message.window);
  // NOTE: every message we answer carries 32-bit data; in another format data.l[0] is bytes
  // of another shape, which may happen to spell WM_DELETE_WINDOW.
  if (!id || message.format != 32) return;
  Atom what = static_cast<Atom>(message.data.l[0]);
  if (message.message_type == atoms_[kWmProtocols] && what == atoms_[kWmDeleteWindow]) {
    Push({.kind = Kind::kCloseRequest, .surface = *id});
  } else if (message.message_type == atoms_[kWmProtocols] && what == atoms_[kNetWmPing]) {
    XEvent pong = event;
    pong.xclient.window = root_;
    XSendEvent(x_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &pong);
    XFlush(x_);
  } else if (message.message_type == atoms_[kNetCloseWindow] && !window_manager_) {
    // Pagers and taskbars send this to the root; a manager would turn it into
    // WM_DELETE_WINDOW, and without one nobody else answers it.
    Push({.kind = Kind::kCloseRequest, .surface = *id});
  }
}

void X11Display::OnMap(const XEvent& event) {
  const XMapEvent& map = event.xmap;
  if (map.event == root_) {
    // Another program's window has appeared above ours.
    if (!window_manager_ && !map.override_redirect && !Owner(map.window)) RaiseTopmost();
    return;
  }
  std::optional<SurfaceId> id = Owner(map.window);
  if (!id) return;
  Surface& surface = surfaces_[*id];
  if (surface.placement.OnMapped()) {
    XSetInputFocus(x_, surface.window, RevertToPointerRoot, CurrentTime);
  }
}

// A manager's synthetic notice is in root coordinates; the server's own is in the window's
// parent's (see Placement::OnConfigured).
void X11Display::OnConfigure(const XEvent& event) {
  const XConfigureEvent& configure = event.xconfigure;
  if (configure.event != configure.window) return;
  std::optional<SurfaceId> id = Owner(configure.window);
  if (!id) return;
  Surface& surface = surfaces_[*id];
  const Rect at = OnRoot(surface.state.rect);
  // While a move waits for its turn, the window is to be where it was last asked to be.
  const Rect asked = surface.move_pending ? surface.placement.asked() : at;
  const Placement::Answer answer = surface.placement.OnConfigured(
      {.serial = configure.serial,
       .from_manager = configure.send_event != False,
       .at = {configure.x, configure.y, configure.x + configure.width,
              configure.y + configure.height}},
      asked);
  if (answer.withdraw_stand_in) XUnmapWindow(x_, surface.stand_in);
  if (answer.cover_at) {
    XMoveWindow(x_, surface.stand_in, answer.cover_at->left, answer.cover_at->top);
  }
  if (answer.place_again) {
    surface.placement.AskPlaceAgain(NextRequest(x_), at);
    XMoveResizeWindow(x_, surface.window, at.left, at.top, Extent(at.Width()), Extent(at.Height()));
  }
}

void X11Display::OnReparent(const XEvent& event) {
  const XReparentEvent& reparent = event.xreparent;
  if (reparent.event != reparent.window) return;
  std::optional<SurfaceId> id = Owner(reparent.window);
  if (!id) return;
  surfaces_[*id].placement.OnReparented(reparent.parent != root_);
  moves_redirected_ = MovesRedirected();
}

void X11Display::OnProperty(const XEvent& event) {
  if (event.xproperty.window != root_) return;
  if (event.xproperty.atom == atoms_[kNetSupportingWmCheck]) WatchDesktop();
  if (event.xproperty.atom == XA_RESOURCE_MANAGER) OnResourcesChange();
}

void X11Display::OnDestroy(const XEvent& event) {
  const XDestroyWindowEvent& destroy = event.xdestroywindow;
  if (destroy.window != None && destroy.window == window_manager_check_) WatchDesktop();
}

void X11Display::OnKeyboardMapping(const XEvent& event) {
  XMappingEvent mapping = event.xmapping;
  XRefreshKeyboardMapping(&mapping);
}

}  // namespace platform::display::x11
