/*
 * Keeps the report's font record and the canvas font in step, turns the record into device fonts,
 * and gathers straight lines so that touching pieces are drawn as one. The font setters write to
 * the canvas font; FontChanged compares that font with FFont and marks FontDirty, and SelectFont
 * later finds or makes the matching device font and fills in its metrics. SelectFont and
 * DeselectFont go in pairs around the text output. CollectLine fills two lists through MergeLine,
 * and FlushLines empties them through SetPen, MoveTo and LineTo.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/base_report.h"

namespace zefa {

namespace {

// Because this is in user units, its physical size follows UnitsFactor. A gap no wider than this
// still joins: 0 to 1 and 1.00005 to 2 become one line.
constexpr double kLineTolerance = 0.0001;  // user units

// Decides whether a cached handle can serve the current font. Color and Align are left out because
// SelectFont sets the color separately and neither goes into the log font. Height is compared in
// inches, not pixels, so cache entries hold good only while zoom and resolution stay as they were
// when the font was made.
bool SameDeviceFont(const TPKFontRecord& a, const TPKFontRecord& b) {
  return a.Name == b.Name && a.Pitch == b.Pitch && a.Height == b.Height && a.Bold == b.Bold &&
         a.Underline == b.Underline && a.Italic == b.Italic && a.StrikeOut == b.StrikeOut &&
         a.Subscript == b.Subscript && a.Superscript == b.Superscript && a.Rotation == b.Rotation &&
         a.Charset == b.Charset;
}

// CutChars(S, N) without the copy: a font is set for every text, and its
// name is nearly always the one already recorded.
std::string_view CutCharsView(std::string_view S, std::size_t N) {
  // No character is shorter than one byte, so a string of at most N bytes has at most N characters
  // and needs no scan. The result points into S and must not outlive it.
  if (S.size() <= N) return S;
  std::size_t i = 0;
  while (N > 0 && i < S.size()) {
    i += CharLen(S, i);
    --N;
  }
  // If the last character is cut short, i may lie past the end; substr limits the count to what is
  // there.
  return S.substr(0, i);
}

TFontStyles StylesOf(const TPKFontRecord& f) {
  TFontStyles s = 0;
  if (f.Bold) s |= fsBold;
  if (f.Italic) s |= fsItalic;
  if (f.Underline) s |= fsUnderline;
  if (f.StrikeOut) s |= fsStrikeOut;
  return s;
}

}  // namespace

// ---- Font state -------------------------------------------------------------------

int32_t TBaseReport::FontPixels(double HeightInches) const {
  // Scale and zoom are both percentages, hence the division by 10000. For 12 points (1/6 inch) at
  // 300 dpi and zoom 100, ScaleY 100 gives 50 pixels and ScaleY 50 gives 25.
  return Round(YDPI * HeightInches * FScaleY * ZoomPercent / 10000);
}

// Must be paired with UnhookFontChange. Hooking the same canvas twice would save the report's own
// handler as the previous one, and FontChanged would then call itself without end.
void TBaseReport::HookFontChange() {
  TCanvas* c = GetCanvas();
  FHookedCanvas = c;
  TFont& f = c->Font();
  FSavedFontChange = f.OnChange;
  f.OnChange = [this](TGraphicsObject* Sender) { FontChanged(nullptr); };
  FontChangeLock = false;
  f.SetPixelsPerInch(YDPI);
  // The canvas font starts out as the font state, so that what measures
  // through the canvas font agrees with what is drawn.
  TRestoreOnExit<bool> restoreLock(FontChangeLock);
  // Without the lock, the first setter below would report a change while the other attributes are
  // still the old canvas values, and FontChanged would copy those into FFont.
  FontChangeLock = true;
  f.SetName(FFont.Name);
  f.SetColor(FFont.Color);
  f.SetCharset(FFont.Charset);
  f.SetPitch(static_cast<TFontPitch>(FFont.Pitch));
  // ScaleY is not applied here, in line with the height comparison in FontChanged. The minus sign
  // asks for a character height rather than a cell height.
  f.SetHeight(-Round(YDPI * FFont.Height * ZoomPercent / 100));
  f.SetStyle(StylesOf(FFont));
}

// Uses the canvas remembered at hooking time, not GetCanvas, which may return another one by now.
// Does nothing when no hook is in place.
void TBaseReport::UnhookFontChange() {
  if (!FHookedCanvas) return;
  FHookedCanvas->Font().OnChange = FSavedFontChange;
  FSavedFontChange = nullptr;
  FHookedCanvas = nullptr;
}

// Copies into FFont whatever differs on the canvas font and marks the device font stale only if
// something did. Subscript, superscript, rotation, width and alignment have no counterpart on the
// canvas font, so their setters must set FontDirty themselves.
void TBaseReport::FontChanged(TObject* Sender) {
  // The handler that was there before the hook is told first, even while the lock keeps the record
  // unchanged.
  if (FSavedFontChange) FSavedFontChange(FHookedCanvas ? &FHookedCanvas->Font() : nullptr);
  if (FontChangeLock) return;
  TCanvas* c = FHookedCanvas ? FHookedCanvas : GetCanvas();
  const TFont& f = c->Font();
  bool dirty = false;
  const std::string_view name = CutCharsView(f.Name(), 60);
  if (name != FFont.Name) {
    FFont.Name = name;
    dirty = true;
  }
  if (f.Color() != FFont.Color) {
    FFont.Color = f.Color();
    dirty = true;
  }
  if (f.Charset() != FFont.Charset) {
    FFont.Charset = f.Charset();
    dirty = true;
  }
  if (static_cast<uint8_t>(f.Pitch()) != FFont.Pitch) {
    FFont.Pitch = static_cast<uint8_t>(f.Pitch());
    dirty = true;
  }
  // Widened before abs, since the magnitude of the lowest 32-bit value does not fit in 32 bits.
  const int64_t px = std::abs(static_cast<int64_t>(f.Height()));
  // Compared in pixels so that rounding does not leak into the record: 10 points at 300 dpi is
  // 41.67, rounded to 42 pixels, and converting that back would give 10.08 points. Only a real
  // difference replaces Height. With ScaleY 50, a 12 point font arrives as 25 pixels against 50,
  // so Height becomes 0.0833 inch and Size 6.
  if (px != Round(YDPI * FFont.Height * ZoomPercent / 100)) {
    FFont.Height = static_cast<double>(px) * 100 / (YDPI * ZoomPercent);
    FFont.Size = FFont.Height * 72;
    dirty = true;
  }
  const TFontStyles st = f.Style();
  // Compares as booleans, so any nonzero flag in the record counts as set.
  auto flag = [&dirty](uint8_t& field, bool on) {
    if (static_cast<bool>(field) != on) {
      field = on;
      dirty = true;
    }
  };
  flag(FFont.Bold, st & fsBold);
  flag(FFont.Italic, st & fsItalic);
  flag(FFont.Underline, st & fsUnderline);
  flag(FFont.StrikeOut, st & fsStrikeOut);
  if (dirty) FontDirty = true;
}

void TBaseReport::SetFont(const std::string& Name, double Size) {
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes; the
  // font then stays as it was.
  if (!(Size > 0) || !std::isfinite(Size)) return;
  {
    // While locked, the canvas font and the record are set side by side, which keeps the exact
    // point size instead of one derived from pixels. The scope ends before the FontChanged call
    // below, which would otherwise return early.
    TRestoreOnExit<bool> restoreLock(FontChangeLock);
    FontChangeLock = true;
    TFont& f = GetCanvas()->Font();
    f.SetName(Name);
    f.SetColor(clBlack);
    f.SetPitch(fpDefault);
    f.SetCharset(1);
    f.SetHeight(-FontPixels(Size / 72));
    f.SetStyle(0);
    FFont.Name = CutChars(Name, 63);
    FFont.Color = clBlack;
    FFont.Pitch = 0;
    FFont.Charset = 1;
    FFont.Size = Size;
    FFont.Height = Size / 72;
    FFont.Bold = FFont.Underline = FFont.Italic = FFont.StrikeOut = 0;
  }
  FFont.Subscript = FFont.Superscript = 0;
  FFont.Rotation = 0;
  FFont.Width = 0;
  FFont.Align = 0;
  FontDirty = true;
  FontChanged(nullptr);
}

void TBaseReport::AssignFont(const TFont& Font) {
  const std::string_view name = CutCharsView(Font.Name(), 63);
  const double size = Font.Size();
  const TFontStyles style = Font.Style();
  TCanvas* const canvas = GetCanvas();
  // Texts in one style assign the same font one after another: the device
  // font made for it on this canvas, and its metrics, stay good.
  const bool same = FFont.Handle && FFontCanvas == canvas && name == FFont.Name && Font.Color() == FFont.Color &&
                    static_cast<uint8_t>(Font.Pitch()) == FFont.Pitch && Font.Charset() == FFont.Charset &&
                    size == FFont.Size && size / 72 == FFont.Height && FFont.Bold == ((style & fsBold) != 0) &&
                    FFont.Italic == ((style & fsItalic) != 0) && FFont.Underline == ((style & fsUnderline) != 0) &&
                    FFont.StrikeOut == ((style & fsStrikeOut) != 0) && !FFont.Subscript && !FFont.Superscript &&
                    FFont.Rotation == 0;
  {
    TRestoreOnExit<bool> restoreLock(FontChangeLock);
    FontChangeLock = true;
    TFont& f = canvas->Font();
    f.SetName(Font.Name());
    f.SetColor(Font.Color());
    f.SetPitch(Font.Pitch());
    f.SetCharset(Font.Charset());
    f.SetHeight(-FontPixels(size / 72));
    f.SetStyle(Font.Style());
    if (FFont.Name != name) FFont.Name = name;
    FFont.Color = Font.Color();
    FFont.Pitch = static_cast<uint8_t>(Font.Pitch());
    FFont.Charset = Font.Charset();
    FFont.Size = size;
    FFont.Height = size / 72;
    FFont.Bold = (style & fsBold) != 0;
    FFont.Italic = (style & fsItalic) != 0;
    FFont.Underline = (style & fsUnderline) != 0;
    FFont.StrikeOut = (style & fsStrikeOut) != 0;
  }
  FFont.Subscript = FFont.Superscript = 0;
  FFont.Rotation = 0;
  // Only ever sets the flag: a FontDirty still pending from an earlier change stays, even when the
  // font is the same.
  if (!same) FontDirty = true;
  FontChanged(nullptr);
}

void TBaseReport::SetFontName(const std::string& Value) {
  GetCanvas()->Font().SetName(Value);
  // With a hook in place the canvas font's OnChange leads to FontChanged; without one it has to be
  // called here. The setters below follow the same pattern.
  if (!FHookedCanvas) FontChanged(nullptr);
}

void TBaseReport::SetFontColor(TColor Value) {
  GetCanvas()->Font().SetColor(Value);
  if (!FHookedCanvas) FontChanged(nullptr);
}

void TBaseReport::SetFontPitch(TFontPitch Value) {
  GetCanvas()->Font().SetPitch(Value);
  if (!FHookedCanvas) FontChanged(nullptr);
}

void TBaseReport::SetFontCharset(uint8_t Value) {
  GetCanvas()->Font().SetCharset(Value);
  // The record is also set directly, so the new character set reaches it even if the canvas font
  // reports no change.
  if (FFont.Charset != Value) {
    FFont.Charset = Value;
    FontDirty = true;
  }
  if (!FHookedCanvas) FontChanged(nullptr);
}

void TBaseReport::SetFontSize(double Points) {
  if (!std::isfinite(Points)) return;
  GetCanvas()->Font().SetHeight(-FontPixels(Points / 72));
  if (!FHookedCanvas) FontChanged(nullptr);
}

void TBaseReport::SetFontHeight(double Value) {
  if (!std::isfinite(Value)) return;
  // At least one pixel, because a height of 0 asks the font mapper for its default size. A zero or
  // negative Value therefore gives a one pixel font.
  GetCanvas()->Font().SetHeight(-std::max<int32_t>(1, FontPixels(YU2I(Value))));
  if (!FHookedCanvas) FontChanged(nullptr);
}

namespace {
void SetStyleBit(TFont& f, TFontStyle bit, bool on) {
  f.SetStyle(on ? (f.Style() | bit) : (f.Style() & ~bit));
}
}  // namespace

void TBaseReport::SetBold(bool Value) {
  SetStyleBit(GetCanvas()->Font(), fsBold, Value);
  if (!FHookedCanvas) FontChanged(nullptr);
}
void TBaseReport::SetUnderline(bool Value) {
  SetStyleBit(GetCanvas()->Font(), fsUnderline, Value);
  if (!FHookedCanvas) FontChanged(nullptr);
}
void TBaseReport::SetItalic(bool Value) {
  SetStyleBit(GetCanvas()->Font(), fsItalic, Value);
  if (!FHookedCanvas) FontChanged(nullptr);
}
void TBaseReport::SetStrikeout(bool Value) {
  SetStyleBit(GetCanvas()->Font(), fsStrikeOut, Value);
  if (!FHookedCanvas) FontChanged(nullptr);
}

// Superscript and subscript exclude each other: switching one on clears the other, while switching
// one off leaves the other alone.
void TBaseReport::SetSuperscript(bool Value) {
  FFont.Superscript = Value;
  if (Value) FFont.Subscript = 0;
  FontDirty = true;
  FontChanged(nullptr);
}

void TBaseReport::SetSubscript(bool Value) {
  FFont.Subscript = Value;
  if (Value) FFont.Superscript = 0;
  FontDirty = true;
  FontChanged(nullptr);
}

void TBaseReport::SetFontRotation(int32_t Degrees) {
  // The remainder keeps its sign: 360 gives 0 and -450 gives -90. The result fits 16 bits, also
  // after SelectFont multiplies it by 10.
  FFont.Rotation = static_cast<int16_t>(Degrees % 360);
  FontDirty = true;
  FontChanged(nullptr);
}

// Applies every attribute of Record except Width, the metrics and the handle. Metrics and handle
// come back through SelectFont; a caller that needs the width restores it itself, as PopFont does.
void TBaseReport::SetFontRecord(const TPKFontRecord& Record) {
  {
    TRestoreOnExit<bool> restoreLock(FontChangeLock);
    FontChangeLock = true;
    TFont& f = GetCanvas()->Font();
    f.SetName(Record.Name);
    f.SetColor(Record.Color);
    f.SetPitch(static_cast<TFontPitch>(Record.Pitch > 2 ? 0 : Record.Pitch));
    f.SetCharset(Record.Charset);
    f.SetHeight(-Round(YDPI * Record.Height * ZoomPercent / 100));
    f.SetStyle(StylesOf(Record));
    FFont.Name = CutChars(Record.Name, 63);
    FFont.Color = Record.Color;
    FFont.Pitch = Record.Pitch;
    FFont.Charset = Record.Charset;
    FFont.Height = Record.Height;
    FFont.Size = Record.Size;
    FFont.Bold = Record.Bold;
    FFont.Underline = Record.Underline;
    FFont.Italic = Record.Italic;
    FFont.StrikeOut = Record.StrikeOut;
  }
  FFont.Subscript = Record.Subscript;
  FFont.Superscript = Record.Superscript;
  FFont.Rotation = static_cast<int16_t>(Record.Rotation % 360);
  FFont.Align = Record.Align;
  FontDirty = true;
  FontChanged(nullptr);
}

bool TBaseReport::PushFont() {
  // Reports success while locked, so callers need not know that nothing was saved. PopFont does
  // the same, which keeps pairs balanced as long as the lock does not change between them.
  if (FontStackLock) return true;
  FFontStack.push_back(FFont);
  return true;
}

bool TBaseReport::PopFont() {
  if (FontStackLock) return true;
  if (FFontStack.empty()) return false;
  const TPKFontRecord saved = FFontStack.back();
  FFontStack.pop_back();
  SetFontRecord(saved);
  FFont.Width = saved.Width;
  return true;
}

// Gives a definite character set only when all faces agree; an unknown family or a mixed one
// yields 1, the default.
uint8_t TBaseReport::ResolveCharset(TCanvas& Canvas, const std::string& Face) {
  const std::vector<uint8_t> sets = Canvas.FontFamilyCharsets(Face);
  if (sets.empty()) return 1;
  for (uint8_t s : sets)
    if (s != sets.front()) return 1;
  return sets.front();
}

// Puts the device font for FFont on the canvas, looking in this order: the handle already held,
// the cache, a newly created font. FPrevFont holds just one font, so a second call before
// DeselectFont would lose the font to go back to.
void TBaseReport::SelectFont() {
  TCanvas* c = GetCanvas();
  if (FontDirty) {
    // Dropping the handle only forces a new search. A change of color alone finds the same cached
    // font again.
    FFont.Handle = 0;
    FontDirty = false;
  }
  // Cached handles belong to one canvas; a report moved to another starts afresh.
  if (FFontCanvas && FFontCanvas != c) {
    FFontCache.clear();
    FFont.Handle = 0;
  }
  FFontCanvas = c;
  if (!FFont.Handle) {
    for (size_t i = 0; i < FFontCache.size(); ++i) {
      if (!SameDeviceFont(FFontCache[i].Font, FFont)) continue;
      const FontCacheEntry& e = FFontCache[i];
      FFont.Handle = e.Handle;
      FFont.Ascent = e.Font.Ascent;
      FFont.Descent = e.Font.Descent;
      FFont.InternalLeading = e.Font.InternalLeading;
      FFont.Index = e.Font.Index;
      // To the front, the others keeping their order (moved, not copied).
      std::rotate(FFontCache.begin(), FFontCache.begin() + static_cast<std::ptrdiff_t>(i),
                  FFontCache.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      break;
    }
  }
  if (FFont.Handle) {
    FPrevFont = c->SelectFont(FFont.Handle);
  } else {
    const bool script = FFont.Subscript || FFont.Superscript;
    TLogFont lf;
    double h = ZoomPercent / 100 * YDPI * FFont.Height;
    // Script text uses a smaller font: 10 points at 300 dpi is 41.67 pixels, which becomes 25.
    if (script) h /= 1.667;
    lf.Height = -Round(h);
    lf.Width = Round(XDPI * FFont.Width * ZoomPercent / 100);
    // Escapement counts tenths of a degree, so 90 degrees is 900.
    lf.Escapement = FFont.Rotation * 10;
    lf.Orientation = 0;
    lf.Weight = FFont.Bold ? 700 : 400;
    lf.Italic = FFont.Italic;
    lf.Underline = FFont.Underline;
    lf.StrikeOut = FFont.StrikeOut;
    lf.FaceName = FFont.Name;
    // The record and the log font number the pitches the other way round: variable is 1 here and 2
    // there, fixed is 2 here and 1 there.
    lf.PitchAndFamily = FFont.Pitch == 1 ? 2 : (FFont.Pitch == 2 ? 1 : 0);
    lf.Charset = FFont.Charset == 1 ? ResolveCharset(*c, FFont.Name) : FFont.Charset;
    const HFONT handle = c->CreateFont(lf);
    FPrevFont = c->SelectFont(handle);
    const TTextMetric tm = c->GetTextMetrics();
    // Turns device pixels back into inches free of zoom and scale. At 300 dpi with both at 100 it
    // is 1/300, so an ascent of 45 pixels is 0.15 inch.
    const double k = 10000.0 / (static_cast<double>(YDPI) * FScaleY * ZoomPercent);
    FFont.Ascent = tm.Ascent * k;
    FFont.Descent = tm.Descent * k;
    FFont.InternalLeading = tm.InternalLeading * k;
    if (script) {
      FFont.Ascent /= 2;
      FFont.Descent /= 2;
      FFont.InternalLeading /= 2;
    }
    // Limited to what the 16-bit field can hold.
    FFont.Index = static_cast<int16_t>(std::min<size_t>(FFontCache.size(), 32767));
    FFont.Handle = handle;
    // Inserted only after metrics, index and handle are filled in, because later hits copy them
    // from this entry instead of measuring again.
    FFontCache.insert(FFontCache.begin(), FontCacheEntry{FFont, handle});
  }
  c->SetTextColor(static_cast<TColor>(ColorToRGB(FFont.Color)));
}

void TBaseReport::DeselectFont() {
  TCanvas* c = GetCanvas();
  c->SelectFont(FPrevFont);
  c->SetTextColor(c->Font().Color());
}

// Selects the font only to have its metrics read, without printing anything. When FontDirty is
// clear, the current values are kept.
void TBaseReport::UpdateFontMetrics() {
  if (!FontDirty) return;
  SelectFont();
  DeselectFont();
}

void TBaseReport::FreeFontCache() {
  // The fonts are deleted through the canvas that made them, so this must run while that canvas
  // still exists.
  if (FFontCanvas)
    for (const auto& e : FFontCache) FFontCanvas->DeleteFont(e.Handle);
  FFontCache.clear();
  FFontCanvas = nullptr;
  FFont.Handle = 0;
  FontDirty = true;
}

// ---- Brush, pen, background -------------------------------------------------------

void TBaseReport::SetBrush(TColor Color, TBrushStyle Style, const TBitmap* Bitmap) {
  TBrush& b = GetCanvas()->Brush();
  b.SetColor(Color);
  b.SetStyle(Style);
  if (Bitmap) b.SetBitmap(Bitmap);
}

void TBaseReport::SetPen(TColor Color, TPenStyle Style, int32_t Width, TPenMode Mode) {
  TPen& p = GetCanvas()->Pen();
  p.SetColor(Color);
  p.SetMode(Mode);
  int32_t px = Width;
  // Negative widths are physical sizes. Down to -10000 they count hundredths of an inch: -5 at 300
  // dpi is 15 pixels. Beyond that, the part past 10000 counts ten-thousandths: -10100 is 0.01
  // inch, or 3 pixels. Zero and positive widths are taken as pixels, without scale or zoom.
  if (Width < 0) {
    // Converted before negating, since the lowest 32-bit integer has no positive counterpart.
    const double w = -static_cast<double>(Width);
    if (w <= 10000) px = Round(ZoomPercent * (w / 100) * XDPI * FScaleX / 10000);
    else px = Round(ZoomPercent * FScaleX * ((w - 10000) / 10000) * XDPI / 10000);
    // A thin physical line must not round away: -10001 comes to 0.03 pixel and is drawn one pixel
    // wide.
    if (px == 0) px = 1;
  }
  p.SetWidth(px);
  p.SetStyle(Style);
}

void TBaseReport::SetBKColor(TColor Value) {
  CheckPrinting();
  GetCanvas()->SetBkColor(Value);
}

TColor TBaseReport::GetBKColor() {
  CheckPrinting();
  return GetCanvas()->GetBkColor();
}

TRect TBaseReport::CreateRect(double X1, double Y1, double X2, double Y2) const {
  return TRect{XU2D(X1), YU2D(Y1), XU2D(X2), YU2D(Y2)};
}

// ---- Line merging -------------------------------------------------------------------

bool TBaseReport::CollectLine(double X, double Y) {
  const double px = X + GetOriginX(), py = Y + GetOriginY();
  const double lx = FLastLineX, ly = FLastLineY;
  FLastLineX = px;
  FLastLineY = py;
  // An exact comparison; kLineTolerance plays a part only when lines are merged.
  if (px != lx && py != ly) return false;
  const TPen& pen = GetCanvas()->Pen();
  TPKLineEntry line;
  line.Color = pen.Color();
  line.Mode = pen.Mode();
  line.Style = pen.Style();
  line.Width = pen.Width();
  // A line of no length fails this test and is kept as a vertical entry whose Start equals its
  // End.
  if (py == ly && px != lx) {
    line.Start = std::min(px, lx);
    line.End = std::max(px, lx);
    line.Position = py;
    MergeLine(FHorzLines, line);
  } else {
    line.Start = std::min(py, ly);
    line.End = std::max(py, ly);
    line.Position = px;
    MergeLine(FVertLines, line);
  }
  return true;
}

// Absorbs entries with the same pen and position that Line touches, then stores the result. With 0
// to 2 and 3 to 5 in the list, a line from 1.5 to 3.5 first grows to start at 0, then to end at 5,
// and one entry from 0 to 5 remains.
void TBaseReport::MergeLine(std::vector<TPKLineEntry>& List, TPKLineEntry Line) {
  auto within = [](double v, double lo, double hi) {
    return v >= lo - kLineTolerance && v <= hi + kLineTolerance;
  };
  for (size_t i = 0; i < List.size();) {
    const TPKLineEntry& e = List[i];
    const bool samePen = e.Color == Line.Color && e.Mode == Line.Mode && e.Style == Line.Style &&
                         e.Width == Line.Width;
    if (samePen && std::fabs(e.Position - Line.Position) <= kLineTolerance) {
      if (within(Line.Start, e.Start, e.End) && within(Line.End, e.Start, e.End)) return;
      if (within(Line.Start, e.Start, e.End)) {
        // The value is copied before the erase, which invalidates e. The index stays put because
        // the next entry moves into this slot.
        Line.Start = e.Start;
        List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      if (within(Line.End, e.Start, e.End)) {
        Line.End = e.End;
        List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      // Reached only when neither end of Line lies on the entry, so what is left to catch is an
      // entry wholly inside Line.
      if (e.Start > Line.Start && e.End < Line.End) {
        List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    }
    ++i;
  }
  List.insert(List.begin(), Line);
}

void TBaseReport::FlushLines() {
  if (FVertLines.empty() && FHorzLines.empty()) return;
  std::vector<TPKLineEntry> vert, horz;
  // Emptied before drawing, so a nested FlushLines finds nothing and no line is drawn twice. If
  // drawing fails, the lines not yet drawn are dropped.
  vert.swap(FVertLines);
  horz.swap(FHorzLines);
  const TPen& cur = GetCanvas()->Pen();
  // Copied as values, because cur refers to the live pen, which the loops below change.
  const TColor color = cur.Color();
  const TPenStyle style = cur.Style();
  const int32_t width = cur.Width();
  const TPenMode mode = cur.Mode();
  const bool oldMerge = NoLineMerge;
  NoLineMerge = true;
  auto restore = [&] {
    NoLineMerge = oldMerge;
    SetPen(color, style, width, mode);
  };
  try {
    // Entries include the origin in force when they were collected. Taking off the present origin,
    // which the device conversion adds again, keeps each line in place even if the origin has
    // moved since.
    const double ox = GetOriginX(), oy = GetOriginY();
    for (const auto& l : vert) {
      SetPen(l.Color, l.Style, l.Width, l.Mode);
      MoveTo(l.Position - ox, l.Start - oy);
      LineTo(l.Position - ox, l.End - oy);
    }
    for (const auto& l : horz) {
      SetPen(l.Color, l.Style, l.Width, l.Mode);
      MoveTo(l.Start - ox, l.Position - oy);
      LineTo(l.End - ox, l.Position - oy);
    }
  } catch (...) {
    NoLineMerge = oldMerge;
    try {
      // A second failure while restoring the pen is swallowed so that the first exception is the
      // one passed on.
      SetPen(color, style, width, mode);
    } catch (...) {
    }
    throw;
  }
  restore();
}

void TBaseReport::FreeLineLists() {
  FVertLines.clear();
  FHorzLines.clear();
}

// ---- Pictures -----------------------------------------------------------------------

void TBaseReport::PrintImageRect(double X1, double Y1, double X2, double Y2, TStream* ImageStream,
                                 const std::string& ImageType) {
  CheckPrinting();
  // Without a decode handler there is no way to get a bitmap, so the picture is left out silently.
  if (OutputSuppressed() || !OnDecodeImage) return;
  auto bitmap = std::make_unique<TBitmap>();
  OnDecodeImage(this, ImageStream, ImageType, bitmap.get());
  PrintBitmapRect(X1, Y1, X2, Y2, *bitmap);
}

}  // namespace zefa
