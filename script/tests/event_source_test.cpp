// The module source generated for a project item, line for line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/classes/owned.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_event.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "script/cpu_module.h"

namespace zefa {
namespace {

// Ends each line with CR LF, the last one too, so a whole expected source must also finish with a
// line break. An empty string gives a blank line.
std::string Lines(const std::vector<std::string>& Lines) {
  std::string s;
  for (const std::string& l : Lines) s += l + "\r\n";
  return s;
}

// Builds a project with one report, its page and one named text, and points the module at the
// page. The module is declared after the project manager, so it is destroyed first, while the item
// it points to still exists.
struct EventSourceTest : ::testing::Test {
  // The hook is global, so its value is kept here before SetUp replaces it and TearDown puts it
  // back for later tests.
  decltype(FindZefaClassModuleProc) saved = FindZefaClassModuleProc;
  TOwned<TZefaProjectManager> pm = MakeOwned<TZefaProjectManager>(nullptr);
  TZefaReport* report = nullptr;
  TZefaPage* page = nullptr;
  TZefaText* text = nullptr;
  TOwned<TZCPUModule> module = MakeOwned<TZCPUModule>();

  void SetUp() override {
    FindZefaClassModuleProc = [](const std::string& ClassName, std::string& ModuleName) {
      // Only the text class gets a module of its own; the generated import list shows it in
      // capitals, as ZFCSSTD.
      ModuleName = ClassName == "TZefaText" ? "ZfCsStd" : "";
    };
    pm->SetName("ZefaProject");
    report = pm->NewReport();
    report->SetName("Report1");
    // A new report is expected to have a page as its first child already. If it hasn't, the
    // assertion below ends SetUp and the test body doesn't run.
    page = dynamic_cast<TZefaPage*>(report->Child(0));
    ASSERT_NE(page, nullptr);
    page->SetName("Page1");
    text = Create<TZefaText>(page);
    text->SetParent(page);
    text->SetName("Text1");
    module->ProjectItem = page;
  }
  void TearDown() override { FindZefaClassModuleProc = saved; }
};

TEST_F(EventSourceTest, PageWithOneEvent) {
  auto* event = Create<TZefaSimpleEvent>();  // the component frees it
  event->Body = "Text1.Hide;";
  text->SetOnBeforePrint(event);
  module->GenerateEventSource();
  EXPECT_EQ(module->Source, Lines({"module Report1_Page1;", "", "definition", "", "import", "  SYSFUNC,",
                                   "  ZFCLASS,", "  ZFCSSTD,", "  ZFDATA;", "", "var", "  Text1: TZefaText;", "",
                                   "implementation", "", "import", "  Report1,", "  ZefaProject;", "",
                                   "var ParamString: string;", "    ParamFloat: extended;", "",
                                   "function Text1_OnBeforePrint;", "var Self: TZefaText;", "begin",
                                   "  Self := Text1;", "  Text1.Hide;", "end Text1_OnBeforePrint;", "",
                                   "end Report1_Page1;"}));
  EXPECT_EQ(event->FirstLine, 27);
  // Each entry pairs the generated function's name, component and event joined by an underscore,
  // with the event it came from.
  ASSERT_EQ(module->EventList.size(), 1u);
  EXPECT_EQ(module->EventList[0].first, "Text1_OnBeforePrint");
  EXPECT_EQ(module->EventList[0].second, event);
  EXPECT_EQ(module->SourceRefs, std::vector<TZefaEvent*>{event});

  // Generating again starts over.
  module->GenerateEventSource();
  EXPECT_EQ(module->EventList.size(), 1u);
  EXPECT_EQ(module->SourceRefs.size(), 1u);
}

TEST_F(EventSourceTest, StringEventsBodiesInNameOrderAndUnnamedComponents) {
  auto* after = Create<TZefaSimpleEvent>();  // the component frees it
  auto* getText = Create<TZefaStringEvent>();  // the component frees it
  auto* unnamedEvent = Create<TZefaSimpleEvent>();  // the component frees it
  // CR LF, a lone CR and a lone LF each end one line, and the final break adds no blank line, so
  // the body gives just three indented lines.
  after->Body = "A;\r\nB;\rC;\n";
  // Even an empty body gets a function: a string event copies ParamString into Value before the
  // body and back after it.
  getText->Body = "";
  text->SetOnAfterPrint(after);
  text->SetOnGetText(getText);
  // A component without a name has no variable and no functions.
  TZefaText* unnamed = Create<TZefaText>(page);
  unnamed->SetParent(page);
  unnamed->SetOnBeforePrint(unnamedEvent);
  // A second report: a sibling item of the page's report.
  pm->NewReport()->SetName("Another");
  module->GenerateEventSource();
  const std::string s = module->Source;
  EXPECT_NE(s.find(Lines({"import", "  Another,", "  Report1,", "  ZefaProject;"})), std::string::npos) << s;
  EXPECT_NE(s.find(Lines({"function Text1_OnAfterPrint;", "var Self: TZefaText;", "begin", "  Self := Text1;",
                          "  A;", "  B;", "  C;", "end Text1_OnAfterPrint;", "", "function Text1_OnGetText;",
                          "var Self: TZefaText;", "    Value: string;", "begin", "  Self := Text1;",
                          "  Value := ParamString;", "  ParamString := Value;", "end Text1_OnGetText;"})),
            std::string::npos)
      << s;
  // The only OnBeforePrint handler belongs to the unnamed component, so no trace of that name may
  // appear; SourceRefs leaves its event out as well.
  EXPECT_EQ(s.find("OnBeforePrint"), std::string::npos);
  EXPECT_EQ(module->SourceRefs, (std::vector<TZefaEvent*>{after, getText}));
  // The import of Another moves everything one line down from the 27 of the one-event test.
  EXPECT_EQ(after->FirstLine, 28);
  // With no body, FirstLine is where the body would start, which is now the closing "ParamString
  // := Value;" line: the function begins at 33, and six lines come before it.
  EXPECT_EQ(getText->FirstLine, 39);
}

TEST_F(EventSourceTest, ProjectManagerAndUnknownClasses) {
  // The generator must accept having no hook at all. TearDown restores the saved one, so the test
  // needn't.
  FindZefaClassModuleProc = nullptr;
  // With the manager as the item, its direct report is declared as a variable, and the module name
  // is the manager's own name with no prefix.
  module->ProjectItem = pm.get();
  module->GenerateEventSource();
  // Without class modules every component is a plain component; the
  // manager declares itself and imports its own module.
  EXPECT_EQ(module->Source.substr(0, module->Source.find("var ParamString")),
            Lines({"module ZefaProject;", "", "definition", "", "import", "  SYSFUNC,", "  ZFCLASS,", "  ZFDATA;",
                   "", "var", "  Report1: TZefaComponent;", "  ZefaProject: TZefaComponent;", "",
                   "implementation", "", "import", "  Report1,", "  ZefaProject;", ""}));
}

}  // namespace
}  // namespace zefa
