// The snapshot writer's records of what a page shows: texts, drawing and
// pictures, and the data a page carries.
#include "runtime/output/snapshot/snapshot_writer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/snapshot/snapshot_format.h"
#include "runtime/output/snapshot/snapshot_records.h"

namespace zefa {

using namespace snapshot;

// ---- Text ------------------------------------------------------------------------------------

namespace {

// The relative page number is known only while writing (the player sees no
// offset), so a relative-page token is written as its value once the
// number has been restarted. Returns Text itself when there is nothing to
// replace (the usual case), else Replaced filled with the result.
const std::string& WithRelativePage(TBaseReport& Report, const std::string& Text, std::string& Replaced) {
  // Both tests must fail before any copy is made: an offset of 0 means the numbering was never
  // shifted, and a text without tokens has nothing to replace. The result refers either to Text or
  // to Replaced, so the caller has to keep both alive while using it.
  if (Report.PageNumOffset == 0 || !HasToken(Text)) return Text;
  static const std::string token = MacroToken(12);
  Replaced = Text;
  const std::string value = Report.MacroText(12);
  // The search goes on behind the inserted value, not at its start, so inserted text is not
  // scanned again. With a token at 5 and the value "12", the next search begins at 7.
  for (size_t at = Replaced.find(token); at != std::string::npos; at = Replaced.find(token, at + value.size()))
    Replaced.replace(at, token.size(), value);
  return Replaced;
}

}  // namespace

// Shared by the three aligned texts; Code picks the alignment and X is the centre, left or right
// edge in turn. With output suppressed no record is written, but the text position still moves, so
// what follows is placed as if the text were there. Without a writable page not even the position
// changes.
void TReportFiler::TextRecord(uint8_t Code, const std::string& AText, double X) {
  std::string replaced;
  const std::string& Text = WithRelativePage(*this, AText, replaced);
  CheckPrinting();
  if (!PageWritten()) return;
  if (!OutputSuppressed()) {
    // Under amPositioning a text with spaces goes out as a block with its measured width. Rotated
    // texts and those holding a token or the character 1 stay plain records; a token is still in
    // the stored text, and its replacement may be of another width.
    if (AccuracyMethod == amPositioning && FFont.Rotation == 0 && !HasToken(Text) &&
        Text.find('\x01') == std::string::npos && Text.find(' ') != std::string::npos) {
      // Measured once: the block record moves on by the same width.
      const double width = TextWidth(Text);
      // BlockRecord multiplies the width by FScaleX / 100 again, which this factor allows for. At
      // a scale of 50 the factor is 4 and BlockRecord's half leaves 2; at 100 both are 1.
      const double inches = XU2I(width * 10000 / (FScaleX * FScaleX));
      // BlockRecord wants the left edge. For X = 4 and a width of 2 inches, centred text starts at
      // 3, right-aligned text at 2 and left-aligned text at 4.
      const double start = Code == kCenterText ? X - inches / 2 : (Code == kRightText ? X - inches : X);
      BlockRecord(Text, start, inches, &width);
      return;
    }
    // Origin is added before scaling: a position of 2 with origin 1 at scale 50 is stored as 1.5.
    RecordOf<kCenterText, kLeftText, kRightText>(*this, Code, (FYPos + FOriginY) * FScaleY / 100, Text,
                                                 (X + FOriginX) * FScaleX / 100);
  }
  FXPos = X;
  // Left text moves on by its full width, centred text by half, right text not at all, since X is
  // already its right edge. In each case the position ends behind the text, as it does after the
  // block path above.
  if (Code == kLeftText) AdvanceX(TextWidth(Text));
  else if (Code == kCenterText) AdvanceX(TextWidth(Text) / 2);
  ProcessMessages();
}

void TReportFiler::PrintCenterInch(const std::string& Text, double X) { TextRecord(kCenterText, Text, X); }
void TReportFiler::PrintLeftInch(const std::string& Text, double X) { TextRecord(kLeftText, Text, X); }
void TReportFiler::PrintRightInch(const std::string& Text, double X) { TextRecord(kRightText, Text, X); }

void TReportFiler::PrintBlockInch(const std::string& AText, double X, double Width) {
  std::string replaced;
  // The null pointer makes BlockRecord measure the text itself.
  BlockRecord(WithRelativePage(*this, AText, replaced), X, Width, nullptr);
}

// Text must already have its relative-page tokens replaced, as both callers see to; nothing is
// replaced here.
void TReportFiler::BlockRecord(const std::string& Text, double X, double Width, const double* Measured) {
  CheckPrinting();
  if (!PageWritten()) return;
  if (!OutputSuppressed()) {
    Record<kBlockText>(*this, (FYPos + FOriginY) * FScaleY / 100, Text, (X + FOriginX) * FScaleX / 100,
                       Width * FScaleX / 100);
  }
  FXPos = X;
  // The position moves on by the width of the text, not by the Width of the block.
  AdvanceX(Measured ? *Measured : TextWidth(Text));
  ProcessMessages();
}

// ---- Drawing ---------------------------------------------------------------------------------

bool TReportFiler::BeginRecord() {
  // CheckPrinting runs even when the output is suppressed. Callers return at once on false, so a
  // suppressed drawing call leaves no trace, unlike a suppressed text, which still moves the
  // position.
  CheckPrinting();
  return !OutputSuppressed() && PageWritten();
}

void TReportFiler::ShadeRect(double X1, double Y1, double X2, double Y2) {
  if (!BeginRecord()) return;
  Record<kShadeRect>(*this, XY{X1, Y1}, XY{X2, Y2});
  ProcessMessages();
}

void TReportFiler::Arc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) {
  if (!BeginRecord()) return;
  Record<kArc>(*this, XY{X1, Y1}, XY{X2, Y2}, XY{X3, Y3}, XY{X4, Y4});
  ProcessMessages();
}

