#include "runtime/output/render/render_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ascii_text.h"
#include "platform/canvas_fonts.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/output/base_report.h"
#include "runtime/output/engine_base.h"
#include "runtime/output/render/render.h"
#include "runtime/output/text/text_format.h"
#include "runtime/output/token_expansion.h"

namespace zefa {

using namespace snapshot;

namespace {

constexpr int32_t kMeasurePPI = 1248;
// Font sizes beyond this (points) are taken as this: wider would overflow
// the measuring arithmetic, and no page holds such a glyph.
constexpr int32_t kMaxFontSize = 16384;

int32_t RoundToInt(double v) {
  // Coordinates from the decoder are finite and bounded; the clamp keeps any
  // product inside int32 before it is converted.
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -2.0e9, 2.0e9);
  return static_cast<int32_t>(std::lrint(v));
}

int32_t PointsOf(double Inches) { return RoundToInt(Inches * 72.0); }

// Runs Measure, which applies a text's codes to measure it, then puts the
// font and rotation back: the drawing walk must start from the font in force
// before the text, or its first segments would be drawn and advanced in the
// font the last code group leaves.
template <class Fn>
void MeasuringCodes(TFont& Font, int32_t& Rotation, Fn&& Measure) {
  TFont saved;
  saved.SetPixelsPerInch(Font.PixelsPerInch());
  saved.Assign(Font);
  TScopeGuard restore([&Font, &Rotation, &saved, savedRotation = Rotation] {
    Font.Assign(saved);
    Rotation = savedRotation;
  });
  Measure();
}

int32_t FontSizeOf(double Points) {
  if (!std::isfinite(Points)) return 0;
  return static_cast<int32_t>(std::lrint(std::clamp(Points, -double(kMaxFontSize), double(kMaxFontSize))));
}

TRect RectOf(const std::vector<double>& N, size_t At) {
  return TRect{PointsOf(N[At]), PointsOf(N[At + 1]), PointsOf(N[At + 2]), PointsOf(N[At + 3])};
}

void SetStyle(TFont& Font, TFontStyle Style, bool On) {
  Font.SetStyle(On ? static_cast<TFontStyles>(Font.Style() | Style)
                   : static_cast<TFontStyles>(Font.Style() & ~Style));
}

}  // namespace

TPKConverter::TPKConverter(TStream& Stream, TPKRender& Renderer)
    : reader_(Stream), renderer_(Renderer) {
  piVars_ = Create<TStringList>();
}

TPKConverter::~TPKConverter() {
  if (renderer_.Converter == this) renderer_.Converter = nullptr;
  if (piVars_) {
    ClearPIVars();
    piVars_->free();
  }
}

void TPKConverter::ClearPIVars() {
  for (int i = 0; i < piVars_->Count(); ++i) {
    if (TObject* o = piVars_->GetObject(i)) o->free();
  }
  piVars_->Clear();
}

// ---- Generate ------------------------------------------------------------------

void TPKConverter::ReadHeader() {
  const TSnapshotHeader& h = reader_.ReadHeader();
  Version = h.Version;
  Title = h.Title;
  PageNo = 1;
  TotalPages = h.TotalPages;
  FirstPage = h.FirstPage;
  LastPage = h.LastPage;
}

void TPKConverter::Generate(int32_t APageNo, int32_t ATotalPages) {
  renderer_.Converter = this;
  JobDate = Now();
  ReadHeader();
  // A file that printing and the preview refuse converts to nothing either,
  // and with the same words.
  try {
    reader_.CheckPageChain();
  } catch (const EPrintwick& e) {
    if (e.Message() != kUnexpectedCode && e.Message() != kBrokenPages) throw;
    throw EPrintwick(Trans(e.Message()));
  }
  try {
    if (APageNo == 0) {
      renderer_.DocBegin();
      int64_t at = reader_.Header().FirstPagePosition;
      reader_.ReadPageHeader(at);
      ConvertPage();
      // Pages follow one another in the stream, so each next page starts
      // where the last one ended: positions only grow and the walk ends
      // whatever the page numbers say.
      while (PageNo < TotalPages) {
        at = reader_.Position();
        reader_.ReadPageHeader(at);
        ConvertPage();
      }
    } else {
      if (ATotalPages == 0) ATotalPages = reader_.Header().TotalPages;
      TotalPages = ATotalPages;
      renderer_.DocBegin();
      reader_.GotoPage(static_cast<uint16_t>(std::clamp<int32_t>(APageNo, 0, 65535)));
      ConvertPage();
    }
  } catch (...) {
    // Not a guard: DocEnd's own failure must reach the caller when the pages went through.
    try {
      renderer_.DocEnd();
    } catch (...) {
      // The conversion's own failure is the one to report.
    }
    throw;
  }
  renderer_.DocEnd();
}

