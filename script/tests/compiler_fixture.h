// Compiling sources in tests: a project whose module manager finds SYSTEM,
// both passes of the dialect compiler, and module variables shown as text.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/owned.h"
#include "runtime/model/module_manager.h"
#include "runtime/model/project_manager.h"
#include "script/compile_errors.h"
#include "script/cpu_module.h"
#include "script/delphi_compiler.h"
#include "script/vm_handles.h"

namespace zefa::testing {

struct CompilerTest : ::testing::Test {
  std::string savedFolder = TZefaModuleManager::ModuleFolder;
  TOwned<TZefaProjectManager> pm = MakeOwned<TZefaProjectManager>(nullptr);
  size_t liveStrings = 0;

  void SetUp() override {
    TZefaModuleManager::ModuleFolder = std::string(ZF_SCRIPT_MODULES) + "/";
    // SYSTEM is loaded before the count: it stays for the project's life.
    pm->ModuleManager()->GetModule("SYSTEM");
    liveStrings = TStringPool::Instance().LiveCount();
  }
  void TearDown() override {
    TZefaModuleManager::ModuleFolder = savedFolder;
    ShowErrorPosition = false;
  }

  TOwned<TZCPUModule> Compile(const std::string& Source) {
    TOwned<TZCPUModule> m = MakeOwned<TZCPUModule>();
    m->Project = pm.get();
    TZefaDelphiCompiler c;
    c.CompileText(Source, true, m.get());
    c.CompileText("", false, m.get());
    return m;
  }
  // The message of the compile error ("" when the source compiles).
  std::string CompileError(const std::string& Source) {
    try {
      Compile(Source);
    } catch (const EZefaCompiler& e) {
      return e.Message();
    }
    return "";
  }

  // A module variable as text: numbers in their shortest form, booleans as
  // TRUE or FALSE.
  static std::string Show(TZCPUModule& M, const std::string& Name) {
    auto* v = dynamic_cast<TVarID*>(M.ModuleScope()->IDs.Find(Name));
    if (!v) return "?";
    const uint8_t* p = M.DataArea().data() + v->Address.Offset;
    char buf[64];
    switch (v->Type->TypeKind) {
      case tkBol: return *p ? "TRUE" : "FALSE";
      case tkInt: {
        int32_t i;
        std::memcpy(&i, p, 4);
        return std::to_string(i);
      }
      case tkExt: {
        uint8_t b[kExtendedSize];
        std::memcpy(b, p, kExtendedSize);
        std::snprintf(buf, sizeof buf, "%.18Lg", ExtendedToLongDouble(b));
        return buf;
      }
      case tkCur: {
        int64_t c;
        std::memcpy(&c, p, 8);
        std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(c) / 10000.0);
        std::string s = buf;
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
      }
      case tkStr: return M.GetStringVar(Name);
      default: return "?";
    }
  }
};

}  // namespace zefa::testing
