// System libraries opened when they are first needed rather than when the process starts: a
// display backend's libraries cost every start of the other backend their loading.
#pragma once

#include <span>
#include <string>

namespace platform::os {

// One function taken from a library: its exported name, and the function pointer to fill in.
struct Import {
  const char* name;
  void* pointer;  // the address of a function pointer of the function's own type
};

template <typename Function>
Import ImportOf(const char* name, Function*& pointer) {
  return {name, &pointer};
}

// For a library's list of functions, each named once as F(name): STRIPBAND_IMPORTED_POINTER
// declares the function's pointer under its own name, STRIPBAND_IMPORT_OF its entry in the list
// ImportLibrary fills in.
#define STRIPBAND_IMPORTED_POINTER(name) inline decltype(&::name) name = nullptr;
#define STRIPBAND_IMPORT_OF(name) ::platform::os::ImportOf(#name, name),

// Opens `soname` and fills in every import. The library stays loaded for the rest of the
// process, so a second call for the same library is cheap. On failure returns false, leaves the
// pointers as they were and says why in `why_not`, in the loader's words ("libX11.so.6: cannot
// open shared object file: No such file or directory").
bool ImportLibrary(const char* soname, std::span<const Import> imports, std::string* why_not);

}  // namespace platform::os
