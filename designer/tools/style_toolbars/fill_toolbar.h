// The "Fills" toolbar: eight buttons that set the fill style of the
// selection, the first selected control's style pressed.
#pragma once
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>

#include "platform/graphics.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/zefa_define.h"

namespace zefa::designer {

struct TFillButtonLook {
  TColor Panel, Pen, Brush;  // Brush clNone: the shape has no fill
  bool Lowered;
  bool operator==(const TFillButtonLook&) const = default;
};

// Indexed by fill style (fsSolid 0 .. fsDiagCross 7).
class TFillToolbarModel {
 public:
  static constexpr TColor kGrey = 0x828282;
  int Pressed = -1;
  std::array<TFillButtonLook, 8> Looks{};
  TFillToolbarModel();
  // Nothing pressed, everything grey.
  void Initialize();
  // S: the first selected control's fill style, fsNone without one.
  void Update(TZefaFillStyle S);
  void AfterPropertiesModified();
  // A press on the shape of style Tag: the selection takes it.
  static void Press(int Tag);

 private:
  void Colour(TColor Panel, TColor Ink);
};

// One button: a bevelled panel holding a shape that shows the brush.
class TFillButton : public QFrame {
 public:
  TFillButton(int Tag, QWidget* Parent);
  int Tag;
  TFillButtonLook Look{};
  std::function<void()> OnPress;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
};

class TFillEditorForm : public QWidget {
 public:
  explicit TFillEditorForm(QWidget* Parent = nullptr);
  ~TFillEditorForm() override;
  TFillToolbarModel Model;
  // In toolbar order: Solid, Horizontal, Forward Diagonal, Vertical,
  // Backward Diagonal, Crosshatch, Diagonal Crosshatch, No Fill.
  std::array<TFillButton*, 8> Buttons{};
  void Refresh();
};

TFillEditorForm& FillEditorForm();

class TFillEditorToolbar : public TZefaProjectToolbar {
  ZF_CLASS(TFillEditorToolbar)
 public:
  TFillEditorToolbar() = default;
  void CreateItems() override;
};

class TFillEditorProjectEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TFillEditorProjectEditor)
 public:
  TFillEditorProjectEditor() = default;
  void Initialize() override;
  void AfterPropertiesModified() override;
};

// The toolbar first, then the editor.
void RegisterFillToolbar();

}  // namespace zefa::designer
