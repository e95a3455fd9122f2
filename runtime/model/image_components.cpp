/*
 * Draws picture components on a printed report and on the design page. A picture can come from a
 * data field, a linked file or the component itself: Print and PaintDesignFront first try to load
 * one for the moment, CurrentGraphic prefers that loaded picture to the stored one, and a scope
 * guard drops it again when drawing ends. The control's rectangle is then fitted to the picture's
 * proportions, or a crossed box is drawn when there is nothing valid to show. Stored pictures
 * travel as file images in a binary property, with lengths checked before memory is taken.
 */
#include "runtime/model/image_components.h"

#include <algorithm>

#include "platform/file_io.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/filer.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/zefa_define.h"
#include "runtime/output/base_report.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaBaseImage, TZefaControl, "image_components")
ZF_DEFINE_CLASS(TZefaGraphicImage, TZefaBaseImage, "image_components")
ZF_DEFINE_CLASS(TZefaBitmap, TZefaGraphicImage, "image_components")
ZF_DEFINE_CLASS(TZefaMetaFile, TZefaGraphicImage, "image_components")

// The published type keeps the class library's name.
const TClassInfo& TPersistentGraphic::StaticClass() {
  static const TClassInfo* ci =
      MakeClassInfo<TPersistentGraphic>("TGraphic", &TPersistent::StaticClass(), "image_components");
  return *ci;
}

// Looks up the picture value of a field in a data view. Print tests it before calling, because it
// may be unset.
std::function<TImageFieldValue(TZefaBaseDataView* View, const std::string& FieldName)> ImageFieldProc;

const TTypeInfo* TypeInfoMatchSide() {
  static const TTypeInfo* t = DefineEnumType("TMatchSide", {"msWidth", "msHeight", "msBoth", "msInside"});
  return t;
}

const TTypeInfo* TypeInfoFileName() {
  static const TTypeInfo* t = DefineStringType("TFileName", tkLString);
  return t;
}

namespace {

// The rest of Stream, at most kMaxPictureBytes.
std::vector<uint8_t> ReadRest(TStream& Stream) {
  // The limit is checked before the buffer is allocated, so an oversized stream costs an exception
  // and not the memory. A position past the end gives an empty result.
  const int64_t left = Stream.Size() - Stream.Position();
  if (left > kMaxPictureBytes) throw EInvalidGraphic(Trans("Picture too large"));
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(left, 0)));
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// Makes a relative name absolute against the current directory: "pics/a.bmp" under "/home" becomes
// "/home/pics/a.bmp". An empty name stays empty, so LoadFromFile still ignores it.
std::string ExpandFileName(const std::string& Name) {
  if (Name.empty() || Name[0] == '/') return Name;
  return platform::CurrentDirectory() + "/" + Name;
}

}  // namespace

// ---- The published picture ----------------------------------------------------------

TPersistentGraphic::TPersistentGraphic() : graphic_(std::make_unique<TBitmap>()) {}

// Copies through the saved file image, so the two objects share nothing afterwards. A source of
// another kind is refused unless it is empty, as its bytes would not be in this kind's format.
void TPersistentGraphic::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TPersistentGraphic*>(Source);
  if (!src) return TPersistent::Assign(Source);
  if (src == this) return;
  const std::vector<uint8_t> bytes = src->graphic_->SaveToBytes();
  if (std::string(src->graphic_->Kind()) != graphic_->Kind() && !bytes.empty()) AssignError(Source);
  if (!graphic_->LoadFromBytes(bytes)) AssignError(Source);
}

