/*
 * Keeps a process-wide list of renderers and supplies the two base layers that output formats
 * build on. A renderer enters the list during its own construction, through its display name, and
 * leaves it on destruction, so list and filter queries see live objects. The event methods are
 * empty defaults that a format overrides as it needs. The stream layer sends its formatted and
 * line output through the virtual Print into OutputStream, which may differ from TargetStream
 * while a document is being built. A separate helper turns a stretched picture into a bitmap of
 * bounded size.
 */
#include "runtime/output/render/render.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/painting_canvas.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/type_registry.h"
#include "runtime/output/engine_base.h"

namespace zefa {

ZF_DEFINE_CLASS(TPKRender, TPKComponent, "render")
ZF_DEFINE_CLASS(TPKRenderStream, TPKRender, "render")

namespace {

// Render is borrowed: erasing an entry does not delete the renderer, so each renderer must remove
// itself before it dies.
struct TRenderEntry {
  std::string Name;
  TPKRender* Render;
};

// Null while no renderer is registered.
std::unique_ptr<std::vector<TRenderEntry>> gRenders;

}  // namespace

void RegisterRender(const std::string& Name, TPKRender* Render) {
  if (!gRenders) gRenders = std::make_unique<std::vector<TRenderEntry>>();
  gRenders->push_back({Name, Render});
}

// Erases the first entry for the object and does nothing when there is none. Dropping the emptied
// list returns the registry to its initial null state.
void UnregisterRender(const std::string&, TPKRender* Render) {
  if (!gRenders) return;
  auto it = std::find_if(gRenders->begin(), gRenders->end(),
                         [Render](const TRenderEntry& e) { return e.Render == Render; });
  if (it != gRenders->end()) gRenders->erase(it);
  if (gRenders->empty()) gRenders.reset();
}

void GetRenderList(TStrings& Strings) {
  // Cleared before the registry check, so old contents go even when no renderer exists.
  Strings.Clear();
  if (!gRenders) return;
  for (const auto& e : *gRenders)
    if (e.Render->Active()) Strings.AddObject(e.Render->DisplayName(), e.Render);
}

// Two active renderers A (*.a) and B (*.b) give "A|*.a|B|*.b": the separator precedes every pair
// but the first.
void GetRenderFilter(std::string& Filter) {
  Filter.clear();
  if (!gRenders) return;
  for (const auto& e : *gRenders) {
    if (!e.Render->Active()) continue;
    if (!Filter.empty()) Filter += '|';
    Filter += e.Render->DisplayName();
    Filter += '|';
    Filter += e.Render->FileExtension();
  }
}

int RegisteredRenderCount() { return gRenders ? static_cast<int>(gRenders->size()) : 0; }

// ---- TPKRender ---------------------------------------------------------------

TPKRender::TPKRender(TComponent* AOwner) : TPKComponent(AOwner) {
  // Puts the object in the registry while derived constructors have yet to run; a subclass that
  // sets its own name re-registers under it.
  SetDisplayName("PKRender");
  macroStrings_ = Create<TStringList>();
}

// Finds registered_ already false when beforeDestruction has run; otherwise the entry is removed
// here, so the list keeps no dangling pointer.
TPKRender::~TPKRender() {
  if (registered_) UnregisterRender(displayName_, this);
  if (macroStrings_) macroStrings_->free();
}

void TPKRender::beforeDestruction() {
  if (registered_) {
    UnregisterRender(displayName_, this);
    registered_ = false;
  }
  TPKComponent::beforeDestruction();
}

// The old entry must go first, or the renderer would be listed twice. With A, B registered,
// renaming A to C leaves B, C; setting the same name again also moves it to the end.
void TPKRender::SetDisplayName(const std::string& Value) {
  if (registered_) UnregisterRender(displayName_, this);
  displayName_ = Value;
  RegisterRender(displayName_, this);
  registered_ = true;
}

void TPKRender::Arc(double, double, double, double, double, double, double, double) {}
void TPKRender::Chord(double, double, double, double, double, double, double, double) {}
void TPKRender::CenterText(const std::string&, double, double) {}
void TPKRender::Ellipse(double, double, double, double) {}
void TPKRender::FontChanged() {}
void TPKRender::LeftText(const std::string&, double, double) {}
void TPKRender::LineTo(double, double) {}
void TPKRender::MoveTo(double, double) {}
void TPKRender::Pie(double, double, double, double, double, double, double, double) {}
void TPKRender::Polyline(const std::vector<TPoint>&, int) {}
void TPKRender::Polygon(const std::vector<TPoint>&, int) {}
void TPKRender::RightText(const std::string&, double, double) {}
void TPKRender::PrintImageRect(double, double, double, double, TStream&, const std::string&) {}
void TPKRender::PrintBitmapRect(double, double, double, double, TBitmap&) {}
void TPKRender::PrintBitmap(double, double, double, double, TBitmap&) {}
void TPKRender::StretchDraw(const TRect&, TGraphic&) {}
void TPKRender::Draw(double, double, TGraphic&) {}
void TPKRender::PrintBlock(const std::string&, double, double, double) {}
void TPKRender::Rectangle(double, double, double, double) {}
void TPKRender::FillRect(const TRect&) {}
void TPKRender::TextRect(const TRect&, double, double, const std::string&) {}
void TPKRender::RoundRect(double, double, double, double, double, double) {}
void TPKRender::DocBegin() {}
void TPKRender::DocEnd() {}
void TPKRender::PageBegin() {}
void TPKRender::PageEnd() {}
void TPKRender::PrintRender(TStream&, const std::string&) {}

// ---- TPKRenderStream -----------------------------------------------------------

TPKRenderStream::TPKRenderStream(TComponent* AOwner) : TPKRender(AOwner) {}

TPKRenderStream::~TPKRenderStream() { CloseFile(); }

// Without an output stream the text is silently dropped.
void TPKRenderStream::Print(std::string_view Text) {
  if (Text.empty() || !OutputStream) return;
  OutputStream->WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

void TPKRenderStream::PrintF(std::string_view Fmt, const std::vector<TVarRec>& Args) {
  Print(Format(Fmt, Args));
}

// Text and line end go out in one Print call, so an override sees the whole line; an empty text
// still writes CR LF.
void TPKRenderStream::PrintLn(std::string_view Text) {
  std::string line(Text);
  line += "\r\n";
  Print(line);
}

void TPKRenderStream::PrintLnF(std::string_view Fmt, const std::vector<TVarRec>& Args) {
  PrintLn(Format(Fmt, Args));
}

void TPKRenderStream::OpenFile(const std::string& FileName) {
  // Releases the previous owned file before another is created, or its pointer would be
  // overwritten and the file left open.
  CloseFile();
  if (GivenFile) {
    SetStream(GivenFile);
    return;
  }
  ownedFile_ = Create<TFileStream>(FileName, fmCreate);
  SetStream(ownedFile_);
}

// Takes no ownership: CloseFile frees only a file that OpenFile created.
void TPKRenderStream::SetStream(TStream* Stream) {
  TargetStream = Stream;
  OutputStream = Stream;
}

// Resets only pointers that equal the stream being let go, so one aimed elsewhere survives.
// GivenFile is neither freed nor cleared and serves the next OpenFile too.
void TPKRenderStream::CloseFile() {
  if (GivenFile) {
    if (TargetStream == GivenFile) TargetStream = nullptr;
    if (OutputStream == GivenFile) OutputStream = nullptr;
  }
  if (!ownedFile_) return;
  if (TargetStream == ownedFile_) TargetStream = nullptr;
  if (OutputStream == ownedFile_) OutputStream = nullptr;
  TFileStream* f = ownedFile_;
  // Cleared before the free, so a repeated CloseFile finds nothing left to release.
  ownedFile_ = nullptr;
  f->free();
}

// ---- Published properties --------------------------------------------------------

void DefineRenderProps() {
  auto& ci = const_cast<TClassInfo&>(TPKRender::StaticClass());
  // A second call returns here, which keeps the properties from being added twice.
  if (!ci.OwnProps().empty()) return;
  ci.AddProp(MakeProp<&TPKRender::Active, &TPKRender::SetActive>("Active", TypeInfoBoolean()))
      .Default = 1;
  ci.AddProp(MakeProp<&TPKRender::DisplayName, &TPKRender::SetDisplayName>("DisplayName",
                                                                           TypeInfoString()));
  ci.AddProp(MakeProp<&TPKRender::FileExtension, &TPKRender::SetFileExtension>(
      "FileExtension", TypeInfoString()));
}

void InitPKRenderUnit() { DefineRenderProps(); }

// Example: 480 by 480 points at 300 dpi is 2000 by 2000 pixels; with MaxPixels 1,000,000 shrink is
// sqrt(0.25) = 0.5, giving 1000 by 1000 if the side limit allows it.
bool RasterizeStretched(TGraphic& Graphic, double WidthPt, double HeightPt, int32_t Dpi, int64_t MaxPixels,
                        TBitmap& Out) {
  // Sizes stay in double until they are limited, since a huge rectangle could overflow int32.
  double w = std::nearbyint(WidthPt / 72.0 * Dpi);
  double h = std::nearbyint(HeightPt / 72.0 * Dpi);
  // Written as negated comparisons so that NaN is refused as well.
  if (!(w >= 1) || !(h >= 1)) return false;
  double shrink = 1;
  // The square root is needed because shrink applies to both sides and so enters the area twice.
  if (w * h > static_cast<double>(MaxPixels)) shrink = std::sqrt(static_cast<double>(MaxPixels) / (w * h));
  shrink = std::min({shrink, kMaxImageSide / w, kMaxImageSide / h});
  if (shrink < 1) {
    // Rounding down keeps the scaled sides within the limits; the floor of 1 saves a very thin
    // picture from losing a side entirely.
    w = std::max(1.0, std::floor(w * shrink));
    h = std::max(1.0, std::floor(h * shrink));
  }
  const int32_t iw = static_cast<int32_t>(w), ih = static_cast<int32_t>(h);
  // A metafile keeps its last raster: the same picture on every page is
  // painted once.
  if (const auto* metafile = dynamic_cast<const TMetafile*>(&Graphic)) {
    const std::shared_ptr<const QImage> raster = metafile->RasterAt(iw, ih, Dpi);
    if (!raster) return false;
    Out = TBitmap(*raster);
    return true;
  }
  PaintingCanvas canvas(iw, ih, Dpi, Dpi);
  canvas.StretchDraw(TRect{0, 0, iw, ih}, Graphic);
  const QImage* image = canvas.Image();
  // Out is assigned only after this check, so a failed drawing leaves the caller's bitmap as it
  // was.
  if (!image) return false;
  Out = TBitmap(*image);
  return true;
}

}  // namespace zefa
