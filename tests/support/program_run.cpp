// The test driver: the forked child that hosts the program on a headless desktop and serves
// the test's requests over a pipe, and the test side that sends them and reads the ending.
#include "tests/support/program_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <concepts>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "comctl32/common_controls.h"
#include "display/headless/headless_display.h"
#include "gdi/gdi_objects.h"
#include "kernel/process.h"
#include "kernel/sleep.h"
#include "user/snapshot.h"
#include "user/surface.h"
#include "winmm/timer_period.h"

#if defined(__SANITIZE_ADDRESS__)
// Defined only in builds with AddressSanitizer, detected through the GCC macro or through clang's
// __has_feature. It switches on the LeakSanitizer interface, LeakedAtExit's check and
// LeaksCheckedAtEndings.
#define STRIPBAND_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STRIPBAND_LEAK_CHECK 1
#endif
#endif
#ifdef STRIPBAND_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace stripband::testing {
namespace {

using platform::display::HeadlessDisplay;

// Passed to WaitIdle after each request that settles. A false result is sent back as an idle byte
// of 0, which Request turns into a test failure.
constexpr auto kIdleTimeout = std::chrono::seconds(10);

// A request's code, sent as the frame kind from the test to the child. Enumerator order fixes each
// number: kPointer is 0, kButton is 1, and so on.
enum Op : uint32_t {
  kPointer,
  kButton,
  kKey,
  kClose,
  kActivateOther,
  kAdvance,
  kPostToWindow,
  kPostToThread,
  kWindows,
  kTrace,
  kNow,
  kScreen,
  kReports,
  kPeek,
  kChangeScreen,
  kPlaced,
};

// The child's frame kinds: one kReply for each request, and one kExit, sent by ReportExit once the
// program ends.
enum FrameKind : uint32_t { kReply, kExit };

// Compile-time tests that let Writer and Reader choose the size-prefixed encoding for vectors and
// the two-part encoding for pairs.
template <typename T>
constexpr bool kIsVector = false;
template <typename T>
constexpr bool kIsVector<std::vector<T>> = true;
template <typename T>
constexpr bool kIsPair = false;
template <typename A, typename B>
constexpr bool kIsPair<std::pair<A, B>> = true;

// Matches both T and const T. One Fields list then serves the Writer, which holds const values,
// and the Reader, which fills them.
template <typename T, typename U>
concept Either = std::same_as<std::remove_const_t<T>, U>;

// The hosted process's side: one server thread answering the test, while the process's
// initial thread runs the program.
struct Child {
  // The child's end of the socket pair.
  int channel;
  // Taken from the unique_ptr before InstallDisplay takes it over.
  HeadlessDisplay* display;
  // The initial thread's kernel thread id, read with gettid. PostThreadMessageA uses it as its
  // target.
  DWORD program_thread;
  // The server thread and the program thread, in ReportExit, both write frames. This lock keeps
  // their frames from interleaving.
  std::mutex write_mutex;
  // Guards reports: ReportToTest adds to it from any thread, and TakeChildReports empties it.
  std::mutex reports_mutex;
  std::vector<Report> reports;  // what the entry reported, not yet taken
};
// Null in the test process and set only by RunChild in the forked child. ReportToTest and the
// surfaces row of kHeld use the null to tell the two apart.
Child* child = nullptr;
// Set by SetProgramEndHook. A child forked afterwards inherits it and calls it in ReportExit,
// after the exit report is built and before it is sent.
void (*program_end_hook)() = nullptr;

// What a process may still hold at its ending, each with its count in Ending and how to count
// it in this process now.
struct Held {
  // The label used in HeldInTestProcess's message and by HeldAtEnding.
  const char* what;
  // A pointer to the member of Ending that carries this count across the wire.
  int Ending::*count;
  size_t (*live)();
};
// One table drives four places: the exit report's fields, ReportExit's counting, HeldInTestProcess
// and HeldAtEnding. The order of the rows is the order on the wire, so a new row adds a field to
// both sides at once.
constexpr Held kHeld[] = {
    {"windows", &Ending::windows, [] { return platform::user::SnapshotWindows().size(); }},
    {"classes", &Ending::classes, [] { return platform::user::RegisteredClasses().size(); }},
    {"accelerator tables", &Ending::accelerator_tables, platform::user::LiveAcceleratorTables},
    {"timer periods", &Ending::timer_periods,
     [] { return static_cast<size_t>(platform::winmm::OutstandingTimerPeriods()); }},
    {"bitmaps", &Ending::bitmaps, platform::gdi::LiveBitmaps},
    {"device contexts", &Ending::device_contexts, platform::gdi::LiveDeviceContexts},
    // Only a run's process has a headless desktop.
    {"display surfaces", &Ending::surfaces,
     [] { return child ? child->display->Surfaces().size() : size_t{0}; }},
};

// Each type that crosses the channel as more than plain bytes lists its fields once, here;
// the Writer and the Reader both walk that list.
template <typename Io, Either<Report> R>
void Fields(Io& io, R& report) {
  // io is either a Writer or a Reader, so this single call both writes and reads the fields, in
  // this order.
  io(report.what, report.values);
}

template <typename Io, Either<WindowState> W>
void Fields(Io& io, W& window) {
  // The wire order of a WindowState. A field left out here is neither written nor read, and it
  // arrives value-initialised.
  io(window.hwnd, window.class_name, window.class_style, window.title, window.style,
     window.ex_style, window.rect, window.client, window.visible, window.active, window.focus,
     window.icon_width, window.icon_height, window.icon);
}

// The exit report. called_exit and signal are what the test side sees for itself.
template <typename Io, Either<Ending> E>
void Fields(Io& io, E& ending) {
  // The kHeld counts travel between time and common_controls, in table order. called_exit and
  // signal are left out and set on the test side.
  io(ending.exit_code, ending.time);
  for (const Held& held : kHeld) io(ending.*held.count);
  io(ending.common_controls, ending.leaked, ending.trace, ending.reports, ending.sleeps);
}

// Plain bytes on the wire: values in a row, a string or a vector as its size and then its
// elements.
class Writer {
 public:
  // The fold writes the arguments left to right, which is the order the Reader must read them in.
  template <typename... T>
  Writer& operator()(const T&... values) {
    (Put(values), ...);
    return *this;
  }
  template <typename T>
  Writer& Put(const T& value) {
    // A string or vector goes as a uint32 size, then its elements. Trivially copyable elements go
    // as one block of bytes: three uint32_t pixels become a size of 3 and then 12 bytes. Other
    // elements go one at a time, each through Put.
    if constexpr (std::is_same_v<T, std::string> || kIsVector<T>) {
      using Element = typename T::value_type;
      Put(static_cast<uint32_t>(value.size()));
      if constexpr (std::is_trivially_copyable_v<Element>) {
        PutBytes(value.data(), value.size() * sizeof(Element));
      } else {
        for (const Element& element : value) Put(element);
      }
    } else if constexpr (kIsPair<T>) {
      Put(value.first).Put(value.second);
    } else if constexpr (requires { Fields(*this, value); }) {
      Fields(*this, value);
    } else {
      static_assert(std::is_trivially_copyable_v<T>);
      PutBytes(&value, sizeof(T));
    }
    return *this;
  }
  Writer& PutBytes(const void* data, size_t size) {
    auto* bytes = static_cast<const uint8_t*>(data);
    data_.insert(data_.end(), bytes, bytes + size);
    return *this;
  }
  // Moves the bytes out; the result is the payload of a frame.
  std::vector<uint8_t> Take() { return std::move(data_); }