// A bitmap stores its size before its file image, a metafile only the file
// image.
void TPersistentGraphic::DefineProperties(TFiler* Filer) {
  // Decides the layout for reading and writing alike; both must agree or stored pictures no longer
  // load. A bitmap of 500 bytes is stored as a 4-byte length and then the 500 bytes.
  const bool sized = dynamic_cast<TBitmap*>(graphic_.get()) != nullptr;
  Filer->DefineBinaryProperty(
      "Data",
      [this, sized](TStream& S) {
        std::vector<uint8_t> bytes;
        if (sized) {
          const int32_t n = S.ReadValue<int32_t>();
          // The stored length is untrusted: a claim of 500 with 120 bytes left throws before
          // anything is allocated. Zero is allowed and loads an empty image.
          if (n < 0 || n > S.Size() - S.Position()) throw EInvalidGraphic(Trans("Bitmap image is not valid"));
          bytes.resize(static_cast<size_t>(n));
          if (n) S.ReadBuffer(bytes.data(), n);
        } else {
          bytes = ReadRest(S);
        }
        if (!graphic_->LoadFromBytes(bytes)) throw EInvalidGraphic(Trans("Bitmap image is not valid"));
      },
      [this, sized](TStream& S) {
        const std::vector<uint8_t> bytes = graphic_->SaveToBytes();
        if (sized) S.WriteValue<int32_t>(static_cast<int32_t>(bytes.size()));
        if (!bytes.empty()) S.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      },
      !graphic_->Empty());
}

// ---- Image base ------------------------------------------------------------------

TZefaBaseImage::TZefaBaseImage(TComponent* AOwner) : TZefaControl(AOwner) {
  SetWidth(3.0);
  SetHeight(3.0);
}

void TZefaBaseImage::SetMatchSide(TMatchSide Value) {
  matchSide_ = Value;
  Invalidate();
}

// Trimming comes before the comparison, so a value that differs only in surrounding blanks causes
// no repaint.
void TZefaBaseImage::SetFileLink(const std::string& Value) {
  const std::string v = Trim(Value);
  if (v == fileLink_) return;
  fileLink_ = v;
  Invalidate();
}

void TZefaBaseImage::SetDataField(const std::string& Value) {
  dataField_ = Value;
  Invalidate();
}

std::string TZefaBaseImage::ImageName() { return Trans("Image"); }

std::string TZefaBaseImage::ImageFilter() { return Trans("All Files") + " (*.*)|*.*"; }

// An empty name or a missing file is no error: nothing is loaded and the current picture stays in
// use.
void TZefaBaseImage::LoadFromFile(const std::string& FileName) {
  if (FileName.empty() || !platform::FileExists(FileName)) return;
  TOwned<TFileStream> stream(Create<TFileStream>(FileName, static_cast<uint16_t>(fmOpenRead)));
  LoadFromStream(*stream);
}

// Keeps Left and Top and moves one far edge to keep the picture's proportions. For a 200 x 100
// picture in a 4 x 3 control, msWidth gives 4 x 2 and msHeight 6 x 3; msInside compares 200 * 3 /
// (100 * 4) = 1.5 with 1 and so fits by width, 4 x 2. A picture without a size, and msBoth, leave
// the rectangle alone.
void TZefaBaseImage::SizeToMatch(double& Left, double& Top, double& Right, double& Bottom) {
  const double iw = ImageWidth(), ih = ImageHeight();
  if (iw <= 0 || ih <= 0) return;
  auto byWidth = [&] { Bottom = Top + GetWidth() * ih / iw; };
  auto byHeight = [&] { Right = Left + GetHeight() * iw / ih; };
  switch (matchSide_) {
    case msWidth: byWidth(); break;
    case msHeight: byHeight(); break;
    case msBoth: break;
    case msInside:
      if (iw * (Bottom - Top) / (ih * (Right - Left)) > 1)
        byWidth();
      else
        byHeight();
      break;
  }
}

