// The program's own terminate handler, which keeps the C++ runtime's demangler out of the
// program: what it says on standard error, and that it ends the process as abort() does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"

namespace stripband::testing {
namespace {

TEST(TerminateHandler, SaysWhatWasThrownAndAborts) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::string said;
  };
  const Case cases[] = {
      // The type as the compiler names it: the runtime's own handler would say
      // "std::runtime_error", through the demangler this one keeps out.
      {"an exception",
       {STRIPBAND_TERMINATE_PROBE, "the probe's text"},
       "terminate called after throwing an instance of 'St13runtime_error'\n"
       "  what():  the probe's text\n"},
      // Thrown by the runtime inside code without unwinding tables, as the program's is.
      {"an exception thrown through the program's code",
       {STRIPBAND_TERMINATE_PROBE, "--out-of-range"},
       "terminate called after throwing an instance of 'St12out_of_range'\n"
       "  what():  vector::_M_range_check: __n (which is 0) >= this->size() (which is 0)\n"},
      {"no exception",
       {STRIPBAND_TERMINATE_PROBE},
       "terminate called without an active exception\n"},
  };
  const std::filesystem::path err =
      std::filesystem::temp_directory_path() / ("stripband-terminate-" + std::to_string(getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(err);
    Child probe(c.argv, {}, err.string());
    auto status = probe.WaitForExit();
    ASSERT_TRUE(status) << "still running";
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGABRT);
    EXPECT_EQ(ReadText(err), c.said);
  }
  std::filesystem::remove(err);
}

}  // namespace
}  // namespace stripband::testing
