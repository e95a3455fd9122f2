/*
 * Loads shared libraries through the dynamic loader, resolves their symbols and finds files lying
 * beside them. LoadLibrary first has the file's ELF headers compared with its size, and hands it
 * to dlopen only when no problem text comes back; an empty string means no objection. Failures of
 * loading, symbol lookup and unloading become EDynamicLibrary, while the file and folder queries
 * answer with empty results. The loader keeps its error text until dlerror reads it, so these
 * calls empty it first.
 */
#include "platform/dynamic_library.h"

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include <algorithm>
#include <strings.h>

namespace zefa::platform {

namespace {

// Reading dlerror also clears it, so one call must both test and fetch the text.
std::string LastError(const std::string& fallback) {
  const char* e = dlerror();
  return e ? std::string(e) : fallback;
}

// Copies the bytes because a field inside a raw buffer need not be aligned for T. No byte swapping
// happens.
template <typename T>
T Field(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Succeeds only once all Count bytes have arrived: short reads continue where they stopped, an
// interrupted one is repeated, and end of file counts as failure.
bool ReadFd(void* Context, uint64_t Offset, void* Buffer, size_t Count) {
  const int fd = *static_cast<int*>(Context);
  auto* out = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    const ssize_t n = pread(fd, out, Count, static_cast<off_t>(Offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    Offset += static_cast<uint64_t>(n);
    Count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Returns a message only for an ELF image found wanting. A file too short for the identification
// bytes, or without the ELF magic, yields an empty string and is left to the loader to judge.
std::string ElfImageProblem(uint64_t FileSize, TReadAt Read, void* Context) {
  uint8_t ident[16];
  if (FileSize < sizeof ident || !Read(Context, 0, ident, sizeof ident)) return {};
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return {};
  const bool is64 = ident[EI_CLASS] == ELFCLASS64;
  if (!is64 && ident[EI_CLASS] != ELFCLASS32) return "not a library for this system (unknown ELF class)";
  if (ident[EI_DATA] != ELFDATA2LSB) return "not a library for this system (byte order)";
  const size_t headerSize = is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  // Sized for the 64-bit header, the larger of the two, so either class fits.
  uint8_t header[sizeof(Elf64_Ehdr)];
  if (FileSize < headerSize || !Read(Context, 0, header, headerSize))
    return "damaged library file (the ELF header is cut short)";
  uint64_t phoff;
  uint16_t phentsize, phnum;
  if (is64) {
    phoff = Field<uint64_t>(header + offsetof(Elf64_Ehdr, e_phoff));
    phentsize = Field<uint16_t>(header + offsetof(Elf64_Ehdr, e_phentsize));
    phnum = Field<uint16_t>(header + offsetof(Elf64_Ehdr, e_phnum));
  } else {
    phoff = Field<uint32_t>(header + offsetof(Elf32_Ehdr, e_phoff));
    phentsize = Field<uint16_t>(header + offsetof(Elf32_Ehdr, e_phentsize));
    phnum = Field<uint16_t>(header + offsetof(Elf32_Ehdr, e_phnum));
  }
  if (phnum == 0) return "damaged library file (no program headers)";
  const size_t entrySize = is64 ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
  // PN_XNUM marks a count kept elsewhere in the file; refusing it makes phnum the real number of
  // entries.
  if (phentsize != entrySize || phnum == PN_XNUM) return "damaged library file (program header table)";
  const uint64_t tableSize = static_cast<uint64_t>(phnum) * entrySize;
  // Subtracting after the first test avoids a sum that could wrap around. It also bounds the table
  // by the file size before memory is allocated for it.
  if (phoff > FileSize || tableSize > FileSize - phoff)
    return "damaged library file (the program headers lie past the end of the file)";
  // At most 65,534 entries of 56 bytes.
  std::vector<uint8_t> table(static_cast<size_t>(tableSize));
  if (!Read(Context, phoff, table.data(), table.size()))
    return "damaged library file (the program headers cannot be read)";
  for (uint16_t i = 0; i < phnum; ++i) {
    const uint8_t* e = table.data() + static_cast<size_t>(i) * entrySize;
    uint64_t offset, filesz;
    if (is64) {
      offset = Field<uint64_t>(e + offsetof(Elf64_Phdr, p_offset));
      filesz = Field<uint64_t>(e + offsetof(Elf64_Phdr, p_filesz));
    } else {
      offset = Field<uint32_t>(e + offsetof(Elf32_Phdr, p_offset));
      filesz = Field<uint32_t>(e + offsetof(Elf32_Phdr, p_filesz));
    }
    // A segment without file bytes, such as pure zero-filled data, cannot reach past the end
    // whatever its offset.
    if (filesz == 0) continue;
    // With a file of 100 bytes, offset 80 and size 30, 30 exceeds the 20 left, and the message
    // says the segment ends at 110.
    if (offset > FileSize || filesz > FileSize - offset)
      return "damaged library file (a segment lies past the end of the file: " + std::to_string(FileSize) +
             " bytes, segment " + std::to_string(i) + " ends at " +
             (offset > UINT64_MAX - filesz ? std::string("beyond 2^64") : std::to_string(offset + filesz)) + ")";
  }
  return {};
}

std::string LibraryFileProblem(const std::string& FileName) {
  // Non-blocking: a FIFO under the name must not hang the open.
  const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};  // the loader names the reason
  struct stat st {};
  std::string problem;
  if (fstat(fd, &st) != 0) problem = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) problem = "not a regular file";
  else {
    // ReadFd receives the descriptor by address, so this variable must outlive the call.
    int handle = fd;
    problem = ElfImageProblem(static_cast<uint64_t>(st.st_size), ReadFd, &handle);
  }
  close(fd);
  return problem;
}

// The check comes before dlopen because touching a mapped page beyond the end of a truncated file
// raises SIGBUS instead of returning an error.
TLibraryHandle LoadLibrary(const std::string& FileName) {
  if (const std::string problem = LibraryFileProblem(FileName); !problem.empty())
    throw EDynamicLibrary(FileName + ": " + problem);
  dlerror();
  void* h = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) throw EDynamicLibrary(LastError(FileName + ": cannot be loaded"));
  return h;
}

// A symbol whose address is null is reported as undefined too, with the fallback text if the
// loader left none.
void* FindExport(TLibraryHandle Handle, const char* Name) {
  dlerror();
  void* p = dlsym(Handle, Name);
  if (!p) throw EDynamicLibrary(LastError(std::string("undefined symbol: ") + Name));
  return p;
}

// A null handle is accepted and does nothing beyond clearing the pending error.
void UnloadLibrary(TLibraryHandle Handle) {
  dlerror();
  if (Handle && dlclose(Handle) != 0) throw EDynamicLibrary(LastError("the library cannot be unloaded"));
}

// RTLD_NOLOAD reopens only what is already loaded, and RTLD_NODELETE then keeps it mapped through
// later dlclose calls. Failure is silent.
void KeepLibraryLoaded(const void* Address) {
  Dl_info info{};
  if (dladdr(Address, &info) && info.dli_fname) dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

std::string LibraryFileOf(const void* Address) {
  Dl_info info{};
  if (!dladdr(Address, &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

// The slash stays with the folder: "/a/b.so" and "c.so" give "/a/c.so". Without a slash Name is
// returned alone, and dlopen would look that up on its search path.
std::string FileBesideLibraryOf(const void* Address, const std::string& Name) {
  const std::string file = LibraryFileOf(Address);
  const size_t slash = file.rfind('/');
  return (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + Name;
}

// RTLD_NODELETE keeps the library mapped even after its handle is closed. The ELF check is not run
// here.
TLibraryHandle LoadKeptLibraryBeside(const void* Address, const char* Name) {
  const std::string file = FileBesideLibraryOf(Address, Name);
  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NODELETE);
  if (!handle) {
    const char* e = dlerror();
    throw EDynamicLibrary(e ? std::string(e) : file + ": cannot be loaded");
  }
  return handle;
}

// Returns bare names without the folder, sorted because readdir promises no order. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> FilesWithExtension(const std::string& Folder, const std::string& Extension) {
  std::vector<std::string> names;
  DIR* d = opendir(Folder.c_str());
  if (!d) return names;
  std::string base = Folder;
  if (!base.empty() && base.back() != '/') base += '/';
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // The name must be longer than the extension: for ".so", "x.SO" matches but a file called just
    // ".so" does not.
    if (name.size() <= Extension.size() ||
        strcasecmp(name.c_str() + name.size() - Extension.size(), Extension.c_str()) != 0)
      continue;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is listed and a dangling one is
    // skipped.
    if (stat((base + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zefa::platform
