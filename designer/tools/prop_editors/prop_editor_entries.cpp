/*
 * Backs two list dialogs with working copies. Each model's constructor reads the component's list
 * into plain entries, Add, Delete and Edit change only that copy, and Apply builds a new list from
 * it and passes it to the component's setter. Selected is a public index that both the dialog and
 * the model may change, with -1 for no selection. The mirror model also collects its choice of
 * sections once, at construction, and uses it to word its entries.
 */
#include "designer/tools/prop_editors/prop_editor_entries.h"

#include <algorithm>
#include <set>

#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/translation.h"
#include "runtime/model/data_mirror.h"
#include "runtime/model/memo_component.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"

namespace zefa {

namespace {

// Sorts Entries by their texts keeping Selected on the same entry.
template <class E, class F>
void SortKeepingSelection(std::vector<E>& Entries, int& Selected, F&& TextOf) {
  // Sorts indexes instead of entries, so the old position of an entry is still known when the
  // selection is looked up. With texts b, a and Selected 0, order becomes 1, 0 and Selected ends
  // as 1. The stable sort keeps entries of equal text in their previous order.
  std::vector<size_t> order(Entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t A, size_t B) { return TextOf(Entries[A]) < TextOf(Entries[B]); });
  std::vector<E> sorted;
  int selected = -1;
  for (size_t i = 0; i < order.size(); ++i) {
    sorted.push_back(Entries[order[i]]);
    if (static_cast<int>(order[i]) == Selected) selected = static_cast<int>(i);
  }
  Entries = std::move(sorted);
  Selected = selected;
}

}  // namespace

// ---- Mail merge -----------------------------------------------------------------------

TMailMergeModel::TMailMergeModel(TZefaMemo& Memo) : memo_(Memo) {
  if (TZefaMailMergeList* list = Memo.GetMailMergeItems())
    for (int i = 0; i < list->Count(); ++i) {
      const TZefaMailMergeItem* item = list->Item(i);
      entries_.push_back({item->GetSearchToken(), item->GetReplaceString(), item->GetCaseMatters()});
    }
  Selected = entries_.empty() ? -1 : 0;
}

std::vector<std::string> TMailMergeModel::Texts() const {
  std::vector<std::string> texts;
  for (const TMailMergeEntry& e : entries_) texts.push_back(e.SearchToken + " (" + e.ReplaceString + ")");
  return texts;
}

// The sort key repeats the format built in Texts(); change both together, or the shown list is no
// longer in order.
void TMailMergeModel::Sort() {
  SortKeepingSelection(entries_, Selected,
                       [](const TMailMergeEntry& E) { return E.SearchToken + " (" + E.ReplaceString + ")"; });
}

// The blank entry stays last and selected, unsorted, until Edit gives it a text and moves it into
// place.
void TMailMergeModel::Add() {
  entries_.push_back({});
  Selected = static_cast<int>(entries_.size()) - 1;
}

void TMailMergeModel::Delete() {
  if (Selected < 0 || Selected >= static_cast<int>(entries_.size())) return;
  entries_.erase(entries_.begin() + Selected);
  // Moves the selection to the entry above: deleting index 2 selects 1, deleting index 0 selects
  // the new first entry, and an emptied list gives -1.
  Selected = entries_.empty() ? -1 : std::max(Selected - 1, 0);
}

// Selected may hold another index on return, because the new text can move the entry.
void TMailMergeModel::Edit(const TMailMergeEntry& Entry) {
  if (Selected < 0 || Selected >= static_cast<int>(entries_.size())) return;
  entries_[Selected] = Entry;
  Sort();
}

void TMailMergeModel::Apply() {
  // Starts from an empty list each time, so deletions and the new order carry over without
  // matching entries to old items.
  TOwned<TZefaMailMergeList> list(Create<TZefaMailMergeList>());
  for (const TMailMergeEntry& e : entries_) {
    auto* item = Create<TZefaMailMergeItem>();
    item->SetSearchToken(e.SearchToken);
    item->SetReplaceString(e.ReplaceString);
    item->SetCaseMatters(e.CaseMatters);
    list->Add(item);
  }
  memo_.SetMailMergeItems(list.get());
}

