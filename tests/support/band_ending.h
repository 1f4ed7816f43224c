// What every ending of the band gives, on any desktop: exit code 0 through the program's own
// shutdown, and nothing on standard error.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"

namespace stripband::testing {

// Waits for the band's process to end; `stderr_path` is where its standard error went.
inline void ExpectEndsWithZero(Child& band, const std::string& stderr_path) {
  auto status = band.WaitForExit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(ReadText(stderr_path), "");
}

}  // namespace stripband::testing
