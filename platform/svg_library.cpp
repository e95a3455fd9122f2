#include "platform/svg_library.h"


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
    // Beside this library; kept for the life of the process: its drawings
    // live in caches until the end.
    if (!handle) handle = LoadKeptLibraryBeside(reinterpret_cast<const void*>(&SvgLibraryExport), ZF_SVG_LIBRARY);
  }
  return FindExport(handle, Name);
}

}  // namespace zefa::platform
