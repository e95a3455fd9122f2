/*
 * Lets a section stand in for another one picked by a data value, and undoes the choice after
 * printing. SaveState asks Choose for the section, mirrors it and follows the chain while the
 * chosen section is itself one that chooses; RestoreState takes the links back in reverse.
 * PrintAll brackets the base print with the two. Separately, a copy of the designed settings lets
 * them be put back after mirroring has overwritten them. The list of choices in use is either the
 * section's own or, during a print, one borrowed from another section.
 */
#include "runtime/model/data_mirror.h"

#include <algorithm>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/model/data_objects.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaDataMirror, TPersistent, "data_mirror")
ZF_DEFINE_CLASS(TZefaDataMirrorList, TZefaPersistentList, "data_mirror")
ZF_DEFINE_CLASS(TZefaDataMirrorSection, TZefaSection, "data_mirror")

TPersistent* TZefaDataMirrorList::CreateItem(const std::string&, TComponent*) { return Create<TZefaDataMirror>(); }

namespace {

// A component outside any project counts as not printing.
bool MirrorPrinting(const TZefaComponent* C) {
  const TZefaComponent* p = C->ProjectComponent();
  return p && p->ProjectPrinting();
}

}  // namespace

// dataMirrors_ is initialised from ownMirrors_, so the class must declare ownMirrors_ first.
TZefaDataMirrorSection::TZefaDataMirrorSection(TComponent* AOwner)
    : TZefaSection(AOwner), ownMirrors_(Create<TZefaDataMirrorList>()), dataMirrors_(ownMirrors_) {}

// The plain pointers are cleared before the list they may point to is freed. Clearing the designed
// one also turns a later PutBackDesigned into a no-op.
void TZefaDataMirrorSection::beforeDestruction() {
  TZefaSection::beforeDestruction();
  dataMirrors_ = nullptr;
  designed_.DataMirrors = nullptr;
  FreeAndNil(ownMirrors_);
}

// While printing, the list is only borrowed by pointer and null returns to the own list; otherwise
// the entries are copied, so the two sections never share them.
void TZefaDataMirrorSection::SetDataMirrors(TZefaDataMirrorList* Value) {
  if (MirrorPrinting(this)) {
    dataMirrors_ = Value ? Value : ownMirrors_;
    return;
  }
  dataMirrors_ = ownMirrors_;
  // Assigning the own list to itself must stop here, since Clear would empty it before the copy.
  if (!Value || Value == ownMirrors_) return;
  ownMirrors_->Clear();
  for (int i = 0; i < Value->Count(); ++i) {
    const TZefaDataMirror* from = Value->Mirror(i);
    auto* m = Create<TZefaDataMirror>();
    m->SetDataValue(from->GetDataValue());
    m->SetSectionMirror(from->GetSectionMirror());
    m->SetIsDefault(from->GetIsDefault());
    ownMirrors_->Add(m);
  }
}

// The first entry that matches wins, even over a default listed earlier; the first default serves
// only when nothing matches. With entries A, B (default) and C and CompareCase off, "c" gives C's
// section and "x" gives B's. Without a match or a default the result is null.
TZefaSection* TZefaDataMirrorSection::Choose() {
  std::string value =
      ProcessDataStrProc ? ProcessDataStrProc(this, dataField_, dataView_) : std::string();
  // The event sees the value and may replace it; it runs even when no text procedure is installed.
  if (onMirrorValue_) {
    onMirrorValue_->ParamValue = value;
    onMirrorValue_->Execute();
    value = onMirrorValue_->ParamValue;
  }
  TZefaSection* chosen = nullptr;
  bool haveDefault = false;
  for (int i = 0; dataMirrors_ && i < dataMirrors_->Count(); ++i) {
    const TZefaDataMirror* m = dataMirrors_->Mirror(i);
    // The flag is needed beside chosen because a default may name no section, and that null still
    // counts as the default.
    if (m->GetIsDefault() && !haveDefault) {
      haveDefault = true;
      chosen = m->GetSectionMirror();
    }
    if (compareCase_ ? m->GetDataValue() == value : SameText(m->GetDataValue(), value))
      return m->GetSectionMirror();
  }
  return chosen;
}

void TZefaDataMirrorSection::SaveState() {
  // Chosen early (a band prepares it before printing): the print keeps it.
  if (selecting_) return;
  chosenChain_.clear();
  // Each pass chooses by the settings Current holds, which mirroring has
  // just copied from the section chosen before. A chain that comes back to
  // a section already visited ends there rather than choosing for ever.
  std::vector<TZefaDataMirrorSection*> visited;
  TZefaDataMirrorSection* current = this;
  while (current) {
    visited.push_back(current);
    TZefaSection* chosen = current->Choose();
    // The old mirror is noted before SetMirror replaces it; RestoreState needs it to undo the
    // link.
    chosenChain_.emplace_back(current, current->GetMirror());
    current->SetMirror(chosen);
    auto* next = dynamic_cast<TZefaDataMirrorSection*>(chosen);
    // Ends at a plain or null section, at a mirror that did not take, or at a section seen before:
    // when A chooses B and B chooses A, both links are set and the walk stops.
    if (!next || current->GetMirror() != chosen || std::find(visited.begin(), visited.end(), next) != visited.end())
      break;
    current = next;
  }
  TZefaSection::SaveState();
  selecting_ = true;
}

