// Makes the sample project through the object model, as the designer would,
// and saves it as a project file: one report of three pages of texts, with
// the page and total-pages macros and a restart of the relative page number
// on the second page.
//
//   make_sample_project OUTPUT.zef
#include <cstdio>
#include <cstdlib>
#include <string>

#include "examples/project_maker.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/base_report.h"

using namespace zefa;

namespace {

// Macro numbers of the base report: total pages, current page, relative page.
constexpr int kTotalPages = 10, kCurrentPage = 11, kRelativePage = 12;

TZefaText* AddText(TZefaPage* page, const std::string& name, double left, double top, const std::string& text,
                   int size = 12) {
  auto* t = Create<TZefaText>(page);
  t->SetParent(page);
  t->SetName(name);
  t->SetLeft(left);
  t->SetTop(top);
  t->SetWidth(6);
  t->SetText(text);
  t->GetOwnFont()->SetSize(size);
  return t;
}

void FillPage(TZefaPage* page, int number, const std::string& body) {
  AddText(page, "Heading" + std::to_string(number), 1, 1, "Sample report, part " + std::to_string(number), 18);
  AddText(page, "Body" + std::to_string(number), 1, 2 + 0.5 * number, body);
  AddText(page, "PageNo" + std::to_string(number), 1, 10,
          "Page " + MacroToken(kCurrentPage) + " of " + MacroToken(kTotalPages), 10);
  AddText(page, "Relative" + std::to_string(number), 5, 10, "Sheet " + MacroToken(kRelativePage), 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.zef\n", argv[0]);
    return 2;
  }
  return examples::MakeProject(argc, argv, argv[1], [&](TZefaProjectManager& Project) {
    TZefaProjectManager* pm = &Project;
    TZefaReport* report = pm->NewReport();
    report->SetFullName("Sample");
    auto* first = dynamic_cast<TZefaPage*>(report->Child(0));
    TZefaPage* second = report->NewPage();
    TZefaPage* third = report->NewPage();
    // Children print in order: the restart comes before the texts of its page.
    auto* restart = Create<TZefaPageNumInit>(second);
    restart->SetParent(second);
    restart->SetName("RestartAt5");
    restart->SetInitValue(5);
    FillPage(first, 1, "The first page prints from the report's FirstPage.");
    FillPage(second, 2, "The relative page number restarts at 5 on this page.");
    FillPage(third, 3, "The last page; its relative number counts on to 6.");
    first->SetGotoPage(second);
    second->SetGotoPage(third);
    report->SetFirstPage(first);
  });
}