// ---- Data mirrors -----------------------------------------------------------------------

bool SectionMirrorAllowed(TZefaComponent* Candidate, TZefaDataMirrorSection* Section) {
  auto* s = dynamic_cast<TZefaSection*>(Candidate);
  if (!s || s == Section) return false;
  // The candidate starts in the set so that a chain returning to it ends the walk: for A to B to
  // A, the second A is not inserted and A is refused.
  std::set<TZefaControl*> seen{s};
  for (TZefaControl* m = s->GetMirror(); m; m = m->GetMirror()) {
    if (m == Section) return false;
    if (!seen.insert(m).second) return false;
  }
  return true;
}

TDataMirrorModel::TDataMirrorModel(TZefaDataMirrorSection& Section) : section_(Section) {
  // Appended, not "(" + text: GCC 12 at -O3 warns falsely of an impossible
  // copy in the inlined insert of the latter.
  std::string none = "(";
  none += Trans("none");
  none += ')';
  // sectionNames_ and sections_ run in parallel, so each push to one needs a push to the other.
  // Index 0 pairs the "(none)" text with null.
  sectionNames_.push_back(std::move(none));
  sections_.push_back(nullptr);
  TOwned<TStringList> names(Create<TStringList>());
  GetComponentNames(&Section, &TZefaSection::StaticClass(), names.get(),
                    [&](TZefaComponent* C, const TClassInfo*) { return SectionMirrorAllowed(C, &Section); });
  for (int i = 0; i < names->Count(); ++i) {
    sectionNames_.push_back(names->Strings(i));
    sections_.push_back(dynamic_cast<TZefaSection*>(names->Objects(i)));
  }
  if (TZefaDataMirrorList* list = Section.GetDataMirrors())
    for (int i = 0; i < list->Count(); ++i) {
      const TZefaDataMirror* m = list->Mirror(i);
      entries_.push_back({m->GetDataValue(), m->GetIsDefault(), m->GetSectionMirror()});
    }
  // Must follow the filling of the section tables, since the sort key comes from TextOf, which
  // reads them.
  Sort();
  Selected = entries_.empty() ? -1 : 0;
}

// A section outside the choices is worded as "(none)", yet the entry keeps its pointer and Apply
// writes that pointer back.
std::string TDataMirrorModel::TextOf(const TDataMirrorEntry& E) const {
  const auto at = std::find(sections_.begin(), sections_.end(), E.Section);
  const std::string section = at != sections_.end() ? sectionNames_[at - sections_.begin()] : sectionNames_[0];
  if (E.IsDefault) return "* " + Trans("Default") + " * (" + section + ")";
  return E.DataValue + " (" + section + ")";
}

std::vector<std::string> TDataMirrorModel::Texts() const {
  std::vector<std::string> texts;
  for (const TDataMirrorEntry& e : entries_) texts.push_back(TextOf(e));
  return texts;
}

void TDataMirrorModel::Sort() {
  SortKeepingSelection(entries_, Selected, [this](const TDataMirrorEntry& E) { return TextOf(E); });
}

void TDataMirrorModel::Add() {
  entries_.push_back({});
  Selected = static_cast<int>(entries_.size()) - 1;
}

void TDataMirrorModel::Delete() {
  if (Selected < 0 || Selected >= static_cast<int>(entries_.size())) return;
  entries_.erase(entries_.begin() + Selected);
  Selected = entries_.empty() ? -1 : std::max(Selected - 1, 0);
}

void TDataMirrorModel::Edit(const TDataMirrorEntry& Entry) {
  if (Selected < 0 || Selected >= static_cast<int>(entries_.size())) return;
  entries_[Selected] = Entry;
  Sort();
}

void TDataMirrorModel::Apply() {
  TOwned<TZefaDataMirrorList> list(Create<TZefaDataMirrorList>());
  for (const TDataMirrorEntry& e : entries_) {
    auto* m = Create<TZefaDataMirror>();
    m->SetDataValue(e.DataValue);
    m->SetIsDefault(e.IsDefault);
    m->SetSectionMirror(e.Section);
    list->Add(m);
  }
  section_.SetDataMirrors(list.get());
}

}  // namespace zefa
