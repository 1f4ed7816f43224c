// The Wayland backend: each shown surface is a subsurface of a layer surface of one clear pixel
// at the output's top-left corner, on the compositor's overlay layer.
//
// Start with OpenWaylandDisplay (wayland_display.cpp), then WaylandDisplay's Commit
// (wayland_window.cpp: how a Win32 window becomes a subsurface at its screen point, its picture
// in a shared-memory buffer; the subsurface takes input where the picture's alpha is above 0),
// then the listeners (wayland_events.cpp: how pointer and keyboard events become raw input at
// screen points); the class itself is in wayland_backend.h. It needs a compositor with
// wlr-layer-shell: sway and the other wlroots compositors, KDE Plasma, COSMIC.
#pragma once

#include <memory>
#include <string>

#include "display/display.h"

namespace platform::display {

// Connects to $WAYLAND_DISPLAY. On failure (not set, no compositor, no layer shell) returns
// null and says why in `why_not`, a sentence for standard error.
std::unique_ptr<Display> OpenWaylandDisplay(std::string* why_not);

}  // namespace platform::display
