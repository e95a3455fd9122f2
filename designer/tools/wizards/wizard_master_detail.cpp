/*
 * Keeps the state of a ten-step wizard apart from any window and builds a master/detail report
 * from the choices made. Next checks the current step and hands over to Enter, which on the way
 * forward fills or arranges the lists of the new step and passes by arranging steps with nothing
 * to order. Back keeps those lists as they are. On the last step Next calls Generate, which reads
 * the arranged fields and keys, so the Arrange calls made along the way must have run before it.
 */
#include "designer/tools/wizards/wizard_master_detail.h"

#include <algorithm>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/text_conversions.h"
#include "runtime/classes/translation.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_view.h"
#include "runtime/model/bands.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/data_band.h"
#include "runtime/model/drawing_components.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa {

// ---- Field choices ------------------------------------------------------------------

void TWizardFieldChoice::Fill(TZefaBaseDataView* View) {
  // Offered and Checked run in parallel and must keep the same length, as Arrange reads both by
  // one index. Earlier checks and ordering are dropped, since they belong to the fields offered
  // before.
  Offered = WizardFields(View);
  Checked.assign(Offered.size(), false);
  Arranged.clear();
  ArrangedIndex = -1;
}

// Collects the checked fields in the order they are offered, so running it again undoes any moves
// made by hand. The first field becomes the selected one, or -1 if nothing is checked.
void TWizardFieldChoice::Arrange() {
  Arranged.clear();
  for (size_t i = 0; i < Offered.size(); ++i)
    if (Checked[i]) Arranged.push_back(Offered[i]);
  ArrangedIndex = Arranged.empty() ? -1 : 0;
}

int TWizardFieldChoice::CheckedCount() const { return static_cast<int>(std::count(Checked.begin(), Checked.end(), true)); }

void TWizardFieldChoice::CheckAll(bool On) { std::fill(Checked.begin(), Checked.end(), On); }

// False for the selection -1 and for the last entry: with three fields, indexes 0 and 1 may move
// down and 2 may not.
bool TWizardFieldChoice::MoveDownEnabled() const {
  return ArrangedIndex >= 0 && ArrangedIndex + 1 < static_cast<int>(Arranged.size());
}

void TWizardFieldChoice::MoveUp() {
  if (!MoveUpEnabled()) return;
  // The index goes along with the swap, so the same field stays selected and can be moved again.
  std::swap(Arranged[ArrangedIndex], Arranged[ArrangedIndex - 1]);
  --ArrangedIndex;
}

void TWizardFieldChoice::MoveDown() {
  if (!MoveDownEnabled()) return;
  std::swap(Arranged[ArrangedIndex], Arranged[ArrangedIndex + 1]);
  ++ArrangedIndex;
}

// Joins the arranged names with a plus sign: CustNo and Region give CustNo+Region. One key gives
// its bare name and none gives an empty text.
std::string TWizardFieldChoice::KeyText() const {
  std::string text;
  for (TZefaDataField* f : Arranged) text += (text.empty() ? "" : "+") + f->GetFieldName();
  return text;
}

// ---- Steps ------------------------------------------------------------------------------

