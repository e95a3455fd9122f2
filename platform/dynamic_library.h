// Loading shared libraries at run time (the data-link drivers) and listing
// the files of a folder that they come from.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace zefa::platform {

// A library that cannot be loaded, a missing export or a failing unload; the
// message is the system's own (dlerror).
class EDynamicLibrary : public std::runtime_error {
 public:
  explicit EDynamicLibrary(const std::string& msg) : std::runtime_error(msg) {}
};

using TLibraryHandle = void*;

// Loads the library with every symbol resolved now and none of its symbols
// offered to libraries loaded later.
TLibraryHandle LoadLibrary(const std::string& FileName);
// The address of an export of the library itself or of what it links.
void* FindExport(TLibraryHandle Handle, const char* Name);
void UnloadLibrary(TLibraryHandle Handle);

// Names (without folder) of the regular files in Folder whose extension
// equals Extension (with its dot) ignoring case, in byte order of the names.
// A missing or unreadable folder gives no names.
std::vector<std::string> FilesWithExtension(const std::string& Folder, const std::string& Extension);

}  // namespace zefa::platform
