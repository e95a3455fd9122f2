/*
 * Turns report coordinates into device pixels and draws text and shapes on the report's canvas.
 * Text without codes goes to TextRun as one run; text with codes is cut into runs, and each run's
 * codes are applied to the font before it is drawn. Block lines share their spare width among the
 * gaps between words. The drawing methods first require a running job and then leave the canvas
 * alone while output is suppressed, though TextRun still moves the position. Direct printing adds
 * the start and end of the job, and turns pages with their footer, header and hooks.
 */
#include "runtime/output/print/canvas_report.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/services.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/text/text_format.h"

namespace zefa {

// ---- Pages ------------------------------------------------------------------------

// Pages and text going to the device look for a stop of the job (a status
// form's Cancel, a host's stop request), as the report filer's records do.
void TCanvasReport::NewPage() {
  BaseNewPage();
  BeginPageOutput(!PageSkipped());
  // Metrics are read once the page has begun, so that a page whose settings differ from the last
  // one is laid out by its own figures.
  ReadDeviceMetrics();
  ProcessMessages();
}

void TCanvasReport::NewPageWithEvents() {
  // The footer and the page-end hooks belong to the old page, so they run before the turn; the
  // page-begin hooks and the header run after it.
  DoPrintFooter();
  RunPageHooks(phPageEnd);
  // The qualified name matters: TPrintwick overrides NewPage to call this method, and a virtual
  // call here would recurse without end.
  TCanvasReport::NewPage();
  RunPageHooks(phPageBegin);
  DoNewPage();
  if (Columns() > 1) DoNewColumn();
  DoPrintHeader();
}

// ---- Text ---------------------------------------------------------------------------

bool TCanvasReport::HasCodes(const std::string& Text) const {
  // One group start anywhere is enough; whether the group is complete is left to the run readers.
  return !IgnoreCodes && Text.find(PKTFGroupStart) != std::string::npos;
}

void TCanvasReport::TextRun(const std::string& Text, double X, THAlign Align) {
  CheckPrinting();
  // Suppression skips only the drawing. The position below still moves on, so text that follows is
  // placed as if this run had been printed.
  if (!OutputSuppressed()) {
    TCanvas* c = GetCanvas();
    c->SetBkMode(TextBKMode() == bkOpaque ? OPAQUE_MODE : TRANSPARENT_MODE);
    SelectFont();
    const TPKFontRecord& f = FontRecord();
    uint32_t v;
    int32_t y;
    if (f.Superscript) {
      // Superscript hangs from halfway between the line's top and the font's top. It is tested
      // first, so it wins over subscript and over the font's own alignment.
      v = TA_TOP;
      y = YU2D((GetLineTop() + GetFontTop()) / 2);
    } else if (f.Subscript) {
      v = TA_BOTTOM;
      y = YU2D(GetFontBottom()) + 1;
    } else if (f.Align == 1) {
      v = TA_TOP;
      // A text cell starts with its internal leading, so the cell is raised by that much and the
      // letters themselves begin at the font's top.
      y = YU2D(GetFontTop() - YI2U(f.InternalLeading));
    } else if (f.Align == 2) {
      v = TA_BOTTOM;
      y = YU2D(GetFontBottom()) + 1;
    } else {
      v = TA_BASELINE;
      y = YU2D(GetFontBaseline()) + 1;
    }
    if (!Text.empty()) {
      const uint32_t h = Align == THAlign::Left ? TA_LEFT : (Align == THAlign::Center ? TA_CENTER : TA_RIGHT);
      c->SetTextAlign(h | v);
      c->TextOut(XI2D(X), y, Text);
    }
    DeselectFont();
    // Back to transparent, so that an opaque text background does not carry over to what is drawn
    // next.
    c->SetBkMode(TRANSPARENT_MODE);
  }
  // In all three alignments XPos ends at the right end of the text. Text 2 inches wide centred at
  // 5 runs from 4 to 6, so half its width is added; right-aligned text already ends at X and adds
  // nothing.
  FXPos = X;
  if (Align == THAlign::Left) AdvanceX(TextWidth(Text));
  else if (Align == THAlign::Center) AdvanceX(TextWidth(Text) / 2);
  ProcessMessages();
}

void TCanvasReport::PrintLeftInch(const std::string& Text, double X) {
  if (!HasCodes(Text)) {
    TextRun(Text, X, THAlign::Left);
    return;
  }
  CheckPrinting();
  // Run by run: each run's codes change the font, the run is drawn at the
  // current X, and X moves on by the run's width at zoom 100.
  double x = X;
  std::size_t pos = 0;
  while (pos < Text.size()) {
    const std::size_t before = pos;
    std::string run;
    ApplyNextPKTFRun(*this, Text, pos, run);
    if (!run.empty()) {
      TextRun(run, x, THAlign::Left);
      // TextWidth includes the zoom while X does not: at zoom 200 a run that measures 2 inches
      // moves x by 1.
      x += XU2I(TextWidth(run)) / (ZoomPercent / 100);
    }
    // A reader that did not move on would keep this loop running for ever.
    if (pos <= before) break;
  }
}

void TCanvasReport::PrintCenterInch(const std::string& Text, double X) {
  if (!HasCodes(Text)) {
    TextRun(Text, X, THAlign::Center);
    return;
  }
  CheckPrinting();
  const double w = PKTFTextWidth(*this, Text);
  // Coded text can only be drawn from its left end, so the start is worked out from the whole
  // width in pixels: 600 pixels at 300 dpi and zoom 100 start 1 inch left of X, at zoom 200 half
  // an inch.
  PrintLeftInch(Text, X - w / (2.0 * XDPI * ZoomPercent / 100));
}

void TCanvasReport::PrintRightInch(const std::string& Text, double X) {
  if (!HasCodes(Text)) {
    TextRun(Text, X, THAlign::Right);
    return;
  }
  CheckPrinting();
  const double w = PKTFTextWidth(*this, Text);
  PrintLeftInch(Text, X - w / XDPI * 100 / ZoomPercent);
  // PrintLeftInch leaves XPos where the last run ended, which rounding may put beside X; plain
  // right-aligned text leaves it at X exactly, and so does this.
  FXPos = X;
}

// Runs of different fonts on one block line: the gaps of all runs share the
// space left, and each run's words are printed as a block of their own.
void TCanvasReport::PrintCodedBlock(const std::string& Text, double X, double Width) {
  // Inches that a width from TextWidth takes at the current zoom.
  auto inches = [this](const std::string& S) {
    // Scale and zoom are both percentages, hence the 10000: a width of 3 inches at scale 100 and
    // zoom 200 comes to 1.5.
    return S.empty() ? 0.0 : XU2I(TextWidth(S)) * 10000 / (ScaleX() * ZoomPercent);
  };
  std::vector<TPKTFBlockRun> runs;
  std::vector<std::string> codes;
  // The first pass applies the codes only to measure each run in its own font. The font is put
  // back afterwards, so that the second pass starts from the same one and draws what was measured.
  PushFont();
  try {
    // Positions count from 1 for this reader, unlike the one PrintLeftInch uses; hence the <= in
    // the loop.
    std::size_t pos = 1;
    while (pos <= Text.size()) {
      TPKTFBlockRun r;
      NextPKTFRun(Text, pos, r.Text, codes.emplace_back());
      if (!codes.back().empty()) ApplyPKTF(*this, codes.back());
      r.Width = inches(r.Text);
      const std::size_t first = r.Text.find_first_not_of(' ');
      if (first != std::string::npos) {
        const std::size_t last = r.Text.find_last_not_of(' ');
        r.Lead = inches(r.Text.substr(0, first));
        r.Words = inches(r.Text.substr(first, last + 1 - first));
      }
      runs.push_back(std::move(r));
    }
  } catch (...) {
    // An error from putting the font back is dropped, so that the caller gets the one that stopped
    // the measuring.
    try {
      PopFont();
    } catch (...) {
    }
    throw;
  }
  PopFont();
  const std::vector<TPKTFBlockPiece> pieces = SpreadBlockRuns(runs, Width);
  std::size_t next = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Codes are applied even for a run that has no pieces, since the runs after it build on the
    // font it leaves.
    if (!codes[i].empty()) ApplyPKTF(*this, codes[i]);
    // One cursor walks the pieces, so they have to come in the order of their runs; a piece out of
    // order would hold back the rest.
    for (; next < pieces.size() && pieces[next].Run == i; ++next) {
      const TPKTFBlockPiece& p = pieces[next];
      // A single word is drawn plainly, because PrintBlockInch would letter-space it to fill the
      // width.
      if (p.Words.find(' ') != std::string::npos) PrintBlockInch(p.Words, X + p.X, p.Width);
      else TextRun(p.Words, X + p.X, THAlign::Left);
    }
  }
}

