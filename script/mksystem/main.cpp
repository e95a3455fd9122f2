// Writes module SYSTEM into the folder given: SYSTEM.ZFC, which the module
// manager loads beside a program, and SYSTEM.ZCU, which the console
// compiler imports. The two hold the same bytes.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "script/system_module.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zefa_mksystem <folder>\n");
    return 1;
  }
  try {
    const std::vector<uint8_t> bytes = zefa::BuildSystemModule()->SaveToBytes();
    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '/') folder += '/';
    for (const char* ext : {".ZFC", ".ZCU"}) {
      const std::string path = folder + "SYSTEM" + ext;
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        std::fprintf(stderr, "zefa_mksystem: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zefa_mksystem: %s\n", e.what());
    return 1;
  }
  return 0;
}
