// The headless desktop's hold on the program: what a reader may do while the program's thread
// cannot leave its wait.
#include "display/headless/headless_display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace stripband::testing {
namespace {

using platform::display::HeadlessDisplay;
using platform::display::HeadlessSettings;
using platform::display::Point;

// Reached only when something hangs.
constexpr auto kLimit = std::chrono::seconds(10);

// A desktop and a program thread that waits for input, takes it all and waits again. Shared
// with the threads, so that a hung one keeps what it uses.
struct Desktop {
  HeadlessDisplay display{HeadlessSettings{.metrics = {.screen_width = 64, .screen_height = 48}}};
  std::atomic<int> phase{0};  // 1 while a reader holds the program, 2 after
  std::atomic<bool> stop{false};
  std::vector<int> phases_at_leaving;  // the program thread's own
};

void RunProgram(const std::shared_ptr<Desktop>& desktop) {
  for (;;) {
    desktop->display.WaitForInput();
    desktop->phases_at_leaving.push_back(desktop->phase);
    while (desktop->display.PollInput()) {
    }
    if (desktop->stop) return;
  }
}

struct Seen {
  uint32_t now = 0;
  uint32_t advanced = 0;
  uint32_t nested = 0;
  Point pointer;
  bool idle = true;
  bool idle_while_held = true;
  size_t screen = 0;
};

// A reader uses the display: the clock, input that wakes the program, a wait for it, the
// screen, a nested hold. The program, woken by that input, leaves its wait only once the reader
// is done, and a wait for it inside the reader ends at once rather than at its time-out.
TEST(HeadlessWhileHeld, TheReaderUsesTheDisplayAndTheProgramLeavesItsWaitAfterIt) {
  auto desktop = std::make_shared<Desktop>();
  std::thread program([desktop] { RunProgram(desktop); });
  if (!desktop->display.WaitIdle(kLimit)) {
    ADD_FAILURE() << "the program never waited";
    program.detach();
    return;
  }

  auto done = std::make_shared<std::promise<Seen>>();
  std::future<Seen> result = done->get_future();
  std::thread reader([desktop, done] {
    HeadlessDisplay& display = desktop->display;
    done->set_value(display.WhileHeld([&] {
      Seen seen;
      desktop->phase = 1;
      seen.now = display.Now();
      display.Advance(5);
      seen.advanced = display.Now();
      display.InjectPointer({7, 8});
      seen.pointer = display.PointerPosition();
      seen.idle = display.IdleNow();
      // The program wakes for the pointer and stays in its wait, held back.
      seen.idle_while_held = display.WaitIdle(kLimit);
      seen.screen = display.ComposeScreen().size();
      seen.nested = display.WhileHeld([&] { return display.Now(); });
      desktop->phase = 2;
      return seen;
    }));
  });
  if (result.wait_for(kLimit) != std::future_status::ready) {
    ADD_FAILURE() << "WhileHeld hangs when its reader uses the display";
    reader.detach();
    program.detach();
    return;
  }
  reader.join();
  const Seen seen = result.get();
  EXPECT_EQ(seen.now, 10000u);
  EXPECT_EQ(seen.advanced, 10005u);
  EXPECT_EQ(seen.nested, 10005u);
  EXPECT_EQ(seen.pointer.x, 7);
  EXPECT_EQ(seen.pointer.y, 8);
  EXPECT_FALSE(seen.idle);
  EXPECT_FALSE(seen.idle_while_held);
  EXPECT_EQ(seen.screen, 64u * 48u);

  EXPECT_TRUE(desktop->display.WaitIdle(kLimit)) << "the program did not take the pointer";
  desktop->stop = true;
  desktop->display.Wake();
  program.join();
  // Once for the pointer, once to stop: both after the reader.
  EXPECT_EQ(desktop->phases_at_leaving, (std::vector<int>{2, 2}));
}

}  // namespace
}  // namespace stripband::testing