void TCanvasReport::PrintBlockInch(const std::string& Text, double X, double Width) {
  CheckPrinting();
  if (HasCodes(Text)) {
    PrintCodedBlock(Text, X, Width);
    return;
  }
  std::string s = Text;
  const size_t first = s.find_first_not_of(' ');
  const size_t last = s.find_last_not_of(' ');
  size_t gaps = 0;
  // Only blanks between the first and the last word count as gaps: in "  a b  c " there are three.
  if (first != std::string::npos)
    gaps = static_cast<size_t>(std::count(s.begin() + static_cast<std::ptrdiff_t>(first),
                                          s.begin() + static_cast<std::ptrdiff_t>(last), ' '));
  if (gaps == 0 && first != std::string::npos) {
    // One word: letter-space it by putting a blank between its characters.
    std::string spaced = s.substr(0, first);
    for (size_t i = first; i <= last;) {
      // Whole characters are stepped over, so that a blank never falls between the bytes of one.
      // "abc" becomes "a b c" with two gaps.
      const size_t len = CharLen(s, i);
      if (i > first) {
        spaced += ' ';
        ++gaps;
      }
      spaced.append(s, i, len);
      i += len;
    }
    spaced += s.substr(last + 1);
    s = spaced;
  }
  // Text of blanks only, or of a single character, has no gap; 1 keeps the division below defined.
  if (gaps == 0) gaps = 1;
  // The line in pieces: the first word with the blanks before it, then each
  // run of blanks with the word after it (empty after trailing blanks).
  struct Piece {
    size_t Blanks = 0;
    std::string Word;
    double Width = 0;
  };
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  while (i < s.size() && s[i] != ' ') ++i;
  const std::string head = s.substr(0, i);
  std::vector<Piece> pieces;
  while (i < s.size()) {
    Piece& p = pieces.emplace_back();
    while (i < s.size() && s[i] == ' ') {
      ++p.Blanks;
      ++i;
    }
    const size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    p.Word = s.substr(start, i - start);
    p.Width = p.Word.empty() ? 0 : TextWidth(p.Word);
  }
  // Widths in user units; Width is inches. The space left is what the
  // pieces leave as they are drawn, each measured alone: the whole text's
  // width differs from the sum of its pieces' by the rounding of each
  // measure (a pixel or more at large sizes and zooms), which would move
  // the line's end off the margin.
  const double blank = TextWidth(" ");
  double drawn = head.empty() ? 0 : TextWidth(head);
  for (const Piece& p : pieces) drawn += static_cast<double>(p.Blanks) * blank + p.Width;
  // With room for 4 units, 3.4 of them drawn and 3 gaps, each blank becomes 0.2 wider. A line too
  // long for Width gives a negative value, and its blanks shrink.
  const double extra = (XI2U(Width) * ScaleX() * ZoomPercent / 10000 - drawn) / static_cast<double>(gaps);
  const double step = blank + extra;
  // One device pixel in the units of TextWidth.
  const double pixel = XI2U(ScaleX() / (static_cast<double>(XDPI) * 100));

  // The head leaves XPos at its right end, and the loop goes on from there; nothing may move XPos
  // in between.
  TextRun(head, X, THAlign::Left);
  for (const Piece& p : pieces) {
    const size_t blanks = p.Blanks;
    const std::string& word = p.Word;
    const double wordWidth = p.Width;
    const double distance = wordWidth + static_cast<double>(blanks) * step;
    const double gap = distance - wordWidth;
    // Blanks fill the gap so that underline, strike-out and an opaque
    // background run through it: as many whole blanks as fit from its start,
    // and one more ending at its end only for the part they leave open.
    // Were that blank drawn over a gap the whole blanks already fill, a
    // single space would be output twice and read back as two.
    bool filled = false;
    // Position is saved around the blanks because TextRun moves XPos, while the gap is still to be
    // counted from its start.
    PushPos();
    if (blank > 0) {
      // A gap of 0.25 with blanks of 0.1 takes two whole ones and leaves 0.05 open. At 300 dpi
      // that is more than half a pixel, so the closing blank is drawn too. A gap narrower than one
      // blank gets the closing blank alone.
      const double fit = std::trunc(gap / blank);
      if (fit > 0 && fit < 10000) {
        TextRun(std::string(static_cast<size_t>(fit), ' '), FXPos, THAlign::Left);
        filled = gap - fit * blank <= pixel / 2;
      }
    }
    PopPos();
    if (!filled) {
      PushPos();
      AdvanceX(gap);
      TextRun(" ", FXPos, THAlign::Right);
      PopPos();
    }
    AdvanceX(distance);
    // Drawn by its right end, the word finishes where the sum of distances says, and TextRun
    // leaves XPos right there for the next piece.
    if (!word.empty()) TextRun(word, FXPos, THAlign::Right);
  }
}

