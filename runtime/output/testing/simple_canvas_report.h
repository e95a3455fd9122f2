// A minimal output class that draws the base report on the canvas of its own
// device (the render device, or a recording canvas) with the canvas report's
// placement, and runs the page events as direct printing does. For tests and
// the example program only; it is not part of the runtime library.
// Embedded formatting codes are printed as plain text.
#pragma once
#include "runtime/output/print/canvas_report.h"

namespace zefa {

class SimpleCanvasReport : public TCanvasReport {
 public:
  explicit SimpleCanvasReport(TComponent* AOwner) : TCanvasReport(AOwner) { IgnoreCodes = true; }

  void Start() override { StartJob(); }
  void Finish() override { FinishJob(); }
  void NewPage() override { NewPageWithEvents(); }
};

}  // namespace zefa
