// wayland-minimal-png PNG: wayland-minimal (bench/wayland_minimal.c) showing the top 50 rows of
// PNG, decoded with libpng's simplified API, instead of a plain picture: the yardstick for a
// layer-shell client that must decode a stored picture before it can show it, as the band must
// decode its artwork (scripts/measure-wayland). As x11-minimal-png on X11, it decodes while the
// compositor answers its first commit, premultiplies at the band's alpha, and faults its
// buffers in at once, as the band does.
#define _GNU_SOURCE
#include <png.h>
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

// The top rows of the PNG file at `path`, premultiplied and at kAlpha, over `pixels`.
static int Decode(const char* path, uint32_t* pixels) {
  png_image png = {0};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return 0;
  png.format = PNG_FORMAT_BGRA;
  size_t size = PNG_IMAGE_SIZE(png);
  uint8_t* decoded =
      mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (decoded == MAP_FAILED || !png_image_finish_read(&png, NULL, decoded, 0, NULL)) return 0;
  for (unsigned y = 0; y < kHeight && y < png.height; ++y) {
    for (unsigned x = 0; x < kWidth && x < png.width; ++x) {
      const uint8_t* p = decoded + 4 * ((size_t)y * png.width + x);
      unsigned a = p[3] * kAlpha / 255;
      pixels[y * kWidth + x] =
          (uint32_t)a << 24 | (p[2] * a / 255) << 16 | (p[1] * a / 255) << 8 | (p[0] * a / 255);
    }
  }
  munmap(decoded, size);
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: wayland-minimal-png PNG\n");
    return 2;
  }
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wayland-minimal-png: cannot connect to the compositor\n");
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, NULL);
  wl_display_roundtrip(display);
  if (!compositor || !shm || !layer_shell) {
    fprintf(stderr, "wayland-minimal-png: the compositor has no layer shell\n");
    return 1;
  }
  struct wl_surface* surface = wl_compositor_create_surface(compositor);
  struct zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
      layer_shell, surface, NULL, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "wayland-minimal-png");
  zwlr_layer_surface_v1_add_listener(layer, &kLayer, NULL);
  zwlr_layer_surface_v1_set_anchor(
      layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
  zwlr_layer_surface_v1_set_size(layer, kWidth, kHeight);
  zwlr_layer_surface_v1_set_margin(layer, kTop, 0, 0, 0);
  zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
  wl_surface_commit(surface);
  wl_display_flush(display);

  // The picture, decoded while the compositor answers.
  size_t size = (size_t)kWidth * kHeight * 4;
  int fd = memfd_create("wayland-minimal-png", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)size) != 0) return 1;
  uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (pixels == MAP_FAILED) return 1;
  if (!Decode(argv[1], pixels)) {
    fprintf(stderr, "wayland-minimal-png: cannot decode %s\n", argv[1]);
    return 1;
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