// ---- Primitives ---------------------------------------------------------------------

TRect TCanvasReport::FramedRect(double X1, double Y1, double X2, double Y2) {
  // Corners may come in any order; the offsets below take X1, Y1 as the top left one.
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  const TPen& pen = GetCanvas()->Pen();
  const int32_t p = pen.Width();
  int32_t a = 0, b = 0;
  if (pen.Style() == psClear) {
    a = b = 0;
  } else if (pen.Style() == psInsideFrame || FrameMode() == 1) {
    a = 0;
    b = 1;
  } else if (FrameMode() == 0) {
    // Integer halves: a pen 3 wide gives a = 1 and b = 2, so the odd pixel goes to the right and
    // bottom side.
    a = p / 2;
    b = p - a;
  } else {
    a = -(p / 2);
    b = a - p;
  }
  return TRect{XU2D(X1) + a, YU2D(Y1) + a, XU2D(X2) - b + 2, YU2D(Y2) - b + 2};
}

void TCanvasReport::ShadeRect(double X1, double Y1, double X2, double Y2) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  // Unlike Rectangle, a shade does not go through FramedRect, so neither pen width nor frame mode
  // moves its edges.
  GetCanvas()->Rectangle(XU2D(X1), YU2D(Y1), XU2D(X2) + 1, YU2D(Y2) + 1);
}

