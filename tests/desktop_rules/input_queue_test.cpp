// The desktop backends' queue of raw input: a move that follows a queued move takes its place,
// and nothing else is merged or reordered.
#include "display/desktop/input_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stripband::testing {
namespace {

using platform::display::Button;
using platform::display::RawInput;
using platform::display::desktop::InputQueue;
using Kind = RawInput::Kind;

RawInput Move(int x, uint32_t time) {
  return {.kind = Kind::kPointerMove, .time = time, .point = {x, 7}};
}
RawInput Press(int x, uint32_t time) {
  return {.kind = Kind::kButtonDown, .time = time, .point = {x, 7}, .button = Button::kLeft};
}
RawInput Key(uint32_t time) { return {.kind = Kind::kKeyDown, .time = time, .key = {.vk = 'A'}}; }

// What the layer takes, one word per input: its kind's first letter, its column, its time.
std::string Taken(InputQueue& queue) {
  std::string taken;
  while (auto input = queue.Pop()) {
    const char kind = input->kind == Kind::kPointerMove  ? 'm'
                      : input->kind == Kind::kButtonDown ? 'p'
                                                         : 'k';
    taken += kind + std::to_string(input->point.x) + "@" + std::to_string(input->time) + " ";
  }
  return taken;
}

TEST(InputQueue, AMoveTakesThePlaceOfAQueuedMoveOnlyWhenItIsTheNewest) {
  struct Case {
    const char* what;
    std::vector<RawInput> pushed;
    std::string taken;
  };
  const Case cases[] = {
      {"a burst of moves", {Move(1, 10), Move(2, 11), Move(3, 12)}, "m3@12 "},
      {"a press between moves", {Move(1, 10), Press(1, 11), Move(2, 12)}, "m1@10 p1@11 m2@12 "},
      {"moves after a press", {Press(1, 10), Move(2, 11), Move(3, 12)}, "p1@10 m3@12 "},
      {"a key between moves",
       {Move(1, 10), Key(11), Move(2, 12), Move(3, 13)},
       "m1@10 k0@11 m3@13 "},
      {"a press after a move", {Move(1, 10), Press(2, 11), Press(3, 12)}, "m1@10 p2@11 p3@12 "},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputQueue queue;
    for (const RawInput& input : c.pushed) queue.Push(input);
    EXPECT_EQ(Taken(queue), c.taken);
    EXPECT_TRUE(queue.empty());
  }
}

// A move already taken by the layer is never replaced: the next one is queued anew.
TEST(InputQueue, AMoveTakenIsNotReachedByTheNext) {
  InputQueue queue;
  queue.Push(Move(1, 10));
  EXPECT_TRUE(queue.EndsWithMove());
  ASSERT_TRUE(queue.Pop());
  EXPECT_FALSE(queue.EndsWithMove());
  queue.Push(Move(2, 11));
  EXPECT_EQ(Taken(queue), "m2@11 ");
}

}  // namespace
}  // namespace stripband::testing
