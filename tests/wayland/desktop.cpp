// What every Wayland test desktop shares: its processes and folder, and when a client of it
// has handled all the compositor sent it.
#include "tests/wayland/desktop.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/wayland/kwin_desktop.h"
#include "tests/wayland/sway_desktop.h"

namespace stripband::wayland_e2e {

// --- The desktop ----------------------------------------------------------------------------

Desktop::~Desktop() {
  // A failed test's logs stay for a look.
  if (!directory_.empty() && !::testing::Test::HasFailure()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  } else if (!directory_.empty()) {
    std::fprintf(stderr, "the desktop's logs are in %s\n", directory_.c_str());
  }
}

void Desktop::KillCompositor() {
  DropClient();
  if (compositor_) {
    compositor_->Kill(SIGKILL);
    compositor_->WaitForExit();
  }
}

void Desktop::StopCompositor() {
  DropClient();
  if (compositor_) compositor_->Stop();
}

std::vector<std::string> Desktop::ClientEnvironment() const {
  return {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + directory_ + "/runtime", "DISPLAY",
          "STRIPBAND_DISPLAY"};
}

void Desktop::StopAll() {
  while (!children_.empty()) children_.pop_back();
}

std::string Desktop::MakeDirectory(const char* prefix, const char* owner) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return "cannot make a directory for the compositor";
  directory_ = pattern;
  chmod(directory_.c_str(), 0755);
  // The compositor's runtime folder: its own, mode 0700, as a session's would be.
  std::string runtime = directory_ + "/runtime";
  if (mkdir(runtime.c_str(), 0700) != 0) return "cannot make the runtime folder";
  if (owner) {
    passwd* user = getpwnam(owner);
    if (!user) {
      return std::string("no user ") + owner +
             " to run the compositor as (scripts/install-deps creates it)";
    }
    if (chown(runtime.c_str(), user->pw_uid, user->pw_gid) != 0)
      return "cannot hand over " + runtime;
  }
  return "";
}

Child& Desktop::Launch(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment, const std::string& log_name) {
  children_.push_back(std::make_unique<Child>(argv, environment, directory_ + "/" + log_name));
  return *children_.back();
}

const char* NameOf(DesktopKind kind) { return kind == DesktopKind::kSway ? "sway" : "kwin"; }

std::unique_ptr<Desktop> MakeDesktop(DesktopKind kind) {
  if (kind == DesktopKind::kSway) return std::make_unique<SwayDesktop>();
  return std::make_unique<KwinDesktop>();
}

// --- Processes from outside ------------------------------------------------------------------

bool WokeAndWaits(Desktop& desktop, pid_t pid, const ProcessState& before) {
  if (!desktop.Sync()) return false;
  bool settled = Eventually([&] {
    ProcessState now = ReadProcessState(pid);
    return now.switches > before.switches && now.waiting && UnreadBytes(pid) == 0;
  });
  // NOTE: what the band sent before it waited is in the compositor's socket, not yet handled.
  // The compositor handles every client found ready before it looks again, so once it has
  // answered one more round trip, the next action meets the band's latest commit.
  return settled && desktop.Sync();
}

bool AtRest(Desktop& desktop, pid_t pid) {
  // NOTE: the compositor writes to its clients one after another once it has handled all it
  // found ready, and our answer may go out before what it sent `pid` in the same pass (the
  // enter of a cursor just set, for one). A round trip sent after `pid` last spoke is handled
  // in that pass at the latest; one more comes back only after that pass's writes. A client
  // that has not woken meanwhile had nothing more on its way.
  return Eventually([&] {
    // Read first: a client seen waiting afterwards had sent all it had before we asked.
    const long switches = ReadProcessState(pid).switches;
    if (!testing::AtRestInItsWait(pid) || !desktop.Sync() || !desktop.Sync()) return false;
    return ReadProcessState(pid).switches == switches && testing::AtRestInItsWait(pid);
  });
}

}  // namespace stripband::wayland_e2e