// The reader stands at the first record of the page whose head it just read.
void TPKConverter::ConvertPage() {
  const TSnapshotPage& p = reader_.Page();
  PageNo = p.PageNo;
  if (p.HasSize) {
    renderer_.PageWidth = p.Width;
    renderer_.PageHeight = p.Height;
  }
  renderer_.PageBegin();
  TSnapshotRecord r;
  while (reader_.ReadRecord(r)) ConvertRecord(r);
  renderer_.PageEnd();
}

std::unique_ptr<TGraphic> TPKConverter::MakeGraphic(const TSnapshotGraphic& Graphic) {
  switch (Graphic.Kind) {
    case gkBitmap: {
      auto b = std::make_unique<TBitmap>();
      if (!b->LoadFromBytes(Graphic.Bytes)) b->SetSize(0, 0);
      return b;
    }
    case gkIcon: {
      auto i = std::make_unique<TIcon>();
      if (!i->LoadFromBytes(Graphic.Bytes)) *i = TIcon();
      return i;
    }
    case gkMetafile: {
      // Bytes that cannot be read make a picture that is not valid: it draws nothing.
      auto m = std::make_unique<TMetafile>();
      m->LoadFromBytes(Graphic.Bytes);
      return m;
    }
    default:
      return nullptr;
  }
}