namespace {

// The texts are kept untranslated and go through Trans when they are asked for.
struct StepTexts {
  const char* Header;
  const char* NextHint;
  const char* BackHint;
};
// Indexed directly by the step number, 0 to 9, so the entries must stay in the same order as the
// cases in NextEnabled and Enter.
const StepTexts kSteps[10] = {
    {"Select The Master Data View you wish to use", "Move To Select Detail Data View Panel", ""},
    {"Select The Detail Data View you wish to use", "Move To Select Master Fields Panel",
     "Move To Select Master Data View Panel"},
    {"Select The Master Fields you wish to use", "Move To Arrange Master Fields Panel",
     "Move To Select Detail Data View Panel"},
    {"Arrange The Master Fields In The Order To Be Printed", "Move To Select Detail Fields Panel",
     "Move To Select Master Fields Panel"},
    {"Select The Detail Fields you wish to use", "Move To Arrange Detail Fields Panel",
     "Move To Arrange Master Fields Panel"},
    {"Arrange The Detail Fields In The Order To Be Printed", "Move To Key Selection Page",
     "Move To Select Detail Fields Panel"},
    {"Select The Fields To Use As Keys", "Move To Key Arranging Page", "Move To Arrange Detail Fields Panel"},
    {"Arrange The Keys Appropriately", "Move To Options Panel", "Move To Select Keys Panel"},
    {"Report Layout Options", "Move To Font Panel", "Move To Arrange Keys Panel"},
    {"Select the desired fonts to use for this report", "Generate The Report", "Move To Report Layout Options Panel"},
};

// A translated text whose placeholder cannot be formatted raises EConvertError; the count is then
// shown with the untranslated text instead. For a count of 2 that reads: Master Keys Selected: 2.
std::string CountText(const char* Text, int Count) {
  try {
    return Format(Trans(Text), {std::to_string(Count)});
  } catch (const EConvertError&) {
    return Format(Text, {std::to_string(Count)});
  }
}

}  // namespace

// The list of views is taken once, here; MasterIndex counts in it for as long as the wizard runs.
TMasterDetailWizard::TMasterDetailWizard(TZefaProjectManager& Project)
    : project_(Project), views_(WizardDataViews(Project)) {
  TitleFont.Size = WizardPixelsToPoints(48);
  CaptionFont.Size = WizardPixelsToPoints(19);
  BodyFont.Size = WizardPixelsToPoints(16);
}

std::string TMasterDetailWizard::Header() const { return Trans(kSteps[step_].Header); }
std::string TMasterDetailWizard::NextHint() const { return Trans(kSteps[step_].NextHint); }
std::string TMasterDetailWizard::BackHint() const {
  // The first step has an empty hint, which is returned as it is without a lookup for a
  // translation.
  return *kSteps[step_].BackHint ? Trans(kSteps[step_].BackHint) : std::string();
}
std::string TMasterDetailWizard::NextCaption() const { return Trans(step_ == 9 ? "&Generate" : "&Next >"); }

std::string TMasterDetailWizard::MasterKeyPanel() const {
  return CountText("Master Keys Selected: %s", MasterKeys.CheckedCount());
}
std::string TMasterDetailWizard::DetailKeyPanel() const {
  return CountText("Detail Keys Selected: %s", DetailKeys.CheckedCount());
}

// An index out of range gives null instead of a view; NextEnabled and Generate rely on that to
// refuse.
TZefaBaseDataView* TMasterDetailWizard::Master() const {
  return MasterIndex >= 0 && MasterIndex < static_cast<int>(views_.size()) ? views_[MasterIndex] : nullptr;
}

// DetailIndex counts in the list without the master. With views A, Customer and Orders and
// Customer as master, index 1 is Orders.
TZefaBaseDataView* TMasterDetailWizard::Detail() const {
  return DetailIndex >= 0 && DetailIndex < static_cast<int>(detailViews_.size()) ? detailViews_[DetailIndex] : nullptr;
}

// The key step counts as enabled whatever is checked, because Next refuses a wrong choice there
// with a message that a disabled button could not give.
bool TMasterDetailWizard::NextEnabled() const {
  switch (step_) {
    case 0: return Master() != nullptr;
    case 1: return Detail() != nullptr;
    case 2: case 3: return MasterFields.CheckedCount() > 0;
    case 4: case 5: return DetailFields.CheckedCount() > 0;
    default: return true;
  }
}

// Text that is not a number counts as the default, 1.0 for a margin and 0.5 for the indent. On
// paper 8.5 wide the defaults leave 6.5 for the region and 6 for the detail; an indent of 7 leaves
// -0.5 and is refused, as is exactly 0.
bool TMasterDetailWizard::LayoutLeavesRoom() const {
  const double l = StrToFloatDef(LeftMargin, 1.0), t = StrToFloatDef(TopMargin, 1.0);
  const double r = StrToFloatDef(RightMargin, 1.0), b = StrToFloatDef(BottomMargin, 1.0);
  const double w = PaperWidth - r - l;
  return w > 0 && PaperHeight - b - t > 0 && w - StrToFloatDef(DetailOffset, 0.5) > 0;
}

