// Layered windows: UpdateLayeredWindow hands the system a picture, which then decides where the
// window takes the mouse (nowhere its alpha is 0) and what the screen shows.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os/memory.h"
#include "tests/platform/test_program.h"
#include "tests/support/program_run.h"

namespace stripband::testing {
namespace {

// TestProgram's window at {100, 100, 500, 300}, without a border: the picture's (0, 0) is the
// screen's (100, 100). Its top-left quadrant, 200 × 100, has its own alpha.
constexpr int kWidth = 400, kHeight = 200;
constexpr POINT kOrigin = {100, 100};

struct Layering {
  std::string name;
  BYTE quadrant_alpha;  // the rest of the picture is opaque
  BYTE constant_alpha;
  BYTE alpha_format;
  DWORD flags;
  bool quadrant_takes_input;
  bool rest_takes_input;
};
void PrintTo(const Layering& c, std::ostream* os) { *os << c.name; }

// Makes the window layered and gives it a white picture (premultiplied) with the case's alphas.
void Present(HWND hwnd, const Layering& c) {
  SetWindowLongA(hwnd, GWL_EXSTYLE, GetWindowLongA(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -kHeight;  // top-down: memory row 0 is the picture's top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(NULL);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  auto* pixels = static_cast<DWORD*>(bits);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      DWORD alpha = x < kWidth / 2 && y < kHeight / 2 ? c.quadrant_alpha : 255;
      pixels[y * kWidth + x] = alpha * 0x01010101u;
    }
  }
  HGDIOBJ previous = SelectObject(dc, bitmap);
  SIZE size = {kWidth, kHeight};
  POINT source = {0, 0};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, c.constant_alpha, c.alpha_format};
  ReportToTest("updated",
               {UpdateLayeredWindow(hwnd, NULL, NULL, &size, dc, &source, 0, &blend, c.flags)});
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

bool Reaches(ProgramRun& run, uint64_t hwnd, int x, int y) {
  run.TakeTrace();
  run.MovePointer(x, y);
  for (const TraceEntry& entry : run.TakeTrace()) {
    if (entry.kind == TraceEntry::Kind::kDelivered && entry.hwnd == hwnd) return true;
  }
  return false;
}

class LayeredInput : public ::testing::TestWithParam<Layering> {};

TEST_P(LayeredInput, GoesWhereThePictureIsNotFullyTransparent) {
  const Layering& c = GetParam();
  ProgramRun run({}, Entry({.style = WS_POPUP, .steps = {[c](HWND hwnd) { Present(hwnd, c); }}}));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  RunStep(run, hwnd, 0);
  EXPECT_EQ(Find(run.TakeReports(), "updated"), std::vector<int64_t>{TRUE});

  // Just inside the quadrant's corner and edges, and just outside them.
  const int right = kOrigin.x + kWidth / 2, bottom = kOrigin.y + kHeight / 2;
  for (POINT point : {POINT{kOrigin.x, kOrigin.y}, POINT{right - 1, bottom - 1},
                      POINT{right - 1, kOrigin.y + 10}, POINT{kOrigin.x + 10, bottom - 1}}) {
    EXPECT_EQ(Reaches(run, hwnd, point.x, point.y), c.quadrant_takes_input)
        << "quadrant at " << point.x << ", " << point.y;
  }
  for (POINT point : {POINT{right, bottom - 1}, POINT{right - 1, bottom},
                      POINT{kOrigin.x + kWidth - 1, kOrigin.y + kHeight - 1}}) {
    EXPECT_EQ(Reaches(run, hwnd, point.x, point.y), c.rest_takes_input)
        << "the rest at " << point.x << ", " << point.y;
  }
  // Never outside the window.
  EXPECT_FALSE(Reaches(run, hwnd, kOrigin.x + kWidth, kOrigin.y + 150));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LayeredInput,
    ::testing::Values(Layering{"TransparentQuadrant", 0, 255, AC_SRC_ALPHA, ULW_ALPHA, false, true},
                      Layering{"FaintQuadrant", 1, 255, AC_SRC_ALPHA, ULW_ALPHA, true, true},
                      Layering{"TranslucentWindow", 0, 120, AC_SRC_ALPHA, ULW_ALPHA, false, true},
                      Layering{"ConstantAlphaZero", 255, 0, AC_SRC_ALPHA, ULW_ALPHA, false, false},
                      // Without a source alpha every pixel counts as opaque.
                      Layering{"NoSourceAlpha", 0, 255, 0, ULW_ALPHA, true, true},
                      // Opaque: neither the pixels' alpha nor the blend's counts.
                      Layering{"Opaque", 0, 0, AC_SRC_ALPHA, ULW_OPAQUE, true, true}),
    [](const auto& info) { return info.param.name; });

// A white 32-bit section of `width` × `height`, selected into a new DC, which is returned;
// the section in `bitmap`, and what the DC held before in `previous`.
HDC SectionDc(int width, int height, HBITMAP* bitmap, HGDIOBJ* previous = nullptr) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(NULL);
  *bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  std::fill_n(static_cast<DWORD*>(bits), width * height, 0xFFFFFFFFu);
  HGDIOBJ held = SelectObject(dc, *bitmap);
  if (previous) *previous = held;
  return dc;
}

// The update is refused for a window that is not layered, for an empty size, for a size past
// the bitmap's edges and without a bitmap; a layered window with no picture yet shows nothing
// and takes no input.
TEST(UpdateLayeredWindow, RefusesWhatItCannotShow) {
  TestProgram program{.style = WS_POPUP,
                      .steps = {[](HWND hwnd) {
                        HBITMAP bitmap;
                        HGDIOBJ previous;
                        HDC dc = SectionDc(kWidth, kHeight, &bitmap, &previous);
                        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
                        POINT source = {0, 0};
                        auto update = [&](SIZE size) {
                          return UpdateLayeredWindow(hwnd, NULL, NULL, &size, dc, &source, 0,
                                                     &blend, ULW_ALPHA);
                        };
                        ReportToTest("not layered", {update({kWidth, kHeight})});
                        SetWindowLongA(hwnd, GWL_EXSTYLE, WS_EX_LAYERED);
                        ReportToTest("empty size", {update({0, 0})});
                        ReportToTest("wider than the bitmap", {update({kWidth + 1, kHeight})});
                        ReportToTest("taller than the bitmap", {update({kWidth, kHeight + 1})});
                        SelectObject(dc, previous);
                        ReportToTest("no bitmap in the DC", {update({kWidth, kHeight})});
                        DeleteDC(dc);
                        DeleteObject(bitmap);
                      }}};
  ProgramRun run({}, Entry(program));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  RunStep(run, hwnd, 0);
  std::vector<Report> reports = run.TakeReports();
  for (const char* refused : {"not layered", "empty size", "wider than the bitmap",
                              "taller than the bitmap", "no bitmap in the DC"}) {
    EXPECT_EQ(Find(reports, refused), std::vector<int64_t>{FALSE}) << refused;
  }
  EXPECT_FALSE(Reaches(run, hwnd, 300, 200)) << "a layered window without a picture took input";
  ScreenImage screen = run.Screen();
  EXPECT_EQ(screen.At(300, 200), 0xFFFFFFu) << "a layered window without a picture showed";
}

// The update gives the window the size it names, in place and without activating it; a
// window that stops being layered and becomes so again shows nothing and takes no input until
// it is given a picture anew.
TEST(UpdateLayeredWindow, TakesItsSizeInPlaceWithoutActivatingAndIsForgottenWithTheStyle) {
  const Layering opaque{"", 255, 255, AC_SRC_ALPHA, ULW_ALPHA, true, true};
  auto relayer = [](HWND hwnd) {
    SetWindowLongA(hwnd, GWL_EXSTYLE, 0);
    SetWindowLongA(hwnd, GWL_EXSTYLE, WS_EX_LAYERED);
  };
  ProgramRun run({.other_windows = {{1000, 0, 1200, 100}}},
                 Entry({.style = WS_POPUP,
                        .rect = {100, 100, 150, 130},
                        .steps = {[opaque](HWND hwnd) { Present(hwnd, opaque); }, relayer}}));
  uint64_t hwnd = run.OnlyWindow().hwnd;
  run.ActivateOtherWindow(0);
  RunStep(run, hwnd, 0);
  WindowState window = run.OnlyWindow();
  EXPECT_FALSE(window.active) << "the update activated the window";
  EXPECT_EQ(window.rect.left, 100);
  EXPECT_EQ(window.rect.top, 100);
  EXPECT_EQ(window.rect.right, 100 + kWidth);
  EXPECT_EQ(window.rect.bottom, 100 + kHeight);
  EXPECT_TRUE(Reaches(run, hwnd, 400, 250));

  RunStep(run, hwnd, 1);
  EXPECT_FALSE(Reaches(run, hwnd, 400, 250)) << "the old picture still took input";
  EXPECT_EQ(run.Screen().At(400, 250), 0xFFFFFFu) << "the old picture still showed";
}

// The address sanitizer (gcc's macro, clang's feature) brings an allocator of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedAllocator = true;
#else
constexpr bool kSanitizedAllocator = false;
#endif
#else
constexpr bool kSanitizedAllocator = false;
#endif

long PageFaultsOfThisThread() {
  rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// The band's start-up: its artwork is freed after it is drawn onto the canvas and before the
// canvas is handed over; the window's copy of the picture then takes the artwork's memory,
// already faulted in, instead of a block of fresh pages (96 for a 384 KB picture).
TEST(UpdateLayeredWindow, CopiesThePictureIntoMemoryAFreedPictureLeft) {
  if (kSanitizedAllocator)
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed memory apart";
  constexpr int kBandWidth = 1920, kBandHeight = 50, kArtworkHeight = 80;
  TestProgram program{.style = WS_POPUP,
                      .rect = {0, 0, kBandWidth, kBandHeight},
                      .steps = {[](HWND hwnd) {
                        platform::os::KeepPicturesInTheHeap();
                        HBITMAP artwork, canvas;
                        HDC artwork_dc = SectionDc(kBandWidth, kArtworkHeight, &artwork);
                        HDC canvas_dc = SectionDc(kBandWidth, kBandHeight, &canvas);
                        DeleteDC(artwork_dc);
                        DeleteObject(artwork);
                        SetWindowLongA(hwnd, GWL_EXSTYLE, WS_EX_LAYERED);
                        SIZE size = {kBandWidth, kBandHeight};
                        POINT source = {0, 0};
                        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 120, AC_SRC_ALPHA};
                        const long before = PageFaultsOfThisThread();
                        BOOL updated = UpdateLayeredWindow(hwnd, NULL, NULL, &size, canvas_dc,
                                                           &source, 0, &blend, ULW_ALPHA);
                        ReportToTest("faults", {PageFaultsOfThisThread() - before, updated});
                        DeleteDC(canvas_dc);
                        DeleteObject(canvas);
                      }}};
  ProgramRun run({}, Entry(program));
  RunStep(run, run.OnlyWindow().hwnd, 0);
  std::optional<std::vector<int64_t>> faults = Find(run.TakeReports(), "faults");
  ASSERT_TRUE(faults && faults->size() == 2);
  EXPECT_EQ((*faults)[1], TRUE);
  EXPECT_LT((*faults)[0], 16) << "page faults taken by the copy";
}

}  // namespace
}  // namespace stripband::testing
