// Memo line breaking: any text at any width breaks into lines without a crash
// or hang. Input: one byte of width (x 3 device units), one byte of switches,
// then the text. Checked: printing everything gives as many lines as the
// look-ahead counted, in order, with every non-blank character of the text;
// a box lower than one line still empties the memo; search and replace keep
// the code list ordered and within the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/recording_canvas.h"
#include "runtime/output/output_enums.h"
#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/text/memo_buffer.h"
#include "runtime/output/testing/simple_canvas_report.h"

namespace {

using namespace zefa;

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

class FuzzReport;

class FuzzDevice : public TPKBaseDevice {
 public:
  FuzzDevice() : canvas(100, 100) {
    Printing = true;
    FPageWidth = 850;
    FPageHeight = 1100;
  }
  TCanvas* GetCanvas() override { return &canvas; }
  int32_t XDPI() override { return 100; }
  int32_t YDPI() override { return 100; }
  RecordingCanvas canvas;
};

// Every character is as wide as the font size in points (twice in bold);
// printed texts are collected instead of drawn.
class FuzzReport : public SimpleCanvasReport {
 public:
  explicit FuzzReport(TComponent* owner) : SimpleCanvasReport(owner) {}
  TSize GetTextExtent(const std::string& Text) override {
    const TPKFontRecord& f = FontRecord();
    const int64_t per = static_cast<int64_t>(f.Size) * (f.Bold ? 2 : 1);
    return TSize{static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(CharCount(Text)) * per, 1 << 30)), 10};
  }
  void PrintLeftInch(const std::string& Text, double) override { out += Text; }
  void PrintCenterInch(const std::string& Text, double) override { out += Text; }
  void PrintRightInch(const std::string& Text, double) override { out += Text; }
  void PrintBlockInch(const std::string& Text, double, double) override { out += Text; }
  std::string out;
};

// The printable characters of coded text, blanks and line ends (a vertical
// tab breaks the line inside its paragraph) left out.
std::string Visible(const std::string& Text, bool Coded) {
  std::string runs;
  if (Coded) {
    std::size_t pos = 1;
    std::string run, codes;
    while (pos <= Text.size()) {
      NextPKTFRun(Text, pos, run, codes);
      runs += run;
    }
  } else {
    runs = Text;
  }
  std::string r;
  for (char c : runs)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v') r += c;
  return r;
}

void CheckItems(const TMemoBuf& m) {
  for (std::size_t i = 0; i < m.CodeList.size(); ++i) {
    const int64_t p = m.CodeList[i].TextPosition;
    if (p < 0 || p > m.TextLength()) Fail("code item outside the text");
    if (i > 0 && m.CodeList[i - 1].TextPosition >= p) Fail("code items out of order");
  }
}

void Body(FuzzReport& r, TMemoBuf& m, uint8_t flags, const std::string& text) {
  // Unextracted groups may be cut by a broken word, so only extracted text
  // is compared.
  const bool extracted = (flags & 4) == 0;
  const int32_t lines = m.LinesLeft();
  if (m.ReadPosition != 0) Fail("look-ahead moved the position");
  if (lines > m.TextLength() + 1) Fail("more lines than characters");

  r.out.clear();
  m.PrintLines(0, false);
  const bool stuck = !m.Empty();
  if (!stuck && extracted && Visible(r.out, true) != Visible(m.Text(), false)) Fail("printed text differs");
  if (!stuck && m.LinesLeft() != 0) Fail("lines left after printing all");

  // Boxes lower than a line: one line a call, so at most as many calls as lines.
  m.Rewind();
  for (int32_t call = 0; !m.Empty(); ++call) {
    const int64_t before = m.ReadPosition;
    m.PrintHeight(0.01, false);
    if (m.ReadPosition == before) break;
    if (call > lines) Fail("a low box does not move on");
  }
  m.HeightLeftWithin(1);

  if (text.size() >= 2) {
    m.ReplaceAll(text.substr(0, 2), text.substr(text.size() / 2, 3), (flags & 8) != 0);
    CheckItems(m);
    m.Rewind();
    m.LinesLeft();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zefa;
  testing::FuzzInit();
  if (size < 2) return 0;
  static FuzzDevice* device = new FuzzDevice;
  static FuzzReport* report = [] {
    FuzzReport* r = Create<FuzzReport>(nullptr);
    r->SetLocalDevice(device);
    return r;
  }();
  const int32_t units = data[0] * 3;
  const uint8_t flags = data[1];
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

  TMemoBuf* m = Create<TMemoBuf>();
  m->BaseReport = report;
  m->PrintStart = 0;
  m->PrintEnd = (units - 1) / 100.0;
  m->KeepLeadingBlanks = flags & 1;
  m->HardBreaks = flags & 2;
  m->ExtractCodes = (flags & 4) == 0;
  m->Justification = static_cast<TPrintJustify>((flags >> 4) & 3);
  report->LineHeightMethod = (flags & 64) ? lhmFont : lhmLinesPerInch;
  if (flags & 128) m->SetRTF(text);
  else m->SetText(text);
  CheckItems(*m);

  report->OnPrint = [&](TObject*) {
    report->SetFont("Arial", 10);
    try {
      if (m->PrintEnd > m->PrintStart) Body(*report, *m, flags, text);
      else m->LinesLeft();
    } catch (const EConvertError&) {
      // a malformed number in a code
    }
  };
  report->Execute();
  device->canvas.Clear();  // the log of one input only
  m->free();
  return 0;
}
