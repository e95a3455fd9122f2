// A stand-in for the script compiler, for tests of the designer's compile
// paths: on pass 2 it declares each line "function NAME;" as a function at
// code position 100 + 10 per function, and a line holding FAIL is error 2
// at that line, column 7.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/classes/streams.h"
#include "script/compile_errors.h"
#include "script/compiler_registry.h"
#include "script/cpu_module.h"

namespace zefa::testing {

struct TMarkedLineCompiler : TZefaCompiler {
  static std::string LanguageName() { return "Delphi"; }
  std::string text;
  void Compile(TStream& Source, const std::string&, bool FirstPass, TZCPUModule* Module) override {
    if (FirstPass) {
      text.resize(static_cast<std::size_t>(Source.Size()));
      Source.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
      return;
    }
    int32_t line = 0, position = 100;
    for (std::size_t k = 0; k < text.size();) {
      const std::size_t end = text.find("\r\n", k);
      const std::string l = text.substr(k, end - k);
      k = end == std::string::npos ? text.size() : end + 2;
      ++line;
      if (l.find("FAIL") != std::string::npos) {
        ErrorLine = line;
        ErrorColumn = 7;
        RaiseCompileError(2, ";");
      }
      if (l.rfind("function ", 0) == 0) {
        Module->AddFunction(l.substr(9, l.size() - 10), nullptr)->Label.Position = position;
        position += 10;
      }
    }
  }
};

}  // namespace zefa::testing
