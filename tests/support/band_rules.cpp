// The band's rules, checked against its window, its trace and GrabOffset after each action, and
// against how the program ended.
#include "tests/support/band_rules.h"

#include <algorithm>
#include <utility>

#include "app/strip.h"

namespace stripband::testing {
namespace {

bool Has(const std::vector<TraceEntry>& trace, TraceEntry::Kind kind, UINT message) {
  return std::any_of(trace.begin(), trace.end(), [&](const TraceEntry& entry) {
    return entry.kind == kind && entry.message == message;
  });
}

std::string Number(long long value) { return std::to_string(value); }

}  // namespace

// Each broken rule is appended, joined by "; ": no ExitProcess and exit code 3 read "ended without
// ExitProcess; ended with exit code 3".
std::string EndingFaults(const Ending& ending) {
  std::string faults;
  auto fault = [&faults](const std::string& what) {
    faults += (faults.empty() ? "" : "; ") + what;
  };
  if (!ending.called_exit) fault("ended without ExitProcess");
  if (ending.signal != 0) fault("ended by signal " + Number(ending.signal));
  if (ending.exit_code != 0) fault("ended with exit code " + Number(ending.exit_code));
  // Each kind HeldAtEnding counts is reported only when its count is non-zero.
  for (auto [what, count] : HeldAtEnding(ending)) {
    if (count != 0) fault(Number(count) + " " + what + " left at the ending");
  }
  if (ending.leaked) fault("memory leaked at the ending");
  return faults;
}

// band_ is set only when exactly one window exists; the start-up trace is taken and dropped so the
// first Check sees only its own action's messages.
BandRules::BandRules(ProgramRun& run) : run_(run) {
  std::vector<WindowState> windows = run_.Windows();
  if (windows.size() == 1) band_ = windows.front();
  grab_ = run_.Peek(&GrabOffset);
  run_.TakeTrace();
}

std::string BandRules::Check() {
  if (!running_) return "checked after the ending";
  std::vector<WindowState> windows = run_.Windows();
  // No window while the program runs is a fault; otherwise running_ is cleared before the ending
  // is judged, so later calls cannot judge it again.
  if (windows.empty()) {
    if (run_.Running()) return "the band's window is gone while the program runs";
    running_ = false;
    return CheckEnding(run_.WaitForEnd());
  }
  if (windows.size() != 1) return Number(windows.size()) + " windows";
  const WindowState now = windows.front();
  const LONG grab = run_.Peek(&GrabOffset);
  const std::vector<TraceEntry> trace = run_.TakeTrace();

  // GrabOffset flips on each delivered WM_LBUTTONDOWN: from 0 to the press's y (lparam's high
  // word) plus 1, otherwise back to 0; a press at y 25 gives 26, and the plus 1 keeps a press at y
  // 0 from reading as not carried.
  LONG expected = grab_;
  // True when a resize loop was already under way or one starts in this trace, even if it also
  // ends there, so size and move checks are skipped for the whole action.
  bool resizing = sizing_depth_ > 0;
  for (const TraceEntry& entry : trace) {
    if (entry.kind != TraceEntry::Kind::kDelivered) continue;
    if (entry.message == WM_LBUTTONDOWN) {
      expected = expected == 0 ? static_cast<LONG>((entry.lparam >> 16) & 0xFFFF) + 1 : 0;
    } else if (entry.message == WM_ENTERSIZEMOVE && entry.sent) {
      // Sent by a resize loop; another program may post the same number.
      ++sizing_depth_;
      resizing = true;
    } else if (entry.message == WM_EXITSIZEMOVE && entry.sent && sizing_depth_ > 0) {
      // The depth check keeps an unmatched WM_EXITSIZEMOVE from driving the depth below 0.
      --sizing_depth_;
    }
  }
  if (grab != expected) return "GrabOffset is " + Number(grab) + ", expected " + Number(expected);

  const RECT before = band_.rect, after = now.rect;
  if (!resizing) {
    if (after.right - after.left != before.right - before.left ||
        after.bottom - after.top != before.bottom - before.top) {
      return "the band's size changed outside a resize";
    }
    if (after.left != before.left || after.top != before.top) {
      // Outside a resize the band may move only when carried before or after the action, and then
      // only to left edge 0 and a top on rows 1 to 999.
      if (grab_ == 0 && grab == 0) return "the band moved while at rest";
      if (after.left != 0) return "a carried move left the left edge at " + Number(after.left);
      if (after.top < 1 || after.top > 999) {
        return "a carried move put the top edge on row " + Number(after.top);
      }
    }
  }
  if (!now.visible) return "the band was hidden";

  if (Has(trace, TraceEntry::Kind::kRetrieved, WM_CHAR)) return "a typed character did not end it";
  if (Has(trace, TraceEntry::Kind::kRetrieved, WM_RBUTTONDOWN)) {
    return "a right press on the band did not end it";
  }
  if (Has(trace, TraceEntry::Kind::kRetrieved, WM_CLOSE)) return "a WM_CLOSE did not end it";
  // A delivered WM_CLOSE stays pending across checks; a resize loop may hold it off, but once no
  // loop remains and the window is still there, the close failed.
  if (Has(trace, TraceEntry::Kind::kDelivered, WM_CLOSE)) close_pending_ = true;
  if (close_pending_ && sizing_depth_ == 0) return "a close request did not end it";

  // The kept state advances only when every rule held.
  band_ = now;
  grab_ = grab;
  return "";
}

std::string BandRules::CheckEnding(const Ending& ending) {
  if (std::string faults = EndingFaults(ending); !faults.empty()) return faults;

  // The loop ends the program on the message it took, or on the close event the window
  // procedure recorded for a WM_CLOSE.
  std::vector<UINT> retrieved = Retrieved(ending.trace);
  // With nothing retrieved, last is 0, which falls to the no-ending case unless a WM_CLOSE was
  // pending or delivered.
  UINT last = retrieved.empty() ? 0 : retrieved.back();
  if (last == WM_CHAR) {
    ended_by_ = EndedBy::kCharacter;
  } else if (last == WM_RBUTTONDOWN) {
    ended_by_ = EndedBy::kRightPress;
  } else if (last == WM_CLOSE || close_pending_ ||
             Has(ending.trace, TraceEntry::Kind::kDelivered, WM_CLOSE)) {
    ended_by_ = EndedBy::kClose;
  } else {
    return "it ended on message " + Number(last) + ", which is no ending";
  }
  return "";
}

}  // namespace stripband::testing
