// Libraries opened at run time: every function found or none taken, and the loader's reason
// when the library or a function is missing.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/shared_library.h"

namespace platform::os {
namespace {

using Unary = double (*)(double);

TEST(ImportLibrary, FillsEveryFunctionOfAPresentLibrary) {
  Unary cosine = nullptr;
  Unary root = nullptr;
  const Import imports[] = {ImportOf("cos", cosine), ImportOf("sqrt", root)};
  std::string why_not;
  ASSERT_TRUE(ImportLibrary("libm.so.6", imports, &why_not)) << why_not;
  ASSERT_NE(cosine, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(root(16.0), 4.0);
}

TEST(ImportLibrary, TakesNothingWhenAnythingIsMissing) {
  struct Case {
    const char* what;
    const char* soname;
    const char* second;  // the function asked for after cos
    std::string reason;  // a part of why_not
  };
  const Case cases[] = {
      {"no such library", "libstripband-absent.so.0", "sqrt",
       "libstripband-absent.so.0: cannot open shared object file"},
      {"the last function missing", "libm.so.6", "stripband_absent",
       "libm.so.6 has no stripband_absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unary cosine = nullptr;
    Unary second = nullptr;
    const Import imports[] = {ImportOf("cos", cosine), ImportOf(c.second, second)};
    std::string why_not;
    EXPECT_FALSE(ImportLibrary(c.soname, imports, &why_not));
    EXPECT_NE(why_not.find(c.reason), std::string::npos) << why_not;
    // Found before the missing one, and still not filled in: no half-loaded library.
    EXPECT_EQ(cosine, nullptr);
    EXPECT_EQ(second, nullptr);
  }
}

}  // namespace
}  // namespace platform::os
