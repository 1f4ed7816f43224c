// Shape, RandR and XFixes requests through Xlib's request buffer, as the protocol lays them out.
// NOTE: Xlib's request macros (Xlibint.h, through x11_library.h) name their display `dpy`.
#include "display/x11/x11_extensions.h"

#include <X11/extensions/randrproto.h>
#include <X11/extensions/shapeconst.h>
#include <X11/extensions/shapeproto.h>
#include <X11/extensions/xfixesproto.h>

#include <algorithm>
#include <cstring>

#include "display/x11/x11_errors.h"
#include "display/x11/x11_library.h"

namespace platform::display::x11 {
namespace {

// More than any server's monitors take; a longer answer is read past, not held.
constexpr size_t kLongestMonitorsAnswer = size_t{1} << 20;

// Xlib queues an extension's event only through a converter of the extension's own. Only the
// kind of these events is read.
Bool KeepAsAnyEvent(::Display* dpy, XEvent* event, xEvent* wire) {
  // The wire's top bit marks an event another client sent with SendEvent. The low seven bits are
  // the event code that Dispatch compares with first_event plus the extension's offset.
  event->xany.type = wire->u.u.type & 0x7F;
  // Widens the wire's 16-bit sequence number into a full serial and records it as the last request
  // read, so the serials of later events stay in step.
  event->xany.serial = _XSetLastRequestRead(dpy, reinterpret_cast<xGenericReply*>(wire));
  event->xany.send_event = (wire->u.u.type & 0x80) != 0;
  event->xany.display = dpy;
  event->xany.window = None;
  return True;
}

}  // namespace

// The opcode is registered here, when the extension is found, so the error handler can name its
// requests without asking the server; first_error is not kept.
std::optional<Extension> FindExtension(::Display* dpy, const char* name) {
  int opcode = 0, first_event = 0, first_error = 0;
  if (!XQueryExtension(dpy, name, &opcode, &first_event, &first_error)) return std::nullopt;
  NameExtension(opcode, name);
  return Extension{.opcode = opcode, .first_event = first_event};
}

bool RandRAtLeast(::Display* dpy, const Extension& randr, int major, int minor) {
  LockDisplay(dpy);
  xRRQueryVersionReq* req;
  GetReq(RRQueryVersion, req);
  req->reqType = static_cast<CARD8>(randr.opcode);
  req->randrReqType = X_RRQueryVersion;
  req->majorVersion = static_cast<CARD32>(major);
  req->minorVersion = static_cast<CARD32>(minor);
  xRRQueryVersionReply reply{};
  // The fixed 32-byte reply holds everything needed, so xTrue discards any extra reply words.
  bool answered = _XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xTrue) != 0;
  UnlockDisplay(dpy);
  SyncHandle();
  // A request that got no reply counts as too old, and the constructor then drops RandR and falls
  // back to the root window's size.
  if (!answered) return false;
  // The server's answered version is compared with ours. Asking for 1.5, a reply of 1.6 or 2.0
  // passes and a reply of 1.4 fails.
  return reply.majorVersion > static_cast<CARD32>(major) ||
         (reply.majorVersion == static_cast<CARD32>(major) &&
          reply.minorVersion >= static_cast<CARD32>(minor));
}

void RandRSelectInput(::Display* dpy, const Extension& randr, Window window, unsigned mask) {
  // The converters are installed before the selection is sent, so Xlib can queue any event that
  // follows it.
  XESetWireToEvent(dpy, randr.first_event + RRScreenChangeNotify, KeepAsAnyEvent);
  XESetWireToEvent(dpy, randr.first_event + RRNotify, KeepAsAnyEvent);
  LockDisplay(dpy);
  xRRSelectInputReq* req;
  GetReq(RRSelectInput, req);
  req->reqType = static_cast<CARD8>(randr.opcode);
  req->randrReqType = X_RRSelectInput;
  req->window = static_cast<CARD32>(window);
  req->enable = static_cast<CARD16>(mask);
  UnlockDisplay(dpy);
  SyncHandle();
}

std::vector<Monitor> RandRMonitors(::Display* dpy, const Extension& randr, Window root) {
  LockDisplay(dpy);
  xRRGetMonitorsReq* req;
  GetReq(RRGetMonitors, req);
  req->reqType = static_cast<CARD8>(randr.opcode);
  req->randrReqType = X_RRGetMonitors;
  req->window = static_cast<CARD32>(root);
  req->get_active = xTrue;
  xRRGetMonitorsReply reply{};
  std::vector<unsigned char> data;
  // xFalse leaves the variable-length body unread, so it can be read or skipped just below while
  // the display is still locked.
  if (_XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xFalse)) {
    // reply.length counts 4-byte words after the 32-byte header, so a length of 10 gives 40 bytes.
    const size_t size = static_cast<size_t>(reply.length) * 4;
    if (size <= kLongestMonitorsAnswer) {
      data.resize(size);
      _XRead(dpy, reinterpret_cast<char*>(data.data()), static_cast<long>(size));
    } else {
      // An over-long body is still consumed, so the connection stays in step for the next reply;
      // data stays empty and no monitors are returned.
      _XEatDataWords(dpy, reply.length);
    }
  }
  UnlockDisplay(dpy);
  SyncHandle();

  // Each monitor is followed by its outputs, which the backend does not need.
  std::vector<Monitor> monitors;
  size_t at = 0;
  // Stops after nmonitors records, or when the next fixed record would run past the bytes read. A
  // short or failed reply therefore gives fewer monitors, or none.
  for (CARD32 i = 0; i < reply.nmonitors && at + sz_xRRMonitorInfo <= data.size(); ++i) {
    xRRMonitorInfo info;
    std::memcpy(&info, data.data() + at, sz_xRRMonitorInfo);
    // Each output is a 4-byte id, so a monitor with two outputs takes the record's size plus 8
    // bytes.
    at += sz_xRRMonitorInfo + size_t{info.noutput} * 4;
    // Width and height become right and bottom edges: x 1920 and width 1280 give a right edge of
    // 3200.
    monitors.push_back({.primary = info.primary != 0,
                        .rect = {info.x, info.y, info.x + info.width, info.y + info.height}});
  }
  return monitors;
}

