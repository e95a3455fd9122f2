// The "Fonts" toolbar: the font name and size lists, Bold, Italic and
// Underline, and the three justify buttons, showing and setting the font of
// the selection.
#pragma once
#include <QtWidgets/QWidget>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"

class QAction;
class QActionGroup;
class QComboBox;
class QToolButton;

namespace zefa::designer {

struct TFontListItem {
  std::string Name;
  bool TrueType = false;
  bool operator==(const TFontListItem&) const = default;
};

// The list from the platform's families (name, scalable): " [foundry]"
// suffixes cut, duplicates and the generic aliases "Serif", "Sans Serif" and
// "Monospace" dropped, the fontconfig aliases "Arial", "Times New Roman" and
// "Courier New" added; sorted without case.
std::vector<TFontListItem> MakeFontList(const std::vector<std::pair<std::string, bool>>& Families);
// The screen's fonts (QFontDatabase), through MakeFontList.
std::vector<TFontListItem> ScreenFontList();
// Position of Name in List, found without case; -1 when absent.
int IndexOfFont(const std::vector<TFontListItem>& List, const std::string& Name);
// A font size typed by the user: a decimal integer in 1 .. 1638.
bool ParseFontSize(const std::string& Text, int& Size);

// The tags of the font actions: name list 1, size list 2, Bold 3, Italic 4,
// Underline 5; the justify buttons carry the justification (center 0, left
// 1, right 2).
class TFontToolbarModel {
 public:
  std::vector<TFontListItem> Fonts;
  bool Enabled = false;  // both lists and all six actions
  int NameIndex = -1;
  std::string SizeText = "10";
  bool Bold = false, Italic = false, Underline = false;
  // The justify button down (0 center, 1 left, 2 right), -1 none.
  int Justify = -1;

  void Initialize() { Fonts = ScreenFontList(); }
  // Shows the first selected control's font.
  void Update();
  // A font change from the control of Tag: the name list's or size list's
  // text, or whether the style button is down after the click. False when
  // the size was not a number (its old value shows again).
  bool FontChange(int Tag, const std::string& Text, bool Down);
  void SetJustify(int Tag);
};

class TFontEditorForm : public QWidget {
 public:
  explicit TFontEditorForm(QWidget* Parent = nullptr);
  ~TFontEditorForm() override;
  TFontToolbarModel Model;
  QComboBox *FontNameCB, *FontSizeCB;
  // Bold, Italic, Underline, Left, Center, Right Justify.
  std::array<QAction*, 6> Actions{};
  std::array<QToolButton*, 6> Buttons{};
  void FillFontList();
  void Refresh();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SizeEntered();
  bool refreshing_ = false;
  // The user typed in the size box since it last showed the selection.
  bool sizeEdited_ = false;
  // The size box is losing the focus (its own handling then activates an
  // item that matches its text: no choice of the user's).
  bool leaving_ = false;
};

TFontEditorForm& FontEditorForm();

class TFontEditorToolbar : public TZefaProjectToolbar {
  ZF_CLASS(TFontEditorToolbar)
 public:
  TFontEditorToolbar() = default;
  void CreateItems() override;
};

class TFontEditorProjectEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TFontEditorProjectEditor)
 public:
  TFontEditorProjectEditor() = default;
  void Initialize() override;
  void AfterPropertiesModified() override;
  // Every change of the selection, whichever designer tab is open, and the
  // empty selection of a project that closed.
  void AfterSelectionChange() override { AfterPropertiesModified(); }
  void AddShortCuts() override;
};

// The toolbar first, then the editor.
void RegisterFontToolbar();

}  // namespace zefa::designer