void TReportFiler::Chord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) {
  if (!BeginRecord()) return;
  Record<kChord>(*this, XY{X1, Y1}, XY{X2, Y2}, XY{X3, Y3}, XY{X4, Y4});
  ProcessMessages();
}

void TReportFiler::Pie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) {
  if (!BeginRecord()) return;
  Record<kPie>(*this, XY{X1, Y1}, XY{X2, Y2}, XY{X3, Y3}, XY{X4, Y4});
  ProcessMessages();
}

void TReportFiler::BrushCopy(const TRect& Dest, const TBitmap& Bitmap, const TRect& Source, TColor Color) {
  if (!BeginRecord()) return;
  Record<kBrushCopy>(*this, Bitmap, Dest, Source, Color);
  ProcessMessages();
}

void TReportFiler::CopyRect(const TRect&, TCanvas&, const TRect&) {
  // Raised without asking BeginRecord, so the call fails even while output is suppressed.
  RaiseError(Trans("CopyRect() not supported in file mode."));
}

void TReportFiler::Draw(double X, double Y, const TGraphic& Graphic) {
  if (!BeginRecord()) return;
  Record<kDraw>(*this, Graphic, XY{X, Y});
  ProcessMessages();
}

void TReportFiler::DrawFocusRect(const TRect& Rect) {
  if (!BeginRecord()) return;
  Record<kFocusRect>(*this, Rect);
  ProcessMessages();
}

void TReportFiler::Ellipse(double X1, double Y1, double X2, double Y2) {
  if (!BeginRecord()) return;
  Record<kEllipse>(*this, XY{X1, Y1}, XY{X2, Y2});
  ProcessMessages();
}

void TReportFiler::FillRect(const TRect& Rect) {
  if (!BeginRecord()) return;
  Record<kFillRect>(*this, Rect);
  ProcessMessages();
}