void TCanvasReport::Arc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4,
                             double Y4) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->Arc(XU2D(X1), YU2D(Y1), XU2D(X2), YU2D(Y2), XU2D(X3), YU2D(Y3), XU2D(X4), YU2D(Y4));
}

void TCanvasReport::Chord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4,
                               double Y4) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->Chord(XU2D(X1), YU2D(Y1), XU2D(X2), YU2D(Y2), XU2D(X3), YU2D(Y3), XU2D(X4), YU2D(Y4));
}

void TCanvasReport::Pie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4,
                             double Y4) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->Pie(XU2D(X1), YU2D(Y1), XU2D(X2), YU2D(Y2), XU2D(X3), YU2D(Y3), XU2D(X4), YU2D(Y4));
}

// TRect arguments are in device pixels already and go to the canvas unconverted, here and in the
// other methods that take one; the same holds for the points of Polygon and Polyline.
void TCanvasReport::BrushCopy(const TRect& Dest, const TBitmap& Bitmap, const TRect& Source, TColor Color) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->BrushCopy(Dest, Bitmap, Source, Color);
}

void TCanvasReport::CopyRect(const TRect& Dest, TCanvas& Canvas, const TRect& Source) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->CopyRect(Dest, Canvas, Source);
}

void TCanvasReport::Draw(double X, double Y, const TGraphic& Graphic) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->Draw(XU2D(X), YU2D(Y), Graphic);
}

