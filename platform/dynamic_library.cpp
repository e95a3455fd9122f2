#include "platform/dynamic_library.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <strings.h>

namespace zefa::platform {

namespace {

std::string LastError(const std::string& fallback) {
  const char* e = dlerror();
  return e ? std::string(e) : fallback;
}

}  // namespace

TLibraryHandle LoadLibrary(const std::string& FileName) {
  dlerror();
  void* h = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) throw EDynamicLibrary(LastError(FileName + ": cannot be loaded"));
  return h;
}

void* FindExport(TLibraryHandle Handle, const char* Name) {
  dlerror();
  void* p = dlsym(Handle, Name);
  if (!p) throw EDynamicLibrary(LastError(std::string("undefined symbol: ") + Name));
  return p;
}

void UnloadLibrary(TLibraryHandle Handle) {
  dlerror();
  if (Handle && dlclose(Handle) != 0) throw EDynamicLibrary(LastError("the library cannot be unloaded"));
}

std::vector<std::string> FilesWithExtension(const std::string& Folder, const std::string& Extension) {
  std::vector<std::string> names;
  DIR* d = opendir(Folder.c_str());
  if (!d) return names;
  std::string base = Folder;
  if (!base.empty() && base.back() != '/') base += '/';
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() <= Extension.size() ||
        strcasecmp(name.c_str() + name.size() - Extension.size(), Extension.c_str()) != 0)
      continue;
    struct stat st;
    if (stat((base + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zefa::platform