void TPKConverter::ConvertRecord(const TSnapshotRecord& R) {
  if (const uint32_t changes = state_.Take(R)) {
    ConvertState(changes);
    return;
  }
  const std::vector<double>& N = R.Numbers;
  const std::vector<int32_t>& I = R.Integers;
  TPKRender& rd = renderer_;
  switch (R.Code) {
    case kArc:
      rd.Arc(N[0], N[1], N[2], N[3], N[4], N[5], N[6], N[7]);
      break;
    case kChord:
      rd.Chord(N[0], N[1], N[2], N[3], N[4], N[5], N[6], N[7]);
      break;
    case kPie:
      rd.Pie(N[0], N[1], N[2], N[3], N[4], N[5], N[6], N[7]);
      break;
    case kDraw:
      if (auto g = MakeGraphic(R.Graphic)) rd.Draw(N[0], N[1], *g);
      break;
    case kEllipse:
      rd.Ellipse(N[0], N[1], N[2], N[3]);
      break;
    case kFillRect:
      rd.FillRect(RectOf(N, 0));
      break;
    case kLineTo:
      rd.MoveTo(CurrentX, CurrentY);
      rd.LineTo(N[0], N[1]);
      break;
    case kPolygon:
    case kPolyline: {
      std::vector<TPoint> pts;
      pts.reserve(N.size() / 2);
      for (size_t i = 0; i + 1 < N.size(); i += 2)
        pts.push_back(TPoint{RoundToInt(N[i] * kMeasurePPI), RoundToInt(N[i + 1] * kMeasurePPI)});
      rd.MoveTo(N[0], N[1]);
      const int high = static_cast<int>(pts.size()) - 1;
      if (R.Code == kPolygon) rd.Polygon(pts, high);
      else rd.Polyline(pts, high);
      break;
    }
    case kBitmap:
    case kBitmapRect: {
      auto g = MakeGraphic(R.Graphic);
      auto* b = dynamic_cast<TBitmap*>(g.get());
      // A bitmap record holding another kind of picture prints its image.
      std::unique_ptr<TBitmap> image;
      if (!b && g && g->Image()) b = (image = std::make_unique<TBitmap>(*g->Image())).get();
      if (!b) break;
      if (R.Code == kBitmap) rd.PrintBitmap(N[0], N[1], N[2], N[3], *b);
      else rd.PrintBitmapRect(N[0], N[1], N[2], N[3], *b);
      break;
    }
    case kRectangle:
    case kShadeRect:
      rd.Rectangle(N[0], N[1], N[2], N[3]);
      break;
    case kRoundRect:
      rd.RoundRect(N[0], N[1], N[2], N[3], N[4], N[5]);
      break;
    case kStretchDraw:
      if (auto g = MakeGraphic(R.Graphic)) rd.StretchDraw(RectOf(N, 0), *g);
      break;
    case kTextRect:
      rd.TextRect(RectOf(N, 0), N[4], N[5], Expanded(R.Text));
      break;
    case kCenterText:
    case kLeftText:
    case kRightText:
      DrawText(R.Code, Expanded(R.Text), N[1], N[0]);
      break;
    case kBlockTextOld:
    case kBlockText: {
      const std::string& text = Expanded(R.Text);
      if (text.find(PKTFGroupStart) != std::string::npos) DrawCodedBlock(text, N[1], N[0], N[2]);
      else rd.PrintBlock(text, N[1], N[0], N[2]);
      break;
    }
    case kFrameMode:
      rd.FrameMode = static_cast<uint8_t>(I[0]);
      break;
    case kImageRect: {
      TMemoryStream image;
      if (!R.Data.empty()) image.WriteBuffer(R.Data.data(), static_cast<int64_t>(R.Data.size()));
      image.SetPosition(0);
      rd.PrintImageRect(N[0], N[1], N[2], N[3], image, R.Text);
      break;
    }
    case kPIVar:
      SetPIVar(R.Text, R.Value);
      break;
    default:
      // Records the renderers have no use for (raw printer data among
      // them, and the MoveTo record, which only moves the position); the
      // decoder has already passed over their payload and rejected codes
      // it does not know.
      break;
  }
  state_.TakePosition(R);
}

// The brush takes a record as any brush does. Of the pen's width, only the
// whole-pen record sets the pen's own (the stored width / 10000); the width
// record gives the renderer's line width in inches. The font takes the
// pitch and charset only from the whole-font record, whose zero style
// bytes leave the style as it was.
void TPKConverter::ConvertState(uint32_t Changes) {
  using S = TSnapshotState;
  if (Changes & S::kBrushChanges) state_.ApplyBrush(Changes, Brush);
  if (Changes & S::kPenChanges) {
    state_.ApplyPen(Changes, Pen);
    if (Changes & S::chFullPen) Pen.SetWidth(RoundToInt(state_.Pen.Width / 10000.0));
    else if (Changes & S::chPenWidth) renderer_.PenWidth = state_.Pen.Width;
  }
  if (!(Changes & S::kFontChanges)) return;
  const TSnapshotFont& F = state_.Font;
  const bool full = (Changes & S::chFullFont) != 0;
  if (Changes & S::chFontName) Font.SetName(F.Name);
  if (Changes & S::chFontColor) Font.SetColor(F.Color);
  if (full || (Changes & S::chFontPitch)) Font.SetPitch(static_cast<TFontPitch>(F.Pitch));
  if (full) Font.SetCharset(F.Charset);
  if (Changes & S::chFontHeight) Font.SetSize(FontSizeOf(F.Height * 72.0));
  auto style = [&](uint32_t Bit, TFontStyle Style, bool On) {
    if ((Changes & Bit) && (!full || On)) SetStyle(Font, Style, On);
  };
  style(S::chFontBold, fsBold, F.Bold);
  style(S::chFontItalic, fsItalic, F.Italic);
  style(S::chFontUnderline, fsUnderline, F.Underline);
  style(S::chFontStrikeOut, fsStrikeOut, F.StrikeOut);
  if (Changes & S::chFontRotation) Rotation = F.Rotation;
  renderer_.FontChanged();
}