namespace {

CARD8 ShapeKindOnTheWire(ShapeKind kind) {
  return kind == ShapeKind::kBounding ? ShapeBounding : ShapeInput;
}

}  // namespace

void SetShape(::Display* dpy, const Extension& shape, Window window, ShapeKind kind,
              std::span<const XRectangle> area) {
  static_assert(sizeof(XRectangle) == sizeof(xRectangle));
  // NOTE: the rectangles go in ordinary requests, the first setting the shape and the others
  // adding to it: Xlib on XCB sends a request made big by its own macro without the big
  // length, which leaves the server reading the requests after it as its rectangles.
  constexpr size_t kMostPerRequest = (65535 - sz_xShapeRectanglesReq / 4) / 2;
  // The loop runs at least once, so an empty area still sends one ShapeSet with no rectangles,
  // which leaves the shape empty.
  size_t done = 0;
  do {
    const std::span<const XRectangle> part =
        area.subspan(done, std::min(area.size() - done, kMostPerRequest));
    LockDisplay(dpy);
    xShapeRectanglesReq* req;
    GetReq(ShapeRectangles, req);
    req->reqType = static_cast<CARD8>(shape.opcode);
    req->shapeReqType = X_ShapeRectangles;
    // Only the first part replaces the shape; the later parts are unioned into it, giving the same
    // region a single request would.
    req->op = done == 0 ? ShapeSet : ShapeUnion;
    req->destKind = ShapeKindOnTheWire(kind);
    // YXBanded tells the server the rectangles come sorted into bands, so the caller must supply
    // them in that order.
    req->ordering = YXBanded;
    req->dest = static_cast<CARD32>(window);
    req->xOff = 0;
    req->yOff = 0;
    const long bytes = static_cast<long>(part.size_bytes());
    // GetReq counted only the header's words; each 8-byte rectangle adds two more.
    req->length = static_cast<CARD16>(req->length + bytes / 4);
    Data16(dpy, reinterpret_cast<const short*>(part.data()), bytes);
    UnlockDisplay(dpy);
    SyncHandle();
    done += part.size();
  } while (done < area.size());
}

void ResetShape(::Display* dpy, const Extension& shape, Window window, ShapeKind kind) {
  LockDisplay(dpy);
  xShapeMaskReq* req;
  GetReq(ShapeMask, req);
  req->reqType = static_cast<CARD8>(shape.opcode);
  req->shapeReqType = X_ShapeMask;
  req->op = ShapeSet;
  req->destKind = ShapeKindOnTheWire(kind);
  req->dest = static_cast<CARD32>(window);
  req->xOff = 0;
  req->yOff = 0;
  // With no source mask, ShapeMask removes this kind of shape, so the window returns to its
  // unshaped default.
  req->src = None;
  UnlockDisplay(dpy);
  SyncHandle();
}

bool XFixesAtLeast(::Display* dpy, const Extension& xfixes, int major) {
  LockDisplay(dpy);
  xXFixesQueryVersionReq* req;
  GetReq(XFixesQueryVersion, req);
  req->reqType = static_cast<CARD8>(xfixes.opcode);
  req->xfixesReqType = X_XFixesQueryVersion;
  req->majorVersion = static_cast<CARD32>(major);
  req->minorVersion = 0;
  xXFixesQueryVersionReply reply{};
  bool answered = _XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xTrue) != 0;
  UnlockDisplay(dpy);
  SyncHandle();
  // Only the major version is checked; a failed query counts as too old, and WatchCompositor then
  // stops watching.
  return answered && reply.majorVersion >= static_cast<CARD32>(major);
}

void XFixesWatchSelection(::Display* dpy, const Extension& xfixes, Window root, Atom selection) {
  XESetWireToEvent(dpy, xfixes.first_event + XFixesSelectionNotify, KeepAsAnyEvent);
  LockDisplay(dpy);
  xXFixesSelectSelectionInputReq* req;
  GetReq(XFixesSelectSelectionInput, req);
  req->reqType = static_cast<CARD8>(xfixes.opcode);
  req->xfixesReqType = X_XFixesSelectSelectionInput;
  req->window = static_cast<CARD32>(root);
  req->selection = static_cast<CARD32>(selection);
  // Also watching the owner window's destruction and its client's exit means a compositor that
  // ends without giving up the selection is still noticed.
  req->eventMask = XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                   XFixesSelectionClientCloseNotifyMask;
  UnlockDisplay(dpy);
  SyncHandle();
}

}  // namespace platform::display::x11
