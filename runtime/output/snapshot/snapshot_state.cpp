#include "runtime/output/snapshot/snapshot_state.h"

#include "runtime/output/snapshot/snapshot_format.h"

namespace zefa {

namespace {
// A file can hold any angle; every reader (printing, preview, conversion)
// sees it as the same direction within one turn, never a value a device
// or an output format takes otherwise.
int32_t WholeTurn(int64_t Degrees) { return static_cast<int32_t>(((Degrees % 360) + 360) % 360); }
}  // namespace

using namespace snapshot;

// Every pen, brush and font record answers with chStateRecord set, even
// one that changes nothing (a pattern record with a clear flag).
uint32_t TSnapshotState::Take(const TSnapshotRecord& R) {
  const uint32_t changes = TakeFields(R);
  return changes ? changes | chStateRecord : 0;
}

uint32_t TSnapshotState::TakeFields(const TSnapshotRecord& R) {
  const std::vector<double>& N = R.Numbers;
  const std::vector<int32_t>& I = R.Integers;
  switch (R.Code) {
    case kBrushOld:
    case kBrushBitmap: {
      uint32_t changes = 0;
      if (R.Code == kBrushOld) {
        Brush.Color = I[0];
        Brush.Style = static_cast<TBrushStyle>(I[1]);
        changes = chBrushColor | chBrushStyle;
      }
      // A clear flag keeps the pattern: only the colour record drops it.
      if (R.HasGraphic) {
        // The pattern loads as a bitmap whatever kind the record names.
        TBitmap pattern;
        if (!pattern.LoadFromBytes(R.Graphic.Bytes)) pattern.SetSize(0, 0);
        Brush.Pattern = pattern;
        changes |= chBrushPattern;
      }
      return changes ? changes : chStateRecord;
    }
    case kBrushColor:
      Brush.Color = I[0];
      return chBrushPatternDropped | chBrushColor;
    case kBrushStyle:
      Brush.Style = static_cast<TBrushStyle>(I[0]);
      return chBrushStyle;

    // Integers: colour, pitch, charset, bold, italic, underline, strike-out, rotation.
    case kFontOld:
      Font.Name = R.Text;
      Font.Color = I[0];
      Font.Pitch = static_cast<uint8_t>(I[1]);
      Font.Charset = static_cast<uint8_t>(I[2]);
      Font.Height = N[0];
      Font.SampleWidth = INFINITY;
      Font.Bold = I[3] != 0;
      Font.Italic = I[4] != 0;
      Font.Underline = I[5] != 0;
      Font.StrikeOut = I[6] != 0;
      Font.Rotation = WholeTurn(I[7]);
      return chFullFont | chFontName | chFontColor | chFontPitch | chFontCharset | chFontHeight | chFontBold |
             chFontItalic | chFontUnderline | chFontStrikeOut | chFontRotation;
    case kFontName:
      Font.Name = R.Text;
      return chFontName;
    case kFontColor:
      Font.Color = I[0];
      return chFontColor;
    case kFontPitch:
      Font.Pitch = static_cast<uint8_t>(I[0]);
      return chFontPitch;
    case kFontHeight:
      Font.Height = N[0];
      Font.SampleWidth = N.size() > 1 ? N[1] : INFINITY;
      return chFontHeight;
    case kFontBold:
      Font.Bold = I[0] != 0;
      return chFontBold;
    case kFontUnderline:
      Font.Underline = I[0] != 0;
      return chFontUnderline;
    case kFontItalic:
      Font.Italic = I[0] != 0;
      return chFontItalic;
    case kFontStrikeOut:
      Font.StrikeOut = I[0] != 0;
      return chFontStrikeOut;
    case kFontSuperscript:
      Font.Superscript = static_cast<uint8_t>(I[0]);
      return chFontSuperscript;
    case kFontSubscript:
      Font.Subscript = static_cast<uint8_t>(I[0]);
      return chFontSubscript;
    case kFontRotation:
      Font.Rotation = WholeTurn(I[0]);
      return chFontRotation;
    case kFontAlign:
      Font.Align = static_cast<uint8_t>(I[0]);
      return chFontAlign;
    case kFontCharset:
      Font.Charset = static_cast<uint8_t>(I[0]);
      return chFontCharset;

    // Integers: colour, mode, style; Numbers: width.
    case kPenOld:
      Pen.Color = I[0];
      Pen.Mode = static_cast<TPenMode>(I[1]);
      Pen.Style = static_cast<TPenStyle>(I[2]);
      Pen.Width = N[0];
      return chFullPen | chPenColor | chPenMode | chPenStyle | chPenWidth;
    case kPenColor:
      Pen.Color = I[0];
      return chPenColor;
    case kPenMode:
      Pen.Mode = static_cast<TPenMode>(I[0]);
      return chPenMode;
    case kPenStyle:
      Pen.Style = static_cast<TPenStyle>(I[0]);
      return chPenStyle;
    case kPenWidth:
      Pen.Width = N[0];
      return chPenWidth;
    default:
      return 0;
  }
}

void TSnapshotState::TakePosition(const TSnapshotRecord& R) {
  const std::vector<double>& N = R.Numbers;
  if (R.Code == kLineTo) {
    CurrentX = N[0];
    CurrentY = N[1];
  } else if (R.Code == kMoveTo) {
    MoveToX = CurrentX = N[0];
    MoveToY = CurrentY = N[1];
  }
}

void TSnapshotState::ApplyBrush(uint32_t Changes, TBrush& B) const {
  if ((Changes & chBrushPatternDropped) && B.Bitmap()) B.SetBitmap(nullptr);
  if (Changes & chBrushColor) B.SetColor(Brush.Color);
  if (Changes & chBrushStyle) B.SetStyle(Brush.Style);
  if (Changes & chBrushPattern) B.SetBitmap(&Brush.Pattern);
}

void TSnapshotState::ApplyPen(uint32_t Changes, TPen& P) const {
  if (Changes & chPenColor) P.SetColor(Pen.Color);
  if (Changes & chPenMode) P.SetMode(Pen.Mode);
  if (Changes & chPenStyle) P.SetStyle(Pen.Style);
}

}  // namespace zefa