// ---- Text ---------------------------------------------------------------------------

void TPKConverter::DrawText(uint8_t Code, const std::string& Text, double X, double Y) {
  if (Text.empty()) return;
  const char align = Code == kCenterText ? 'C' : Code == kLeftText ? 'L' : 'R';
  if (Text.find(PKTFGroupStart) != std::string::npos) {
    DrawCodedText(align, Text, X, Y);
    return;
  }
  switch (align) {
    case 'C': renderer_.CenterText(Text, X, Y); break;
    case 'L': renderer_.LeftText(Text, X, Y); break;
    default: renderer_.RightText(Text, X, Y); break;
  }
}

double TPKConverter::CodedTextWidth(const std::string& Text) {
  double width = 0;
  MeasuringCodes(Font, Rotation, [&] {
    std::size_t pos = 1;
    std::string run, codes;
    while (pos <= Text.size()) {
      NextPKTFRun(Text, pos, run, codes);
      if (!codes.empty()) ApplyCodes(codes);
      width += TextWidth(run);
    }
  });
  return width;
}

void TPKConverter::DrawCodedText(char Align, const std::string& Text, double X, double Y) {
  if (Align == 'C') X -= CodedTextWidth(Text) / 2;
  else if (Align == 'R') X -= CodedTextWidth(Text);
  std::size_t pos = 1;
  std::string run, codes;
  while (pos <= Text.size()) {
    NextPKTFRun(Text, pos, run, codes);
    if (!codes.empty()) {
      ApplyCodes(codes);
      renderer_.FontChanged();
    }
    renderer_.LeftText(run, X, Y);
    X += TextWidth(run);
  }
}

// A block line of runs in different fonts fills Width with the word gaps
// of all its runs; each run's words are drawn as a block of their own.
void TPKConverter::DrawCodedBlock(const std::string& Text, double X, double Y, double Width) {
  std::vector<TPKTFBlockRun> runs;
  std::vector<std::string> codes;
  MeasuringCodes(Font, Rotation, [&] {
    std::size_t pos = 1;
    while (pos <= Text.size()) {
      TPKTFBlockRun r;
      NextPKTFRun(Text, pos, r.Text, codes.emplace_back());
      if (!codes.back().empty()) ApplyCodes(codes.back());
      r.Width = TextWidth(r.Text);
      const std::size_t first = r.Text.find_first_not_of(' ');
      if (first != std::string::npos) {
        const std::size_t last = r.Text.find_last_not_of(' ');
        r.Lead = TextWidth(std::string_view(r.Text).substr(0, first));
        r.Words = TextWidth(std::string_view(r.Text).substr(first, last + 1 - first));
      }
      runs.push_back(std::move(r));
    }
  });
  const std::vector<TPKTFBlockPiece> pieces = SpreadBlockRuns(runs, Width);
  std::size_t next = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!codes[i].empty()) {
      ApplyCodes(codes[i]);
      renderer_.FontChanged();
    }
    for (; next < pieces.size() && pieces[next].Run == i; ++next)
      renderer_.PrintBlock(pieces[next].Words, X + pieces[next].X, Y, pieces[next].Width);
  }
}

void TPKConverter::ApplyCodes(std::string_view Codes) {
  std::size_t pos = 1;
  char code;
  std::string arg;
  for (;;) {
    ReadPKTFCode(Codes, pos, code, arg);
    if (code == ' ') break;
    switch (code) {
      case 'B': SetStyle(Font, fsBold, arg == "1"); break;
      case 'I': SetStyle(Font, fsItalic, arg == "1"); break;
      case 'U': SetStyle(Font, fsUnderline, arg == "1"); break;
      case 'K': SetStyle(Font, fsStrikeOut, arg == "1"); break;
      case 'C': Font.SetColor(PKTFStrToInt(arg)); break;
      case 'N': Font.SetName(arg); break;
      case 'Z': Font.SetSize(FontSizeOf(PKTFStrToFloat(arg))); break;
      case 'H':
        if (!arg.empty()) {
          if (arg[0] == 'D') Font.SetPitch(fpDefault);
          else if (arg[0] == 'F') Font.SetPitch(fpFixed);
          else if (arg[0] == 'V') Font.SetPitch(fpVariable);
        }
        break;
      case 'R':
        Font.SetName("Arial");
        Font.SetSize(12);
        [[fallthrough]];
      case 'r':
        SetStyle(Font, fsBold, false);
        SetStyle(Font, fsUnderline, false);
        SetStyle(Font, fsItalic, false);
        SetStyle(Font, fsStrikeOut, false);
        Font.SetColor(clBlack);
        Font.SetPitch(fpDefault);
        Font.SetCharset(1);
        Rotation = 0;
        break;
      default:
        break;
    }
  }
}

