/*
 * Holds what the data text dialog offers and edits: data views, fields, parameters and variables
 * on one side, the expression with its caret on the other. The constructor reads the project once
 * for the views and names; choosing a view or the default then refills the fields. A chosen entry
 * becomes text through one of the insertion methods, and Insert puts that text in place of the
 * selection.
 */
#include "designer/tools/prop_editors/prop_editor_data_text.h"

#include <algorithm>

#include "runtime/classes/string_list.h"
#include "runtime/classes/translation.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_view.h"
#include "runtime/model/names.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa {

const char* const kReportVariables[14] = {
    "CurrentPage", "RelativePage", "TotalPages", "DateShort", "DateLong",  "DateUS",     "DateInter",
    "TimeShort",   "TimeLong",     "TimeAMPM",   "Time24",    "PrinterName", "DriverName", "PortName",
};

namespace {

// The component's own project comes first; the global one serves when there is no component or it
// has no project. The result can still be null.
TZefaProjectManager* ProjectFor(TZefaComponent* C) {
  auto* pm = C ? dynamic_cast<TZefaProjectManager*>(C->ProjectComponent()) : nullptr;
  return pm ? pm : dynamic_cast<TZefaProjectManager*>(ProjectManager);
}

// Project, then (for a report page) its report and the page, then every
// global page: each list whole, so a name may come twice.
std::vector<std::string> NamesFor(TZefaComponent* C, TStringList* (TZefaProjectItem::*ListOf)() const) {
  // ListOf picks the list to gather, so parameters and PIVars share this walk. An item whose list
  // is null adds nothing.
  std::vector<std::string> names;
  auto add = [&](const TZefaProjectItem* Item) {
    if (!Item) return;
    if (TStringList* l = (Item->*ListOf)())
      for (int i = 0; i < l->Count(); ++i) names.push_back(l->Strings(i));
  };
  TZefaProjectManager* pm = ProjectFor(C);
  add(pm);
  TZefaPage* page = C ? C->Page() : nullptr;
  if (page) {
    if (!page->IsGlobal()) add(C->Report());
    add(page);
  }
  if (pm)
    for (TZefaPage* g : pm->GlobalPages)
      if (g) add(g);
  return names;
}

}  // namespace

TDataTextModel::TDataTextModel(TZefaComponent* Component, TZefaBaseDataView* DefaultView)
    : component_(Component), defaultView_(DefaultView), useDefault_(DefaultView != nullptr) {
  if (TZefaProjectManager* pm = ProjectFor(Component))
    for (TZefaProjectItem* item : pm->DataObjects)
      if (auto* v = dynamic_cast<TZefaBaseDataView*>(item)) views_.push_back(v);
  // The first view is preselected even when the default view is in use, so leaving the default has
  // a view to show.
  viewIndex_ = views_.empty() ? -1 : 0;
  params_ = NamesFor(Component, &TZefaProjectItem::Parameters);
  piVars_ = NamesFor(Component, &TZefaProjectItem::PIVars);
  FillFields();
}

std::string TDataTextModel::DefaultCaption() const {
  if (!defaultView_) return {};
  return Trans("Default") + ":     (" + defaultView_->Name() + ")";
}

std::vector<std::string> TDataTextModel::ViewNames() const {
  std::vector<std::string> names;
  for (TZefaBaseDataView* v : views_) names.push_back(v->Name());
  return names;
}

// An index out of range becomes -1, which leaves the field list empty.
void TDataTextModel::ChooseView(int Index) {
  viewIndex_ = Index >= 0 && Index < static_cast<int>(views_.size()) ? Index : -1;
  useDefault_ = false;
  FillFields();
}

void TDataTextModel::ChooseDefault(bool Default) {
  // Without a default view the request counts as false. viewIndex_ is untouched, so switching the
  // default off returns to the view chosen before.
  const bool use = Default && defaultView_;
  if (use == useDefault_) return;
  useDefault_ = use;
  FillFields();
}

void TDataTextModel::FillFields() {
  fieldEntries_.clear();
  fields_.clear();
  TZefaBaseDataView* view = useDefault_ ? defaultView_ : viewIndex_ >= 0 ? views_[viewIndex_] : nullptr;
  if (!view) return;
  for (int i = 0; i < view->ChildCount(); ++i) {
    auto* f = dynamic_cast<TZefaDataField*>(view->Child(i));
    if (!f) continue;
    const std::string stripped = StripBrackets(f->GetFieldName());
    // A field with full name "City" and field name "Town" shows as "City (Town)"; when both agree,
    // the field name is shown as stored. fields_ grows in step, so one index serves both lists.
    fieldEntries_.push_back(f->GetFullName() != stripped ? f->GetFullName() + " (" + stripped + ")"
                                                         : f->GetFieldName());
    fields_.push_back(f);
  }
}

// A field of the default view is inserted by name alone, any other with its view in front, as in
// "Orders.Total". A bad index gives an empty text, which Insert ignores.
std::string TDataTextModel::FieldInsertion(int FieldIndex) const {
  if (FieldIndex < 0 || FieldIndex >= static_cast<int>(fields_.size())) return {};
  const std::string& name = fields_[FieldIndex]->GetFieldName();
  if (useDefault_) return name;
  return viewIndex_ >= 0 ? views_[viewIndex_]->Name() + "." + name : std::string();
}

std::string TDataTextModel::VariableInsertion(const std::string& Variable) { return "Report." + Variable; }
std::string TDataTextModel::ParamInsertion(const std::string& Name) { return "Param." + BracketName(Name); }
std::string TDataTextModel::PIVarInsertion(const std::string& Name) { return "PIVar." + BracketName(Name); }

void TDataTextModel::SetText(const std::string& Text) {
  text_ = Text;
  caret_ = static_cast<int>(text_.size());
  selLength_ = 0;
}

// Offsets count bytes of text_. In a text of 10 bytes, Select(8, 5) gives caret 8 and length 2, so
// the replace in Insert stays within the text.
void TDataTextModel::Select(int Start, int Length) {
  const int size = static_cast<int>(text_.size());
  caret_ = std::clamp(Start, 0, size);
  selLength_ = std::clamp(Length, 0, size - caret_);
}

void TDataTextModel::Insert(const std::string& Insertion) {
  // Nothing to insert also leaves the selected text standing.
  if (Insertion.empty()) return;
  // With "abcdef" and Select(2, 3), inserting "XY" gives "abXYf" and caret 4.
  text_.replace(static_cast<size_t>(caret_), static_cast<size_t>(selLength_), Insertion);
  caret_ += static_cast<int>(Insertion.size());
  selLength_ = 0;
}

}  // namespace zefa
