// The C++ runtime's default terminate handler demangles the type of the exception it reports,
// which pulls the runtime's whole demangler (about 40 KB) into a program that links the runtime
// statically: KWin reads and hashes the program's file before it answers it. This one reports
// the same two lines with the type as the compiler names it ("St9bad_alloc").
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace {

[[noreturn]] void ReportAndAbort() {
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    std::fprintf(stderr, "terminate called after throwing an instance of '%s'\n", type->name());
    try {
      throw;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "  what():  %s\n", e.what());
    } catch (...) {
    }
  } else {
    std::fputs("terminate called without an active exception\n", stderr);
  }
  std::abort();
}

}  // namespace

// NOTE: the runtime's own definition of the handler lives beside the demangling one; defining
// the variable here keeps the linker from taking that object from the static runtime.
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = ReportAndAbort;
}  // namespace __cxxabiv1
