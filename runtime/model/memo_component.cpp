/*
 * Prints a text that may need more room than one pass gives, keeping what is left in memoBuf_
 * between calls. PrepareBuffer fills that buffer from the text and the mail-merge items; SaveState
 * and Print call it, Print takes lines off, and IsFinished and ChildrenBottom look at what
 * remains. A buffer made during a trial print is marked by preparedInTrial_ and dropped before
 * real output. BeforeReport and AfterReport bracket a run and must pair up, since one saves the
 * anchor that the other restores. Design painting works apart from this, with its own cached
 * lines.
 */
#include "runtime/model/memo_component.h"

#include <cmath>
#include <cstdlib>

#include "runtime/classes/text_utils.h"
#include "runtime/model/bands.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_define.h"
#include "runtime/output/base_report.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaMailMergeItem, TPersistent, "memo_component")
ZF_DEFINE_CLASS(TZefaMailMergeList, TZefaPersistentList, "memo_component")
ZF_DEFINE_CLASS(TZefaMemo, TZefaCustomText, "memo_component")

TPersistent* TZefaMailMergeList::CreateItem(const std::string&, TComponent*) { return Create<TZefaMailMergeItem>(); }

TZefaMemo::TZefaMemo(TComponent* AOwner)
    : TZefaCustomText(AOwner), mailMergeItems_(Create<TZefaMailMergeList>()) {
  SetHeight(2.0);
  SetWidth(3.0);
}

// The member is set to null before the list is freed, so nothing reached from the freeing can find
// a half-destroyed list through it. PrepareBuffer and SetMailMergeItems need the list and must not
// be called after this.
void TZefaMemo::beforeDestruction() {
  TZefaCustomText::beforeDestruction();
  memoBuf_.reset();
  TObject* items = mailMergeItems_;
  mailMergeItems_ = nullptr;
  FreeAndNil(items);
}

void TZefaMemo::SetMailMergeItems(TZefaMailMergeList* Value) {
  // Assigning the memo's own list has to stop here: Clear would empty the source before it could
  // be copied.
  if (Value == mailMergeItems_) return;
  mailMergeItems_->Clear();
  if (!Value) return;
  for (int i = 0; i < Value->Count(); ++i) {
    auto* from = dynamic_cast<TZefaMailMergeItem*>(Value->Items(i));
    if (!from) continue;
    auto* item = Create<TZefaMailMergeItem>();
    item->SetSearchToken(from->GetSearchToken());
    item->SetReplaceString(from->GetReplaceString());
    item->SetCaseMatters(from->GetCaseMatters());
    mailMergeItems_->Add(item);
  }
}

// The result is null until the first Print when no project manager supplies a report, so callers
// test it.
TBaseReport* TZefaMemo::MeasureReport() const {
  if (auto* pm = dynamic_cast<TZefaProjectManager*>(ProjectComponent()))
    if (pm->BaseReport) return pm->BaseReport;
  return lastReport_;
}

bool TZefaMemo::InTrial() const {
  // The nearest enclosing band decides; bands further out are not asked.
  for (TZefaComponent* p = Parent(); p; p = p->Parent())
    if (auto* band = dynamic_cast<TZefaBand*>(p)) return band->IsSaving();
  return false;
}

// The flags go with the buffer, so the next PrepareBuffer loads the whole text again instead of
// continuing with a rest.
void TZefaMemo::DropBuffer() {
  memoBuf_.reset();
  prepared_ = false;
  preparedInTrial_ = false;
}

bool TZefaMemo::IsRTF(const std::string& Text) const {
  if (containsRTF_) return true;
  // The cast keeps bytes from 0x80 up from comparing as negative where char is signed, which would
  // skip them as blanks. For a line feed, two spaces and "{\rtf1", i stops at 3 and the five
  // characters from there are compared.
  size_t i = 0;
  while (i < Text.size() && static_cast<unsigned char>(Text[i]) <= ' ') ++i;
  return Text.size() - i >= 5 && SameText(std::string_view(Text).substr(i, 5), "{\\rtf");
}

