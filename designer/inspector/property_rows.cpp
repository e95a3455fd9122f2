/*
 * Turns the panel's selection into property rows and carries edits back to the components. A
 * rebuild collects the visible properties of the first component, keeps those the other selected
 * components share, picks the current row and loads its value into the inline edit text. Typed
 * text waits as dirty until a commit hands it to the row's editor. Setting a value can make the
 * panel ask for another rebuild, so the rebuilding, applying and pending flags decide whether that
 * request is dropped, put off or run. Callers must not keep editor pointers across a commit, since
 * a postponed rebuild replaces the rows.
 */
#include "designer/inspector/property_rows.h"

#include <algorithm>
#include <cctype>

#include "designer/core/palette_names.h"
#include "designer/core/editor_registries.h"
#include "designer/core/registries.h"
#include "designer/pages/property_panel.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_control.h"
#include "runtime/model/zefa_event.h"
#include "runtime/output/text/shown_text.h"

namespace zefa {

// Set by the constructor to the newest instance; the destructor clears it only if it still points
// to the instance being destroyed.
TZefaPropertyRows* PropertyRows = nullptr;

namespace {

// The cast to unsigned char matters: toupper is undefined for negative values, which bytes above
// 127 would be where char is signed.
std::string Upper(std::string S) {
  for (char& c : S) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return S;
}

// ASCII letters without case; a prefix sorts before the longer name.
bool NameLess(const std::string& A, const std::string& B) {
  return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// A property together with the editor class found for it, so that the lookup is done once per
// component and rows can be compared by editor class.
struct TShownProp {
  const TPropInfo* Prop;
  const TClassInfo* EditorClass;
};

// The properties that stay visible on a mirrored control, compared without case.
bool MirrorKeeps(const std::string& Name) {
  static const char* const kept[] = {"DEVLOCKED", "LEFT", "LOCKED", "MIRROR", "NAME", "TOP"};
  const std::string u = Upper(Name);
  return std::any_of(std::begin(kept), std::end(kept), [&](const char* k) { return u == k; });
}

// C's properties as the panel shows them, in name order.
std::vector<TShownProp> ShownProps(TZefaComponent& C) {
  const TClassInfo& cls = C.ClassType();
  const auto* control = dynamic_cast<TZefaControl*>(&C);
  const bool mirrored = control && control->GetMirror();
  std::vector<TShownProp> out;
  for (const TPropInfo* p : cls.Props()) {
    if (!p->PropType || p->Kind() == tkMethod) continue;
    if (mirrored && !MirrorKeeps(p->Name)) continue;
    if (!designer::IsPropertyVisible(&cls, p->Name)) continue;
    if (p->Kind() == tkClass && p->PropType->ClassRef &&
        p->PropType->ClassRef->InheritsFrom(TZefaEvent::StaticClass()))
      continue;
    // The lookup gets the component's class and the property name as well as the type. A property
    // without an editor gets no row.
    const TClassInfo* editor = designer::FindPropertyEditor(p->PropType, &cls, p->Name);
    if (!editor) continue;
    out.push_back({p, editor});
  }
  // RebuildEditors merges these lists in one forward walk, so the order here and the comparison
  // there must both be NameLess.
  std::stable_sort(out.begin(), out.end(),
                   [](const TShownProp& a, const TShownProp& b) { return NameLess(a.Prop->Name, b.Prop->Name); });
  return out;
}

// The owner holds the new object until the cast has succeeded, so a class of the wrong kind is
// freed when the exception leaves. Only then does ownership move to the typed pointer.
TOwned<TZefaPropertyEditor> MakeEditor(const TClassInfo& Class) {
  if (!Class.CreateBare) throw Exception("Cannot create property editor " + Class.Name());
  TOwned<TObject> obj(Class.CreateBare());
  auto* editor = dynamic_cast<TZefaPropertyEditor*>(obj.get());
  if (!editor) throw Exception(Class.Name() + " is not a property editor");
  obj.release();
  return TOwned<TZefaPropertyEditor>(editor);
}

void ShowError(const std::string& Text) {
  platform::Services().MessageBox(platform::MsgKind::Error, Text, platform::mbOK, platform::mrOk);
}

}  // namespace

std::string ClassDisplayName(const TClassInfo& Class) { return designer::PaletteName(Class.Name()); }

// With Width 200, 5 becomes 20 and 190 becomes 180. With Width 30 the upper limit would be 10, and
// the outer max still gives 20.
int32_t ClampSplitPos(int32_t Value, int32_t Width) {
  // A panel too narrow for both margins keeps the left one.
  return std::max(kMinSplitMargin, std::min(Value, Width - kMinSplitMargin));
}

// Three items make a list 44 high. With EditTop 100 and ClientHeight 150 it would end at 158, so
// it opens above, at 56. With EditTop 30 and ClientHeight 60 neither side has room: the top
// becomes 0 and the height is cut to 30.
TListRect ValueListGeometry(int32_t ItemCount, int32_t WidestText, int32_t PanelWidth, int32_t SplitPos,
                            int32_t EditLeft, int32_t EditTop, int32_t ClientWidth, int32_t ClientHeight) {
  constexpr int32_t editHeight = 14;
  TListRect r;
  // The height stops growing at eight items (8 * 14 + 2 = 114), and an empty list is as high as
  // one item. From nine items on, the width below gets 16 more.
  r.Height = ItemCount > 7 ? 114 : (ItemCount == 0 ? 16 : 14 * ItemCount + 2);
  r.Width = std::max(WidestText + 4 + (ItemCount > 8 ? 16 : 0), PanelWidth - SplitPos);
  r.Left = EditLeft;
  r.Top = EditTop + editHeight;
  if (r.Top + r.Height > ClientHeight) {
    r.Top = EditTop - r.Height;
    if (r.Top < 0) {
      r.Top = 0;
      r.Height = EditTop;
    }
  }
  if (r.Left + r.Width > ClientWidth) {
    r.Left = ClientWidth - r.Width;
    if (r.Left < 0) {
      r.Left = 0;
      r.Width = ClientWidth;
    }
  }
  return r;
}

// Shared by all instances and kept outside them, so the name outlives both the rows and the object
// that stored it.
std::string& TZefaPropertyRows::RememberedRowName() {
  static std::string name = "Name";
  return name;
}

// The handlers set here capture this, so the object must stay at its address and the panel must
// outlive it. The panel's former handlers are saved and still called after the new ones; the
// former ModifiedProc is saved but not called while this one is installed.
TZefaPropertyRows::TZefaPropertyRows(TZefaPropertyPanel& Panel) : panel_(Panel) {
  // Made whole and moved in, not "(" + text or a literal assigned in place:
  // GCC 12 at -O3 warns falsely of an impossible copy in either.
  std::string none = "(";
  none += Trans("none");
  none += ")";
  typeStr_ = std::move(none);
  oldRebuild_ = std::move(panel_.OnRebuild);
  oldModified_ = std::move(panel_.OnModified);
  oldModifiedProc_ = ModifiedProc;
  panel_.OnRebuild = [this] {
    // Reached from every selection change, so from Qt handlers: a failing
    // editor ends in one box, not in an exception through the event loop.
    Guarded([this] { RebuildEditors(); });
    if (oldRebuild_) oldRebuild_();
  };
  panel_.OnModified = [this] {
    Modified();
    if (oldModified_) oldModified_();
  };
  ModifiedProc = [this](bool Rebuild) { panel_.Modified(Rebuild); };
  PropertyRows = this;
}

// Puts back the handlers found at construction. Instances on the same panel therefore have to go
// in the reverse order of their creation.
TZefaPropertyRows::~TZefaPropertyRows() {
  if (PropertyRows == this) PropertyRows = nullptr;
  panel_.OnRebuild = std::move(oldRebuild_);
  panel_.OnModified = std::move(oldModified_);
  ModifiedProc = std::move(oldModifiedProc_);
}

TZefaPropertyEditor* TZefaPropertyRows::Editor(int32_t Index) const {
  if (Index < 0 || Index >= RowCount()) return nullptr;
  return rows_[static_cast<size_t>(Index)].get();
}

// The match is exact, including case; -1 when no row has the name.
int32_t TZefaPropertyRows::IndexOfRow(const std::string& Name) const {
  for (int32_t i = 0; i < RowCount(); ++i)
    if (rows_[static_cast<size_t>(i)]->GetName() == Name) return i;
  return -1;
}

uint8_t TZefaPropertyRows::CurrentAttributes() const {
  TZefaPropertyEditor* e = Editor(current_);
  return e ? e->GetAttributes() : 0;
}

// Drops pending text without applying it, so a caller that wants it kept commits first. The header
// text and the lock flags are left alone.
void TZefaPropertyRows::Clear() {
  rows_.clear();
  current_ = 0;
  editText_.clear();
  dirty_ = false;
}

void TZefaPropertyRows::RebuildEditors() {
  // The CommitEdit below can trigger a nested call. It can be dropped, because the outer rebuild
  // reads the selection only after that commit.
  if (rebuilding_) return;
  if (applying_) {
    // The editor being applied must outlive its own SetValue.
    rebuildPending_ = true;
    return;
  }
  TRestoreOnExit<bool> guard(rebuilding_);
  rebuilding_ = true;
  // Whatever fails below leaves no half-built rows behind.
  TScopeGuard onError([this] { Clear(); });

  // Pending text goes to the old editors while they still exist. The name of the row being left is
  // remembered, so the same property stays current when the new selection has it.
  if (!rows_.empty()) {
    CommitEdit();
    RememberedRowName() = rows_[static_cast<size_t>(current_)]->GetName();
  }
  Clear();
  // Made whole and moved in, not "(" + text or a literal assigned in place:
  // GCC 12 at -O3 warns falsely of an impossible copy in either.
  std::string none = "(";
  none += Trans("none");
  none += ")";
  typeStr_ = std::move(none);
  locked_ = false;
  locksEditable_ = true;
  const int32_t count = panel_.SelectionCount();
  if (count == 0) {
    onError.Dismiss();
    RememberedRowName() = "Name";
    if (OnRowsChanged) OnRowsChanged();
    return;
  }
  bool multiple = false;
  const TClassInfo* firstClass = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    TZefaComponent* c = panel_.Selection(i);
    // One locked component locks the whole selection. The locks stay editable only if IsLocker
    // holds for all the locked ones; unlocked components have no say.
    if (c->IsLocked()) {
      locked_ = true;
      locksEditable_ = locksEditable_ && c->IsLocker();
    }
    const TClassInfo& cls = c->ClassType();
    if (i == 0) {
      firstClass = &cls;
      typeStr_ = c->Name() + ": " + Format(Trans("%s component"), {ClassDisplayName(cls)});
    } else if (!multiple) {
      // Two components of one class give, untranslated, "(multiple): Text components". The first
      // one of another class changes it to "(multiple selections)", and the flag keeps that text
      // for the rest of the loop.
      typeStr_ = "(" + Trans("multiple") + "): " + Format(Trans("%s components"), {ClassDisplayName(cls)});
      if (!cls.ClassNameIs(firstClass->Name())) {
        typeStr_ = "(" + Trans("multiple selections") + ")";
        multiple = true;
      }
    }
    const std::vector<TShownProp> props = ShownProps(*c);
    if (i == 0) {
      for (const TShownProp& p : props) {
        TOwned<TZefaPropertyEditor> editor = MakeEditor(*p.EditorClass);
        // A single component shows all its editors; with several selected, only editors that
        // accept multiple selection get a row.
        if ((editor->GetAttributes() & paMultiSelect) || count == 1) {
          editor->AddInst(c, p.Prop);
          rows_.push_back(std::move(editor));
        }
      }
      continue;
    }
    // Keep the rows C shows too, with the same editor class.
    std::vector<TOwned<TZefaPropertyEditor>> kept;
    size_t j = 0;
    for (auto& row : rows_) {
      // Both lists are in name order, so j never moves back. Rows Caption, Left, Width against
      // properties Height, Left, Width: Caption finds no equal and is dropped, Height is skipped,
      // Left and Width are kept and gain the new instance.
      const std::string name = row->GetName();
      while (j < props.size() && NameLess(props[j].Prop->Name, name)) ++j;
      if (j < props.size() && props[j].Prop->Name == name && &row->ClassType() == props[j].EditorClass) {
        row->AddInst(c, props[j].Prop);
        kept.push_back(std::move(row));
        ++j;
      }
    }
    // Frees the editors that were not moved to kept. Later components can only shorten the list.
    rows_ = std::move(kept);
  }
  // A locked selection with editable locks opens on "Locked", whatever row was current before,
  // since SelectRow allows nothing but lock rows then.
  if (locked_ && locksEditable_) RememberedRowName() = "Locked";
  int32_t nameRow = IndexOfRow("Name");
  int32_t found = IndexOfRow(RememberedRowName());
  // The remembered row comes first, then "Name", then row 0.
  current_ = found >= 0 ? found : std::max(nameRow, 0);
  RememberedRowName() = "Name";
  // Reads the editor's value and may throw, so it has to run before the guard is dismissed.
  ShowEditor();
  onError.Dismiss();
  if (OnRowsChanged) OnRowsChanged();
}

void TZefaPropertyRows::ShowEditor() {
  dirty_ = false;
  if (!EditorShown()) {
    editText_.clear();
    return;
  }
  editText_ = rows_[static_cast<size_t>(current_)]->GetValue();
  if (OnEditTextChanged) OnEditTextChanged();
}

bool TZefaPropertyRows::SelectRow(int32_t Index) {
  if (Index < 0 || Index >= RowCount() || Index == current_) return false;
  auto isLockRow = [this](int32_t I) {
    const std::string n = rows_[static_cast<size_t>(I)]->GetName();
    return n == "Locked" || n == "DevLocked";
  };
  if (locked_ && (!locksEditable_ || !isLockRow(Index))) return false;
  // A lock row hands its edit to the other one without applying it.
  if (!(locked_ && locksEditable_ && isLockRow(current_))) CommitEdit();
  current_ = Index;
  ShowEditor();
  if (OnRowsChanged) OnRowsChanged();
  return true;
}

// "DevLocked" leads to "Locked", and any other row leads to "DevLocked". As "DevLocked" sorts
// first, the search succeeds downwards from "DevLocked" and upwards from "Locked".
bool TZefaPropertyRows::SelectOtherLockRow(bool Down) {
  if (rows_.empty()) return false;
  const std::string target = Editor(current_)->GetName() == "DevLocked" ? "Locked" : "DevLocked";
  for (int32_t i = current_; i >= 0 && i < RowCount(); i += Down ? 1 : -1)
    if (rows_[static_cast<size_t>(i)]->GetName() == target) return SelectRow(i);
  return false;
}

void TZefaPropertyRows::SetEditText(const std::string& Text) {
  if (!EditorShown() || (CurrentAttributes() & paReadOnly)) return;
  editText_ = Text;
  dirty_ = true;
  if (CurrentAttributes() & paAutoUpdate) CommitEdit();
}

std::string TZefaPropertyRows::ShownEditText() {
  // Kept as the base for the next SetShownEditText, which compares the typed text with what was
  // shown from it.
  shownFrom_ = editText_;
  return ShownText(editText_);
}

void TZefaPropertyRows::SetShownEditText(const std::string& Shown) { SetEditText(StoredText(shownFrom_, Shown)); }

// While applying_ is set, RebuildEditors only notes that it was asked for, so the editor survives
// its own SetValue. Only Exception is caught here; other errors pass through, with applying_
// restored.
bool TZefaPropertyRows::CommitEdit() {
  if (!dirty_ || rows_.empty()) {
    dirty_ = false;
    return true;
  }
  TZefaPropertyEditor* editor = rows_[static_cast<size_t>(current_)].get();
  bool ok = true;
  {
    TRestoreOnExit<bool> guard(applying_);
    applying_ = true;
    try {
      editor->SetValue(editText_);
    } catch (const Exception& e) {
      ShowError(e.what());
      editText_ = editor->GetValue();
      if (OnEditTextChanged) OnEditTextChanged();
      ok = false;
    }
  }
  dirty_ = false;
  // Runs after applying_ is restored and dirty_ is cleared; otherwise the rebuild would be put off
  // again, or would commit the same text twice.
  if (rebuildPending_) {
    rebuildPending_ = false;
    RebuildEditors();
  }
  return ok;
}

void TZefaPropertyRows::CancelEdit() {
  if (!EditorShown()) return;
  editText_ = rows_[static_cast<size_t>(current_)]->GetValue();
  dirty_ = false;
  if (OnEditTextChanged) OnEditTextChanged();
}

std::vector<std::string> TZefaPropertyRows::ValueListItems() {
  std::vector<std::string> out;
  TZefaPropertyEditor* editor = Editor(current_);
  if (!editor || !(editor->GetAttributes() & paValueList)) return out;
  TStringList list;
  editor->GetValues(&list);
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  // Editors with the value 4 in their attributes keep their own order; the others are sorted
  // without case.
  if (!(editor->GetAttributes() & 4)) std::stable_sort(out.begin(), out.end(), NameLess);
  return out;
}

// Does not go through SetEditText, so a picked value is applied even for a paReadOnly row and
// without paAutoUpdate.
void TZefaPropertyRows::ApplyListValue(const std::string& Value) {
  if (!EditorShown()) return;
  editText_ = Value;
  dirty_ = true;
  CommitEdit();
}

void TZefaPropertyRows::DoubleClickAction() {
  TZefaPropertyEditor* editor = Editor(current_);
  if (!editor || !EditorShown()) return;
  const uint8_t attrs = editor->GetAttributes();
  if (attrs & paDialog) {
    CommitEdit();
    // The commit may have rebuilt the rows and freed the editor, so the old pointer is compared
    // before it is used.
    if (Editor(current_) == editor) editor->Edit();
    return;
  }
  if (!(attrs & paValueList)) return;
  const std::vector<std::string> items = ValueListItems();
  if (items.empty()) return;
  // Text missing from the list selects the first item, and the last item wraps around to it: with
  // "False" and "True", "True" gives "False".
  size_t next = 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (Upper(items[i]) == Upper(editText_)) {
      next = (i + 1) % items.size();
      break;
    }
  ApplyListValue(items[next]);
}

std::string TZefaPropertyRows::PaintedValue(int32_t Index) {
  TZefaPropertyEditor* editor = Editor(Index);
  if (!editor) return {};
  std::string text = editor->GetValue();
  if (editor->GetAttributes() & paPassword) {
    size_t chars = 0;
    // Counts UTF-8 characters by skipping continuation bytes, so a two-byte letter paints one
    // star.
    for (unsigned char ch : text) chars += (ch & 0xC0) != 0x80;
    text.assign(chars, '*');
    return text;
  }
  return ShownText(text);
}

std::vector<bool> TZefaPropertyRows::ChangedRows(bool ExcludeNameSizePos) {
  std::vector<bool> out(rows_.size(), false);
  if (panel_.SelectionCount() != 1 || rows_.empty()) return out;
  TZefaComponent* c = panel_.Selection(0);
  // A bare instance: made with the owner it would join the owner's
  // components and tell the project about it.
  const TClassInfo& cls = c->ClassType();
  TOwned<TComponent> fresh(cls.CreateWithOwner ? cls.CreateWithOwner(nullptr) : nullptr);
  if (!fresh) return out;
  static const char* const nsp[] = {"NAME", "LEFT", "TOP", "WIDTH", "HEIGHT"};
  for (size_t i = 0; i < rows_.size(); ++i) {
    TZefaPropertyEditor& e = *rows_[i];
    const std::string name = e.GetName();
    if (ExcludeNameSizePos &&
        std::any_of(std::begin(nsp), std::end(nsp), [&](const char* k) { return Upper(name) == k; }))
      continue;
    // Excluded rows skip this and stay false, so the result keeps one entry per row.
    out[i] = !e.SameValue(fresh.get(), e.GetValue());
  }
  return out;
}

void TZefaPropertyRows::Modified() {
  // An auto-update editor is being applied while the user types; reloading its value then would
  // replace the text under the cursor.
  if (!EditorShown() || (applying_ && (CurrentAttributes() & paAutoUpdate))) return;
  editText_ = rows_[static_cast<size_t>(current_)]->GetValue();
  if (OnEditTextChanged) OnEditTextChanged();
}

}  // namespace zefa