 private:
  std::vector<uint8_t> data_;
};

// Reads what a Writer wrote. A read past the end leaves zeros and marks the reader broken.
class Reader {
 public:
  // Keeps a reference: the payload must outlive the Reader.
  explicit Reader(const std::vector<uint8_t>& data) : data_(data) {}
  template <typename... T>
  Reader& operator()(T&... values) {
    (Get(values), ...);
    return *this;
  }
  template <typename T>
  T Get() {
    // Value-initialised, so a read that breaks returns zero.
    T value{};
    Get(value);
    return value;
  }
  template <typename T>
  void Get(T& value) {
    if constexpr (std::is_same_v<T, std::string> || kIsVector<T>) {
      using Element = typename T::value_type;
      const uint32_t size = Get<uint32_t>();
      // Every element takes a byte at least: a larger size is a broken payload, not a size.
      if (size > Left()) return Break();
      value.resize(size);
      if constexpr (std::is_trivially_copyable_v<Element>) {
        GetBytes(value.data(), value.size() * sizeof(Element));
      } else {
        for (Element& element : value) Get(element);
      }
    } else if constexpr (kIsPair<T>) {
      Get(value.first);
      Get(value.second);
    } else if constexpr (requires { Fields(*this, value); }) {
      Fields(*this, value);
    } else {
      static_assert(std::is_trivially_copyable_v<T>);
      GetBytes(&value, sizeof(T));
    }
  }
  void GetBytes(void* out, size_t size) {
    if (size > Left()) return Break();
    // memcpy is skipped for size 0, because data() of an empty vector may be null.
    if (size != 0) std::memcpy(out, data_.data() + offset_, size);
    offset_ += size;
  }
  // True when the reads took every byte and no more.
  bool Whole() const { return !broken_ && offset_ == data_.size(); }

