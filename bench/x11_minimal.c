// x11-minimal: the least an Xlib program does to show what stripband shows, as the yardstick
// for its start-up (scripts/measure-x11). One 32-bit ARGB window, 1920 × 50 at (0, 511), whose
// background is a premultiplied picture (yellow at 120/255 with a dark line on row 3), mapped
// and raised; then it waits for events until it is killed.
//
// `x11-minimal-png PNG`, built from this file with X11_MINIMAL_PNG, first decodes PNG with
// libpng's simplified API and shows its top 50 rows instead: the yardstick for a program that
// must decode a stored picture before showing it. x11-minimal itself does not load libpng.
//
// `x11-minimal carry` does the band's carry job as simply as it can be done: it asks a window
// manager, as the band does, for no decorations, its own place and size, and a place above
// other windows; a left press picks it up, the next puts it down, and while it is carried it
// holds the pointer (a grab) and each motion moves the window so that the pointer keeps its
// offset from the top. The yardstick for what a carry costs the compositor
// (scripts/measure-compositor-cost-x11).
//
// `x11-minimal-shaped PATTERN`, built from this file with X11_MINIMAL_SHAPED, carries the same
// window with a bounding shape in an ordered pattern, as a desktop without a compositing manager
// would show a see-through window: `checker1` and `checker2` (a checkerboard of 1 × 1 or 2 × 2
// squares), `stripes` (every third column), `rows` (every third row), `pairs` (the band's own
// pattern), or `half32`, `half128` and `half512` (the left half of every 32, 128 or 512
// columns), with an input-only window over it that takes the pointer in its holes and moves with
// it. The candidates the band's own pattern is measured beside
// (scripts/measure-see-through-cost).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifdef X11_MINIMAL_SHAPED
#include <X11/extensions/shape.h>
#endif
#ifdef X11_MINIMAL_PNG
#include <png.h>
#include <sys/mman.h>
#endif
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kWidth = 1920, kHeight = 50, kTop = 511, kAlpha = 120 };

#ifndef X11_MINIMAL_PNG
static uint32_t Premultiplied(unsigned r, unsigned g, unsigned b) {
  return (uint32_t)kAlpha << 24 | (r * kAlpha / 255) << 16 | (g * kAlpha / 255) << 8 |
         (b * kAlpha / 255);
}
#endif

#ifdef X11_MINIMAL_PNG
// The top rows of the PNG file at `path`, premultiplied and at kAlpha, over `pixels`.
static int Decode(const char* path, uint32_t* pixels) {
  png_image png = {0};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return 0;
  png.format = PNG_FORMAT_BGRA;
  // Its pages faulted in at once, as the band does for its pictures: page faults are dear on
  // virtual machines, and the yardstick should not pay more for them than the band.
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

#endif

#ifndef X11_MINIMAL_PNG
// What the band tells a window manager, so that one shows this window as it shows the band.
static void AskForTheBandsPlace(Display* x, Window window) {
  // Motif hints, flags: decorations given; decorations: none.
  Atom motif = XInternAtom(x, "_MOTIF_WM_HINTS", False);
  long hints[5] = {2, 0, 0, 0, 0};
  XChangeProperty(x, window, motif, motif, 32, PropModeReplace, (unsigned char*)hints, 5);
  XSizeHints size = {0};
  size.flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize;
  size.x = 0;
  size.y = kTop;
  size.width = size.min_width = size.max_width = kWidth;
  size.height = size.min_height = size.max_height = kHeight;
  XSetWMNormalHints(x, window, &size);
  Atom above = XInternAtom(x, "_NET_WM_STATE_ABOVE", False);
  XChangeProperty(x, window, XInternAtom(x, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  (unsigned char*)&above, 1);
}

#ifdef X11_MINIMAL_SHAPED
// Whether the pattern shows the pixel at (x, y).
static int Shows(const char* pattern, int x, int y) {
  if (strcmp(pattern, "checker1") == 0) return (x + y) % 2 == 0;
  if (strcmp(pattern, "checker2") == 0) return (x / 2 + y / 2) % 2 == 0;
  if (strcmp(pattern, "stripes") == 0) return x % 3 == 0;
  if (strcmp(pattern, "rows") == 0) return y % 3 == 0;
  // The band's own pattern, as it is shown, but moved at every motion: each pair of 16 columns
  // shows 10 together, and the dark line shows whole.
  if (strcmp(pattern, "pairs") == 0) return y == 3 || (x % 32 >= 11 && x % 32 < 21);
  // Half of every N columns: what the number of rectangles costs.
  if (strcmp(pattern, "half32") == 0) return x % 32 < 16;
  if (strcmp(pattern, "half128") == 0) return x % 128 < 64;
  if (strcmp(pattern, "half512") == 0) return x % 512 < 256;
  return -1;
}

// The pattern as the window's bounding shape, in runs row by row, YX-banded.
static int ShapeAs(Display* x, Window window, const char* pattern) {
  if (Shows(pattern, 0, 0) < 0) return 0;
  XRectangle* runs = malloc(sizeof(XRectangle) * kWidth * kHeight);
  int count = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int left = 0; left < kWidth;) {
      while (left < kWidth && !Shows(pattern, left, y)) ++left;
      int right = left;
      while (right < kWidth && Shows(pattern, right, y)) ++right;
      if (right > left) runs[count++] = (XRectangle){left, y, right - left, 1};
      left = right;
    }
  }
  // NOTE: in parts that each fit an ordinary request: libXext makes a longer one a big request
  // that Xlib on XCB sends without its big length.
  enum { kPart = 16000 };
  for (int done = 0; done < count; done += kPart) {
    XShapeCombineRectangles(x, window, ShapeBounding, 0, 0, runs + done,
                            count - done < kPart ? count - done : kPart,
                            done ? ShapeUnion : ShapeSet, YXBanded);
  }
  free(runs);
  return 1;
}
#endif

