/*
 * Keeps a page's sheet size, grid and bin, holds its controls to their anchors when the sheet
 * changes, and publishes these settings as properties. The setters for paper, width, height and
 * orientation share pageWidth_ and pageHeight_: they note the old size, store the new one and hand
 * the old one to AdjustChildren. PrintAll starts from the designed layout, can pull controls
 * inside the printable area, saves the result and then prints the children in order. Calls about
 * pips pass to the design surface that SetPage attached. InitZFItemsUnit fills the property lists
 * at start-up.
 */
#include "runtime/model/zefa_page.h"

#include <algorithm>
#include <memory>

#include "runtime/classes/owned.h"
#include "runtime/classes/paper_sizes.h"
#include "runtime/classes/tolerant_compare.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/property_stream.h"
#include "runtime/model/zefa_control.h"
#include "runtime/model/zefa_event.h"
#include "runtime/model/zefa_font.h"
#include "runtime/model/zefa_geometry.h"
#include "runtime/output/base_report.h"
#include "runtime/output/output_enums.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaPage, TZefaProjectItem, "zefa_page")

const TTypeInfo* TypeInfoOrientation() {
  static const TTypeInfo* t = DefineEnumType("TOrientation", {"poPortrait", "poLandScape", "poDefault"});
  return t;
}

// The full signed range is needed because -1 is a valid paper number.
const TTypeInfo* TypeInfoZefaPaperSize() {
  static const TTypeInfo* t = DefineOrdinalType("TZefaPaperSize", tkInteger, otSLong, INT32_MIN, INT32_MAX);
  return t;
}

TZefaPage::TZefaPage(TComponent* AOwner) : TZefaProjectItem(AOwner) {}

// The base class runs first, so the page list is told only after the rename has been handled
// there.
void TZefaPage::ChangeName(const std::string& NewName) {
  TZefaProjectItem::ChangeName(NewName);
  PageListChanged();
}

void TZefaPage::afterConstruction() {
  TZefaProjectItem::afterConstruction();
  SetPageComponent(this);
  auto* owner = dynamic_cast<TZefaComponent*>(Owner());
  // Ownership decides this once: a page owned by the project manager is global, one owned by a
  // report is not.
  globalPage_ = owner && owner->HasRole(zrProjectManager);
  pageWidth_ = zefa::PaperWidth;
  pageHeight_ = zefa::PaperHeight;
  paperSize_ = zefa::PaperSize;
  bin_ = -1;
  gridLines_ = zefa::GridLines;
  const double factor = ProjectComponent() ? ProjectComponent()->ProjectUnitsPerInch() : 1.0;
  // The setting is in project units while the page keeps inches: 0.5 at 2.54 units per inch gives
  // about 0.197. A zero factor would divide by zero, so the setting is then taken unchanged.
  gridSpacing_ = factor != 0 ? zefa::GridSpacing / factor : zefa::GridSpacing;
  orientation_ = poDefault;
}

// Expects the new size to be in the fields already and the old one in the arguments. An axis that
// did not change is flagged as such, and children that are not controls are skipped.
void TZefaPage::AdjustChildren(double OldW, double OldH) {
  const bool wChanged = OldW != pageWidth_, hChanged = OldH != pageHeight_;
  if (!wChanged && !hChanged) return;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* c = dynamic_cast<TZefaControl*>(Child(i)))
      c->AnchorAdjust(wChanged, hChanged, OldW, pageWidth_, OldH, pageHeight_);
}

void TZefaPage::SetPaperSize(TZefaPaperSize Value) {
  if (Value == paperSize_) return;
  const double oldW = pageWidth_, oldH = pageHeight_;
  // An unknown number is still recorded below, but the sheet keeps its size.
  if (const TPaperSizeName* row = FindPaperSize(Value)) {
    const bool landscape = orientation_ == poLandScape;
    // A zero in the table leaves that side alone. Table sizes are upright, so in landscape an 8.5
    // by 11 row sets the height to 8.5 and the width to 11.
    if (row->Width != 0) (landscape ? pageHeight_ : pageWidth_) = row->Width;
    if (row->Height != 0) (landscape ? pageWidth_ : pageHeight_) = row->Height;
  }
  paperSize_ = Value;
  AdjustChildren(oldW, oldH);
  Invalidate();
}

