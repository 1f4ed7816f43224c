// Ends through std::terminate, as the program would with an exception nothing catches: with
// an argument, after throwing std::runtime_error with that text; without, with none thrown.
#include <exception>
#include <stdexcept>

int main(int argc, char** argv) {
  if (argc > 1) throw std::runtime_error(argv[1]);
  std::terminate();
}
