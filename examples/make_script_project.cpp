// Makes a project whose texts carry script events and compiles it against
// the library modules beside this program, as the designer would before
// saving: Hidden's OnBeforePrint hides it, Greeting's OnGetText adds "!" to
// its text, Plain has no event. With --no-events the same texts carry no
// events, so a run prints all three as designed. With --endless Hidden's
// event says so (SHOWMESSAGE) and then loops without end, for the tests that
// stop a runaway script.
//
//   make_script_project OUTPUT.zef [--no-events | --endless]
#include <cstdio>
#include <map>
#include <string>

#include "examples/project_maker.h"
#include "runtime/classes/text_utils.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_event.h"
#include "runtime/model/zefa_report.h"
#include "script/project_compile.h"

using namespace zefa;

namespace {

// The script module of each class, as the register procedures name them
// (the designer keeps the same table).
std::map<std::string, std::string>& ModuleClasses() {
  static std::map<std::string, std::string> classes;
  return classes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string option = argc == 3 ? argv[2] : "";
  const bool events = option != "--no-events";
  const bool endless = option == "--endless";
  if (argc < 2 || argc > 3 || (argc == 3 && events && !endless)) {
    std::fprintf(stderr, "usage: %s OUTPUT.zef [--no-events | --endless]\n", argv[0]);
    return 2;
  }
  RegisterZefaModuleClassesProc = [](const std::string& Module, const TZefaClassList& Classes) {
    for (const TClassInfo* c : Classes)
      if (c) ModuleClasses().emplace(UpperCase(c->Name()), Module);
  };
  FindZefaClassModuleProc = [](const std::string& ClassName, std::string& Module) {
    const auto it = ModuleClasses().find(UpperCase(ClassName));
    Module = it == ModuleClasses().end() ? std::string() : it->second;
  };
  return examples::MakeProject(argc, argv, argv[1], [&](TZefaProjectManager& Project) {
    TZefaReport* report = Project.NewReport();
    report->SetFullName("Scripted");
    auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
    page->SetName("Page1");
    TZefaText* hidden = examples::AddText(page, "Hidden", 1, "Hidden by its event");
    TZefaText* greeting = examples::AddText(page, "Greeting", 2, "Hello from the report");
    examples::AddText(page, "Plain", 3, "Printed as designed");
    if (!events) return;
    auto* hide = Create<TZefaSimpleEvent>();  // the text frees it
    hide->Body = endless ? "SHOWMESSAGE('looping');\nLOOP 2147483647 TIMES\n  LOOP 2147483647 TIMES\n  END LOOP;\n"
                           "END LOOP;"
                         : "Self.Hide;";
    hidden->SetOnBeforePrint(hide);
    auto* exclaim = Create<TZefaStringEvent>();
    exclaim->Body = "Value := Value + '!';";
    greeting->SetOnGetText(exclaim);
    CompileScriptProject(&Project);
  });
}
