// The X11 backend's libraries are opened when it is chosen: one that is missing, broken or
// without a function the backend calls ends the real program as a display that cannot be
// opened does (exit code 0, one line on standard error saying why), not with the loader's crash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"

namespace stripband::testing {
namespace {

namespace fs = std::filesystem;

// A display number with no server behind it.
constexpr const char* kNoServer = ":4999";

struct LibraryCase {
  const char* name;
  const char* soname;      // put in the library folder; none: the system's libraries only
  bool without_functions;  // the stand-in library; otherwise a file that is no library at all
  // The one line expected, after "stripband: "; for a file that is no library, its start, the
  // loader's own words naming the file following it.
  std::string said;
};

class BandWithBrokenLibrary : public ::testing::TestWithParam<LibraryCase> {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/stripband-libraries-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_P(BandWithBrokenLibrary, EndsAsADisplayThatCannotBeOpened) {
  const LibraryCase& c = GetParam();
  if (*c.soname) {
    if (c.without_functions) {
      fs::copy_file(STRIPBAND_LIBRARY_WITHOUT_FUNCTIONS, folder_ / c.soname);
    } else {
      std::ofstream(folder_ / c.soname) << "not a shared library\n";
    }
  }
  const fs::path err = folder_ / "band.err";
  Child band({STRIPBAND_BINARY},
             {"STRIPBAND_DISPLAY=x11", std::string("DISPLAY=") + kNoServer, "WAYLAND_DISPLAY",
              "LD_LIBRARY_PATH=" + folder_.string()},
             err.string());
  auto status = band.WaitForExit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  const std::string said = ReadText(err);
  EXPECT_EQ(CountLines(said), 1) << said;
  const std::string expected = "stripband: " + c.said;
  if (c.without_functions || !*c.soname) {
    EXPECT_EQ(said, expected + "\n");
  } else {
    EXPECT_EQ(said.substr(0, expected.size()), expected) << said;
    EXPECT_NE(said.find((folder_ / c.soname).string() + ": "), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(
    X11, BandWithBrokenLibrary,
    ::testing::Values(
        // The yardstick: every library in place, no server.
        LibraryCase{"NoServer", "", false, std::string("cannot open display ") + kNoServer},
        LibraryCase{"Xlib", "libX11.so.6", true,
                    "cannot open display: libX11.so.6 has no XChangeProperty"},
        LibraryCase{"XlibNotALibrary", "libX11.so.6", false, "cannot open display: "},
        LibraryCase{"Xext", "libXext.so.6", true,
                    "cannot open display: libXext.so.6 has no XShapeCombineMask"},
        LibraryCase{"Xrandr", "libXrandr.so.2", true,
                    "cannot open display: libXrandr.so.2 has no XRRFreeMonitors"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stripband::testing
