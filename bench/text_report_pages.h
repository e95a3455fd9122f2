#pragma once
// The statement of accounts the text report benchmarks print: a title,
// "Page N", a rule and 60 lines of four 9 pt strings a page.
#include <string>

#include "runtime/output/base_report.h"

namespace zefa::bench {

// The report's pages, printed on R (call from its OnPrint).
inline void PrintStatementPages(TBaseReport& R, int Pages) {
  for (int p = 1; p <= Pages; ++p) {
    R.SetFont("Arial", 14);
    R.PrintCenter("Quarterly statement of accounts", 4.25);
    R.NewLine();
    R.SetFont("Arial", 9);
    R.PrintRight("Page " + std::to_string(p), 7.5);
    R.NewLine();
    R.MoveTo(1, R.GetLineTop());
    R.LineTo(7.5, R.GetLineTop());
    for (int line = 0; line < 60; ++line) {
      const int n = p * 60 + line;
      R.PrintLeft("Account " + std::to_string(n), 1);
      R.PrintLeft("Customer name " + std::to_string(n % 977), 2.2);
      R.PrintRight(std::to_string(n * 13 % 10007) + ".25", 5.5);
      R.PrintRight("EUR", 7.5);
      R.NewLine();
    }
    if (p < Pages) R.NewPage();
  }
}

}  // namespace zefa::bench