double TPKConverter::TextWidth(std::string_view Text) {
  if (Text.empty()) return 0;
  TFont measure;
  measure.SetPixelsPerInch(kMeasurePPI);
  measure.Assign(Font);
  const std::vector<int32_t> advances = TextAdvancesOf(LogFontOf(measure), kMeasurePPI, Text);
  int64_t sum = 0;
  for (int32_t a : advances) sum += a;
  return static_cast<double>(sum) / kMeasurePPI;
}

// ---- Tokens and variables -------------------------------------------------------------

std::string TPKConverter::GetPIVar(std::string_view Name) const {
  for (int i = 0; i < piVars_->Count(); ++i) {
    if (SameText(piVars_->Get(i), Name)) {
      auto* v = dynamic_cast<TPKStringObject*>(piVars_->GetObject(i));
      return v ? v->Value : std::string();
    }
  }
  return {};
}

void TPKConverter::SetPIVar(const std::string& Name, const std::string& Value) {
  for (int i = 0; i < piVars_->Count(); ++i) {
    if (SameText(piVars_->Get(i), Name)) {
      if (auto* v = dynamic_cast<TPKStringObject*>(piVars_->GetObject(i))) {
        v->Value = Value;
        return;
      }
    }
  }
  piVars_->AddObject(Name, Create<TPKStringObject>(Value));
}

std::string TPKConverter::MacroText(int32_t Id) {
  std::string s;
  switch (Id) {
    case 0: return FormatDateTime("ddddd", JobDate);
    case 1: return FormatDateTime("dddddd", JobDate);
    case 2: return FormatDateTime("mm/dd/yy", JobDate);
    case 3: return FormatDateTime("dd/mm/yy", JobDate);
    case 4: return FormatDateTime("t", JobDate);
    case 5: return FormatDateTime("tt", JobDate);
    case 6: return FormatDateTime("hh:nn ampm", JobDate);
    case 7: return FormatDateTime("hh:nn", JobDate);
    case 8: return std::to_string(FirstPage);
    case 9: return std::to_string(LastPage);
    case 10: return std::to_string(TotalPages);
    case 11:
    case 12: return std::to_string(PageNo);
    case 13: DeviceName(s); return s;
    case 14: DriverName(s); return s;
    case 15: PortName(s); return s;
    default:
      if (Id >= 16 && Id <= 35 && Id - 16 < renderer_.MacroStrings().Count())
        return renderer_.MacroStrings().Get(Id - 16);
      return {};
  }
}

namespace {

// The converter's macro table and its post-initialize variables.
class TConverterTokens final : public TTokenValues {
 public:
  explicit TConverterTokens(TPKConverter& Converter) : converter_(Converter) {}
  std::string MacroText(int32_t Number) override { return converter_.MacroText(Number); }
  std::string VariableText(const std::string& Name) override { return converter_.GetPIVar(Name); }

 private:
  TPKConverter& converter_;
};

}  // namespace

std::string TPKConverter::ExpandText(std::string_view Text) {
  if (!HasToken(Text)) return std::string(Text);
  TConverterTokens values(*this);
  return ExpandTokens(Text, values);
}

const std::string& TPKConverter::Expanded(const std::string& Text) {
  // Plain ASCII, most text, holds no token byte.
  if (IsAsciiText(Text) || !HasToken(Text)) return Text;
  expanded_ = ExpandText(Text);
  return expanded_;
}

}  // namespace zefa
