// Reports and projects the benchmarks build: pages of text lines with a
// right-aligned number each and a frame, and projects of N text components.
#pragma once
#include <string>

#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/base_report.h"

namespace zefa::bench {

// Prints Pages pages of LinesPerPage lines on R (call from its OnPrint).
inline void PrintTextPages(TBaseReport& R, int Pages, int LinesPerPage) {
  for (int p = 1; p <= Pages; ++p) {
    R.SetFont("Arial", 10);
    for (int line = 0; line < LinesPerPage; ++line) {
      R.PrintLeftInch("Line " + std::to_string(line) + " of page " + std::to_string(p) + ", some text", 1);
      R.PrintRightInch(std::to_string(line * 17.25), 7.5);
      R.NewLine();
    }
    R.Rectangle(0.5, 0.5, 8, 10.5);
    if (p < Pages) R.NewPage();
  }
}

// A project with one report of N texts, 100 a page, sharing one font master
// on a global page; the caller frees it. DesignerNames names each text as
// the designer names a dropped component, else "Text1", "Text2", ...
inline TZefaProjectManager* MakeTextProject(int N, bool DesignerNames) {
  auto* pm = Create<TZefaProjectManager>(nullptr);
  pm->SetName("ZefaProject");
  TZefaPage* global = pm->NewGlobalPage();
  auto* master = Create<TZefaFontMaster>(global);
  master->SetParent(global);
  master->SetName("Master");
  TZefaReport* report = pm->NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  for (int i = 0; i < N; ++i) {
    if (i > 0 && i % 100 == 0) page = report->NewPage();
    auto* t = Create<TZefaText>(page);
    t->SetParent(page);
    t->SetName(DesignerNames ? pm->UniqueName("Text", page, false) : "Text" + std::to_string(i + 1));
    t->SetLeft(0.5 + (i % 7));
    t->SetTop(0.25 * (i % 40));
    t->SetText("Text number " + std::to_string(i));
    t->SetFontMirror(master);
  }
  return pm;
}

}  // namespace zefa::bench