void TZefaDataMirrorSection::RestoreState() {
  if (!selecting_) return;
  TZefaSection::RestoreState();
  // The sections further down the chain first, this one last.
  for (auto it = chosenChain_.rbegin(); it != chosenChain_.rend(); ++it) {
    TZefaDataMirrorSection* s = it->first;
    if (s->GetMirror() == it->second) continue;
    // Must come before SetMirror, while GetMirror still gives the chosen section rather than the
    // earlier one.
    if (TZefaControl* mirrored = s->GetMirror()) mirrored->RestoreDesigned();
    s->SetMirror(it->second);
  }
  chosenChain_.clear();
  selecting_ = false;
}

void TZefaDataMirrorSection::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaSection::Changing(Old, New);
  if (!Old) return;
  if (static_cast<TZefaComponent*>(dataView_) == Old) {
    if (New && !dynamic_cast<TZefaBaseDataView*>(New)) throw EInvalidCast("Invalid class typecast");
    dataView_ = static_cast<TZefaBaseDataView*>(New);
  }
  // A borrowed list belongs to another section, which gets the same call.
  for (int i = 0; i < ownMirrors_->Count(); ++i) {
    TZefaDataMirror* m = ownMirrors_->Mirror(i);
    if (static_cast<TZefaComponent*>(m->GetSectionMirror()) != Old) continue;
    if (New && !dynamic_cast<TZefaSection*>(New)) throw EInvalidCast("Invalid class typecast");
    m->SetSectionMirror(static_cast<TZefaSection*>(New));
  }
}

void TZefaDataMirrorSection::SaveDesigned() {
  TZefaSection::SaveDesigned();
  // The values are matched to the members of Settings by position, so their order must follow its
  // declaration.
  designed_ = Settings{GetAnchor(), compareCase_, dataField_, dataMirrors_, dataView_, GetDisplayOn(), Tag};
}

void TZefaDataMirrorSection::PutBackDesigned() {
  if (!designed_.DataMirrors) return;  // never saved
  SetAnchor(designed_.Anchor);
  compareCase_ = designed_.CompareCase;
  dataField_ = designed_.DataField;
  // Assigned directly because SetDataMirrors would copy the entries outside a print instead of
  // restoring the pointer.
  dataMirrors_ = designed_.DataMirrors;
  dataView_ = designed_.DataView;
  SetDisplayOn(designed_.DisplayOn);
  Tag = designed_.Tag;
}

void TZefaDataMirrorSection::RestoreDesigned() {
  PutBackDesigned();
  TZefaSection::RestoreDesigned();
}

void TZefaDataMirrorSection::RestorePrinted() {
  PutBackDesigned();
  TZefaSection::RestorePrinted();
}

void TZefaDataMirrorSection::PrintAll(TBaseReport* Report) {
  SaveState();
  // The guard also runs when the base print throws. If the section was already chosen earlier,
  // SaveState returned at once and this still undoes that choice.
  TScopeGuard giveBack([this] { RestoreState(); });
  TZefaSection::PrintAll(Report);
}

void TZefaDataMirrorSection::PaintDesignFront(TCanvas& Canvas) {
  Canvas.Pen().SetColor(static_cast<TColor>(0xFF00FF));
  Canvas.Pen().SetStyle(psDot);
  Canvas.Pen().SetWidth(1);
  // A clear brush leaves the inside unfilled, so the outline does not cover what is already drawn.
  Canvas.Brush().SetStyle(bsClear);
  Canvas.Rectangle(DesignX(PageLeft()), DesignY(PageTop()), DesignX(PageRight()), DesignY(PageBottom()));
}

// Unit start-up: the properties, and the item class that project files name.
void InitDataMirrorUnit() {
  auto& dm = const_cast<TClassInfo&>(TZefaDataMirror::StaticClass());
  RegisterClass(dm);
  // Registration above runs on each call; this check guards the properties of both the item and
  // the section.
  if (!dm.OwnProps().empty()) return;
  dm.AddProp(MakeProp<&TZefaDataMirror::GetDataValue, &TZefaDataMirror::SetDataValue>("DataValue", TypeInfoString()));
  dm.AddProp(MakeProp<&TZefaDataMirror::GetIsDefault, &TZefaDataMirror::SetIsDefault>("IsDefault", TypeInfoBoolean()))
      .Default = 0;
  dm.AddProp(MakeProp<&TZefaDataMirror::GetSectionMirror, &TZefaDataMirror::SetSectionMirror>(
                 "SectionMirror", TZefaSection::StaticClass().TypeInfo()))
      .Default = 0;
  TZefaDataMirrorList::StaticClass();

  using S = TZefaDataMirrorSection;
  auto& ms = const_cast<TClassInfo&>(S::StaticClass());
  ms.AddProp(MakeProp<&S::GetCompareCase, &S::SetCompareCase>("CompareCase", TypeInfoBoolean())).Default = 0;
  ms.AddProp(MakeProp<&S::GetDataField, &S::SetDataField>("DataField", TypeInfoZefaFieldName()));
  ms.AddProp(MakeProp<&S::GetDataView, &S::SetDataView>("DataView", TZefaBaseDataView::StaticClass().TypeInfo()));
  ms.AddProp(MakeProp<&S::GetDataMirrors, &S::SetDataMirrors>("DataMirrors",
                                                               TZefaPersistentList::StaticClass().TypeInfo()));
  ms.AddProp(MakeProp<&S::GetOnMirrorValue, &S::SetOnMirrorValue>("OnMirrorValue",
                                                                  TZefaStringEvent::StaticClass().TypeInfo()));
}

}  // namespace zefa
