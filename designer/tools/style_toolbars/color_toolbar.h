// The "Colors" toolbar: 16 standard and 8 custom swatches that colour the
// selection (left button: colour, right button: fill colour), and two large
// swatches that show the selection's colours and mark them in the palette.
#pragma once
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <string>

#include "platform/graphics.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"

class QLabel;

namespace zefa::designer {

class TColorToolbarModel {
 public:
  static constexpr int kStandard = 16, kCustom = 8, kPalette = kStandard + kCustom;
  // The standard swatches in tag order, then the custom ones.
  std::array<TColor, kPalette> Palette{};
  // Marks of the standard swatches ("1", "2", "B" or empty).
  std::array<std::string, kStandard> Captions;
  int PrimaryIndex = -1, SecondaryIndex = -1;
  // The large swatches: the colour shown, and whether the "no colour"
  // picture is up.
  TColor ForeShown = clBlack, BackShown = clBlack;
  bool ForeClear = true, BackClear = true;
  // Asks the user for a colour (the picker by default); false on cancel.
  std::function<bool(TColor& Color)> PickColor;

  TColorToolbarModel();
  void Initialize();
  void LoadState();
  // False when the settings could not be saved.
  bool SaveState();
  // Reads the selection's colours from the property panel and marks them.
  void AfterPropertiesModified();
  // P and S: the selection's colour and fill colour, clNone for none.
  void Mark(TColor P, TColor S);
  // A press on palette swatch Index: the left button colours the
  // selection, the right button fills it.
  void Press(int Index, bool RightButton);
  // A double click on custom swatch N (0 .. 7): the picker edits its colour.
  bool EditCustom(int N);
  // A double click on a large swatch (tag 0 primary, 1 secondary): the
  // picker's colour goes to the selection.
  bool EditLarge(int Tag);

 private:
  int IndexOf(TColor Color) const;
};

// A swatch of the toolbar: its colour, a caption drawn over it, and the
// mouse handlers of the toolbar.
class TColorSwatch : public QFrame {
 public:
  TColorSwatch(int Tag, QWidget* Parent);
  int Tag;
  TColor Color = clBlack;
  QString Caption;
  std::function<void(Qt::MouseButton)> OnPress;
  std::function<void()> OnDoubleClick;
  // The "no colour" picture of a large swatch (null on the others).
  QLabel* ClearImage = nullptr;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
};

// Never shown: holds the swatches the toolbar puts on the designer's bar.
class TColorToolbarForm : public QWidget {
 public:
  explicit TColorToolbarForm(QWidget* Parent = nullptr);
  ~TColorToolbarForm() override;
  TColorToolbarModel Model;
  std::array<TColorSwatch*, TColorToolbarModel::kPalette> Swatches{};
  TColorSwatch *ForeColorPanel, *BackColorPanel;
  // Shows the model's colours and marks.
  void Refresh();
};

// The form made last, or a new one on first use.
TColorToolbarForm& ColorToolbarForm();

class TColorToolbar : public TZefaProjectToolbar {
  ZF_CLASS(TColorToolbar)
 public:
  TColorToolbar() = default;
  void CreateItems() override;
};

class TColorProjectEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TColorProjectEditor)
 public:
  TColorProjectEditor() = default;
  void Initialize() override;
  void LoadState() override;
  void SaveState() override;
  void AfterPropertiesModified() override;
};

// The editor first, then the toolbar.
void RegisterColorToolbar();

}  // namespace zefa::designer