// Picks the source, loads it, then draws either the picture or the placeholder. With both a data
// view and a field name set, the file link is not consulted.
void TZefaBaseImage::Print(TBaseReport* Report) {
  if (!IsPrintable()) return;
  // Runs on every way out, also the early returns and exceptions, so that one record's picture is
  // not still there for the next.
  TScopeGuard freeLoaded([this] { FreeLoaded(); });
  // A data field the view does not have shows the placeholder, so that the
  // author sees the mistake instead of the stored picture.
  bool missingField = false;
  if (dataView_ && !dataField_.empty()) {
    const TImageFieldValue v = ImageFieldProc ? ImageFieldProc(dataView_, dataField_) : TImageFieldValue{};
    if (!v.Found) {
      missingField = true;
    } else if (v.Null) {
      // A null field prints nothing at all, not even the placeholder.
      return;
    } else if (!v.IsString) {
      // The same limit as in ReadRest, applied here before the bytes are copied into a stream.
      if (static_cast<int64_t>(v.Bytes.size()) > kMaxPictureBytes) throw EInvalidGraphic(Trans("Picture too large"));
      TOwned<TMemoryStream> stream(Create<TMemoryStream>());
      if (!v.Bytes.empty()) stream->WriteBuffer(v.Bytes.data(), static_cast<int64_t>(v.Bytes.size()));
      stream->SetPosition(0);
      LoadFromStream(*stream);
    } else if (!v.Text.empty()) {
      LoadFromFile(ExpandFileName(v.Text));
    }
  } else {
    LoadFromFile(fileLink_);
  }
  double l = PageLeft(), t = PageTop(), r = PageRight(), b = PageBottom();
  if (!missingField && IsValid()) {
    SizeToMatch(l, t, r, b);
    PrintImage(Report, l, t, r, b);
    return;
  }
  // A picture that is there but cannot be read says why (the placeholder
  // alone would look like a picture left out).
  if (auto* graphic = dynamic_cast<TZefaGraphicImage*>(this); graphic && !missingField) {
    const std::string why = graphic->WhyNotValid();
    // The last reason told is remembered, so a report that prints this component for many records
    // shows one box and not one per record; a different reason is told again. The placeholder is
    // drawn in either case.
    if (!why.empty() && why != toldWhy_) {
      toldWhy_ = why;
      platform::Services().MessageBox(platform::MsgKind::Warning,
                                      Format(Trans("The picture of %s cannot be shown: %s."), {Name(), why}),
                                      platform::mbOK, platform::mrOk);
    }
  }
  Report->SetPen(clGray, psSolid, 1, pmCopy);
  Report->SetBrush(clWhite, bsClear, nullptr);
  Report->Rectangle(l, t, r, b);
  Report->MoveTo(l, t);
  Report->LineTo(r, b);
  Report->MoveTo(l, b);
  Report->LineTo(r, t);
}

// Keeps the data view reference valid when a component is replaced or, with New null, goes away.
// The test for a null Old matters: without it, a component with no view would match and take over
// New.
void TZefaBaseImage::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaControl::Changing(Old, New);
  if (!Old || static_cast<TZefaComponent*>(dataView_) != Old) return;
  if (New && !dynamic_cast<TZefaBaseDataView*>(New)) throw EInvalidCast("Invalid class typecast");
  dataView_ = static_cast<TZefaBaseDataView*>(New);
}

// The design counterpart of Print. It loads only the linked file and never asks for field data, so
// a component bound to a field shows its linked or stored picture here.
void TZefaBaseImage::PaintDesignFront(TCanvas& Canvas) {
  TScopeGuard freeLoaded([this] { FreeLoaded(); });
  Canvas.Pen().SetColor(clSilver);
  Canvas.Pen().SetMode(pmCopy);
  Canvas.Pen().SetWidth(1);
  Canvas.Brush().SetStyle(bsClear);
  LoadFromFile(fileLink_);
  int32_t L = DesignX(PageLeft()), T = DesignY(PageTop()), R = DesignX(PageRight()), B = DesignY(PageBottom());
  if (IsValid()) {
    // The selection frame is drawn before the fitting below, so it shows the control's full
    // rectangle and not the fitted picture.
    if (CurrentDesigner && CurrentDesigner->IsSelected(this)) {
      Canvas.Pen().SetStyle(psSolid);
      Canvas.Rectangle(L, T, R, B);
    }
    // Whole pixels; the choice for msInside compares the products, as the
    // printed rectangle does with the quotient.
    const int64_t iw = ImageWidth(), ih = ImageHeight(), w = R - L, h = B - T;
    auto byWidth = [&] { B = static_cast<int32_t>(T + w * ih / iw); };
    auto byHeight = [&] { R = static_cast<int32_t>(L + h * iw / ih); };
    if (iw > 0 && ih > 0) {
      if (matchSide_ == msWidth || (matchSide_ == msInside && iw * h > ih * w))
        byWidth();
      else if (matchSide_ == msHeight || matchSide_ == msInside)
        byHeight();
    }
    DrawDesign(Canvas, Rect(L, T, R, B));
    return;
  }
  Canvas.Pen().SetStyle(psDash);
  Canvas.Rectangle(L, T, R, B);
  Canvas.Pen().SetStyle(psSolid);
  Canvas.MoveTo(L, T);
  Canvas.LineTo(R, B);
  Canvas.MoveTo(L, B);
  Canvas.LineTo(R, T);
}

