// stripband-time-to-screen: from the start of a process to its yellow band on the screen of a
// headless Wayland test desktop (sway_desktop.h, kwin_desktop.h), for programs that put a band
// at rows 511 to 560 (stripband, wayland-minimal, wayland-minimal-png); a measurement, not a
// test (scripts/measure-wayland).
//
// The clock is the compositor's own protocol log (WAYLAND_DEBUG=server, stamped to the
// microsecond): the time the commit that shows the band reached the compositor, which paints
// it at its next frame; a screen read then checks that the band did show. Reading the screen
// for the time instead is late by up to a frame or, on KWin, whose screen reads take about
// 50 ms, by far more.
//
// Usage: stripband-time-to-screen sway|kwin RUNS PROGRAM... (each PROGRAM a command line whose
// words are separated by spaces).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/wayland/desktop.h"

namespace stripband::wayland_e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr Area kProbe{200, 536, 1, 1};
constexpr int kBandWidth = 1920;

bool Yellow(const ScreenImage& screen) {
  if (screen.width < 1) return false;
  Rgb pixel = Rgb::Of(screen.At(0, 0));
  return pixel.r - pixel.b > 40;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The real-time clock in microseconds, modulo 2^32, as libwayland stamps its protocol log.
uint32_t LogClock() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint32_t>(now.tv_sec * 1000000LL + now.tv_nsec / 1000);
}

// Reads the compositor's protocol log, line by line, for the commit that first shows a surface tree
// with a buffer as wide as the band: on that surface itself, or on a subsurface whose parent then
// commits. NOTE: the log names no client, and ids are per client: it is read only from the
// program's start on, while the desktop's other clients are idle.
class CommitWatch {
 public:
  explicit CommitWatch(std::string path) : path_(std::move(path)) {
    std::ifstream log(path_, std::ios::binary | std::ios::ate);
    offset_ = log ? static_cast<std::streamoff>(log.tellg()) : 0;
  }

  // The log's stamp of that commit, once it is in the log.
  std::optional<uint32_t> Shown() {
    std::ifstream log(path_, std::ios::binary);
    log.seekg(offset_);
    std::string line;
    while (!shown_ && std::getline(log, line)) {
      if (log.eof()) break;  // a line not yet written whole
      offset_ += static_cast<std::streamoff>(line.size() + 1);
      Read(line);
    }
    return shown_;
  }

 private:
  // The number after `name@` in `text`, from `from` on; 0 when there is none.
  static uint32_t Id(const std::string& text, const std::string& name, size_t from = 0) {
    size_t at = text.find(name + "@", from);
    return at == std::string::npos ? 0
                                   : std::strtoul(text.c_str() + at + name.size() + 1, nullptr, 10);
  }

  void Read(const std::string& line) {
    // "[ms.µs] interface@id.request(arguments)"; the compositor's events hold " -> ".
    if (line.empty() || line[0] != '[' || line.find(" -> ") != std::string::npos) return;
    size_t end = line.find(']');
    if (end == std::string::npos) return;
    char* fraction = nullptr;
    const uint32_t milliseconds = std::strtoul(line.c_str() + 1, &fraction, 10);
    const uint32_t stamp =
        milliseconds * 1000 + (*fraction == '.' ? std::strtoul(fraction + 1, nullptr, 10) : 0);
    const std::string message = line.substr(end + 2);
    size_t open = message.find('(');
    if (open == std::string::npos) return;
    const std::string request = message.substr(0, open);
    const std::string arguments = message.substr(open + 1);
    if (request.ends_with(".create_buffer")) {
      // (new id wl_buffer@B, offset, width, height, stride, format)
      std::vector<std::string> fields;
      std::istringstream in(arguments);
      for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
      if (fields.size() >= 3 && std::atoi(fields[2].c_str()) == kBandWidth) {
        wide_buffers_.insert(Id(arguments, "wl_buffer"));
      }
    } else if (request.ends_with(".get_subsurface")) {
      // (new id wl_subsurface@N, wl_surface@S, wl_surface@P)
      size_t child = arguments.find("wl_surface@");
      uint32_t surface = Id(arguments, "wl_surface", child);
      uint32_t parent = Id(arguments, "wl_surface", arguments.find(',', child));
      parent_[surface] = parent;
    } else if (request.starts_with("wl_surface@") && request.ends_with(".attach")) {
      attached_[Id(request, "wl_surface")] = wide_buffers_.contains(Id(arguments, "wl_buffer"));
    } else if (request.starts_with("wl_surface@") && request.ends_with(".commit")) {
      const uint32_t surface = Id(request, "wl_surface");
      if (auto it = attached_.find(surface); it != attached_.end()) {
        holds_band_[surface] = it->second;
        attached_.erase(it);
      }
      if (parent_.contains(surface)) return;  // shown with its parent's next commit
      bool shows = holds_band_[surface];
      for (const auto& [child, parent] : parent_)
        shows = shows || (parent == surface && holds_band_[child]);
      if (shows) shown_ = stamp;
    }
  }

