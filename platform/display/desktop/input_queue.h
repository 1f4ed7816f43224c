// The raw input a desktop backend has read and the layer has not yet taken, with the one rule
// both backends keep for moves.
#pragma once

#include <deque>
#include <optional>

#include "display/display.h"

namespace platform::display::desktop {

class InputQueue {
 public:
  // Queues the input; a move that follows a move still queued takes its place, as only the
  // latest of a burst matters, as with WM_MOUSEMOVE.
  void Push(const RawInput& input);
  // The oldest input, or none.
  std::optional<RawInput> Pop();
  bool empty() const { return inputs_.empty(); }
  // Whether the newest input queued is a move that a next move would take the place of.
  bool EndsWithMove() const;

 private:
  std::deque<RawInput> inputs_;
};

}  // namespace platform::display::desktop