// ---- Pictures of one kind ---------------------------------------------------------------

TZefaGraphicImage::TZefaGraphicImage(TComponent* AOwner) : TZefaBaseImage(AOwner) {}

// The stored picture is made here because CreateGraphic depends on the concrete class, which is
// not in place yet while the base constructor runs.
void TZefaGraphicImage::afterConstruction() {
  TZefaBaseImage::afterConstruction();
  image_ = Create<TPersistentGraphic>(CreateGraphic());
}

void TZefaGraphicImage::beforeDestruction() {
  TZefaBaseImage::beforeDestruction();
  loaded_.reset();
  TObject* image = image_;
  // Cleared before the object is freed, so CurrentGraphic answers null instead of a dying picture.
  image_ = nullptr;
  FreeAndNil(image);
}

// Stores a copy; Value stays the caller's. The copy is complete before the old picture is freed,
// so a failing Assign leaves the component as it was, and passing the component's own picture
// works. Null gives an empty picture.
void TZefaGraphicImage::SetImage(TPersistentGraphic* Value) {
  TOwned<TPersistentGraphic> fresh(Create<TPersistentGraphic>(CreateGraphic()));
  if (Value) fresh->Assign(Value);
  TObject* old = image_;
  image_ = fresh.release();
  FreeAndNil(old);
  Invalidate();
}

// The pointer is borrowed: it ends with FreeLoaded for a loaded picture and with SetImage for the
// stored one.
TGraphic* TZefaGraphicImage::CurrentGraphic() const {
  if (loaded_) return loaded_.get();
  return image_ ? &image_->Graphic() : nullptr;
}

// Bytes that cannot be read throw. Bytes that can be read but give an empty or invalid picture do
// not: the loaded picture is dropped and the stored one is current again.
void TZefaGraphicImage::LoadFromStream(TStream& Stream) {
  FreeLoaded();
  loadError_.clear();
  std::unique_ptr<TGraphic> g = CreateGraphic();
  if (!g->LoadFromBytes(ReadRest(Stream))) throw EInvalidGraphic(Trans("Bitmap image is not valid"));
  loaded_ = std::move(g);
  if (!IsValid()) {
    // The reason has to be copied out before FreeLoaded destroys the metafile that holds it.
    if (const auto* metafile = dynamic_cast<const TMetafile*>(loaded_.get())) loadError_ = metafile->Error();
    FreeLoaded();
  }
}

// The error of the last load comes first, then that of a damaged current metafile. An empty string
// means there is nothing to report, which is also the answer for an empty picture or a bitmap
// without a load error.
std::string TZefaGraphicImage::WhyNotValid() {
  if (!loadError_.empty()) return loadError_;
  const auto* metafile = dynamic_cast<const TMetafile*>(CurrentGraphic());
  return metafile && !metafile->Empty() && !metafile->Valid() ? metafile->Error() : std::string();
}

bool TZefaGraphicImage::IsValid() {
  const TGraphic* g = CurrentGraphic();
  return g && !g->Empty() && g->Valid();
}