 private:
  size_t Left() const { return data_.size() - offset_; }
  // Moving the offset to the end makes every later read break too, since Left is then 0.
  void Break() {
    broken_ = true;
    offset_ = data_.size();
  }

  const std::vector<uint8_t>& data_;
  size_t offset_ = 0;
  bool broken_ = false;
};

// A payload that does not read back whole is a test failure, never zeros.
void ExpectWhole(const Reader& in, const char* what) {
  // Trailing bytes fail here as well as short reads, so a field added on one side only is caught.
  if (!in.Whole()) ADD_FAILURE() << "the driver's two sides disagree on the fields of " << what;
}

bool WriteAll(int fd, const void* data, size_t size) {
  auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // send is used because the channel is a socket. MSG_NOSIGNAL turns a closed peer into an error
    // return instead of a SIGPIPE that would end the process. The loop resumes after partial
    // writes and after interrupted calls.
    ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    ssize_t got = ::read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    // A return of 0 means the peer closed, and it counts as failure, so ReadFrame reports a gone
    // child or a gone test.
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteFrame(int fd, uint32_t kind, const std::vector<uint8_t>& payload) {
  // A frame is two host-order uint32 values, kind and payload length, followed by the payload. A
  // kButton press is the header {1, 2} and then two bytes.
  uint32_t header[2] = {kind, static_cast<uint32_t>(payload.size())};
  return WriteAll(fd, header, sizeof(header)) && WriteAll(fd, payload.data(), payload.size());
}

bool ReadFrame(int fd, uint32_t* kind, std::vector<uint8_t>* payload) {
  uint32_t header[2];
  if (!ReadAll(fd, header, sizeof(header))) return false;
  *kind = header[0];
  // The buffer is sized to the announced length, so the payload must follow the header in full.
  payload->resize(header[1]);
  return ReadAll(fd, payload->data(), payload->size());
}

std::vector<TraceEntry> Entries(const std::vector<platform::user::TraceRecord>& trace) {
  std::vector<TraceEntry> entries;
  entries.reserve(trace.size());
  for (const auto& record : trace) {
    // Each record is widened to fixed-width fields: the hwnd pointer becomes a uint64, wparam
    // becomes unsigned and lparam signed. The record's kind is cast to TraceEntry::Kind by its
    // value.
    entries.push_back({static_cast<TraceEntry::Kind>(record.kind), record.sent,
                       reinterpret_cast<uint64_t>(record.hwnd), record.message,
                       static_cast<uint64_t>(record.wparam), static_cast<int64_t>(record.lparam),
                       record.time, record.depth});
  }
  return entries;
}

// The process ends with _exit, which skips LeakSanitizer's own check at exit: ask for it here.
bool LeakedAtExit() {
#ifdef STRIPBAND_LEAK_CHECK
  // The recoverable check returns nonzero when it finds leaks, and the process goes on, so
  // ReportExit can still send its report.
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

std::vector<Report> TakeChildReports() {
  std::lock_guard lock(child->reports_mutex);
  // Takes the reports and leaves an empty list under the lock, so each report reaches the test
  // once, through either kReports or the exit report.
  return std::exchange(child->reports, {});
}

void Reply(uint32_t kind, const std::vector<uint8_t>& payload) {
  std::lock_guard lock(child->write_mutex);
  // With the channel broken, no one can hear the child, so it ends at once with 120.
  if (!WriteFrame(child->channel, kind, payload)) _exit(120);
}

// Installed as the exit handler by RunChild. It counts what the program still holds, sends it as
// the kExit frame, and ends with the program's code, which Reap compares with the real exit
// status.
[[noreturn]] void ReportExit(UINT code) {
  // The program's own thread: it owns the state it reads here.
  Ending ending;
  ending.leaked = LeakedAtExit();
  ending.exit_code = static_cast<int>(code);
  ending.time = child->display->Now();
  for (const Held& held : kHeld) ending.*held.count = static_cast<int>(held.live());
  ending.common_controls = platform::comctl32::InitialisedCommonControls();
  ending.trace = Entries(platform::user::TakeTrace());
  ending.reports = TakeChildReports();
  for (const auto& sleep : platform::kernel::Sleeps()) {
    ending.sleeps.emplace_back(sleep.milliseconds, sleep.timer_period);
  }
  std::vector<uint8_t> report = Writer()(ending).Take();
  // Flushed before anything is sent, so the memfd holds all of the child's stderr by the time the
  // test reads it.
  std::fflush(stderr);
  // The hook runs after the counts are taken, so nothing it does shows in the report.
  if (program_end_hook) program_end_hook();
  Reply(kExit, report);
  // _exit skips static destructors and atexit handlers, which is why LeakedAtExit runs the leak
  // check itself.
  _exit(static_cast<int>(code));
}

// Reads the request's arguments in the order the ProgramRun method wrote them, applies the
// request, settles, and builds the reply: an idle byte and then, for the reading requests, their
// data.
std::vector<uint8_t> Serve(uint32_t op, Reader& args) {
  HeadlessDisplay& display = *child->display;
  Writer out;
  // Every request except kAdvance waits for idle. kAdvance's reply always carries idle 1 without
  // waiting.
  bool settle = true;
  switch (op) {
    case kPointer: {
      // x goes into its own variable first, because the order in which a call's arguments are
      // evaluated is unspecified. Reading both inside one call could swap x and y; the same holds
      // for the other two-argument requests.
      int x = args.Get<int32_t>();
      display.InjectPointer({x, args.Get<int32_t>()});
      break;
    }
    case kButton: {
      auto button = static_cast<platform::display::Button>(args.Get<uint8_t>());
      display.InjectButton(button, args.Get<uint8_t>() != 0);
      break;
    }
    case kKey: {
      uint8_t vk = args.Get<uint8_t>();
      display.InjectKey(vk, args.Get<uint8_t>() != 0);
      break;
    }
    case kClose:
      display.InjectClose(args.Get<uint64_t>());
      break;
    case kActivateOther:
      display.ActivateOther(args.Get<int32_t>());
      break;
    case kPlaced: {
      const auto id = args.Get<uint64_t>();
      const int32_t x = args.Get<int32_t>();
      display.InjectPlaced(id, {x, args.Get<int32_t>()});
      break;
    }
    case kChangeScreen: {
      int32_t width = args.Get<int32_t>();
      display.ChangeScreen(width, args.Get<int32_t>());
      break;
    }
    case kAdvance:
      display.Advance(args.Get<uint32_t>());
      settle = false;
      break;
    case kPostToWindow: {
      auto hwnd = reinterpret_cast<HWND>(args.Get<uint64_t>());
      UINT message = args.Get<uint32_t>();
      auto wparam = static_cast<WPARAM>(args.Get<uint64_t>());
      PostMessageA(hwnd, message, wparam, static_cast<LPARAM>(args.Get<int64_t>()));
      break;
    }
    case kPostToThread: {
      UINT message = args.Get<uint32_t>();
      auto wparam = static_cast<WPARAM>(args.Get<uint64_t>());
      PostThreadMessageA(child->program_thread, message, wparam,
                         static_cast<LPARAM>(args.Get<int64_t>()));
      break;
    }
    case kWindows:
    case kTrace:
    case kNow:
    case kScreen:
    case kReports:
    case kPeek:
      break;
  }
  // Unless idle, the reply is just the byte 0, and the request's data is never gathered.
  bool idle = !settle || display.WaitIdle(kIdleTimeout);
  out.Put(static_cast<uint8_t>(idle));
  if (!idle) return out.Take();
  if (op == kWindows) {
    std::vector<WindowState> windows;
    for (auto& window : display.WhileHeld([] { return platform::user::SnapshotWindows(); })) {
      // With no icon, the window carries a 0 by 0 icon and no pixels.
      auto icon = display.SurfaceIcon(platform::user::SurfaceOf(window.hwnd));
      windows.push_back({.hwnd = reinterpret_cast<uint64_t>(window.hwnd),
                         .class_name = std::move(window.class_name),
                         .class_style = window.class_style,
                         .title = std::move(window.title),
                         .style = window.style,
                         .ex_style = window.ex_style,
                         .rect = window.rect,
                         .client = window.client,
                         .visible = window.visible,
                         .active = window.active,
                         .focus = window.focus,
                         .icon_width = icon ? icon->width : 0,
                         .icon_height = icon ? icon->height : 0,
                         .icon = icon ? icon->pixels : std::vector<uint32_t>{}});
    }
    out(windows);
  } else if (op == kTrace) {
    // Takes the trace, so each record is handed to the test once.
    out(Entries(display.WhileHeld([] { return platform::user::TakeTrace(); })));
  } else if (op == kReports) {
    out(TakeChildReports());
  } else if (op == kNow) {
    out.Put(display.Now());
  } else if (op == kPeek) {
    // The test's copy of this process has the same addresses: a fork shares the image.
    auto address = reinterpret_cast<const void*>(args.Get<uint64_t>());
    auto size = args.Get<uint32_t>();
    // The bytes go back without a size prefix. PeekBytes checks the reply's length against the
    // size it asked for.
    std::vector<uint8_t> bytes(size);
    display.WhileHeld([&] { std::memcpy(bytes.data(), address, size); });
    out.PutBytes(bytes.data(), bytes.size());
  } else if (op == kScreen) {
    out(display.ComposeScreen());
  }
  return out.Take();
}

// Serves one request at a time and answers in order, so the test side pairs each reply with its
// request by order alone.
void ServeForever() {
  for (;;) {
    uint32_t op;
    std::vector<uint8_t> args;
    if (!ReadFrame(child->channel, &op, &args)) _exit(121);  // the test went away
    Reader reader(args);
    Reply(kReply, Serve(op, reader));
  }
}

[[noreturn]] void RunChild(int channel, const DesktopSettings& settings,
                           const std::function<int()>& entry) {
  // Copies the test's DesktopSettings into the headless display's own settings.
  platform::display::HeadlessSettings desktop{
      .metrics = {.screen_width = settings.width,
                  .screen_height = settings.height,
                  .frame = settings.frame,
                  .double_click_time = settings.double_click_time,
                  .double_click_width = settings.double_click_width,
                  .double_click_height = settings.double_click_height},
      .refuse_surfaces = settings.refuse_windows,
      .foreground_other = settings.foreground_other,
      .start_time = settings.start_time,
      .desktop_colour = settings.desktop_colour,
      .desktop_image = settings.desktop_image};
  for (const RECT& rect : settings.other_windows) {
    desktop.other_windows.push_back({rect.left, rect.top, rect.right, rect.bottom});
  }
  auto display = std::make_unique<HeadlessDisplay>(desktop);
  // The Child is made before the display is installed and before the server thread starts, so the
  // first request finds child set.
  child = new Child{channel, display.get(), static_cast<DWORD>(syscall(SYS_gettid)), {}};
  platform::display::InstallDisplay(std::move(display));
  platform::kernel::SetExitHandler(ReportExit);
  if (settings.trace) platform::user::EnableTrace();
  // Set before the program runs, so its first bitmaps can be made to fail.
  platform::gdi::FailNextBitmaps(settings.failing_bitmaps);
  std::thread(ServeForever).detach();
  if (entry) {
    platform::kernel::RunProcess(entry);
  }
  // A writable empty buffer, because WinMain takes a non-const command line.
  char command_line[] = "";
  platform::kernel::RunProcess(
      [&] { return WinMain(GetModuleHandleA(nullptr), nullptr, command_line, SW_SHOWDEFAULT); });
}

// A forked program inherits whatever the test process holds in the layer, and would count it
// as its own at its ending: a run starts only from a test process that holds nothing.
std::string HeldInTestProcess() {
  // Lists each non-zero count with its label, for example " 2 windows 1 bitmaps". It is empty when
  // the test process holds nothing.
  std::string held;
  for (const Held& what : kHeld) {
    if (size_t count = what.live(); count != 0) {
      held += " " + std::to_string(count) + " " + what.what;
    }
  }
  return held;
}

}  // namespace

ProgramRun::ProgramRun(const DesktopSettings& settings, std::function<int()> entry)
    : settings_(settings) {
  // Without a fork, running_ stays false and every request returns false at once.
  if (std::string held = HeldInTestProcess(); !held.empty()) {
    ADD_FAILURE() << "the test process holds" << held
                  << " of its own, which a program started now would inherit";
    return;
  }
  int sockets[2];
  // Both ends are close-on-exec so that strace or other children do not inherit the channel.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    ADD_FAILURE() << "socketpair: " << std::strerror(errno);
    return;
  }
  // The child's stderr goes to an anonymous memory file. The test can read it with Stderr even
  // after the child has gone.
  stderr_fd_ = memfd_create("program-stderr", MFD_CLOEXEC);
  // Flushed before the fork, so no buffered output is written again by the child.
  std::fflush(nullptr);  // nothing buffered may be written twice
  pid_ = fork();
  if (pid_ == 0) {
    ::close(sockets[0]);
    // The child keeps only its own end, and its stderr now goes to the memfd.
    if (stderr_fd_ >= 0) dup2(stderr_fd_, STDERR_FILENO);
    RunChild(sockets[1], settings, entry);
  }
  ::close(sockets[1]);
  channel_ = sockets[0];
  running_ = pid_ > 0;
  // With fork failing, pid_ is -1 and Reap does nothing.
  if (!running_) ADD_FAILURE() << "fork: " << std::strerror(errno);
  // A user acts on what start-up has shown, not before.
  Request(kNow, {}, nullptr);
}

ProgramRun::~ProgramRun() {
  // Kills a running child. kill=true keeps Reap from reporting a missing ExitProcess.
  Reap(true);
  if (channel_ >= 0) ::close(channel_);
  if (stderr_fd_ >= 0) ::close(stderr_fd_);
}

bool ProgramRun::Request(uint32_t op, std::vector<uint8_t> args, std::vector<uint8_t>* reply) {
  if (!running_) return false;
  // A program that has just ended may have closed its end before this request reached it, but
  // its exit report is still waiting in the channel: a failed send only means no reply will
  // come, and what the channel holds is read either way.
  const bool sent = WriteFrame(channel_, op, args);
  for (;;) {
    uint32_t kind;
    std::vector<uint8_t> payload;
    // The stream closed with no exit frame. Reap(false) records the status and reports an ending
    // without ExitProcess.
    if (!ReadFrame(channel_, &kind, &payload)) {
      Reap(false);
      return false;
    }
    if (kind == kExit) {
      ReadEnding(payload);
      return false;
    }
    if (!sent) {
      ADD_FAILURE() << "a reply to a request that was never sent";
      continue;
    }
    Reader reader(payload);
    if (!reader.Get<uint8_t>()) {
      ADD_FAILURE() << "the program did not become idle";
      return false;
    }
    // The leading idle byte is dropped; the rest is the request's data.
    if (reply) reply->assign(payload.begin() + 1, payload.end());
    return true;
  }
}

void ProgramRun::ReadEnding(const std::vector<uint8_t>& payload) {
  Reader in(payload);
  in(ending_);
  // Set before Reap, so Reap compares the codes instead of reporting a crash.
  ending_.called_exit = true;
  Reap(false);
  ExpectWhole(in, "the exit report");
  if (ending_.leaked) ADD_FAILURE() << "leaks when the program ended:\n" << Stderr();
}

void ProgramRun::Reap(bool kill) {
  // Ending twice, for example from WaitForEnd and then the destructor, reaches this return the
  // second time.
  if (pid_ <= 0) return;
  if (kill && running_) ::kill(pid_, SIGKILL);
  int status = 0;
  // A process that reported its exit is about to end; one that did not is gone already.
  for (int tries = 0; waitpid(pid_, &status, 0) < 0 && errno == EINTR && tries < 100; ++tries) {
  }
  if (WIFEXITED(status)) {
    // With no exit report, the code from the status stands in for the reported one, so the check
    // below holds and the failure message shows it.
    if (!ending_.called_exit) ending_.exit_code = WEXITSTATUS(status);
    EXPECT_EQ(WEXITSTATUS(status), ending_.exit_code) << "reported and real exit codes differ";
  } else if (WIFSIGNALED(status) && !kill) {
    ending_.signal = WTERMSIG(status);
  }
  pid_ = -1;
  running_ = false;
  // A crash, or a sanitizer's report, which ends the process with its own exit code.
  if (!kill && !ending_.called_exit) {
    ADD_FAILURE() << "the program ended without ExitProcess (exit code " << ending_.exit_code
                  << ", signal " << ending_.signal << "); its standard error:\n"
                  << Stderr();
  }
}

void ProgramRun::MovePointer(int x, int y) {
  Request(kPointer, Writer().Put(int32_t{x}).Put(int32_t{y}).Take(), nullptr);
}

void ProgramRun::Press(Mouse button) {
  auto b =
      button == Mouse::kLeft ? platform::display::Button::kLeft : platform::display::Button::kRight;
  Request(kButton, Writer().Put(static_cast<uint8_t>(b)).Put(uint8_t{1}).Take(), nullptr);
}

void ProgramRun::Release(Mouse button) {
  auto b =
      button == Mouse::kLeft ? platform::display::Button::kLeft : platform::display::Button::kRight;
  Request(kButton, Writer().Put(static_cast<uint8_t>(b)).Put(uint8_t{0}).Take(), nullptr);
}

void ProgramRun::Click(Mouse button, int x, int y) {
  // Three requests, each settling before the next.
  MovePointer(x, y);
  Press(button);
  Release(button);
}

void ProgramRun::KeyDown(BYTE vk) {
  Request(kKey, Writer().Put(uint8_t{vk}).Put(uint8_t{1}).Take(), nullptr);
}

void ProgramRun::KeyUp(BYTE vk) {
  Request(kKey, Writer().Put(uint8_t{vk}).Put(uint8_t{0}).Take(), nullptr);
}

void ProgramRun::Chord(const std::vector<BYTE>& keys) {
  for (BYTE vk : keys) KeyDown(vk);
  // Keys are released in reverse. For {Ctrl, Shift, 'S'} the order is Ctrl, Shift and S down, then
  // S, Shift and Ctrl up.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) KeyUp(*it);
}

void ProgramRun::CloseFromTaskbar() {
  std::vector<WindowState> windows = Windows();
  if (windows.empty()) {
    ADD_FAILURE() << "no window to close";
    return;
  }
  // The first window in the snapshot's order; this needs a Windows request first.
  Request(kClose, Writer().Put(windows.front().hwnd).Take(), nullptr);
}

void ProgramRun::PlaceByDesktop(int x, int y) {
  std::vector<WindowState> windows = Windows();
  if (windows.empty()) {
    ADD_FAILURE() << "no window to place";
    return;
  }
  Request(kPlaced, Writer().Put(windows.front().hwnd).Put(int32_t{x}).Put(int32_t{y}).Take(),
          nullptr);
}

void ProgramRun::ChangeScreen(int width, int height) {
  Request(kChangeScreen, Writer().Put(int32_t{width}).Put(int32_t{height}).Take(), nullptr);
}

void ProgramRun::ActivateOtherWindow(int index) {
  Request(kActivateOther, Writer().Put(int32_t{index}).Take(), nullptr);
}

void ProgramRun::Wait(uint32_t milliseconds) {
  // Advances the display's clock. The reply comes without waiting for idle.
  Request(kAdvance, Writer().Put(milliseconds).Take(), nullptr);
}

void ProgramRun::PostToWindow(uint64_t hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Request(kPostToWindow,
          Writer()
              .Put(hwnd)
              .Put(uint32_t{message})
              .Put(static_cast<uint64_t>(wparam))
              .Put(static_cast<int64_t>(lparam))
              .Take(),
          nullptr);
}

void ProgramRun::PostToProgramThread(UINT message, WPARAM wparam, LPARAM lparam) {
  Request(kPostToThread,
          Writer()
              .Put(uint32_t{message})
              .Put(static_cast<uint64_t>(wparam))
              .Put(static_cast<int64_t>(lparam))
              .Take(),
          nullptr);
}

bool ProgramRun::Running() {
  // A request settles the program first, so an ending on its way is seen.
  return Request(kNow, {}, nullptr);
}

std::vector<WindowState> ProgramRun::Windows() {
  std::vector<uint8_t> reply;
  std::vector<WindowState> windows;
  if (!Request(kWindows, {}, &reply)) return windows;
  Reader in(reply);
  in(windows);
  ExpectWhole(in, "the windows");
  return windows;
}

WindowState ProgramRun::OnlyWindow() {
  std::vector<WindowState> windows = Windows();
  if (windows.size() != 1) {
    ADD_FAILURE() << "expected one window, found " << windows.size();
    return {};
  }
  return windows.front();
}

std::vector<TraceEntry> ProgramRun::TakeTrace() {
  std::vector<uint8_t> reply;
  // After the ending, the trace comes from the exit report.
  if (!Request(kTrace, {}, &reply)) return std::move(ending_.trace);
  std::vector<TraceEntry> trace;
  Reader in(reply);
  in(trace);
  ExpectWhole(in, "the trace");
  return trace;
}

bool ProgramRun::PeekBytes(const void* address, void* out, size_t size) {
  std::vector<uint8_t> reply;
  Writer args;
  // The address is only meaningful in the child because fork keeps the same mappings. The size is
  // sent as a uint32.
  args.Put(reinterpret_cast<uint64_t>(address)).Put(static_cast<uint32_t>(size));
  if (!Request(kPeek, args.Take(), &reply) || reply.size() != size) return false;
  std::memcpy(out, reply.data(), size);
  return true;
}

ScreenImage ProgramRun::Screen() {
  std::vector<uint8_t> reply;
  ScreenImage image;
  if (!Request(kScreen, {}, &reply)) return image;
  Reader in(reply);
  in(image.pixels);
  ExpectWhole(in, "the screen");
  // The size comes from the settings the run started with, not from the reply.
  image.width = settings_.width;
  image.height = settings_.height;
  return image;
}

std::vector<Report> ProgramRun::TakeReports() {
  std::vector<uint8_t> reply;
  // After the ending, the reports come from the exit report.
  if (!Request(kReports, {}, &reply)) return std::move(ending_.reports);
  std::vector<Report> reports;
  Reader in(reply);
  in(reports);
  ExpectWhole(in, "the reports");
  return reports;
}

uint32_t ProgramRun::Now() {
  std::vector<uint8_t> reply;
  // After the ending, the time comes from the exit report.
  if (!Request(kNow, {}, &reply)) return ending_.time;
  uint32_t now = 0;
  Reader in(reply);
  in(now);
  ExpectWhole(in, "the clock");
  return now;
}

std::string ProgramRun::Stderr() {
  std::string text;
  char buffer[4096];
  for (off_t offset = 0;;) {
    // pread from offset 0 leaves the file position alone, so Stderr can be called any number of
    // times. The loop stops at the end of the file or on error.
    ssize_t got = pread(stderr_fd_, buffer, sizeof(buffer), offset);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    offset += got;
  }
  return text;
}

const Ending& ProgramRun::WaitForEnd() {
  if (!running_) return ending_;
  // Give the process a few real seconds to end by itself.
  pollfd poll_fd{channel_, POLLIN, 0};
  // Real time, not the display clock. On a timeout the child is killed and the test fails.
  if (poll(&poll_fd, 1, 5000) <= 0) {
    ADD_FAILURE() << "the program did not end";
    Reap(true);
    return ending_;
  }
  uint32_t kind;
  std::vector<uint8_t> payload;
  if (ReadFrame(channel_, &kind, &payload) && kind == kExit) {
    ReadEnding(payload);
  } else {
    // A closed stream, or any frame other than kExit, is taken as an ending without ExitProcess.
    Reap(false);  // it ended without reporting: a crash
  }
  return ending_;
}

std::vector<std::pair<const char*, int>> HeldAtEnding(const Ending& ending) {
  std::vector<std::pair<const char*, int>> held;
  // Pairs each label with its count, in kHeld order: {"windows", n}, {"classes", n}, and so on.
  for (const Held& what : kHeld) held.emplace_back(what.what, ending.*what.count);
  return held;
}

bool LeaksCheckedAtEndings() {
#ifdef STRIPBAND_LEAK_CHECK
  // Whether ReportExit's leak check runs, so a test knows whether Ending::leaked means anything.
  return true;
#else
  return false;
#endif
}

// A plain global: only children forked after this call inherit the hook.
void SetProgramEndHook(void (*hook)()) { program_end_hook = hook; }

void ReportToTest(std::string what, std::vector<int64_t> values) {
  // In the test process child is null and the report is dropped.
  if (!child) return;  // not inside a program's process
  std::lock_guard lock(child->reports_mutex);
  child->reports.push_back({std::move(what), std::move(values)});
}

// The messages of kRetrieved entries, in trace order.
std::vector<UINT> Retrieved(const std::vector<TraceEntry>& trace) {
  std::vector<UINT> messages;
  for (const auto& entry : trace) {
    if (entry.kind == TraceEntry::Kind::kRetrieved) messages.push_back(entry.message);
  }
  return messages;
}

// The messages of kDelivered entries, in trace order.
std::vector<UINT> Delivered(const std::vector<TraceEntry>& trace) {
  std::vector<UINT> messages;
  for (const auto& entry : trace) {
    if (entry.kind == TraceEntry::Kind::kDelivered) messages.push_back(entry.message);
  }
  return messages;
}

}  // namespace stripband::testing
