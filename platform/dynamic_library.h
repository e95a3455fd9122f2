// Loading shared libraries at run time (the data-link drivers) and listing
// the files of a folder that they come from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace zefa::platform {

// A library that cannot be loaded, a missing export or a failing unload; the
// message is the system's own (dlerror).
class EDynamicLibrary : public std::runtime_error {
 public:
  explicit EDynamicLibrary(const std::string& msg) : std::runtime_error(msg) {}
};

using TLibraryHandle = void*;

// Loads the library with every symbol resolved now and none of its symbols
// offered to libraries loaded later. The file is checked first
// (LibraryFileProblem): a damaged one is refused with the reason instead of
// being mapped.
TLibraryHandle LoadLibrary(const std::string& FileName);

// Why an ELF file cannot be mapped safely, or an empty string. Only what the
// loader would touch beyond the file's end is looked at: the ELF header, the
// program header table and the file range of every segment. A file that is
// no ELF file at all passes (the loader refuses it with its own message).
// Mapping a file shorter than its segments ends in SIGBUS inside dlopen.
std::string LibraryFileProblem(const std::string& FileName);

// The same check over a file's bytes reached through Read (offset, buffer,
// count; false when the bytes are not there). Reads at most the ELF header
// and the program header table.
using TReadAt = bool (*)(void* Context, uint64_t Offset, void* Buffer, size_t Count);
std::string ElfImageProblem(uint64_t FileSize, TReadAt Read, void* Context);
// The address of an export of the library itself or of what it links.
void* FindExport(TLibraryHandle Handle, const char* Name);
void UnloadLibrary(TLibraryHandle Handle);
// Function := the export Name of Library, a library loaded by name at its
// first use (null: none); where it is missing, the first such sets Error to
// Lacks followed by the name.
template <typename F>
void BindExport(TLibraryHandle Library, const char* Name, F& Function, std::string& Error, const char* Lacks) {
  Function = Library ? reinterpret_cast<F>(dlsym(Library, Name)) : nullptr;
  if (!Function && Error.empty()) Error = std::string(Lacks) + Name;
}
// Keeps the library that holds Address (a function of it) loaded until the
// process ends, whoever unloads it: for a library whose own thread runs on.
void KeepLibraryLoaded(const void* Address);
// The file of the library (or program) that holds Address, as it was
// loaded; empty when the system cannot say.
std::string LibraryFileOf(const void* Address);
// The file Name in the folder of the library (or program) that holds
// Address: a library shipped beside it, in the build tree as where it is
// installed.
std::string FileBesideLibraryOf(const void* Address, const std::string& Name);
// Loads the library Name from beside the one that holds Address, with every
// symbol resolved now and kept for the life of the process (its objects may
// live in caches until the end); EDynamicLibrary when it cannot be loaded.
TLibraryHandle LoadKeptLibraryBeside(const void* Address, const char* Name);

// Names (without folder) of the regular files in Folder whose extension
// equals Extension (with its dot) ignoring case, in byte order of the names.
// A missing or unreadable folder gives no names.
std::vector<std::string> FilesWithExtension(const std::string& Folder, const std::string& Extension);

}  // namespace zefa::platform
