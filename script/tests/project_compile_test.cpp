// Compiling project items through a stand-in compiler: both passes in
// order, events bound to their functions, and all-or-nothing replacement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_event.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "script/compile_errors.h"
#include "script/compiler_registry.h"
#include "script/cpu_module.h"
#include "script/delphi_compiler.h"
#include "script/project_compile.h"

namespace zefa {
namespace {

// Declares every generated function at a code position of 100 + 10 per
// function on pass 2; a line holding FAIL is error 2 at that line, column 3.
struct TStandInCompiler : TZefaCompiler {
  static std::string LanguageName() { return "Delphi"; }
  static inline std::vector<std::string> Log;
  std::string text;
  void Compile(TStream& Source, const std::string& ItemName, bool FirstPass, TZCPUModule* Module) override {
    Log.push_back(ItemName + (FirstPass ? " 1" : " 2"));
    if (FirstPass) {
      text.resize(static_cast<std::size_t>(Source.Size()));
      Source.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
      return;
    }
    int32_t line = 0, position = 100;
    std::size_t k = 0;
    while (k < text.size()) {
      const std::size_t end = text.find("\r\n", k);
      const std::string l = text.substr(k, end - k);
      k = end + 2;
      ++line;
      if (l.find("FAIL") != std::string::npos) {
        ErrorLine = line;
        ErrorColumn = 3;
        RaiseCompileError(2, ";");
      }
      if (l.rfind("function ", 0) == 0) {
        Module->AddFunction(l.substr(9, l.size() - 10), nullptr)->Label.Position = position;
        position += 10;
      }
    }
  }
};

struct ProjectCompileTest : ::testing::Test {
  decltype(FindZefaClassModuleProc) saved = FindZefaClassModuleProc;
  TCompilerClass standIn = CompilerClassOf<TStandInCompiler>();
  TOwned<TZefaProjectManager> pm = MakeOwned<TZefaProjectManager>(nullptr);
  TZefaReport* report = nullptr;
  TZefaPage* page = nullptr;
  TZefaText* text = nullptr;
  TZefaSimpleEvent* event = Create<TZefaSimpleEvent>();  // the text frees it

  // The stand-in answers for the language only while the real compiler,
  // registered by an earlier run of the "ZFCL" queue, stands aside.
  bool realCompiler = false;

  void SetUp() override {
    FindZefaClassModuleProc = [](const std::string& ClassName, std::string& ModuleName) {
      ModuleName = ClassName == "TZefaText" ? "ZFCSSTD" : "";
    };
    realCompiler = dynamic_cast<TZefaDelphiCompiler*>(CreateCompiler("Delphi").get()) != nullptr;
    UnregisterCompiler(CompilerClassOf<TZefaDelphiCompiler>());
    RegisterCompiler(standIn);
    TStandInCompiler::Log.clear();
    pm->SetName("ZefaProject");
    report = pm->NewReport();
    report->SetName("Report1");
    page = dynamic_cast<TZefaPage*>(report->Child(0));
    page->SetName("Page1");
    text = Create<TZefaText>(page);
    text->SetParent(page);
    text->SetName("Text1");
    event->Body = "Text1.Hide;";
    text->SetOnBeforePrint(event);
  }
  void TearDown() override {
    UnregisterCompiler(standIn);
    if (realCompiler) RegisterDelphiCompiler();
    FindZefaClassModuleProc = saved;
    CompileModule = nullptr;
  }
};

TEST_F(ProjectCompileTest, ItemCompileBindsItsEvents) {
  ASSERT_TRUE(CompileProjectItemProc);
  CompileProjectItemProc(page);
  EXPECT_EQ(TStandInCompiler::Log, (std::vector<std::string>{"Report1_Page1 1", "Report1_Page1 2"}));
  auto* m = dynamic_cast<TZCPUModule*>(page->Module());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ProjectItem, page);
  EXPECT_EQ(m->KeptCompiler, nullptr);
  EXPECT_EQ(event->Position, 100);
  EXPECT_EQ(event->ModuleOwner, page);
  EXPECT_EQ(event->FirstLine, 27);

  // A failing compile keeps the module and the position it had.
  event->Body = "FAIL;";
  EXPECT_THROW(CompileScriptItem(page), EZefaCompiler);
  EXPECT_EQ(page->Module(), m);
  EXPECT_EQ(event->Position, 100);
  EXPECT_EQ(ErrorEvent, event);
}

TEST_F(ProjectCompileTest, ProjectCompileRunsAllFirstPassesFirstAndIsAllOrNothing) {
  CompileScriptProject(pm.get());
  EXPECT_EQ(TStandInCompiler::Log, (std::vector<std::string>{"ZefaProject 1", "Report1 1", "Report1_Page1 1",
                                                             "ZefaProject 2", "Report1 2", "Report1_Page1 2"}));
  TZefaModule* before[] = {pm->Module(), report->Module(), page->Module()};
  for (TZefaModule* m : before) EXPECT_NE(m, nullptr);
  EXPECT_EQ(event->Position, 100);

  // An error in the page: every item keeps its module, the event its
  // position, and the error names the event and the line.
  event->Body = "A;\nFAIL;";
  ShowErrorPosition = true;
  try {
    CompileScriptProject(pm.get());
    ADD_FAILURE();
  } catch (const EZefaCompiler& e) {
    EXPECT_EQ(e.Message(), "Error #2 - [;] expected. (line 28 col 3)");
  }
  ShowErrorPosition = false;
  EXPECT_EQ(ErrorEvent, event);
  EXPECT_EQ(pm->Module(), before[0]);
  EXPECT_EQ(report->Module(), before[1]);
  EXPECT_EQ(page->Module(), before[2]);
  EXPECT_EQ(event->Position, 100);
}

TEST_F(ProjectCompileTest, NoCompilerRegistered) {
  UnregisterCompiler(standIn);
  EXPECT_THROW(CompileScriptItem(page), EZefaCompiler);
  EXPECT_EQ(page->Module(), nullptr);
  RegisterCompiler(standIn);
}

}  // namespace
}  // namespace zefa