// Without a graphic both sizes are 0, which the fitting code takes as "leave the rectangle alone".
int32_t TZefaGraphicImage::ImageWidth() { return CurrentGraphic() ? CurrentGraphic()->Width() : 0; }
int32_t TZefaGraphicImage::ImageHeight() { return CurrentGraphic() ? CurrentGraphic()->Height() : 0; }

void TZefaGraphicImage::DrawDesign(TCanvas& Canvas, const TRect& Rect) {
  if (const TGraphic* g = CurrentGraphic()) Canvas.StretchDraw(Rect, *g);
}

void TZefaBitmap::PrintImage(TBaseReport* Report, double Left, double Top, double Right, double Bottom) {
  // PrintBitmapRect takes a TBitmap, hence the cast; with no current bitmap nothing is printed.
  if (auto* bmp = dynamic_cast<const TBitmap*>(CurrentGraphic())) Report->PrintBitmapRect(Left, Top, Right, Bottom, *bmp);
}

std::string TZefaBitmap::ImageName() { return Trans("Bitmap"); }
std::string TZefaBitmap::ImageFilter() { return Trans("Bitmap Files") + " (*.bmp)|*.bmp"; }

void TZefaMetaFile::PrintImage(TBaseReport* Report, double Left, double Top, double Right, double Bottom) {
  if (const TGraphic* g = CurrentGraphic()) Report->StretchDraw(Report->CreateRect(Left, Top, Right, Bottom), *g);
}

std::string TZefaMetaFile::ImageName() { return Trans("MetaFile"); }
std::string TZefaMetaFile::ImageFilter() { return Trans("MetaFile Files") + "(*.emf;*.wmf)|*.emf;*.wmf"; }

// ---- Properties ------------------------------------------------------------------------------

void DefineImageComponentProps() {
  auto& bi = const_cast<TClassInfo&>(TZefaBaseImage::StaticClass());
  // A second call must not add the properties twice. This one test also covers the Image property
  // below, as both classes are filled in the same call.
  if (!bi.OwnProps().empty()) return;
  bi.AddProp(MakeProp<&TZefaBaseImage::GetDataField, &TZefaBaseImage::SetDataField>("DataField",
                                                                                   TypeInfoZefaFieldName()));
  bi.AddProp(MakeProp<&TZefaBaseImage::GetDataView, &TZefaBaseImage::SetDataView>(
                 "DataView", TZefaBaseDataView::StaticClass().TypeInfo()))
      .Default = 0;
  bi.AddProp(MakeProp<&TZefaBaseImage::GetFileLink, &TZefaBaseImage::SetFileLink>("FileLink", TypeInfoFileName()));
  bi.AddProp(MakeProp<&TZefaControl::GetLeft, &TZefaControl::SetLeft>("Left", TypeInfoZefaUnits()));
  bi.AddProp(MakeProp<&TZefaControl::GetTop, &TZefaControl::SetTop>("Top", TypeInfoZefaUnits()));
  bi.AddProp(MakeProp<&TZefaControl::GetWidth, &TZefaControl::SetWidth>("Width", TypeInfoZefaUnits()));
  bi.AddProp(MakeProp<&TZefaControl::GetHeight, &TZefaControl::SetHeight>("Height", TypeInfoZefaUnits()));
  bi.AddProp(MakeProp<&TZefaBaseImage::GetMatchSide, &TZefaBaseImage::SetMatchSide>("MatchSide", TypeInfoMatchSide()))
      .Default = msWidth;

  auto& gi = const_cast<TClassInfo&>(TZefaGraphicImage::StaticClass());
  gi.AddProp(MakeProp<&TZefaGraphicImage::GetImage, &TZefaGraphicImage::SetImage>(
      "Image", TPersistentGraphic::StaticClass().TypeInfo()));
  TZefaBitmap::StaticClass();
  TZefaMetaFile::StaticClass();
}

}  // namespace zefa
