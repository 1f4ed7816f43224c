// Libraries opened at run time through the dynamic loader.
#include "os/shared_library.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace platform::os {

bool ImportLibrary(const char* soname, std::span<const Import> imports, std::string* why_not) {
  // RTLD_NOW: a library too old for one of the imports fails here, not at its first call.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    *why_not = dlerror();
    return false;
  }
  std::vector<void*> found(imports.size());
  for (size_t i = 0; i < imports.size(); ++i) {
    found[i] = dlsym(library, imports[i].name);
    if (!found[i]) {
      *why_not = std::string(soname) + " has no " + imports[i].name;
      dlclose(library);
      return false;
    }
  }
  for (size_t i = 0; i < imports.size(); ++i) {
    static_assert(sizeof(void (*)()) == sizeof(void*));
    std::memcpy(imports[i].pointer, &found[i], sizeof(void*));
  }
  return true;
}

}  // namespace platform::os