// Makes Step the current one and prepares it. An arranging step with at most one entry is passed
// by, going forward through a further call and going back by one more step.
void TMasterDetailWizard::Enter(int Step, bool Forward) {
  step_ = Step;
  if (!Forward) {
    // The sizes are those left by the way forward. One step further back is enough, as the steps
    // before 3, 5 and 7 are selecting steps, which are not skipped.
    if ((Step == 3 && MasterFields.Arranged.size() <= 1) || (Step == 5 && DetailFields.Arranged.size() <= 1) ||
        (Step == 7 && MasterKeys.Arranged.size() <= 1 && DetailKeys.Arranged.size() <= 1))
      step_ = Step - 1;
    return;
  }
  switch (Step) {
    case 1:
      // The master may have changed since the last visit, so the list is rebuilt without it. If no
      // other view remains, the index is -1 and Next stays disabled.
      detailViews_.clear();
      for (TZefaBaseDataView* v : views_)
        if (v != Master()) detailViews_.push_back(v);
      DetailIndex = detailViews_.empty() ? -1 : 0;
      break;
    case 2: MasterFields.Fill(Master()); break;
    case 3:
      // Arrange runs even when the step is then passed by, since Generate takes its fields from
      // the arranged list and not from the checks.
      MasterFields.Arrange();
      if (MasterFields.Arranged.size() <= 1) return Enter(4, true);
      break;
    case 4: DetailFields.Fill(Detail()); break;
    case 5:
      DetailFields.Arrange();
      if (DetailFields.Arranged.size() <= 1) return Enter(6, true);
      break;
    case 6:
      // Both key lists offer the fields of the whole view, independent of the fields chosen for
      // printing, and start unchecked at each forward visit.
      MasterKeys.Fill(Master());
      DetailKeys.Fill(Detail());
      break;
    case 7:
      MasterKeys.Arrange();
      DetailKeys.Arrange();
      // Next lets equal, nonzero counts through, so passing by here means exactly one key a side.
      if (MasterKeys.Arranged.size() <= 1 && DetailKeys.Arranged.size() <= 1) return Enter(8, true);
      break;
    default: break;
  }
}

// Returns the report from the last step and null otherwise, both when it moves on and when it
// refuses. A refusal leaves the step unchanged, and Message holds the reason for the key and
// margin cases.
TZefaReport* TMasterDetailWizard::Next() {
  Message.clear();
  if (!NextEnabled()) return nullptr;
  if (step_ == 6) {
    const int m = MasterKeys.CheckedCount(), d = DetailKeys.CheckedCount();
    // The keys are matched in pairs, so 2 against 1 is refused; the test for less than 1 also
    // catches 0 against 0, which the comparison would let pass.
    if (m < 1 || m != d) {
      Message = Trans(
          "A Master Key and Detail Key must be selected and the number of Master Keys Selected must equal the number "
          "of Detail Keys Selected.");
      return nullptr;
    }
  }
  // Checked on leaving the options, while the person can still correct the margins on the same
  // page.
  if (step_ == 8 && !LayoutLeavesRoom()) {
    Message = Trans("The margins leave no room for the report.");
    return nullptr;
  }
  if (step_ == 9) return Generate();
  Enter(step_ + 1, true);
  return nullptr;
}

void TMasterDetailWizard::Back() {
  if (step_ > 0) Enter(step_ - 1, false);
}

// ---- Generation -------------------------------------------------------------------------

