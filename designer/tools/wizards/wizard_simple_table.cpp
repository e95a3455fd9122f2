/*
 * Walks a user through five steps and turns the choices into a table report over one data view,
 * with free helpers for fonts, fields and column widths. Next tests the current step and then lets
 * Enter prepare the following one from what was chosen before; on the last step it calls Generate
 * instead. Moving forward rebuilds the field lists, while moving back leaves them alone. Generate
 * works from the state as it stands and creates the page's region, then the bands, then one
 * caption and one data text per field.
 */
#include "designer/tools/wizards/wizard_simple_table.h"

#include <algorithm>
#include <cmath>

#include "runtime/classes/text_conversions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "platform/utf8.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_view.h"
#include "runtime/model/bands.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/data_band.h"
#include "runtime/model/drawing_components.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_font.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa {

// 19 pixels make 14.25 and so 14 points; 6 pixels make 4.5, which lrint turns into 4 in the
// default rounding mode.
int WizardPixelsToPoints(int Pixels) { return static_cast<int>(std::lrint(Pixels * 72.0 / 96.0)); }

void ApplyWizardFont(TZefaText& Text, const TWizardFont& Font) {
  TZefaFont* f = Text.GetOwnFont();
  f->SetNameValue(Font.Name);
  f->SetSizeValue(Font.Size);
  f->SetStyleValue(Font.Style);
  f->SetColorValue(Font.Color);
  Text.Invalidate();
}

std::vector<TZefaBaseDataView*> WizardDataViews(TZefaProjectManager& Project) {
  std::vector<TZefaBaseDataView*> views;
  for (TZefaProjectItem* item : Project.DataObjects)
    if (auto* v = dynamic_cast<TZefaBaseDataView*>(item)) views.push_back(v);
  return views;
}

std::vector<TZefaDataField*> WizardFields(TZefaBaseDataView* View) {
  std::vector<TZefaDataField*> fields;
  // No view gives no fields; Enter counts on this when the view index is out of range.
  if (!View) return fields;
  for (int i = 0; i < View->ChildCount(); ++i)
    if (auto* f = dynamic_cast<TZefaDataField*>(View->Child(i))) {
      const TPKDataType t = f->DataType();
      if (t != dtBlob && t != dtMemo && t != dtGraphic) fields.push_back(f);
    }
  return fields;
}

namespace {

// Characters a field's values take at most, as a wizard lays them out.
int WizardValueChars(TZefaDataField& F) {
  switch (F.DataType()) {
    // A size of 10 counts as 10 and one of 200 as 30, so a long string can't starve the other
    // columns; a size of 0 or less counts as 12.
    case dtString: return F.GetSize() > 0 ? std::min(F.GetSize(), 30) : 12;
    case dtInteger: return 8;
    case dtDate: return 10;
    case dtTime: return 8;
    case dtDateTime: return 19;
    case dtBoolean: return 5;
    default: return 12;  // 64-bit integers and numbers with decimals
  }
}

}  // namespace

std::vector<double> WizardWidths(const std::vector<TZefaDataField*>& Fields, double Width, int CaptionPoints,
                                 int BodyPoints) {
  // Each column's room: its caption or its longest value, whichever is
  // wider, with a blank after it; the fields share the width by that room.
  std::vector<double> need;
  double sum = 0;
  for (TZefaDataField* f : Fields) {
    // Take "Name", a string of 20, and "Quantity", an integer, with captions of 14 points and a
    // body of 12. The first needs max(5 * 14, 21 * 12) = 252, the second max(9 * 14, 9 * 12) =
    // 126. Over a width of 6 they get 4 and 2.
    const double caption = static_cast<double>(CharCount(f->GetFullName()) + 1) * std::max(CaptionPoints, 1);
    const double value = static_cast<double>(WizardValueChars(*f) + 1) * std::max(BodyPoints, 1);
    need.push_back(std::max(caption, value));
    sum += need.back();
  }
  std::vector<double> widths;
  // Each need is at least 1, as the blank and the smallest point size of 1 see to that, so the sum
  // is above zero whenever there is a field. Without fields the loop doesn't run and nothing is
  // divided.
  for (double n : need) widths.push_back(Width * n / sum);
  return widths;
}

void PrepareWizardField(TZefaDataField& Field) {
  // A float without a display format prints every digit its double holds
  // ("984576.000000001").
  auto* f = dynamic_cast<TZefaFormattedField*>(&Field);
  // This changes the view's own field, not a copy made for the report. A format already set is
  // kept.
  if (f && Field.DataType() == dtFloat && f->GetDisplayFormat().empty()) f->SetDisplayFormat("#,##0.00");
}

