// stripband-test-window: a plain native client of $WAYLAND_DISPLAY in one colour, for desktops
// whose own clients cannot be had in the tests (KDE's headless KWin has no wallpaper, and foot
// dies on its virtual output).
//
//   stripband-test-window desktop RRGGBB   a layer surface on the background layer over the
//                                          whole output: the desktop's wallpaper
//   stripband-test-window window RRGGBB    an ordinary window (xdg toplevel), maximised
//
// It shows its colour until it is stopped, and ends with 1 when the compositor lacks what it
// needs or closes it.
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-layer-shell-unstable-v1-client.h"
#include "xdg-shell-client.h"

// Shows one solid colour on a Wayland surface until the process is stopped, either as a background
// layer surface over the whole output or as a maximised toplevel. main binds the needed globals in
// one roundtrip through Global, gives the surface its role, and commits it with no buffer. The
// dispatch loop then delivers configures, and each one is acknowledged and handed to Draw, which
// reads the shared width, height and colour globals. For a toplevel, ToplevelConfigure only
// records the size, and the xdg_surface configure that follows does the drawing.
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct zwlr_layer_shell_v1* layer_shell;
static struct xdg_wm_base* wm_base;
static struct wl_surface* surface;
// Holds only the low 24 bits; Draw adds the alpha byte.
static uint32_t colour;
static int32_t width, height;
// The size of the last buffer handed over. Both are 0 until the first draw, so the first configure
// always builds a buffer.
static int drawn_width, drawn_height;

static void Global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    layer_shell = wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  }
}
static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener kRegistry = {Global, GlobalRemove};

// A new buffer of the configured size in the one colour, committed at once.
static void Draw(void) {
  // A size of 0 leaves the choice to the client, and 1920x1080 is used then. For example, a
  // toplevel configure of 0x0 gives a 1920x1080 buffer.
  int w = width > 0 ? width : 1920, h = height > 0 ? height : 1080;
  // When the size is unchanged the attached buffer stays, so a bare commit is enough to follow the
  // acknowledged configure.
  if (w == drawn_width && h == drawn_height) {
    wl_surface_commit(surface);
    return;
  }
  // Four bytes per XRGB8888 pixel, computed in size_t. For example, 1920 * 1080 * 4 = 8294400
  // bytes.
  size_t size = (size_t)w * h * 4;
  int fd = memfd_create("stripband-test-window", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)size) != 0) exit(1);
  uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) exit(1);
  // The top byte is ignored by XRGB8888, and only the low 24 bits come from the colour.
  for (size_t i = 0; i < (size_t)w * h; ++i) pixels[i] = 0xFF000000u | colour;
  // The mapping is only needed to fill the pixels; the fd still holds the contents for the pool.
  munmap(pixels, size);
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
  struct wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory, so the pool and the fd can go once the buffer exists.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, w, h);
  wl_surface_commit(surface);
  wl_buffer_destroy(buffer);  // the compositor keeps what it was given
  drawn_width = w;
  drawn_height = h;
}

static void LayerConfigure(void* data, struct zwlr_layer_surface_v1* layer, uint32_t serial,
                           uint32_t w, uint32_t h) {
  (void)data;
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  // The surface is anchored to all four edges with no size requested, so this is the output's
  // size.
  width = (int32_t)w;
  height = (int32_t)h;
  Draw();
}
static void LayerClosed(void* data, struct zwlr_layer_surface_v1* layer) {
  (void)data;
  (void)layer;
  exit(1);
}
static const struct zwlr_layer_surface_v1_listener kLayer = {LayerConfigure, LayerClosed};

static void Ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  // Without a pong the compositor may judge the client unresponsive.
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener kWmBase = {Ping};

static void SurfaceConfigure(void* data, struct xdg_surface* xdg, uint32_t serial) {
  (void)data;
  xdg_surface_ack_configure(xdg, serial);
  Draw();
}
static const struct xdg_surface_listener kXdgSurface = {SurfaceConfigure};

static void ToplevelConfigure(void* data, struct xdg_toplevel* toplevel, int32_t w, int32_t h,
                              struct wl_array* states) {
  (void)data;
  (void)toplevel;
  (void)states;
  // Drawing waits for the xdg_surface configure that ends this configure sequence.
  width = w;
  height = h;
}
static void ToplevelClose(void* data, struct xdg_toplevel* toplevel) {
  (void)data;
  (void)toplevel;
  exit(1);
}
static const struct xdg_toplevel_listener kToplevel = {ToplevelConfigure, ToplevelClose};

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "desktop") != 0 && strcmp(argv[1], "window") != 0)) {
    fprintf(stderr, "usage: stripband-test-window desktop|window RRGGBB\n");
    return 2;
  }
  // Text that does not parse gives 0, which is black. Bits above 24 are dropped, so "1FF0000"
  // gives 0xFF0000.
  colour = (uint32_t)strtoul(argv[2], NULL, 16) & 0xFFFFFFu;
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "stripband-test-window: cannot connect to the compositor\n");
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, NULL);
  // This one roundtrip delivers the registry's globals, so the checks below can see which were
  // bound.
  wl_display_roundtrip(display);
  int desktop = strcmp(argv[1], "desktop") == 0;
  if (!compositor || !shm || (desktop ? !layer_shell : !wm_base)) {
    fprintf(stderr, "stripband-test-window: the compositor lacks %s\n",
            desktop ? "the layer shell" : "xdg-shell");
    return 1;
  }
  surface = wl_compositor_create_surface(compositor);
  if (desktop) {
    struct zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
        layer_shell, surface, NULL, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "stripband-test-desktop");
    zwlr_layer_surface_v1_add_listener(layer, &kLayer, NULL);
    zwlr_layer_surface_v1_set_anchor(
        layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // With -1 the surface is not moved aside for other surfaces' exclusive zones and keeps the
    // whole output.
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
  } else {
    xdg_wm_base_add_listener(wm_base, &kWmBase, NULL);
    struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg, &kXdgSurface, NULL);
    struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
    xdg_toplevel_add_listener(toplevel, &kToplevel, NULL);
    xdg_toplevel_set_title(toplevel, "stripband-test-window");
    xdg_toplevel_set_maximized(toplevel);
  }
  // This first commit carries no buffer and asks the compositor for the first configure, which
  // must come before any buffer is attached.
  wl_surface_commit(surface);
  // Runs until dispatch fails. A close from the compositor leaves through exit(1) in its handler
  // instead.
  while (wl_display_dispatch(display) >= 0) {
  }
  // Reached only when the connection to the compositor fails.
  return 0;
}
