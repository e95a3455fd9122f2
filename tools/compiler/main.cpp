// ZefaCC B: compiles B.ZAM into B.ZCU and B.MAP.
#include <iostream>

#include "tools/compiler/console_compiler.h"

int main(int argc, char** argv) {
  return zefa::RunConsoleCompiler(argc > 1 ? argv[1] : "", std::cout, std::cerr);
}