// Written as a negated test so that NaN is refused along with zero and negatives. There is no
// check for an unchanged value: setting the current width again still makes the paper custom.
void TZefaPage::SetPageWidth(double Value) {
  if (!(Value > 0)) return;
  const double oldW = pageWidth_;
  pageWidth_ = Value;
  paperSize_ = kCustomPaperSize;
  Invalidate();
  // The current height is passed as the old one, so only horizontal anchors are adjusted.
  AdjustChildren(oldW, pageHeight_);
}

void TZefaPage::SetPageHeight(double Value) {
  if (!(Value > 0)) return;
  const double oldH = pageHeight_;
  pageHeight_ = Value;
  paperSize_ = kCustomPaperSize;
  Invalidate();
  AdjustChildren(pageWidth_, oldH);
}

void TZefaPage::SetOrientation(TOrientation Value) {
  if (Value == orientation_) return;
  // The values differ here, so at most one of them is landscape and the swap means entering or
  // leaving it: 8.5 by 11 becomes 11 by 8.5 and back. Between portrait and default only the field
  // changes.
  if (Value == poLandScape || orientation_ == poLandScape) {
    const double oldW = pageWidth_, oldH = pageHeight_;
    std::swap(pageWidth_, pageHeight_);
    AdjustChildren(oldW, oldH);
    Invalidate();
  }
  orientation_ = Value;
}

void TZefaPage::SetGridSpacing(double Value) {
  if (Value == gridSpacing_) return;
  gridSpacing_ = Value;
  Invalidate();
}

void TZefaPage::SetGridLines(int32_t Value) {
  if (Value == gridLines_) return;
  gridLines_ = Value;
  Invalidate();
}

void TZefaPage::PrintAll(TBaseReport* Report) {
  if (!IsPrintable()) return;
  // Undoes what an earlier print did to the components, so the fitting below starts from the
  // designed bounds and does not build on previous results.
  RestoreDesigned();
  if (wasteFit_ && Report) {
    // The limits lie 0.01 inch inside the unprintable margins: a left waste of 0.24 gives 0.25,
    // and a right waste of 0.24 on an 8.5 inch page gives 8.25.
    const double l = Report->GetLeftWaste() + 0.01, t = Report->GetTopWaste() + 0.01;
    const double r = pageWidth_ - (Report->GetRightWaste() + 0.01);
    const double b = pageHeight_ - (Report->GetBottomWaste() + 0.01);
    for (int i = 0; i < ChildCount(); ++i) {
      auto* c = dynamic_cast<TZefaControl*>(Child(i));
      if (!c) continue;
      // Edges are clamped one by one, so a control is cut down and not shifted: with a limit of
      // 0.25, one from 0.1 to 2 becomes 0.25 to 2. Controls already inside, within the tolerance,
      // are not touched.
      if (FLT(c->GetLeft(), l) || FLT(c->GetTop(), t) || FGT(c->GetRight(), r) || FGT(c->GetBottom(), b))
        c->SetBoundsRect(TZefaRect{std::max(c->GetLeft(), l), std::max(c->GetTop(), t),
                                   std::min(r, c->GetRight()), std::min(b, c->GetBottom())});
    }
  }
  // Has to follow the fitting, so that the saved state includes the clamped bounds.
  SavePrinted();
  for (int i = 0; i < ChildCount(); ++i) {
    // Repeated for each child, so restrictions left on the report by one do not carry over to the
    // next.
    if (Report) Report->AllowAll();
    Child(i)->PrintAll(Report);
  }
}