void TCanvasReport::DrawFocusRect(const TRect& Rect) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->DrawFocusRect(Rect);
}

void TCanvasReport::Ellipse(double X1, double Y1, double X2, double Y2) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  const TRect r = FramedRect(X1, Y1, X2, Y2);
  GetCanvas()->Ellipse(r.Left, r.Top, r.Right, r.Bottom);
}

void TCanvasReport::Rectangle(double X1, double Y1, double X2, double Y2) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  const TRect r = FramedRect(X1, Y1, X2, Y2);
  GetCanvas()->Rectangle(r.Left, r.Top, r.Right, r.Bottom);
}

void TCanvasReport::FillRect(const TRect& Rect) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->FillRect(Rect);
}

void TCanvasReport::FloodFill(double X, double Y, TColor Color, TFillStyle FillStyle) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->FloodFill(XU2D(X), YU2D(Y), Color, FillStyle);
}

void TCanvasReport::FrameRect(const TRect& Rect) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->FrameRect(Rect);
}

void TCanvasReport::MoveTo(double X, double Y) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  // The point is kept with the origin added, so that a change of origin before LineTo does not
  // shift the line's start. Set at 2 with origin 1 it is stored as 3, and with origin 2 LineTo
  // reads it back as 1.
  FLastLineX = X + GetOriginX();
  FLastLineY = Y + GetOriginY();
  // While lines are merged the canvas is not told: LineTo sets the start itself for a line it
  // draws.
  if (NoLineMerge) GetCanvas()->MoveTo(XU2D(X), YU2D(Y));
}

void TCanvasReport::LineTo(double X, double Y) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  if (NoLineMerge) {
    FLastLineX = X + GetOriginX();
    FLastLineY = Y + GetOriginY();
    GetCanvas()->LineTo(XU2D(X), YU2D(Y));
    return;
  }
  const double fromX = FLastLineX - GetOriginX(), fromY = FLastLineY - GetOriginY();
  // A line that CollectLine takes is not drawn here; one it declines goes out at once with both
  // its ends.
  if (!CollectLine(X, Y)) {
    TCanvas* c = GetCanvas();
    c->MoveTo(XU2D(fromX), YU2D(fromY));
    c->LineTo(XU2D(X), YU2D(Y));
  }
}

void TCanvasReport::Polygon(const std::vector<TPoint>& Points) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->Polygon(Points);
}

void TCanvasReport::Polyline(const std::vector<TPoint>& Points) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->Polyline(Points);
}

void TCanvasReport::PrintBitmap(double X, double Y, double ScaleX, double ScaleY, const TBitmap& Bitmap) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  const int32_t x = XU2D(X), y = YU2D(Y);
  // The parameters hide the report's own ScaleX and ScaleY. They multiply the bitmap's pixels
  // straight into device pixels: 100 pixels at scale 2, placed at 50, end at 250.
  const TRect r{x, y, Round(x + Bitmap.Width() * ScaleX), Round(y + Bitmap.Height() * ScaleY)};
  // Any mode but 0 combines the bitmap with the page by AND, so its white parts let the page show
  // through.
  GetCanvas()->StretchDraw(r, Bitmap, ImageMode == 0 ? cmSrcCopy : cmSrcAnd);
}

