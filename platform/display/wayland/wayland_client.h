// libwayland-client, opened once the Wayland backend is chosen (LoadWaylandClient) rather than
// linked: a band on X11 never loads it, nor the libffi it brings. The core protocol's interfaces
// are the backend's own, generated from the installed description, as are the shells'.
//
// As in wayland_library.h, each function is a pointer in platform::display::wayland under the
// library's own name. The protocol headers' inline requests call six of them from the global
// namespace, so those six are also macros onto the pointers, defined before the headers are
// read: include this before any protocol header. The library is not linked: a call missing
// here fails to link.
#pragma once

#include <wayland-client-core.h>

#include <string>

#include "os/shared_library.h"

#define STRIPBAND_WAYLAND_CLIENT_FUNCTIONS(F) \
  F(wl_display_cancel_read)                   \
  F(wl_display_connect)                       \
  F(wl_display_disconnect)                    \
  F(wl_display_dispatch_pending)              \
  F(wl_display_flush)                         \
  F(wl_display_get_fd)                        \
  F(wl_display_prepare_read)                  \
  F(wl_display_read_events)                   \
  F(wl_display_roundtrip)                     \
  F(wl_proxy_add_listener)                    \
  F(wl_proxy_destroy)                         \
  F(wl_proxy_get_user_data)                   \
  F(wl_proxy_get_version)                     \
  F(wl_proxy_marshal_flags)                   \
  F(wl_proxy_set_user_data)

namespace platform::display::wayland {

STRIPBAND_WAYLAND_CLIENT_FUNCTIONS(STRIPBAND_IMPORTED_POINTER)

// Opens the library and fills in the pointers above; once is enough for the process. On
// failure says why in `why_not`, in the loader's words.
bool LoadWaylandClient(std::string* why_not);

}  // namespace platform::display::wayland

#define wl_proxy_add_listener(...) ::platform::display::wayland::wl_proxy_add_listener(__VA_ARGS__)
#define wl_proxy_destroy(...) ::platform::display::wayland::wl_proxy_destroy(__VA_ARGS__)
#define wl_proxy_get_user_data(...) \
  ::platform::display::wayland::wl_proxy_get_user_data(__VA_ARGS__)
#define wl_proxy_get_version(...) ::platform::display::wayland::wl_proxy_get_version(__VA_ARGS__)
#define wl_proxy_marshal_flags(...) \
  ::platform::display::wayland::wl_proxy_marshal_flags(__VA_ARGS__)
#define wl_proxy_set_user_data(...) \
  ::platform::display::wayland::wl_proxy_set_user_data(__VA_ARGS__)

#include <wayland-client-protocol.h>
