// A host application as one that embeds the designer is: it loads the
// designer library, shows the designer until the user closes it, and frees
// it. With --own-help FILE the host installs a help of its own first, which
// appends each topic it is asked for to FILE as a line.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "designer/core/zefa_dll.h"
#include "platform/help_service.h"

namespace {

class TTopicsToFile : public zefa::platform::HelpService {
 public:
  explicit TTopicsToFile(std::string File) : file_(std::move(File)) {}
  void ShowContents(const std::string&) override { Write("(contents)"); }
  void ShowTopic(const std::string&, const std::string& Topic) override { Write(Topic); }

 private:
  void Write(const std::string& Line) { std::ofstream(file_, std::ios::app) << Line << "\n"; }
  std::string file_;
};

template <class F>
bool Bind(void* Lib, F& Proc, const char* Name) {
  Proc = reinterpret_cast<F>(dlsym(Lib, Name));
  if (!Proc) std::fprintf(stderr, "the library lacks %s\n", Name);
  return Proc != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--own-help") == 0)
    zefa::platform::InstallHelpService(std::make_unique<TTopicsToFile>(argv[2]));
  else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--own-help FILE]\n", argv[0]);
    return 2;
  }
  void* lib = dlopen(ZEFADLL_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  decltype(&::ZefaCreate) zefaCreate;
  decltype(&::DesignerCreate) designerCreate;
  decltype(&::DesignerShow) designerShow;
  decltype(&::DesignerFree) designerFree;
  decltype(&::ZefaFree) zefaFree;
  if (!Bind(lib, zefaCreate, "ZefaCreate") || !Bind(lib, designerCreate, "DesignerCreate") ||
      !Bind(lib, designerShow, "DesignerShow") || !Bind(lib, designerFree, "DesignerFree") ||
      !Bind(lib, zefaFree, "ZefaFree"))
    return 1;
  zefaCreate(nullptr, 0);
  designerCreate(1, nullptr, nullptr);
  designerShow();
  designerFree();
  zefaFree();
  zefa::platform::InstallHelpService(nullptr);
  return 0;
}
