// The wake-up of a desktop backend's wait: what Wake leaves for the poll and for Take, across
// threads and moves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <optional>
#include <thread>
#include <utility>

#include "platform/display/desktop/wake_event.h"

namespace platform::display::desktop {
namespace {

// Whether a poll on the descriptor would return at once.
bool Readable(const WakeEvent& wake) {
  pollfd fd{wake.fd(), POLLIN, 0};
  return poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN);
}

bool Open(int fd) { return fcntl(fd, F_GETFD) != -1; }

WakeEvent Opened() {
  std::optional<WakeEvent> wake = WakeEvent::Open();
  EXPECT_TRUE(wake);
  return std::move(*wake);
}

TEST(WakeEvent, WakesAreTakenOnceHoweverMany) {
  struct Case {
    const char* what;
    int wakes;
  };
  for (const Case& c : {Case{"none", 0}, Case{"one", 1}, Case{"three", 3}}) {
    SCOPED_TRACE(c.what);
    WakeEvent wake = Opened();
    for (int i = 0; i < c.wakes; ++i) wake.Wake();
    EXPECT_EQ(Readable(wake), c.wakes > 0);
    EXPECT_EQ(wake.Take(), c.wakes > 0);
    EXPECT_FALSE(Readable(wake)) << "taken, nothing is left for the poll";
    EXPECT_FALSE(wake.Take());
  }
}

TEST(WakeEvent, AnotherThreadsWakeEndsAPollThatWaits) {
  WakeEvent wake = Opened();
  std::thread waker([&wake] { wake.Wake(); });
  pollfd fd{wake.fd(), POLLIN, 0};
  // The time-out only guards against a hang.
  EXPECT_EQ(poll(&fd, 1, 10'000), 1);
  waker.join();
  EXPECT_TRUE(wake.Take());
}

TEST(WakeEvent, AMoveCarriesTheDescriptorAndItsWakes) {
  WakeEvent first = Opened();
  const int fd = first.fd();
  first.Wake();
  {
    WakeEvent moved(std::move(first));
    EXPECT_EQ(moved.fd(), fd);
    EXPECT_TRUE(moved.Take());
  }
  EXPECT_FALSE(Open(fd)) << "closed by the one it moved to, once";

  WakeEvent kept = Opened();
  const int replaced = kept.fd();
  WakeEvent other = Opened();
  const int taken = other.fd();
  other.Wake();
  kept = std::move(other);
  EXPECT_EQ(kept.fd(), taken);
  EXPECT_TRUE(kept.Take());
  EXPECT_FALSE(Open(replaced)) << "the replaced descriptor is closed";
  { WakeEvent gone = std::move(other); }
  EXPECT_TRUE(Open(taken)) << "a moved-from event closes nothing";
}

}  // namespace
}  // namespace platform::display::desktop
