// Built as the program's own code is built, without unwinding tables: the C++ runtime throws
// std::out_of_range from inside it, and nothing can unwind through it.
#include <cstdio>
#include <vector>

int ReachPastTheEnd() {
  std::vector<int> none;
  int value = none.at(0);
  std::puts("out_of_range was not thrown");
  return value;
}
