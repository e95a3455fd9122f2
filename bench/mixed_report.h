// The mixed text and box report that the renderer benchmarks convert: pages
// of 30 text lines, some right-aligned numbers, ten filled boxes and a frame.
#pragma once
#include <string>

#include "runtime/classes/streams.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace zefa::bench {

// The snapshot of a Pages-page report, in memory; the caller frees it.
inline TMemoryStream* MixedReport(int Pages) {
  TReportFiler* r = Create<TReportFiler>(nullptr);
  TMemoryStream* m = Create<TMemoryStream>();
  r->StreamMode = smUser;
  r->SetStream(m);
  r->OnPrint = [r, Pages](TObject*) {
    for (int p = 1; p <= Pages; ++p) {
      r->SetFont("Arial", 10);
      for (int line = 0; line < 30; ++line) {
        r->PrintLeftInch("Line " + std::to_string(line) + " of page " + std::to_string(p) + ", some text", 1);
        if (line % 5 == 0) r->PrintRightInch(std::to_string(line * 1234.5), 7.5);
        r->NewLine();
      }
      r->SetPen(clBlack, psSolid, 2, pmCopy);
      r->SetBrush(clSilver, bsSolid, nullptr);
      for (int box = 0; box < 10; ++box) r->Rectangle(1 + box * 0.6, 9, 1.5 + box * 0.6, 9.5);
      r->SetBrush(clWhite, bsClear, nullptr);
      r->Rectangle(0.5, 0.5, 8, 10.5);
      if (p < Pages) r->NewPage();
    }
  };
  r->Execute();
  r->free();
  return m;
}

}  // namespace zefa::bench
