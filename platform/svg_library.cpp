#include "platform/svg_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/dynamic_library.h"

namespace zefa::platform {

const char* SvgLibraryName() { return ZF_SVG_LIBRARY; }

void* SvgLibraryExport(const char* Name) {
  static std::mutex lock;
  static void* handle = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!handle) {
      // Beside this library, in the build tree as where it is installed.
      std::string file = LibraryFileOf(reinterpret_cast<const void*>(&SvgLibraryExport));
      const size_t slash = file.rfind('/');
      file = (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + ZF_SVG_LIBRARY;
      dlerror();
      // Kept for the life of the process: its drawings live in caches until
      // the end.
      handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NODELETE);
      if (!handle) {
        const char* e = dlerror();
        throw EDynamicLibrary(e ? std::string(e) : file + ": cannot be loaded");
      }
    }
  }
  return FindExport(handle, Name);
}

}  // namespace zefa::platform