// Keeps the goto target valid when components are replaced. A New that is null or not a page
// clears it. Without the test on Old, an announcement with Old null would match an unset target
// and set it to the new page.
void TZefaPage::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaProjectItem::Changing(Old, New);
  // Only a real replacement: a new component is announced with Old null.
  if (Old && gotoPage_ == Old) gotoPage_ = dynamic_cast<TZefaPage*>(New);
}

void TZefaPage::LoadFromStreamHelper(TStreamHelper* Helper) {
  auto r = MakeOwned<TZefaReader>(Helper);
  // Only global pages have the reader add components.
  r->AddComponents = globalPage_;
  r->ReadIntoComponent(this);
}

void TZefaPage::InitModule() { InitModuleData(this); }

void TZefaPage::Resize() {
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* c = dynamic_cast<TZefaControl*>(Child(i))) c->Resize();
}

void TZefaPage::PaintDesign(TCanvas& Canvas) {
  if (!Visible() || ChildCount() == 0) return;
  // The design view is not drawn while the project prints.
  if (ProjectComponent() && ProjectComponent()->ProjectPrinting()) return;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* c = dynamic_cast<TZefaControl*>(Child(i))) c->PaintDesign(Canvas);
}

// This and the two methods below do nothing while no design surface is attached.
void TZefaPage::CreatePip(uint8_t Index, TZefaControl* Control, int16_t Cursor, double PageX, double PageY) {
  if (designer_) designer_->CreatePip(Index, Control, Cursor, PageX, PageY);
}

void TZefaPage::MovePip(uint8_t Index, TZefaControl* Control, double PageX, double PageY) {
  if (designer_) designer_->MovePip(Index, Control, PageX, PageY);
}

void TZefaPage::SwapPip(TZefaPip* Pip, uint8_t NewIndex) {
  if (designer_) designer_->SwapPip(Pip, NewIndex);
}

void TZefaPage::AssignTo(TPersistent* Dest) {
  auto* d = dynamic_cast<TZefaPage*>(Dest);
  if (!d) return TZefaProjectItem::AssignTo(Dest);
  // An empty name is ignored, but FullName lets go of the name it followed.
  SetName("");
  d->SetName(Name());
  d->Tag = Tag;
  // The setters, unlike a plain field copy, also re-anchor the destination's controls and leave
  // its paper custom, whatever paper this page has.
  d->SetPageWidth(pageWidth_);
  d->SetPageHeight(pageHeight_);
}

// ---- Published properties ------------------------------------------------------------

namespace {
// For a known paper the number alone gives the size back; custom paper (256) and the printer's
// default (-1) need width and height written out.
bool PageSizeStored(const TObject* O) {
  const TZefaPaperSize p = static_cast<const TZefaPage*>(O)->GetPaperSize();
  return p == kCustomPaperSize || p == -1;
}
}  // namespace