namespace {

// The child is made at zero position and size, and callers set the ones they need. The cast gives
// null if the object made is not of the type asked for.
template <class T>
T* Child(TZefaComponent* Parent, const std::string& Name) {
  return dynamic_cast<T*>(Parent->CreateChild(T::StaticClass(), Name, 0, 0, 0, 0));
}

// Loc is a bit number, not a mask: the bit is added to the set the band already has, so several
// calls add up and earlier locations remain.
void AddLoc(TZefaBand* Band, int Loc) {
  Band->GetBandStyle()->SetPrintLoc(static_cast<TBandPrintLocSet>(Band->GetBandStyle()->GetPrintLoc() | (1 << Loc)));
}
void AddOcc(TZefaBand* Band, int Occ) {
  Band->GetBandStyle()->SetPrintOcc(static_cast<TBandPrintOccSet>(Band->GetBandStyle()->GetPrintOcc() | (1 << Occ)));
}

}  // namespace

TZefaReport* TMasterDetailWizard::Generate() {
  TZefaBaseDataView* m = Master();
  TZefaBaseDataView* d = Detail();
  // All refusals come before NewReport, so a call that cannot succeed leaves no half-made report
  // in the project.
  if (!m || !d || MasterFields.Arranged.empty() || DetailFields.Arranged.empty() || !LayoutLeavesRoom()) return nullptr;
  // Generate can be called without passing the arranging step; the checked keys are then taken in
  // the order offered. An order set by hand is not touched, as its list is not empty.
  if (MasterKeys.Arranged.empty()) MasterKeys.Arrange();
  if (DetailKeys.Arranged.empty()) DetailKeys.Arrange();
  const std::string mn = m->Name(), dn = d->Name();
  TZefaReport* report = project_.NewReport();
  auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
  page->SetName("MainPage");
  const double l = StrToFloatDef(LeftMargin, 1.0), t = StrToFloatDef(TopMargin, 1.0);
  const double r = StrToFloatDef(RightMargin, 1.0), b = StrToFloatDef(BottomMargin, 1.0);
  auto* region = dynamic_cast<TZefaRegion*>(page->CreateChild(TZefaRegion::StaticClass(), mn + "Region", l, t,
                                                              page->GetPageWidth() - r - l,
                                                              page->GetPageHeight() - b - t));
  // The width is read back from the region and is the base for the title, the lines and both sets
  // of columns.
  const double w = region->GetWidth();

  // Stays null when no title is wanted, and is tested again once the band that controls it exists.
  TZefaBand* titleBand = nullptr;
  if (PrintTitle) {
    titleBand = Child<TZefaBand>(region, mn + "TitleBand");
    AddLoc(titleBand, plBodyHeader);
    auto* title = Child<TZefaText>(titleBand, "TitleText");
    ApplyWizardFont(*title, TitleFont);
    title->SetFontJustify(pjCenter);
    title->SetText(Title);
    title->SetWidth(w);
    // The band's height follows from the title's, so the font and the text are put in place before
    // it is read.
    titleBand->SetHeight(1.5 * title->GetHeight());
  }
  // Bands are created in the order they stand in the region: title, master caption, master data,
  // detail caption, detail data.
  auto* masterCaption = Child<TZefaBand>(region, mn + "Band");
  AddLoc(masterCaption, plRowHeader);
  AddOcc(masterCaption, poFirst);
  AddOcc(masterCaption, poNewPage);
  // A point is 1/72 inch; dividing by 60 leaves a fifth more than the type size. A caption of 14
  // points gets about 0.233 inch instead of 0.194.
  masterCaption->SetHeight(CaptionFont.Size / 60.0);
  auto* masterData = Child<TZefaDataBand>(region, mn + "DataBand");
  masterData->SetDataView(m);
  AddOcc(masterData, poFirst);
  AddOcc(masterData, poNewPage);
  masterData->SetHeight(BodyFont.Size / 60.0);
  auto* masterLine = Child<TZefaHLine>(masterCaption, mn + "HLine");
  masterLine->SetLeft(0);
  // Places the line just inside the lower edge of the caption band, whose height must therefore be
  // set already.
  masterLine->SetTop(0.99 * masterCaption->GetHeight());
  masterLine->SetWidth(w);
  masterCaption->SetControllerBand(masterData);
  if (titleBand) titleBand->SetControllerBand(masterData);

  // Lays out one caption and one data text for each field, side by side from Left. Master and
  // detail share it and differ in the view, the start, the width and whether the caption's height
  // is set explicitly.
  auto columns = [&](TZefaBand* CaptionBand, TZefaBand* DataBand, const std::vector<TZefaDataField*>& Fields,
                     TZefaBaseDataView* View, double Left, double Width, bool CaptionHeight) {
    const std::vector<double> widths = WizardWidths(Fields, Width, CaptionFont.Size, BodyFont.Size);
    double x = Left;
    for (size_t i = 0; i < Fields.size(); ++i) {
      // Works on the view's own field, not on a copy: a float field without a display format gets
      // one here.
      PrepareWizardField(*Fields[i]);
      auto* caption = Child<TZefaText>(CaptionBand, "");
      ApplyWizardFont(*caption, CaptionFont);
      caption->SetText(Fields[i]->GetFullName());
      if (CaptionHeight) caption->SetHeight(CaptionFont.Size / 60.0);
      auto* data = Child<TZefaDataText>(DataBand, "");
      ApplyWizardFont(*data, BodyFont);
      data->SetHeight(BodyFont.Size / 60.0);
      data->SetDataField(Fields[i]->GetFieldName());
      caption->SetLeft(x);
      caption->SetWidth(widths[i]);
      data->SetLeft(x);
      // The data text and the next start both use the width the caption really has, so heading and
      // value stay aligned and the columns meet without gaps.
      data->SetWidth(caption->GetWidth());
      data->SetDataView(View);
      x += caption->GetWidth();
    }
  };
  columns(masterCaption, masterData, MasterFields.Arranged, m, 0, w, true);

  auto* detailCaption = Child<TZefaBand>(region, dn + "Band");
  AddLoc(detailCaption, plBodyHeader);
  AddOcc(detailCaption, poFirst);
  AddOcc(detailCaption, poNewPage);
  detailCaption->SetHeight(CaptionFont.Size / 60.0);
  auto* detailData = Child<TZefaDataBand>(region, dn + "DataBand");
  detailData->SetDataView(d);
  // Ties the detail to the master's data band; together with the master view and the two key texts
  // below, this selects the detail rows belonging to each master row.
  detailData->SetControllerBand(masterData);
  detailData->SetMasterDataView(m);
  // The keys pair up in the order the user arranged them.
  detailData->SetMasterKey(MasterKeys.KeyText());
  // The two texts match by position: CustNo+Region against CustNo+Area compares Region with Area,
  // so both sides need the same number of keys.
  detailData->SetDetailKey(DetailKeys.KeyText());
  AddLoc(detailData, plDetail);
  detailData->SetHeight(BodyFont.Size / 60.0);
  detailCaption->SetControllerBand(detailData);
  // LayoutLeavesRoom has already ensured that the indent is smaller than the width it was checked
  // against.
  const double o = StrToFloatDef(DetailOffset, 0.5);
  auto* detailLine = Child<TZefaHLine>(detailCaption, dn + "HLine");
  detailLine->SetLeft(o);
  detailLine->SetTop(0.99 * detailCaption->GetHeight());
  detailLine->SetWidth(w - o);
  // The indent moves the start and shortens the width by the same amount, so the detail ends at
  // the region's right edge: from 0.5 over 6 inches to 6.5.
  columns(detailCaption, detailData, DetailFields.Arranged, d, o, w - o, false);
  // A master row keeps with its first detail row: its heading goes to the
  // next page unless the heading, the row, the detail captions and one
  // detail row fit.
  masterCaption->SetMinHeightLeft(masterCaption->GetHeight() + masterData->GetHeight() + detailCaption->GetHeight() +
                                  detailData->GetHeight());
  return report;
}

}  // namespace zefa