void TReportFiler::FloodFill(double X, double Y, TColor Color, TFillStyle FillStyle) {
  if (!BeginRecord()) return;
  Record<kFloodFill>(*this, XY{X, Y}, Color, static_cast<int32_t>(FillStyle));
  ProcessMessages();
}

void TReportFiler::FrameRect(const TRect& Rect) {
  if (!BeginRecord()) return;
  Record<kFrameRect>(*this, Rect);
  ProcessMessages();
}

void TReportFiler::MoveTo(double X, double Y) {
  if (!BeginRecord()) return;
  // The origin is added in, so the point stays put on the page if the origin changes before the
  // next LineTo. A move to 2 with origin 1 is kept as 3; with the origin then at 0.5, LineTo
  // starts from 2.5.
  FLastLineX = X + GetOriginX();
  FLastLineY = Y + GetOriginY();
  // While lines may be merged no move is written here; LineTo writes one itself when it needs it.
  if (NoLineMerge) Record<kMoveTo>(*this, XY{X, Y});
  ProcessMessages();
}

void TReportFiler::LineTo(double X, double Y) {
  if (!BeginRecord()) return;
  if (NoLineMerge) {
    FLastLineX = X + GetOriginX();
    FLastLineY = Y + GetOriginY();
    Record<kLineTo>(*this, XY{X, Y});
  } else {
    // The start is worked out before CollectLine gets the new end point. If CollectLine declines
    // the line, it is written as a move and line pair that does not depend on an earlier move
    // record.
    const double fromX = FLastLineX - GetOriginX(), fromY = FLastLineY - GetOriginY();
    if (!CollectLine(X, Y)) {
      Record<kMoveTo>(*this, XY{fromX, fromY});
      Record<kLineTo>(*this, XY{X, Y});
    }
  }
  ProcessMessages();
}

void TReportFiler::PolyRecord(uint8_t Code, const std::vector<TPoint>& Points) {
  if (!BeginRecord()) return;
  // An empty list writes nothing. Both checks come before the first byte, so a refused list leaves
  // no half-written record behind.
  if (Points.empty()) return;
  if (Points.size() > static_cast<size_t>(kMaxPolyPoints))
    RaiseError(Trans("A polygon or polyline cannot have more than 65536 points."));
  RecordOf<kPolygon, kPolyline>(*this, Code, Points);
  ProcessMessages();
}

void TReportFiler::Polygon(const std::vector<TPoint>& Points) { PolyRecord(kPolygon, Points); }
void TReportFiler::Polyline(const std::vector<TPoint>& Points) { PolyRecord(kPolyline, Points); }

void TReportFiler::PrintBitmap(double X, double Y, double ScaleX, double ScaleY, const TBitmap& Bitmap) {
  if (!BeginRecord()) return;
  // The image mode goes before each bitmap, so the record that follows is preceded by the mode in
  // force at this call.
  Record<kImageMode>(*this, ImageMode);
  Record<kBitmap>(*this, Bitmap, XY{X, Y}, ScaleX, ScaleY);
  ProcessMessages();
}

void TReportFiler::PrintBitmapRect(double X1, double Y1, double X2, double Y2, const TBitmap& Bitmap) {
  if (!BeginRecord()) return;
  Record<kImageMode>(*this, ImageMode);
  Record<kBitmapRect>(*this, Bitmap, XY{X1, Y1}, XY{X2, Y2});
  ProcessMessages();
}

