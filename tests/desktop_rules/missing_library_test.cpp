// A backend's libraries are opened when it is chosen: one that is missing, broken or without a
// function the backend calls ends the real program as a display that cannot be opened does
// (exit code 0, one line on standard error saying why), not with the loader's crash; and the
// other backend's libraries are never loaded at all.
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

// A display number with no server behind it, and a compositor's name with none in the folder.
constexpr const char* kNoServer = ":4999";
constexpr const char* kNoCompositor = "stripband-nowhere";

enum class Library {
  kNone,              // the system's libraries only
  kWithoutFunctions,  // the stand-in library
  kNotALibrary,       // a file that is no library at all
};

struct LibraryCase {
  const char* name;
  const char* soname;
  Library library;
  // The one line expected, after "stripband: "; for a file that is no library and that the
  // backend opens, its start, the loader's own words naming the file following it.
  std::string said;
  bool loader_names_file = false;
};
void PrintTo(const LibraryCase& c, std::ostream* out) { *out << c.name; }

class BandWithBrokenLibrary : public ::testing::TestWithParam<LibraryCase> {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/stripband-libraries-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the band on `display` with the case's library in place and checks how it ended.
  void Check(const std::vector<std::string>& display) {
    const LibraryCase& c = GetParam();
    if (c.library == Library::kWithoutFunctions) {
      fs::copy_file(STRIPBAND_LIBRARY_WITHOUT_FUNCTIONS, folder_ / c.soname);
    } else if (c.library == Library::kNotALibrary) {
      std::ofstream(folder_ / c.soname) << "not a shared library\n";
    }
    const fs::path err = folder_ / "band.err";
    std::vector<std::string> environment = display;
    environment.push_back("LD_LIBRARY_PATH=" + folder_.string());
    Child band({STRIPBAND_BINARY}, environment, err.string());
    auto status = band.WaitForExit();
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
    EXPECT_EQ(status->code, 0);
    const std::string said = ReadText(err);
    EXPECT_EQ(CountLines(said), 1) << said;
    const std::string expected = "stripband: " + c.said;
    if (!c.loader_names_file) {
      EXPECT_EQ(said, expected + "\n");
    } else {
      EXPECT_EQ(said.substr(0, expected.size()), expected) << said;
      EXPECT_NE(said.find((folder_ / c.soname).string() + ": "), std::string::npos) << said;
    }
  }

  fs::path folder_;
};

auto CaseName = [](const auto& info) { return std::string(info.param.name); };

#ifdef STRIPBAND_X11
class X11BandWithBrokenLibrary : public BandWithBrokenLibrary {};

TEST_P(X11BandWithBrokenLibrary, EndsAsADisplayThatCannotBeOpened) {
  Check({"STRIPBAND_DISPLAY=x11", std::string("DISPLAY=") + kNoServer, "WAYLAND_DISPLAY"});
}

const std::string kNoX11Server = std::string("cannot open display ") + kNoServer;

INSTANTIATE_TEST_SUITE_P(
    X11, X11BandWithBrokenLibrary,
    ::testing::Values(
        // The yardstick: every library in place, no server.
        LibraryCase{"NoServer", "", Library::kNone, kNoX11Server},
        LibraryCase{"Xlib", "libX11.so.6", Library::kWithoutFunctions,
                    "cannot open display: libX11.so.6 has no XChangeProperty"},
        LibraryCase{"XlibNotALibrary", "libX11.so.6", Library::kNotALibrary,
                    "cannot open display: ", true},
        // Never loaded on X11: the band gets as far as the server, as with every library. The
        // Shape and RandR requests are the backend's own.
        LibraryCase{"XextUnused", "libXext.so.6", Library::kNotALibrary, kNoX11Server},
        LibraryCase{"XrandrUnused", "libXrandr.so.2", Library::kNotALibrary, kNoX11Server},
        LibraryCase{"WaylandClientUnused", "libwayland-client.so.0", Library::kNotALibrary,
                    kNoX11Server}),
    CaseName);
#endif

#ifdef STRIPBAND_WAYLAND
class WaylandBandWithBrokenLibrary : public BandWithBrokenLibrary {};

TEST_P(WaylandBandWithBrokenLibrary, EndsAsADisplayThatCannotBeOpened) {
  // An empty runtime folder of its own: no compositor answers there.
  Check({"STRIPBAND_DISPLAY=wayland", std::string("WAYLAND_DISPLAY=") + kNoCompositor,
         "XDG_RUNTIME_DIR=" + folder_.string(), "DISPLAY"});
}

const std::string kNoWaylandCompositor =
    std::string("cannot open display: no Wayland compositor at ") + kNoCompositor;

INSTANTIATE_TEST_SUITE_P(
    Wayland, WaylandBandWithBrokenLibrary,
    ::testing::Values(
        LibraryCase{"NoCompositor", "", Library::kNone, kNoWaylandCompositor},
        LibraryCase{"WaylandClient", "libwayland-client.so.0", Library::kWithoutFunctions,
                    "cannot open display: libwayland-client.so.0 has no wl_display_cancel_read"},
        LibraryCase{"WaylandClientNotALibrary", "libwayland-client.so.0", Library::kNotALibrary,
                    "cannot open display: ", true},
        // Opened at the first key and the first cursor, never before the compositor answers.
        LibraryCase{"XkbcommonUnused", "libxkbcommon.so.0", Library::kNotALibrary,
                    kNoWaylandCompositor},
        LibraryCase{"WaylandCursorUnused", "libwayland-cursor.so.0", Library::kNotALibrary,
                    kNoWaylandCompositor},
        LibraryCase{"XlibUnused", "libX11.so.6", Library::kNotALibrary, kNoWaylandCompositor}),
    CaseName);
#endif

}  // namespace
}  // namespace stripband::testing
