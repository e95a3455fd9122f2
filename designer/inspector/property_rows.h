// The property inspector's rows: one property editor per published property
// that every selected component shows, the current row, the lock state and
// the text of the inline edit. The widget only draws this and forwards keys
// and clicks, so everything here runs without a window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/classes/owned.h"
#include "runtime/model/property_editors.h"

namespace zefa {

class TClassInfo;
class TZefaPropertyPanel;

// "TZefaText" gives "Text": no leading "T", then no leading "ZEFA" (any case).
std::string ClassDisplayName(const TClassInfo& Class);

constexpr int32_t kRowHeight = 16;
constexpr int32_t kMinSplitMargin = 20;

// The split line kept 20 pixels inside both edges of a panel Width wide.
int32_t ClampSplitPos(int32_t Value, int32_t Width);

struct TListRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TListRect&) const = default;
};

// Where the value list opens: below the inline edit (EditLeft, EditTop,
// height 14), or above it when it would leave the parent's client area,
// moved and cut so that it stays inside it.
TListRect ValueListGeometry(int32_t ItemCount, int32_t WidestText, int32_t PanelWidth, int32_t SplitPos,
                            int32_t EditLeft, int32_t EditTop, int32_t ClientWidth, int32_t ClientHeight);

class TZefaPropertyRows {
 public:
  // Takes over the panel's rebuild and modified notifications (and the
  // runtime's Modified hook) until it is destroyed.
  explicit TZefaPropertyRows(TZefaPropertyPanel& Panel);
  TZefaPropertyRows(const TZefaPropertyRows&) = delete;
  TZefaPropertyRows& operator=(const TZefaPropertyRows&) = delete;
  ~TZefaPropertyRows();

  // Builds the rows for the panel's selection. An editor that throws leaves
  // no rows and passes the error on.
  void RebuildEditors();

  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
  // Null outside 0 .. RowCount() - 1.
  TZefaPropertyEditor* Editor(int32_t Index) const;
  int32_t CurrentRow() const { return current_; }
  int32_t IndexOfRow(const std::string& Name) const;
  const std::string& PropertyTypeStr() const { return typeStr_; }
  bool Locked() const { return locked_; }
  bool LocksEditable() const { return locksEditable_; }
  // Whether the current row shows an inline edit at all.
  bool EditorShown() const { return !rows_.empty() && !(locked_ && !locksEditable_); }
  uint8_t CurrentAttributes() const;

  // Makes Index current where the locks allow it; false when nothing moved.
  bool SelectRow(int32_t Index);
  // The other of "Locked" / "DevLocked", searched up or down from the
  // current row; false when there is none to go to.
  bool SelectOtherLockRow(bool Down);

  // The inline edit: its text, whether it holds text not yet applied.
  const std::string& EditText() const { return editText_; }
  bool Dirty() const { return dirty_; }
  // The user changed the text: with paAutoUpdate it is applied at once.
  void SetEditText(const std::string& Text);
  // The inline edit as the person sees it (tokens and code groups as
  // readable units), for the edit box to show; what is typed over it comes
  // back through SetShownEditText, diffed against the text shown, so that
  // what the typing left untouched keeps its stored bytes.
  std::string ShownEditText();
  void SetShownEditText(const std::string& Shown);
  // Hands a pending text to the current editor. An error of the editor is
  // shown in one box and the editor's value comes back; false then.
  bool CommitEdit();
  // Esc: the editor's value back, nothing applied.
  void CancelEdit();
  // Ctrl+Enter and double click: the editor's dialog, or the next value of
  // its list applied.
  void DoubleClickAction();
  // The value list of the current editor in the order it shows them.
  std::vector<std::string> ValueListItems();
  // An item picked in the value list.
  void ApplyListValue(const std::string& Value);

  // The painted value of a row, shown readably ("*"s for password editors).
  std::string PaintedValue(int32_t Index);
  // Rows whose value differs from a fresh component of the same class;
  // empty unless exactly one component is selected.
  std::vector<bool> ChangedRows(bool ExcludeNameSizePos);

  // After every rebuild and after every set-up of the current row's edit.
  std::function<void()> OnRowsChanged;
  // The current row's text was set from the editor (Modified, Esc, errors).
  std::function<void()> OnEditTextChanged;

  // The name of the row to make current after the next rebuild.
  static std::string& RememberedRowName();

 private:
  void ShowEditor();
  void Clear();
  void Modified();

  TZefaPropertyPanel& panel_;
  std::vector<TOwned<TZefaPropertyEditor>> rows_;
  int32_t current_ = 0;
  std::string typeStr_;
  bool locked_ = false;
  bool locksEditable_ = true;
  std::string editText_;
  std::string shownFrom_;  // the stored text the edit box was last given
  bool dirty_ = false;
  bool rebuilding_ = false;
  bool applying_ = false;
  bool rebuildPending_ = false;
  std::function<void()> oldRebuild_, oldModified_;
  std::function<void(bool)> oldModifiedProc_;
};

// The inspector of the designer, while one exists.
extern TZefaPropertyRows* PropertyRows;

}  // namespace zefa
