// The few Shape, RandR and XFixes requests the backend makes, written on Xlib's own request
// functions from the extensions' protocol: so the backend loads neither libXext nor libXrandr (nor
// the libXrender it brings), which cost every start about half a millisecond before the window
// could be mapped, and two more round trips.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <span>
#include <vector>

#include "display/display.h"

namespace platform::display::x11 {

// An extension as this server has it: the major opcode of its requests and its first event.
struct Extension {
  int opcode = 0;
  int first_event = 0;
};

// The extension of that name, when the server has it (one round trip).
std::optional<Extension> FindExtension(::Display* x, const char* name);

// --- RandR ---------------------------------------------------------------------------------

// Whether the server speaks RandR `major`.`minor` or later; asked once, as the protocol wants
// before any other RandR request.
bool RandRAtLeast(::Display* x, const Extension& randr, int major, int minor);

// Asks for the RandR events of `mask` on `window`, and has Xlib queue the two kinds it can
// send (a screen change, and a CRTC's or an output's change), which it would otherwise drop:
// each comes as an XAnyEvent of its type, which is all the backend reads of it.
void RandRSelectInput(::Display* x, const Extension& randr, Window window, unsigned mask);

struct Monitor {
  bool primary = false;
  Rect rect;  // on the root window
};

// The active monitors on `root`'s screen, in the server's order; none on a malformed answer.
std::vector<Monitor> RandRMonitors(::Display* x, const Extension& randr, Window root);

// --- Shape ---------------------------------------------------------------------------------

// A window's two shapes: where it shows (and so where beneath shows through), and where it takes
// the pointer, within the first.
enum class ShapeKind { kBounding, kInput };

// Sets `window`'s shape of that kind to the rectangles, given as YX-banded, relative to its
// corner, in as many requests as they take.
void SetShape(::Display* x, const Extension& shape, Window window, ShapeKind kind,
              std::span<const XRectangle> area);

// Gives `window` back the shape of that kind of its whole extent.
void ResetShape(::Display* x, const Extension& shape, Window window, ShapeKind kind);

// --- XFixes --------------------------------------------------------------------------------

// Whether the server speaks XFixes `major` or later; asked once, as the protocol wants before
// any other XFixes request.
bool XFixesAtLeast(::Display* x, const Extension& xfixes, int major);

// Asks for a notice whenever `selection` gets another owner or loses its owner, and has Xlib
// queue it, as an XAnyEvent of its type.
void XFixesWatchSelection(::Display* x, const Extension& xfixes, Window root, Atom selection);

}  // namespace platform::display::x11