// `cover`, if any, an input-only window over `window` that takes the pointer where its shape
// lets it through, moves with it.
static void Carry(Display* x, Window window, Window cover) {
  int carried = 0, grab_y = 0, top = kTop;
  for (;;) {
    XEvent event;
    XNextEvent(x, &event);
    if (event.type == ButtonPress && event.xbutton.button == Button1) {
      carried = !carried;
      grab_y = event.xbutton.y;
      // NOTE: a window manager moves the window some time after it is asked, and the server
      // sends motions over the old place elsewhere meanwhile: the grab keeps them coming.
      if (carried) {
        XGrabPointer(x, cover ? cover : window, False, ButtonPressMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
      } else {
        XUngrabPointer(x, CurrentTime);
      }
      XFlush(x);
    } else if (event.type == MotionNotify && carried && event.xmotion.y_root - grab_y != top) {
      top = event.xmotion.y_root - grab_y;
      XMoveWindow(x, window, 0, top);
      if (cover) XMoveWindow(x, cover, 0, top);
      XFlush(x);
    }
  }
}
#endif

int main(int argc, char** argv) {
  Display* x = XOpenDisplay(NULL);
  if (!x) {
    fprintf(stderr, "x11-minimal: cannot open the display\n");
    return 1;
  }
  XVisualInfo visual;
  if (!XMatchVisualInfo(x, DefaultScreen(x), 32, TrueColor, &visual)) {
    fprintf(stderr, "x11-minimal: no 32-bit visual\n");
    return 1;
  }
  Window root = DefaultRootWindow(x);
  XSetWindowAttributes attributes = {0};
  attributes.colormap = XCreateColormap(x, root, visual.visual, AllocNone);
  attributes.border_pixel = 0;
  Window window = XCreateWindow(x, root, 0, kTop, kWidth, kHeight, 0, 32, InputOutput,
                                visual.visual, CWColormap | CWBorderPixel, &attributes);

  // Who we are, so that the measuring script finds the window.
  long pid = getpid();
  XChangeProperty(x, window, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  (unsigned char*)&pid, 1);

  uint32_t* pixels = calloc((size_t)kWidth * kHeight, sizeof(uint32_t));
#ifdef X11_MINIMAL_PNG
  if (argc < 2 || !Decode(argv[1], pixels)) {
    fprintf(stderr, "x11-minimal-png: cannot decode %s\n", argc < 2 ? "(no file given)" : argv[1]);
    return 1;
  }
#else
#ifdef X11_MINIMAL_SHAPED
  if (argc < 2 || !ShapeAs(x, window, argv[1])) {
    fprintf(stderr, "x11-minimal-shaped: no pattern %s\n", argc < 2 ? "(none given)" : argv[1]);
    return 1;
  }
  const int carry = 1;
#else
  const int carry = argc > 1 && strcmp(argv[1], "carry") == 0;
#endif
  if (carry) {
    AskForTheBandsPlace(x, window);
    XSelectInput(x, window, ButtonPressMask | PointerMotionMask);
  }
  for (int i = 0; i < kWidth * kHeight; ++i) {
    pixels[i] = i / kWidth == 3 ? Premultiplied(40, 40, 40) : Premultiplied(255, 255, 0);
  }
#endif
  XImage* image = XCreateImage(x, visual.visual, 32, ZPixmap, 0, (char*)pixels, kWidth, kHeight, 32,
                               kWidth * 4);
  // The words are in the host's byte order; Xlib converts them for the server.
  const uint16_t probe = 1;
  image->byte_order = *(const uint8_t*)&probe ? LSBFirst : MSBFirst;
  Pixmap picture = XCreatePixmap(x, window, kWidth, kHeight, 32);
  GC gc = XCreateGC(x, picture, 0, NULL);
  XPutImage(x, picture, gc, image, 0, 0, 0, 0, kWidth, kHeight);
  XSetWindowBackgroundPixmap(x, window, picture);
  XMapRaised(x, window);
  XFlush(x);

#ifndef X11_MINIMAL_PNG
  Window cover = 0;
#ifdef X11_MINIMAL_SHAPED
  // The shape's holes let the pointer through: a window over it takes it, as the band's does.
  XSetWindowAttributes over = {0};
  over.override_redirect = True;
  over.event_mask = ButtonPressMask | PointerMotionMask;
  cover = XCreateWindow(x, root, 0, kTop, kWidth, kHeight, 0, 0, InputOnly, CopyFromParent,
                        CWOverrideRedirect | CWEventMask, &over);
  XMapRaised(x, cover);
  XFlush(x);
#endif
  if (carry) Carry(x, window, cover);
#endif
  for (;;) {
    XEvent event;
    XNextEvent(x, &event);
  }
}