void TZefaMemo::PrepareBuffer() {
  if (prepared_ && memoBuf_) return;
  TBaseReport* report = MeasureReport();
  if (!report) return;
  // Built in a local and moved into memoBuf_ only at the end: an exception from an expression
  // leaves the memo unprepared, not half replaced.
  TOwned<TMemoBuf> buf = MakeOwned<TMemoBuf>();
  buf->BaseReport = report;
  buf->PrintStart = PageLeft();
  buf->PrintEnd = PageRight();
  buf->Justification = GetFontJustify();
  const std::string text = GetText();
  if (IsRTF(text))
    buf->SetRTF(text);
  else
    buf->SetText(text);
  for (int i = 0; i < mailMergeItems_->Count(); ++i) {
    const TZefaMailMergeItem* item = mailMergeItems_->Item(i);
    // An empty token would match everywhere and nowhere.
    if (item->GetSearchToken().empty()) continue;
    // Without an expression handler the token is replaced by nothing.
    const std::string value =
        ProcessDataStrProc ? ProcessDataStrProc(this, item->GetReplaceString(), nullptr) : std::string();
    buf->ReplaceAll(item->GetSearchToken(), value, item->GetCaseMatters());
  }
  memoBuf_ = std::move(buf);
  prepared_ = true;
  preparedInTrial_ = InTrial();
}

bool TZefaMemo::IsFinished() {
  // Print drops a buffer it has emptied, so a buffer with text in it means lines still to print.
  if (memoBuf_ && !memoBuf_->Empty()) return false;
  return TZefaCustomText::IsFinished();
}

void TZefaMemo::BeforeReport() {
  // A buffer left by a run that was cancelled would print its rest again.
  DropBuffer();
  savedAnchor_ = GetAnchor();
  // Keeps the low four bits and sets bits 4 and 5: 0x15 becomes 0x35. The line above must save the
  // anchor first.
  if (expandParent_) SetAnchor(static_cast<TZefaAnchor>((GetAnchor() & 0x0F) | (3 << 4)));
  TZefaCustomText::BeforeReport();
}

void TZefaMemo::AfterReport() {
  SetAnchor(savedAnchor_);
  TZefaCustomText::AfterReport();
}

void TZefaMemo::SaveState() {
  TZefaCustomText::SaveState();
  // A trial measures each of its rows with that row's text, and what it
  // prepared is not what the real print prints.
  if (InTrial() || preparedInTrial_) DropBuffer();
  // Outside trials a buffer already prepared is kept, so text left over from a split band
  // continues where it stopped.
  PrepareBuffer();
}

void TZefaMemo::Print(TBaseReport* Report) {
  if (!IsPrintable() || !Report) return;
  // Set before PrepareBuffer, which may have no other report to measure with.
  lastReport_ = Report;
  if (preparedInTrial_) DropBuffer();
  PrepareBuffer();
  if (!memoBuf_) return;
  Report->AssignFont(*EffectiveFont());
  Report->SetLineTop(PageTop());
  // The buffer may date from an earlier pass, so report and margins are set anew for the present
  // position.
  memoBuf_->BaseReport = Report;
  memoBuf_->PrintStart = PageLeft();
  memoBuf_->PrintEnd = PageRight();
  memoBuf_->PrintHeight(GetHeight(), false);
  // With truncate_ the lines that did not fit are discarded; otherwise they wait for the next
  // Print.
  if (memoBuf_->Empty() || truncate_) DropBuffer();
}

double TZefaMemo::ChildrenBottom() {
  if (!memoBuf_ || !memoBuf_->BaseReport) return 0;
  TBaseReport* r = memoBuf_->BaseReport;
  // Font and line height are brought up to date before the remaining text is measured.
  r->AssignFont(*EffectiveFont());
  r->UpdateLineHeight();
  return expandParent_ ? memoBuf_->MemoHeightLeft() : AdjHeight();
}

void TZefaMemo::SetText(const std::string& Value) {
  designLines_.clear();
  TZefaCustomText::SetText(Value);
}

void TZefaMemo::ResizeSelf() {
  // The cached lines were broken to the old width.
  designLines_.clear();
  TZefaCustomText::ResizeSelf();
}

