// wayland-minimal: the least a Wayland client does to show what stripband shows, as the
// yardstick for its start-up on a compositor with the layer shell (scripts/measure-wayland).
// One layer surface on the overlay layer, 1920 × 50 at (0, 511), whose buffer is a premultiplied
// picture (yellow at 120/255 with a dark line on row 3); then it waits for events until it is
// killed.
//
// `wayland-minimal carry` also takes the pointer on its surface and does the band's carry job
// as simply as it can be done: a left press picks it up, the next puts it down, and while it is
// carried each motion moves the layer surface (its top margin) so that the pointer keeps its
// offset from the top; the yardstick for what a carry costs the compositor
// (scripts/measure-compositor-cost) and for how fast a carry may go (scripts/measure-carry-
// wayland). It takes the pointer where the band's client area is, below its 4-row border, and
// keeps 16 rows above a carried pointer as the band does: the same 12 rows of margin for a step
// that comes before the compositor has the surface's last move.
#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

// NOTE: the generated header names a parameter `namespace`, which C allows.
#include "wlr-layer-shell-unstable-v1-client.h"

enum { kWidth = 1920, kHeight = 50, kTop = 511, kAlpha = 120, kBorder = 4, kCarriedAbove = 16 };

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct zwlr_layer_shell_v1* layer_shell;
static struct wl_seat* seat;
static int configured;
static int carry_mode;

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
  } else if (carry_mode && !seat && strcmp(interface, wl_seat_interface.name) == 0) {
    // Version 5: the pointer's events come in frames.
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 5);
  }
}
static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener kRegistry = {Global, GlobalRemove};

static void Configure(void* data, struct zwlr_layer_surface_v1* layer, uint32_t serial,
                      uint32_t width, uint32_t height) {
  (void)data;
  (void)width;
  (void)height;
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  configured = 1;
}
static void Closed(void* data, struct zwlr_layer_surface_v1* layer) {
  (void)data;
  (void)layer;
  _exit(0);
}
static const struct zwlr_layer_surface_v1_listener kLayer = {Configure, Closed};

// --- The carry ---------------------------------------------------------------------------------

static struct wl_surface* surface;
static struct zwlr_layer_surface_v1* layer;
static struct wl_pointer* pointer;
static int top = kTop;    // the margin last committed
static double pointer_y;  // on the surface
static int carried, grab_y;

static int spoke;  // the pointer frame under way told a position

static void PointerEnter(void* data, struct wl_pointer* p, uint32_t serial, struct wl_surface* s,
                         wl_fixed_t x, wl_fixed_t y) {
  (void)data;
  (void)p;
  (void)serial;
  (void)s;
  (void)x;
  spoke = 1;
  pointer_y = wl_fixed_to_double(y);
}
static void PointerLeave(void* data, struct wl_pointer* p, uint32_t serial, struct wl_surface* s) {
  (void)data;
  (void)p;
  (void)serial;
  (void)s;
}
// The margin the compositor counts positions from: each commit's, once the answer to a sync
// sent after it comes (the motions it sent before that commit come before the answer).
static int shown_top = kTop;
static void Synced(void* data, struct wl_callback* callback, uint32_t serial) {
  (void)serial;
  shown_top = (int)(intptr_t)data;
  wl_callback_destroy(callback);
}
static const struct wl_callback_listener kSynced = {Synced};
static struct wl_display* display;

