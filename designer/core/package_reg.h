// The record of one design-time package, as the registries see it: every
// registration made while its units run points back to it.
#pragma once
#include <string>

namespace zefa::designer {

struct TZefaPackageReg {
  std::string FileName;
  std::string Description;
  // Where its palette bitmaps are found: ":/" + the file's base name.
  std::string ResourcePrefix;
  // The dlopen handle; the library stays mapped for the life of the process.
  void* Module = nullptr;
};

}  // namespace zefa::designer
