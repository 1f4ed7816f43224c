// wayland-time-to-screen X Y PROGRAM [ARGUMENT...]
//
// Starts PROGRAM on $WAYLAND_DISPLAY, a compositor with wlr-screencopy, and prints the time in
// milliseconds from the start until pixel (X, Y) of the first output turned yellow (red above
// blue by more than 40), as the compositor's screen copies show it. Then it stops the program.
// Copies are taken one after the other, each of the next frame the compositor draws, so the
// time is late by up to one frame of the output's refresh. Exits 1, printing why, when the
// pixel does not turn within 10 seconds.
#define _GNU_SOURCE
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-screencopy-unstable-v1-client.h"

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

static struct wl_shm* shm;
static struct wl_output* output;
static struct zwlr_screencopy_manager_v1* screencopy;

static void Global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  if (strcmp(interface, wl_shm_interface.name) == 0) {
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, wl_output_interface.name) == 0 && !output) {
    output = wl_registry_bind(registry, name, &wl_output_interface, 1);
  } else if (strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
    screencopy = wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface,
                                  version < 3 ? version : 3);
  }
}
static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener kRegistry = {Global, GlobalRemove};

// One copy of the probed pixel: its buffer, and how the copy went.
static struct {
  uint32_t format, width, height, stride;
  int offered, done, failed;
  struct wl_buffer* buffer;
  uint32_t* pixels;
  size_t size;
} copy;

static void Buffer(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t format,
                   uint32_t width, uint32_t height, uint32_t stride) {
  (void)data;
  (void)frame;
  if (copy.offered) return;
  copy.format = format;
  copy.width = width;
  copy.height = height;
  copy.stride = stride;
  copy.offered = 1;
}
static void Flags(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t flags) {
  (void)data;
  (void)frame;
  (void)flags;
}
static void Ready(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t sec_hi,
                  uint32_t sec_lo, uint32_t nsec) {
  (void)data;
  (void)frame;
  (void)sec_hi;
  (void)sec_lo;
  (void)nsec;
  copy.done = 1;
}
static void Failed(void* data, struct zwlr_screencopy_frame_v1* frame) {
  (void)data;
  (void)frame;
  copy.failed = 1;
}
static void Damage(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t x, uint32_t y,
                   uint32_t width, uint32_t height) {
  (void)data;
  (void)frame;
  (void)x;
  (void)y;
  (void)width;
  (void)height;
}
static void Dmabuf(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t format,
                   uint32_t width, uint32_t height) {
  (void)data;
  (void)frame;
  (void)format;
  (void)width;
  (void)height;
}
static void BufferDone(void* data, struct zwlr_screencopy_frame_v1* frame) {
  (void)data;
  (void)frame;
}
static const struct zwlr_screencopy_frame_v1_listener kFrame = {Buffer, Flags,  Ready,     Failed,
                                                                Damage, Dmabuf, BufferDone};

// Whether the pixel at (x, y) is yellow now; -1 when the copy failed.
static int Yellow(struct wl_display* display, int x, int y) {
  struct zwlr_screencopy_frame_v1* frame =
      zwlr_screencopy_manager_v1_capture_output_region(screencopy, 0, output, x, y, 1, 1);
  zwlr_screencopy_frame_v1_add_listener(frame, &kFrame, NULL);
  copy.offered = copy.done = copy.failed = 0;
  while (!copy.offered && !copy.failed && wl_display_dispatch(display) >= 0) {
  }
  if (!copy.offered) return -1;
  size_t size = (size_t)copy.stride * copy.height;
  if (!copy.buffer || size != copy.size) {
    int fd = memfd_create("wayland-time-to-screen", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0) return -1;
    copy.pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
    copy.buffer = wl_shm_pool_create_buffer(pool, 0, (int32_t)copy.width, (int32_t)copy.height,
                                            (int32_t)copy.stride, copy.format);
    wl_shm_pool_destroy(pool);
    close(fd);
    copy.size = size;
  }
  zwlr_screencopy_frame_v1_copy(frame, copy.buffer);
  while (!copy.done && !copy.failed && wl_display_dispatch(display) >= 0) {
  }
  zwlr_screencopy_frame_v1_destroy(frame);
  if (!copy.done) return -1;
  uint32_t pixel = copy.pixels[0];
  int red = pixel >> 16 & 0xFF, blue = pixel & 0xFF;
  // The formats whose red and blue are the other way round.
  if (copy.format == WL_SHM_FORMAT_XBGR8888 || copy.format == WL_SHM_FORMAT_ABGR8888) {
    int swap = red;
    red = blue;
    blue = swap;
  }
  return red - blue > 40;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: wayland-time-to-screen X Y PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  int x = atoi(argv[1]), y = atoi(argv[2]);
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wayland-time-to-screen: cannot connect to the compositor\n");
    return 2;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, NULL);
  wl_display_roundtrip(display);
  if (!shm || !output || !screencopy) {
    fprintf(stderr, "wayland-time-to-screen: the compositor offers no screen copies\n");
    return 2;
  }
  // A band that was just stopped may still be on the screen until the compositor redraws.
  double settle = Now();
  int yellow;
  while ((yellow = Yellow(display, x, y)) == 1 && Now() - settle < 5e3) {
  }
  if (yellow != 0) {
    fprintf(stderr, "wayland-time-to-screen: %s\n",
            yellow < 0 ? "the screen copy failed" : "the pixel is yellow before the start");
    return 2;
  }

  double start = Now();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  double shown = -1;
  while (shown < 0 && Now() - start < 10e3) {
    if (Yellow(display, x, y) == 1) shown = Now() - start;
  }
  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  if (shown < 0) {
    fprintf(stderr, "wayland-time-to-screen: the pixel did not turn yellow\n");
    return 1;
  }
  printf("%.1f\n", shown);
  return 0;
}