static void Follow(void) {
  if (!carried) return;
  int screen_y = shown_top + (int)pointer_y;
  if (screen_y - grab_y == top) return;
  top = screen_y - grab_y;
  zwlr_layer_surface_v1_set_margin(layer, top, 0, 0, 0);
  wl_surface_commit(surface);
  wl_callback_add_listener(wl_display_sync(display), &kSynced, (void*)(intptr_t)top);
}
static void PointerMotion(void* data, struct wl_pointer* p, uint32_t time, wl_fixed_t x,
                          wl_fixed_t y) {
  (void)data;
  (void)p;
  (void)time;
  (void)x;
  spoke = 1;
  pointer_y = wl_fixed_to_double(y);
  Follow();
}
// NOTE: a compositor leaves out a motion whose position on the surface equals the last one
// sent, as when the surface moved with the pointer, and sends the frame alone.
static void PointerFrame(void* data, struct wl_pointer* p) {
  (void)data;
  (void)p;
  if (!spoke) Follow();
  spoke = 0;
}
static void PointerButton(void* data, struct wl_pointer* p, uint32_t serial, uint32_t time,
                          uint32_t button, uint32_t state) {
  (void)data;
  (void)p;
  (void)serial;
  (void)time;
  spoke = 1;
  if (button != BTN_LEFT || state != WL_POINTER_BUTTON_STATE_PRESSED) return;
  carried = !carried;
  grab_y = kCarriedAbove;
}
static void PointerAxis(void* data, struct wl_pointer* p, uint32_t time, uint32_t axis,
                        wl_fixed_t value) {
  (void)data;
  (void)p;
  (void)time;
  (void)axis;
  (void)value;
}
static void AxisSource(void* data, struct wl_pointer* p, uint32_t source) {
  (void)data;
  (void)p;
  (void)source;
}
static void AxisStop(void* data, struct wl_pointer* p, uint32_t time, uint32_t axis) {
  (void)data;
  (void)p;
  (void)time;
  (void)axis;
}
static void AxisDiscrete(void* data, struct wl_pointer* p, uint32_t axis, int32_t discrete) {
  (void)data;
  (void)p;
  (void)axis;
  (void)discrete;
}
static const struct wl_pointer_listener kPointer = {
    .enter = PointerEnter,
    .leave = PointerLeave,
    .motion = PointerMotion,
    .button = PointerButton,
    .axis = PointerAxis,
    .frame = PointerFrame,
    .axis_source = AxisSource,
    .axis_stop = AxisStop,
    .axis_discrete = AxisDiscrete,
};

static void SeatCapabilities(void* data, struct wl_seat* s, uint32_t capabilities) {
  (void)data;
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
    pointer = wl_seat_get_pointer(s);
    wl_pointer_add_listener(pointer, &kPointer, NULL);
  }
}
static void SeatName(void* data, struct wl_seat* s, const char* name) {
  (void)data;
  (void)s;
  (void)name;
}
static const struct wl_seat_listener kSeat = {.capabilities = SeatCapabilities, .name = SeatName};

static uint32_t Premultiplied(unsigned r, unsigned g, unsigned b) {
  return (uint32_t)kAlpha << 24 | (r * kAlpha / 255) << 16 | (g * kAlpha / 255) << 8 |
         (b * kAlpha / 255);
}

int main(int argc, char** argv) {
  carry_mode = argc > 1 && strcmp(argv[1], "carry") == 0;
  display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wayland-minimal: cannot connect to the compositor\n");
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, NULL);
  wl_display_roundtrip(display);
  if (!compositor || !shm || !layer_shell) {
    fprintf(stderr, "wayland-minimal: the compositor has no layer shell\n");
    return 1;
  }
  if (carry_mode && !seat) {
    fprintf(stderr, "wayland-minimal: the compositor has no seat\n");
    return 1;
  }
  if (seat) wl_seat_add_listener(seat, &kSeat, NULL);
  surface = wl_compositor_create_surface(compositor);
  if (carry_mode) {
    struct wl_region* client = wl_compositor_create_region(compositor);
    wl_region_add(client, 0, kBorder, kWidth, kHeight - kBorder);
    wl_surface_set_input_region(surface, client);
    wl_region_destroy(client);
  }
  layer = zwlr_layer_shell_v1_get_layer_surface(
      layer_shell, surface, NULL, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "wayland-minimal");
  zwlr_layer_surface_v1_add_listener(layer, &kLayer, NULL);
  zwlr_layer_surface_v1_set_anchor(
      layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
  zwlr_layer_surface_v1_set_size(layer, kWidth, kHeight);
  zwlr_layer_surface_v1_set_margin(layer, kTop, 0, 0, 0);
  zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
  wl_surface_commit(surface);

  // The picture, drawn while the compositor answers.
  size_t size = (size_t)kWidth * kHeight * 4;
  int fd = memfd_create("wayland-minimal", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)size) != 0) return 1;
  uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return 1;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    pixels[i] = i / kWidth == 3 ? Premultiplied(40, 40, 40) : Premultiplied(255, 255, 0);
  }
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
  struct wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, kWidth * 4, WL_SHM_FORMAT_ARGB8888);

  while (!configured && wl_display_dispatch(display) >= 0) {
  }
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, kWidth, kHeight);
  wl_surface_commit(surface);
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