void TZefaMemo::PaintDesignFront(TCanvas& Canvas) {
  TBaseReport* report = MeasureReport();
  if (designLines_.empty() && report) {
    TOwned<TMemoBuf> buf = MakeOwned<TMemoBuf>();
    buf->BaseReport = report;
    report->AssignFont(*EffectiveFont());
    buf->PrintStart = 0;
    buf->PrintEnd = GetWidth();
    // The text goes in as written, so mail-merge tokens show themselves at design time.
    buf->SetText(GetText());
    while (!buf->Empty()) {
      const int64_t before = buf->ReadPosition;
      bool eop = false;
      designLines_.push_back(buf->GetNextLine(eop));
      // A call that takes nothing from the buffer would otherwise repeat forever.
      if (buf->ReadPosition == before) break;
    }
  }
  const int token = BeginDesignClip(Canvas, *this);
  if (CurrentDesigner && CurrentDesigner->IsSelected(this)) {
    Canvas.Pen().SetColor(clSilver);
    Canvas.Pen().SetStyle(psSolid);
    Canvas.Pen().SetWidth(1);
    Canvas.Brush().SetStyle(bsClear);
    Canvas.Rectangle(DesignX(PageLeft()), DesignY(PageTop()), DesignX(PageRight()), DesignY(PageBottom()));
  }
  // A size of 12 or -12 gives a step of 0.2; without abs a negative size would stack the lines
  // upwards.
  const double step = std::abs(EffectiveFont()->Size()) / 60.0;
  double top = PageTop();
  for (const std::string& line : designLines_) {
    PaintText(Canvas, line, top, PageLeft(), PageRight());
    top += step;
  }
  EndDesignClip(Canvas, token);
}

void DefineMemoProps() {
  auto& mi = const_cast<TClassInfo&>(TZefaMailMergeItem::StaticClass());
  // The item's properties stand for both classes: once they exist, a repeated call adds nothing to
  // the memo either.
  if (!mi.OwnProps().empty()) return;
  mi.AddProp(MakeProp<&TZefaMailMergeItem::GetCaseMatters, &TZefaMailMergeItem::SetCaseMatters>("CaseMatters",
                                                                                                TypeInfoBoolean()))
      .Default = 0;
  mi.AddProp(MakeProp<&TZefaMailMergeItem::GetReplaceString, &TZefaMailMergeItem::SetReplaceString>(
      "ReplaceString", TypeInfoString()));
  mi.AddProp(MakeProp<&TZefaMailMergeItem::GetSearchToken, &TZefaMailMergeItem::SetSearchToken>("SearchToken",
                                                                                                TypeInfoString()));
  TZefaMailMergeList::StaticClass();

  auto& mm = const_cast<TClassInfo&>(TZefaMemo::StaticClass());
  const TTypeInfo* font = TZefaFont::StaticClass().TypeInfo();
  mm.AddProp(MakeProp<&TZefaCustomText::GetColorProp, &TZefaCustomText::SetColorProp>("Color", TypeInfoColor()))
      .Default = 0;
  // The default repeats the initial value of expandParent_, as Truncate's 0 does for truncate_;
  // change them together.
  mm.AddProp(MakeProp<&TZefaMemo::GetExpandParent, &TZefaMemo::SetExpandParent>("ExpandParent", TypeInfoBoolean()))
      .Default = 1;
  mm.AddProp(MakeProp<&TZefaCustomText::GetOwnFont, &TZefaCustomText::SetOwnFont>("Font", font));
  mm.AddProp(MakeProp<&TZefaCustomText::GetJustifyProp, &TZefaCustomText::SetJustifyProp>("FontJustify",
                                                                                          TypeInfoPrintJustify()));
  mm.AddProp(MakeProp<&TZefaCustomText::GetFontMirror, &TZefaCustomText::SetFontMirror>(
      "FontMirror", TZefaFontMaster::StaticClass().TypeInfo()));
  mm.AddProp(MakeProp<&TZefaControl::GetLeft, &TZefaControl::SetLeft>("Left", TypeInfoZefaUnits()));
  mm.AddProp(MakeProp<&TZefaControl::GetTop, &TZefaControl::SetTop>("Top", TypeInfoZefaUnits()));
  mm.AddProp(MakeProp<&TZefaControl::GetWidth, &TZefaControl::SetWidth>("Width", TypeInfoZefaUnits()));
  mm.AddProp(MakeProp<&TZefaControl::GetHeight, &TZefaControl::SetHeight>("Height", TypeInfoZefaUnits()));
  mm.AddProp(MakeProp<&TZefaMemo::GetMailMergeItems, &TZefaMemo::SetMailMergeItems>(
      "MailMergeItems", TZefaPersistentList::StaticClass().TypeInfo()));
  mm.AddProp(MakeProp<&TZefaCustomText::GetTextProp, &TZefaCustomText::SetTextProp>("Text", TypeInfoZefaMemoString()));
  mm.AddProp(MakeProp<&TZefaMemo::GetTruncate, &TZefaMemo::SetTruncate>("Truncate", TypeInfoBoolean())).Default = 0;
}

// Unit start-up: the memo's properties, and the item class that project
// files name in a memo's mail-merge list.
void InitZFCsMemoUnit() {
  DefineMemoProps();
  RegisterClass(TZefaMailMergeItem::StaticClass());
}

}  // namespace zefa