void TCanvasReport::PrintBitmapRect(double X1, double Y1, double X2, double Y2, const TBitmap& Bitmap) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->StretchDraw(CreateRect(X1, Y1, X2, Y2), Bitmap, ImageMode == 0 ? cmSrcCopy : cmSrcAnd);
}

void TCanvasReport::RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  // The corner sizes are lengths, not positions, so they are scaled without the origin: 0.1 inch
  // at scale 100, zoom 200 and 300 dpi gives 60 pixels.
  const int32_t w = Round(XU2I(X3) * ScaleX() * ZoomPercent / 10000 * XDPI);
  const int32_t h = Round(YU2I(Y3) * ScaleY() * ZoomPercent / 10000 * YDPI);
  GetCanvas()->RoundRect(XU2D(X1), YU2D(Y1), XU2D(X2), YU2D(Y2), w, h);
}

void TCanvasReport::StretchDraw(const TRect& Rect, const TGraphic& Graphic) {
  CheckPrinting();
  if (OutputSuppressed()) return;
  GetCanvas()->StretchDraw(Rect, Graphic);
}

void TCanvasReport::TextRect(const TRect& Rect, double X, double Y, const std::string& Text) {
  CheckPrinting();
  if (OutputSuppressed() || Text.empty()) return;
  TCanvas* c = GetCanvas();
  SelectFont();
  c->SetTextAlign(TA_LEFT | TA_BASELINE);
  // A brush that is not clear paints the whole rectangle first, even where the text does not
  // reach. Y is the text's baseline, and XPos stays as it was.
  if (c->Brush().Style() != bsClear) c->FillRect(Rect);
  c->TextRect(Rect, XU2D(X), YU2D(Y), Text);
  DeselectFont();
}

void TCanvasReport::PrintData(const std::string& Value) {
  CheckPrinting();
  if (OutputSuppressed() || Value.empty()) return;
  // The device takes at most 65535 bytes a call.
  for (size_t i = 0; i < Value.size(); i += 65535) {
    // 70000 bytes go out as 65535 and then 4465, so the cast to 16 bits loses nothing.
    const size_t n = std::min<size_t>(65535, Value.size() - i);
    GetLocalDevice()->PassThrough(Value.data() + i, static_cast<uint16_t>(n));
  }
}

void TCanvasReport::PrintDataStream(TStream& Stream, int64_t Size) {
  CheckPrinting();
  if (OutputSuppressed() || Size < 0) return;
  // Size 0 means everything from the stream's position to its end; a negative size has already
  // returned.
  if (Size == 0) Size = Stream.Size() - Stream.Position();
  std::vector<char> block(4096);
  while (Size > 0) {
    const int64_t n = Stream.Read(block.data(), std::min<int64_t>(Size, 4096));
    // A stream shorter than Size ends the output early without an error.
    if (n <= 0) break;
    GetLocalDevice()->PassThrough(block.data(), static_cast<uint16_t>(n));
    Size -= n;
  }
}


// ---- Direct printing ------------------------------------------------------------

void TPrintwick::Execute() {
  if (!NoPrinters()) {
    TCanvasReport::Execute();
    return;
  }
  CheckNotPrinting();
  // Start shows the message and marks the job aborted; no page is made between it and the event.
  Start();
  DoAfterPrint();
}

void TPrintwick::Start() {
  if (NoPrinters()) {
    platform::Services().MessageBox(platform::MsgKind::Error, Trans("No printers are defined, aborting print job."),
                                    platform::mbOK, platform::mrOk);
    // Nothing starts; the job counts as aborted so callers can tell.
    FAborted = true;
    return;
  }
  StartJob();
}

void TPrintwick::Finish() {
  // Quiet when no job runs, so that Finish may follow a Start that found no printer.
  if (!Printing()) return;
  FinishJob();
}

void TPrintwick::NewPage() { NewPageWithEvents(); }

}  // namespace zefa
