// `cmake --install` into a fresh prefix: the program, its desktop entry, its icons, its AppStream
// metadata and its manual page land where a Linux desktop looks for them, and say what a desktop
// needs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef STRIPBAND_BUILD_DIR
#error "STRIPBAND_BUILD_DIR must name the build tree to install from"
#endif
#ifndef STRIPBAND_VERSION
#error "STRIPBAND_VERSION must give project()'s version"
#endif

namespace stripband::testing {
namespace {

namespace fs = std::filesystem;

// Reads the file as bytes. A file that cannot be opened reads as an empty string, not an error.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Installed : public ::testing::Test {
 public:
  // Runs once for the whole suite: it installs into a fresh directory under /tmp and fails,
  // printing the install log, unless cmake exits with 0.
  static void SetUpTestSuite() {
    // mkdtemp replaces the six X's in place and creates the directory, readable only by its owner.
    char pattern[] = "/tmp/stripband-install-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    prefix_ = pattern;
    const fs::path log = prefix_ / "install.log";
    // argv is built before fork, so the child only calls open, dup2, execv and _exit, which are
    // safe between fork and exec.
    std::vector<std::string> args{STRIPBAND_CMAKE_COMMAND, "--install", STRIPBAND_BUILD_DIR,
                                  "--prefix", (prefix_ / "usr").string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
      // Both stdout and stderr of the install go to the log, so a failure shows everything cmake
      // printed.
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(out, 2);
      execv(argv[0], argv.data());
      // Reached only if execv fails. _exit leaves the child without running the parent's exit
      // handlers, and 127 is the usual status for a command that could not be run.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(log);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    // Errors are ignored so that a partial install does not fail the teardown.
    fs::remove_all(prefix_, ignored);
  }

 protected:
  static fs::path Usr() { return prefix_ / "usr"; }

 private:
  static inline fs::path prefix_;
};

TEST_F(Installed, TheProgramIsAnExecutableInBin) {
  const fs::path program = Usr() / "bin/stripband";
  ASSERT_TRUE(fs::is_regular_file(program));
  EXPECT_EQ(access(program.c_str(), X_OK), 0);
  // Compared with the built program by size, so a stripped or different binary would show up here.
  EXPECT_EQ(fs::file_size(program), fs::file_size(STRIPBAND_PROGRAM));
}

// The keys of the [Desktop Entry] group, and the names of the groups in order.
struct DesktopEntry {
  // Every group header in the file, in order.
  std::vector<std::string> groups;
  // Keys of the first group only.
  std::map<std::string, std::string> keys;
};

// Comments and blank lines are skipped, and a bracketed line opens a group. Keys are kept only
// while exactly one group has been seen, whatever its name. A repeated key overwrites the earlier
// one, and nothing is trimmed, so "Name = x" gives the key "Name ".
DesktopEntry ParseDesktopEntry(const std::string& text) {
  DesktopEntry entry;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      entry.groups.push_back(line.substr(1, line.size() - 2));
    } else if (size_t equals = line.find('=');
               equals != std::string::npos && entry.groups.size() == 1) {
      entry.keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return entry;
}

TEST_F(Installed, TheDesktopEntryStartsTheProgramByNameWithItsIcon) {
  const fs::path path = Usr() / "share/applications/stripband.desktop";
  ASSERT_TRUE(fs::is_regular_file(path));
  DesktopEntry entry = ParseDesktopEntry(ReadText(path));
  ASSERT_FALSE(entry.groups.empty());
  EXPECT_EQ(entry.groups[0], "Desktop Entry");
  const std::pair<const char*, const char*> expected[] = {
      {"Type", "Application"}, {"Name", "stripband"},      {"Exec", "stripband"},
      {"Icon", "stripband"},   {"Categories", "Utility;"},
  };
  // operator[] inserts an empty value for a missing key, so a missing key shows up as a mismatch
  // against "".
  for (auto [key, value] : expected) EXPECT_EQ(entry.keys[key], value) << key;
  // The band has its own window; no terminal is opened for it.
  EXPECT_TRUE(!entry.keys.contains("Terminal") || entry.keys["Terminal"] == "false");
}

// The icon file's one image as its bytes give it: bottom-up B, G, R, A rows after a 40-byte
// header, found through the directory entry.
uint32_t IcoPixel(const std::string& ico, int x, int y, int size) {
  // at() throws on an offset past the end, so a short file fails the test with an exception rather
  // than a read past the string.
  auto byte = [&](size_t at) { return static_cast<uint8_t>(ico.at(at)); };
  // Bytes 18 to 21 are the first directory entry's little-endian image offset: a 6-byte header,
  // then a 16-byte entry whose last four bytes hold the offset.
  const size_t offset =
      byte(18) | byte(19) << 8 | static_cast<size_t>(byte(20)) << 16 | size_t{byte(21)} << 24;
  // Rows are stored bottom-up, so row y sits at size-1-y. For size 48, pixel (0,0) is at
  // offset+40+47*48*4, which is offset+9064.
  const size_t at = offset + 40 + (static_cast<size_t>(size - 1 - y) * size + x) * 4;
  // Reorders B, G, R, A into 0xRRGGBBAA, the same packing the test builds from the PNG's RGBA
  // bytes.
  return uint32_t{byte(at + 2)} << 24 | uint32_t{byte(at + 1)} << 16 | uint32_t{byte(at)} << 8 |
         byte(at + 3);
}

TEST_F(Installed, TheIconIsIconGroupOnesImageAsA48By48PngWithAlpha) {
  const fs::path path = Usr() / "share/icons/hicolor/48x48/apps/stripband.png";
  ASSERT_TRUE(fs::is_regular_file(path));
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << png.message;
  EXPECT_EQ(png.width, 48u);
  EXPECT_EQ(png.height, 48u);
  EXPECT_EQ(png.format, static_cast<png_uint_32>(PNG_FORMAT_RGBA));
  // Asks libpng for RGBA whatever the file holds, so the byte layout below is fixed even when the
  // format check above failed.
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) << png.message;
  ASSERT_EQ(png.width, 48u);

