// wayland-minimal: the least a Wayland client does to show what stripband shows, as the
// yardstick for its start-up on a compositor with the layer shell (scripts/measure-wayland).
// One layer surface on the overlay layer, 1920 × 50 at (0, 511), whose buffer is a premultiplied
// picture (yellow at 120/255 with a dark line on row 3); then it waits for events until it is
// killed.
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

// NOTE: the generated header names a parameter `namespace`, which C allows.
#include "wlr-layer-shell-unstable-v1-client.h"

enum { kWidth = 1920, kHeight = 50, kTop = 511, kAlpha = 120 };

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct zwlr_layer_shell_v1* layer_shell;
static int configured;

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

static uint32_t Premultiplied(unsigned r, unsigned g, unsigned b) {
  return (uint32_t)kAlpha << 24 | (r * kAlpha / 255) << 16 | (g * kAlpha / 255) << 8 |
         (b * kAlpha / 255);
}

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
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
  struct wl_surface* surface = wl_compositor_create_surface(compositor);
  struct zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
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