  const std::string path_;
  std::streamoff offset_ = 0;
  std::set<uint32_t> wide_buffers_;
  std::map<uint32_t, uint32_t> parent_;  // subsurface → its parent
  std::map<uint32_t, bool> attached_;    // pending: whether the band's buffer was attached
  std::map<uint32_t, bool> holds_band_;  // committed: whether it shows the band's buffer
  std::optional<uint32_t> shown_;
};

void PrintTimes(const std::vector<std::string>& programs,
                const std::vector<std::vector<double>>& times) {
  for (size_t i = 0; i < programs.size(); ++i) {
    auto [fastest, slowest] = std::minmax_element(times[i].begin(), times[i].end());
    std::printf("  %-40s median %6.1f ms  (fastest %6.1f, slowest %6.1f)\n", programs[i].c_str(),
                Median(times[i]), *fastest, *slowest);
  }
  for (size_t i = 1; i < programs.size(); ++i) {
    std::printf("  the first over %s: %.2f times\n", programs[i].c_str(),
                Median(times[0]) / Median(times[i]));
  }
}

int Measure(DesktopKind kind, int runs, const std::vector<std::string>& programs) {
  // libwayland's protocol log of the compositor alone: clients log only for "client" or "1".
  setenv("WAYLAND_DEBUG", "server", 1);
  std::unique_ptr<Desktop> desktop = MakeDesktop(kind);
  if (std::string error = desktop->Start(0xFFFFFF); !error.empty()) {
    std::fprintf(stderr, "%s: %s\n", NameOf(kind), error.c_str());
    return 1;
  }
  const std::string log = desktop->directory() + "/" + NameOf(kind) + ".log";
  std::vector<std::vector<double>> times(programs.size());
  // A first run of each, not counted, so that no run pays for files first read from disk.
  for (int run = -1; run < runs; ++run) {
    for (size_t i = 0; i < programs.size(); ++i) {
      CommitWatch watch(log);
      const uint32_t logged_start = LogClock();
      const Clock::time_point start = Clock::now();
      Child program(Words(programs[i]), desktop->ClientEnvironment(),
                    desktop->directory() + "/program.log");
      // The log is read every half millisecond; its stamps, not the reads, give the time.
      std::optional<uint32_t> shown;
      while (!(shown = watch.Shown()) && Clock::now() - start < kPatience) {
        std::this_thread::sleep_for(500us);
      }
      if (!shown || !Eventually([&] { return Yellow(desktop->Capture(kProbe)); })) {
        std::fprintf(stderr, "%s never showed its band\n", programs[i].c_str());
        return 1;
      }
      if (run >= 0) times[i].push_back(static_cast<uint32_t>(*shown - logged_start) / 1e3);
      program.Stop();
      if (!Eventually([&] { return !Yellow(desktop->Capture(kProbe)); })) return 1;
    }
  }
  std::printf(
      "From the start of the process to the commit that shows the band reaching %s (its "
      "protocol log), %d runs each, alternating:\n",
      NameOf(kind), runs);
  PrintTimes(programs, times);
  return 0;
}

}  // namespace
}  // namespace stripband::wayland_e2e

int main(int argc, char** argv) {
  using namespace stripband::wayland_e2e;
  std::string desktop = argc > 1 ? argv[1] : "";
  if (argc < 4 || (desktop != "sway" && desktop != "kwin") || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: stripband-time-to-screen sway|kwin RUNS PROGRAM...\n");
    return 2;
  }
  return Measure(desktop == "sway" ? DesktopKind::kSway : DesktopKind::kKwin, std::atoi(argv[2]),
                 std::vector<std::string>(argv + 3, argv + argc));
}