  const std::string ico = ReadText(STRIPBAND_ICON_ICO);
  int transparent = 0, opaque = 0, mismatched = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      // PNG rows run top-down, the opposite of the ICO's.
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * 48 + x) * 4];
      const uint32_t shown =
          uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
      // Mismatches are counted rather than checked pixel by pixel, so a bad icon gives one
      // failure, not up to 2304.
      mismatched += shown != IcoPixel(ico, x, y, 48);
      transparent += p[3] == 0;
      opaque += p[3] == 255;
    }
  }
  EXPECT_EQ(mismatched, 0) << "pixels that differ from the icon's";
  // A tile with rounded corners on a transparent ground.
  EXPECT_GT(transparent, 0);
  EXPECT_GT(opaque, 0);
}

// Every size a desktop may ask for is there, as a square RGBA PNG of its size with a picture on
// a transparent ground.
TEST_F(Installed, TheIconIsInTheHicolorThemeAtEachSize) {
  for (const int size : {48, 64, 128, 256}) {
    SCOPED_TRACE(::testing::Message() << size << " pixels");
    // Names like "64x64", the directory naming of the hicolor theme.
    const std::string dir = std::to_string(size) + "x" + std::to_string(size);
    const fs::path path = Usr() / "share/icons/hicolor" / dir / "apps/stripband.png";
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << png.message;
    EXPECT_EQ(png.width, static_cast<png_uint_32>(size));
    EXPECT_EQ(png.height, static_cast<png_uint_32>(size));
    EXPECT_EQ(png.format, static_cast<png_uint_32>(PNG_FORMAT_RGBA));
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) << png.message;
    int transparent = 0, opaque = 0;
    // Starts at byte 3 and steps by 4 to read only each pixel's alpha.
    for (size_t at = 3; at < rgba.size(); at += 4) {
      transparent += rgba[at] == 0;
      opaque += rgba[at] == 255;
    }
    EXPECT_GT(transparent, 0);
    // More than half the pixels must be fully opaque: over 1152 at 48 pixels.
    EXPECT_GT(opaque, size * size / 2);
  }
}

// The whole of a gzip file, decompressed; empty when it cannot be read.
std::string ReadGzip(const fs::path& path) {
  std::string text;
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return text;
  char buffer[4096];
  int n = 0;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  gzclose(in);
  return text;
}

TEST_F(Installed, TheManualPageIsInSectionOneWithTheVersion) {
  const fs::path path = Usr() / "share/man/man1/stripband.1.gz";
  ASSERT_TRUE(fs::is_regular_file(path));
  const std::string page = ReadGzip(path);
  // The leading newline makes the .TH header start a line of its own, not appear inside other
  // text.
  EXPECT_NE(page.find("\n.TH STRIPBAND 1 "), std::string::npos) << page.substr(0, 200);
  // String-literal concatenation splices the version in at compile time, so the header must carry
  // it quoted.
  EXPECT_NE(page.find("\"stripband " STRIPBAND_VERSION "\""), std::string::npos);
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "STRIPBAND_DISPLAY"}) {
    // Each variable must be set as a bold macro line of its own.
    EXPECT_NE(page.find(std::string(".B ") + name + "\n"), std::string::npos) << name;
  }
}

// One metainfo file, named by its id, that points at the installed desktop entry and holds
// this version's release.
TEST_F(Installed, TheAppStreamMetadataNamesTheEntryAndThisRelease) {
  std::vector<fs::path> found;
  const fs::path dir = Usr() / "share/metainfo";
  if (fs::is_directory(dir)) {
    for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path());
  }
  // Exactly one file must be there, and a missing directory counts as none.
  ASSERT_EQ(found.size(), 1u);
  const std::string name = found[0].filename().string();
  const std::string text = ReadText(found[0]);
  const std::string suffix = ".metainfo.xml";
  ASSERT_TRUE(name.ends_with(suffix)) << name;
  // The id is the file name without .metainfo.xml, and the file's <id> element must match it.
  const std::string id = name.substr(0, name.size() - suffix.size());
  EXPECT_NE(text.find("<id>" + id + "</id>"), std::string::npos) << text;
  EXPECT_NE(text.find("<launchable type=\"desktop-id\">stripband.desktop</launchable>"),
            std::string::npos);
  // The launchable names this desktop file, so it must have been installed too.
  EXPECT_TRUE(fs::is_regular_file(Usr() / "share/applications/stripband.desktop"));
  EXPECT_NE(text.find("<release version=\"" STRIPBAND_VERSION "\""), std::string::npos);
}

}  // namespace
}  // namespace stripband::testing