void DefineZefaItemProps() {
  auto& item = const_cast<TClassInfo&>(TZefaProjectItem::StaticClass());
  // This one check also guards the page properties added further down, so both lists must be
  // filled in the same call.
  if (!item.OwnProps().empty()) return;
  TZefaContainerComponent::StaticClass();
  TZefaContainerControl::StaticClass();
  TZefaDataObject::StaticClass();
  // Reports, pages, global pages, the project manager and data objects
  // stand on the project (or a report) only: never on a control or a page,
  // where a damaged file could otherwise put one and every save keep it.
  item.SetClassFunction<bool(const TClassInfo&, const TClassInfo*)>(
      "AcceptParent", [](const TClassInfo&, const TClassInfo* ParentClass) {
        // Derived classes of controls and pages are refused too; a null ParentClass is accepted.
        return !ParentClass || (!ParentClass->InheritsFrom(TZefaControl::StaticClass()) &&
                                !ParentClass->InheritsFrom(TZefaPage::StaticClass()));
      });
  item.AddProp(MakeProp<&TZefaProjectItem::GetCompileNeeded, &TZefaProjectItem::SetCompileNeeded>(
      "CompileNeeded", TypeInfoBoolean()));
  item.AddProp(MakeProp<&TZefaProjectItem::GetDescription, &TZefaProjectItem::SetDescription>(
      "Description", TypeInfoZefaMemoString()));
  item.AddProp(
      MakeProp<&TZefaProjectItem::GetFullName, &TZefaProjectItem::SetFullName>("FullName", TypeInfoString()));

  auto& page = const_cast<TClassInfo&>(TZefaPage::StaticClass());
  const TTypeInfo* strings = TStrings::StaticClass().TypeInfo();
  page.AddProp(MakeProp<&TZefaPage::GetBin, &TZefaPage::SetBin>("Bin", TypeInfoZefaBin()));
  page.AddProp(MakeProp<&TZefaPage::GetBinCustom, &TZefaPage::SetBinCustom>("BinCustom", TypeInfoString()));
  page.AddProp(MakeProp<&TZefaPage::GetGotoMode, &TZefaPage::SetGotoMode>("GotoMode", TypeInfoGotoMode())).Default =
      gmGotoDone;
  page.AddProp(MakeProp<&TZefaPage::GetGotoPage, &TZefaPage::SetGotoPage>("GotoPage", TZefaPage::StaticClass().TypeInfo()))
      .Default = 0;
  page.AddProp(MakeProp<&TZefaPage::GetGridLines, &TZefaPage::SetGridLines>("GridLines", TypeInfoInteger()));
  page.AddProp(MakeProp<&TZefaPage::GetGridSpacing, &TZefaPage::SetGridSpacing>("GridSpacing", TypeInfoZefaUnits()));
  page.AddProp(
      MakeProp<&TZefaPage::GetOrientation, &TZefaPage::SetOrientation>("Orientation", TypeInfoOrientation()));
  for (const char* n : {"PageHeight", "PageWidth"}) {
    // The fifth letter tells the names apart: 'H' in PageHeight, 'W' in PageWidth.
    TPropInfo p = n[4] == 'H' ? MakeProp<&TZefaPage::GetPageHeight, &TZefaPage::SetPageHeight>(n, TypeInfoZefaUnits())
                              : MakeProp<&TZefaPage::GetPageWidth, &TZefaPage::SetPageWidth>(n, TypeInfoZefaUnits());
    p.StoredKind = TStoredKind::Predicate;
    p.StoredFn = PageSizeStored;
    page.AddProp(std::move(p));
  }
  // The width and height setters leave the paper at 256, so a PaperSize applied after them has the
  // last word.
  page.AddProp(MakeProp<&TZefaPage::GetPaperSize, &TZefaPage::SetPaperSize>("PaperSize", TypeInfoZefaPaperSize()));
  page.AddProp(MakeProp<&TZefaPage::GetParameters, &TZefaPage::SetParametersProp>("Parameters", strings));
  page.AddProp(MakeProp<&TZefaPage::GetPIVars, &TZefaPage::SetPIVarsProp>("PIVars", strings));
  page.AddProp(MakeProp<&TZefaPage::GetWasteFit, &TZefaPage::SetWasteFit>("WasteFit", TypeInfoBoolean())).Default = 0;
}

// Unit start-up of the project items: their properties, those of events and
// fonts, and the classes that records and nested objects name.
void InitZFItemsUnit() {
  DefineZefaEventProps();
  DefineZefaFontProps();
  DefineZefaItemProps();
  for (const TClassInfo* c :
       {&TZefaEvent::StaticClass(), &TZefaSimpleEvent::StaticClass(), &TZefaStringEvent::StaticClass(),
        &TZefaFloatEvent::StaticClass(), &TZefaFont::StaticClass(), &TStringList::StaticClass()})
    RegisterClass(*c);
}

// The design surface tells the page it shows; it lives here because it needs
// the page class.
void TZefaDesigner::SetPage(TZefaComponent* APage) {
  // Any component is recorded in Page, but only a real page gets the pointer back to this surface
  // that its pip calls use.
  if (auto* page = dynamic_cast<TZefaPage*>(APage)) page->SetDesigner(this);
  Page = APage;
}

}  // namespace zefa
