// xkbcommon and libwayland-cursor, opened when the backend first needs them (the first key, the
// first cursor) rather than at start: neither is on the way to the band's first picture, and an
// X11 band never needs them.
//
// Each function is a pointer in platform::display::wayland under the library's own name: an
// unqualified call there finds it before the library's declaration, so calls read as the
// library's. The libraries are not linked: a call missing from these lists fails to link.
#pragma once

#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

#include "os/shared_library.h"

#define STRIPBAND_XKBCOMMON_FUNCTIONS(F) \
  F(xkb_context_new)                     \
  F(xkb_context_unref)                   \
  F(xkb_keymap_key_get_syms_by_level)    \
  F(xkb_keymap_new_from_string)          \
  F(xkb_keymap_unref)                    \
  F(xkb_state_key_get_layout)            \
  F(xkb_state_key_get_one_sym)           \
  F(xkb_state_key_get_utf32)             \
  F(xkb_state_new)                       \
  F(xkb_state_unref)                     \
  F(xkb_state_update_mask)

#define STRIPBAND_WAYLAND_CURSOR_FUNCTIONS(F) \
  F(wl_cursor_image_get_buffer)               \
  F(wl_cursor_theme_destroy)                  \
  F(wl_cursor_theme_get_cursor)               \
  F(wl_cursor_theme_load)

namespace platform::display::wayland {

STRIPBAND_XKBCOMMON_FUNCTIONS(STRIPBAND_IMPORTED_POINTER)
STRIPBAND_WAYLAND_CURSOR_FUNCTIONS(STRIPBAND_IMPORTED_POINTER)

// Each opens its library and fills in its pointers above; once is enough for the process. On
// failure says why in `why_not`, in the loader's words.
bool LoadXkbcommon(std::string* why_not);
bool LoadWaylandCursor(std::string* why_not);

}  // namespace platform::display::wayland