namespace {

struct StepTexts {
  const char* Header;
  const char* NextHint;
  const char* BackHint;
};
// The row number is the step number, so a step added or moved here has to be matched in
// NextEnabled, Enter and Next.
const StepTexts kSteps[5] = {
    {"Select The Data View you wish to use for this report", "Move To Select Fields Panel", ""},
    {"Select The Fields you wish to use for this report", "Move To Arrange Fields Panel", "Move To Data View Panel"},
    {"Arrange Fields In The Order You Wish Them Printed", "Move To Options Panel", "Move To Select Fields Panel"},
    {"Report Layout Options", "Move To Font Panel", "Move To Arrange Fields Panel"},
    {"Select the desired fonts to use for this report", "Generate The Report", "Move To Options Panel"},
};

// The first step has no back hint; its empty text is returned without a lookup.
std::string TransNonEmpty(const char* S) { return *S ? Trans(S) : std::string(); }

}  // namespace

// The views are collected once, here, and ViewIndex counts within that list for the wizard's whole
// life. The project is held by reference and has to outlive the wizard.
TSimpleTableWizard::TSimpleTableWizard(TZefaProjectManager& Project)
    : project_(Project), views_(WizardDataViews(Project)) {
  // The three sizes come to 36, 14 and 12 points.
  TitleFont.Size = WizardPixelsToPoints(48);
  CaptionFont.Size = WizardPixelsToPoints(19);
  BodyFont.Size = WizardPixelsToPoints(16);
}

std::string TSimpleTableWizard::Header() const { return Trans(kSteps[step_].Header); }
std::string TSimpleTableWizard::NextHint() const { return TransNonEmpty(kSteps[step_].NextHint); }
std::string TSimpleTableWizard::BackHint() const { return TransNonEmpty(kSteps[step_].BackHint); }
std::string TSimpleTableWizard::NextCaption() const { return Trans(step_ == 4 ? "&Generate" : "&Next >"); }

bool TSimpleTableWizard::NextEnabled() const {
  if (step_ == 0) return ViewIndex >= 0 && ViewIndex < static_cast<int>(views_.size());
  // Demanding one checked field here is what keeps the arranged list from being empty in the later
  // steps.
  if (step_ == 1) return std::find(Checked.begin(), Checked.end(), true) != Checked.end();
  return true;
}

bool TSimpleTableWizard::MoveUpEnabled() const { return step_ == 2 && ArrangedIndex > 0; }

bool TSimpleTableWizard::MoveDownEnabled() const {
  return step_ == 2 && ArrangedIndex >= 0 && ArrangedIndex + 1 < static_cast<int>(arranged_.size());
}

void TSimpleTableWizard::CheckAll(bool On) { std::fill(Checked.begin(), Checked.end(), On); }

void TSimpleTableWizard::MoveUp() {
  if (!MoveUpEnabled()) return;
  std::swap(arranged_[ArrangedIndex], arranged_[ArrangedIndex - 1]);
  // The selection follows the moved field, so pressing the button again carries the same field
  // further.
  --ArrangedIndex;
}

void TSimpleTableWizard::MoveDown() {
  if (!MoveDownEnabled()) return;
  std::swap(arranged_[ArrangedIndex], arranged_[ArrangedIndex + 1]);
  ++ArrangedIndex;
}

bool TSimpleTableWizard::MarginsLeaveRoom() const {
  // Text that isn't a number counts as 1.0. Generate reads the margins with the same defaults, so
  // what is tested here is what gets used there.
  const double l = StrToFloatDef(LeftMargin, 1.0), t = StrToFloatDef(TopMargin, 1.0);
  const double r = StrToFloatDef(RightMargin, 1.0), b = StrToFloatDef(BottomMargin, 1.0);
  return PaperWidth - r - l > 0 && PaperHeight - b - t > 0;
}

// Step 2 is skipped when there is nothing to arrange: with one field checked, going forward from 1
// ends on 3 and going back from 3 ends on 1. The skipping calls return at once, since the inner
// Enter has already set the step.
void TSimpleTableWizard::Enter(int Step, bool Forward) {
  step_ = Step;
  if (Step == 1 && Forward) {
    offered_ = WizardFields(ViewIndex >= 0 && ViewIndex < static_cast<int>(views_.size()) ? views_[ViewIndex] : nullptr);
    // Checked must stay as long as the offered list, because step 2 pairs the two by index. Coming
    // forward from step 0 clears earlier checks.
    Checked.assign(offered_.size(), false);
  } else if (Step == 2 && Forward) {
    arranged_.clear();
    for (size_t i = 0; i < offered_.size(); ++i)
      if (Checked[i]) arranged_.push_back(offered_[i]);
    ArrangedIndex = arranged_.empty() ? -1 : 0;
    if (arranged_.size() <= 1) return Enter(3, true);
  } else if (Step == 2 && arranged_.size() <= 1) {
    return Enter(1, false);
  }
  // Runs when step 3 is reached from either side; a view named Orders gives "OrdersRegion".
  if (step_ == 3 && ViewIndex >= 0 && ViewIndex < static_cast<int>(views_.size()))
    RegionName = views_[ViewIndex]->Name() + "Region";
}

// Null covers three outcomes: the step moved on, the step isn't complete, or the margins were
// refused. Only the last leaves a Message, which is why it is cleared first.
TZefaReport* TSimpleTableWizard::Next() {
  Message.clear();
  if (!NextEnabled()) return nullptr;
  if (step_ == 3 && !MarginsLeaveRoom()) {
    Message = Trans("The margins leave no room for the report.");
    return nullptr;
  }
  if (step_ == 4) return Generate();
  Enter(step_ + 1, true);
  return nullptr;
}

