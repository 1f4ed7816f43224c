// What the tests on real desktops read of another process from outside: its time on a
// processor and its wake-ups, whether it is blocked in its wait with nothing unread, and the
// system calls strace sees it make.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace stripband::testing {

struct ProcessState {
  uint64_t run_ns = 0;   // on a processor, summed over its threads
  long switches = 0;     // context switches, each of which is a wake-up
  bool waiting = false;  // blocked in a poll or ppoll that waits for something
};
ProcessState ReadProcessState(pid_t pid);

// The bytes waiting to be read on the process's sockets, through copies of its descriptors;
// -1 when it has none or one cannot be had.
long UnreadBytes(pid_t pid);

// Blocked in its wait with nothing unread on any socket: it runs again only once something is
// sent to it.
bool AtRestInItsWait(pid_t pid);

// Whether a tracer is attached to the process.
bool Traced(pid_t pid);

// The system calls the process completes over `span`, as strace attached to it sees them; `act`
// runs at the start. Attaching interrupts the wait the process is in; that wait shows as a
// restarted call, complete only if something wakes the process. strace's log goes to
// `directory`.
int SystemCalls(const std::string& directory, pid_t pid, std::chrono::milliseconds span,
                const std::function<void()>& act);

}  // namespace stripband::testing
