// Ends through std::terminate, as the program would with an exception nothing catches: with
// "--out-of-range", after the C++ runtime threw from code built as the program's is; with
// another argument, after throwing std::runtime_error with that text; without, with none thrown.
#include <exception>
#include <stdexcept>
#include <string_view>

int ReachPastTheEnd();

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--out-of-range") return ReachPastTheEnd();
  if (argc > 1) throw std::runtime_error(argv[1]);
  std::terminate();
}