void TSimpleTableWizard::Back() {
  if (step_ > 0) Enter(step_ - 1, false);
}

TZefaReport* TSimpleTableWizard::Generate() {
  TZefaBaseDataView* view = ViewIndex >= 0 && ViewIndex < static_cast<int>(views_.size()) ? views_[ViewIndex] : nullptr;
  // These tests come before NewReport, so a refusal creates no report.
  if (!view || arranged_.empty() || !MarginsLeaveRoom()) return nullptr;
  const std::string v = view->Name();
  TZefaReport* report = project_.NewReport();
  // The wizard fills the page a new report already has as its first child rather than adding one.
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  page->SetName("MainPage");
  const double l = StrToFloatDef(LeftMargin, 1.0), t = StrToFloatDef(TopMargin, 1.0);
  const double r = StrToFloatDef(RightMargin, 1.0), b = StrToFloatDef(BottomMargin, 1.0);
  auto* region = dynamic_cast<TZefaRegion*>(page->CreateChild(TZefaRegion::StaticClass(), Trim(RegionName), l, t,
                                                              page->GetPageWidth() - r - l,
                                                              page->GetPageHeight() - b - t));
  const double w = region->GetWidth();

  TZefaBand* titleBand = nullptr;
  if (PrintTitle) {
    titleBand = dynamic_cast<TZefaBand*>(region->CreateChild(TZefaBand::StaticClass(), v + "TitleBand", 0, 0, 0, 0));
    // The flag is added to those the band already has, not put in their place.
    titleBand->GetBandStyle()->SetPrintLoc(titleBand->GetBandStyle()->GetPrintLoc() | (1 << plBodyHeader));
    auto* title = dynamic_cast<TZefaText*>(titleBand->CreateChild(TZefaText::StaticClass(), "TitleText", 0, 0, 0, 0));
    ApplyWizardFont(*title, TitleFont);
    title->SetFontJustify(pjCenter);
    title->SetText(Title);
    title->SetWidth(w);
    // The height is read last because the text was created with none and has since been given its
    // font, wording and width. The band gets half as much again.
    titleBand->SetHeight(1.5 * title->GetHeight());
  }
  auto* captionBand = dynamic_cast<TZefaBand*>(region->CreateChild(TZefaBand::StaticClass(), v + "Band", 0, 0, 0, 0));
  captionBand->GetBandStyle()->SetPrintLoc(captionBand->GetBandStyle()->GetPrintLoc() | (1 << plBodyHeader));
  // Only the caption band gets this second flag; the title band does without it.
  captionBand->GetBandStyle()->SetPrintOcc(captionBand->GetBandStyle()->GetPrintOcc() | (1 << poNewPage));
  // A caption of 14 points gives about 0.23 and a body of 12 points gives 0.2.
  captionBand->SetHeight(CaptionFont.Size / 60.0);
  auto* dataBand =
      dynamic_cast<TZefaDataBand*>(region->CreateChild(TZefaDataBand::StaticClass(), v + "DataBand", 0, 0, 0, 0));
  dataBand->SetDataView(view);
  dataBand->SetHeight(BodyFont.Size / 60.0);
  auto* line = dynamic_cast<TZefaHLine*>(captionBand->CreateChild(TZefaHLine::StaticClass(), v + "HLine", 0, 0, 0, 0));
  line->SetLeft(0);
  // Just above the lower edge, so the line stays inside the band.
  line->SetTop(0.99 * captionBand->GetHeight());
  line->SetWidth(w);
  // The caption and title bands are tied to the data band, which therefore has to exist first.
  captionBand->SetControllerBand(dataBand);
  if (titleBand) titleBand->SetControllerBand(dataBand);

  const std::vector<double> widths = WizardWidths(arranged_, w, CaptionFont.Size, BodyFont.Size);
  double x = 0;
  for (size_t i = 0; i < arranged_.size(); ++i) {
    TZefaDataField* f = arranged_[i];
    PrepareWizardField(*f);
    auto* caption = dynamic_cast<TZefaText*>(captionBand->CreateChild(TZefaText::StaticClass(), "", 0, 0, 0, 0));
    caption->SetText(f->GetFullName());
    ApplyWizardFont(*caption, CaptionFont);
    auto* data = dynamic_cast<TZefaDataText*>(dataBand->CreateChild(TZefaDataText::StaticClass(), "", 0, 0, 0, 0));
    ApplyWizardFont(*data, BodyFont);
    data->SetDataField(f->GetFieldName());
    caption->SetLeft(x);
    caption->SetWidth(widths[i]);
    data->SetLeft(x);
    data->SetHeight(BodyFont.Size / 60.0);
    // The caption's width is read back instead of using the computed one again, so the data text
    // and the next column's start agree with what the caption really took.
    data->SetWidth(caption->GetWidth());
    data->SetDataView(view);
    x += caption->GetWidth();
  }
  return report;
}

}  // namespace zefa