void TReportFiler::PrintImageRect(double X1, double Y1, double X2, double Y2, TStream* ImageStream,
                                  const std::string& ImageType) {
  if (!BeginRecord()) return;
  std::vector<uint8_t> bytes;
  // Without a stream the record is still written, with no image bytes.
  if (ImageStream) {
    const int64_t n = ImageStream->Size();
    if (n > kMaxFilePos) {
      // Once FFull is set PageWritten is false, so later records are dropped even if the caller
      // catches the error. The size is tested before a buffer of that size is allocated.
      FFull = true;
      RaiseError(Trans("The snapshot file would exceed 2 GB."));
    }
    bytes.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
    // The whole image is taken from the start, wherever the caller's stream stood; its old
    // position is not restored.
    ImageStream->SetPosition(0);
    // Shrunk to what was really read, so a short read does not store padding zeros as image data.
    bytes.resize(static_cast<size_t>(std::max<int64_t>(ImageStream->Read(bytes.data(), n), 0)));
  }
  Record<kImageMode>(*this, ImageMode);
  Record<kImageRect>(*this, Bytes{bytes.data(), bytes.size()}, ImageType, XY{X1, Y1}, XY{X2, Y2});
  ProcessMessages();
}

void TReportFiler::Rectangle(double X1, double Y1, double X2, double Y2) {
  if (!BeginRecord()) return;
  Record<kRectangle>(*this, XY{X1, Y1}, XY{X2, Y2});
  ProcessMessages();
}

void TReportFiler::RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  if (!BeginRecord()) return;
  // The last pair is a size, not a point: passed as XY it would have the origin added.
  Record<kRoundRect>(*this, XY{X1, Y1}, XY{X2, Y2}, XU2I(X3), YU2I(Y3));
  ProcessMessages();
}

void TReportFiler::StretchDraw(const TRect& Rect, const TGraphic& Graphic) {
  if (!BeginRecord()) return;
  Record<kStretchDraw>(*this, Graphic, Rect);
  ProcessMessages();
}

void TReportFiler::TextRect(const TRect& Rect, double X, double Y, const std::string& Text) {
  if (!BeginRecord()) return;
  Record<kTextRect>(*this, Rect, XY{X, Y}, Text);
  ProcessMessages();
}

void TReportFiler::PrintData(const std::string& Value) {
  if (!BeginRecord()) return;
  // Raw bytes are never cut: a long block goes as several records.
  size_t i = 0;
  // The test is at the end, so an empty value still makes one empty record. A value 10 bytes over
  // kMaxString makes two records, the second of 10 bytes.
  do {
    const size_t n = std::min<size_t>(kMaxString, Value.size() - i);
    Record<kPrintData>(*this, RawText{Value.substr(i, n)});
    i += n;
  } while (i < Value.size());
  ProcessMessages();
}

void TReportFiler::PrintDataStream(TStream& Stream, int64_t Size) {
  if (!BeginRecord()) return;
  // A negative size thus also means the rest of the stream.
  if (Size < 0) Size = 0;
  // Size 0 copies the rest of the stream; the record carries the count
  // actually copied, patched in once the copy is done.
  const int64_t available = std::max<int64_t>(Stream.Size() - Stream.Position(), 0);
  // With 200 bytes left, a Size of 500 copies 200 and a Size of 50 copies 50.
  const int64_t want = Size == 0 ? available : std::min(Size, available);
  // Laid out as the table has it ("D"), the count patched in after the copy.
  static_assert(std::string_view(kRecords[RecordIndex(kPrintDataStream)].Layout) == "D");
  WriteByte(kPrintDataStream);
  FlushBuffer();
  const int64_t countPos = WritePosition();
  // Holds the place of the count, which must come before the data although it is known only after
  // the copy.
  WriteInteger(0);
  int64_t copied = 0;
  std::vector<uint8_t> block(kBufferSize);
  while (copied < want) {
    const int64_t n = Stream.Read(block.data(), std::min<int64_t>(want - copied, kBufferSize));
    // The stream may end sooner than its size promised; copied then holds the true count.
    if (n <= 0) break;
    WriteBuffer(block.data(), n);
    copied += n;
  }
  // Tested again because the position limit can be reached during the copy; the count is patched
  // only if that did not happen.
  if (FSuppress == 0 && !FFull) PatchInteger(countPos, static_cast<int32_t>(copied));
  ProcessMessages();
}

}  // namespace zefa
