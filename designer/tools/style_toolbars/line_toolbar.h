// The "Lines" toolbar: the line width list (hairline, ten point widths,
// none) and the style list, which only hairlines may change.
#pragma once
#include <QtWidgets/QWidget>

#include <string>

#include "platform/graphics.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/zefa_define.h"

class QComboBox;

namespace zefa::designer {

inline constexpr int kLineWidthItems = 12;
// " Hairline", " 0.25 points", ... " None" (the words translated).
std::string LineWidthText(int Item);
// The pen width of an item's sample line in pixels (0: no line).
int LineWidthSamplePen(int Item);

class TLineToolbarModel {
 public:
  int WidthItem = -1, StyleItem = -1;
  bool WidthEnabled = false, StyleEnabled = false;
  // W below 0: nothing selected.
  void Update(double W, TLineWidthType Type, TPenStyle Style);
  void AfterPropertiesModified();
  void ChooseWidth(int Item);
  void ChooseStyle(int Item);
};

class TLineEditorForm : public QWidget {
 public:
  explicit TLineEditorForm(QWidget* Parent = nullptr);
  ~TLineEditorForm() override;
  TLineToolbarModel Model;
  QComboBox *LineWidthCB, *LineStyleCB;
  void FillWidthList();
  void Refresh();

 private:
  bool refreshing_ = false;
};

TLineEditorForm& LineEditorForm();

class TLineEditorToolbar : public TZefaProjectToolbar {
  ZF_CLASS(TLineEditorToolbar)
 public:
  TLineEditorToolbar() = default;
  void CreateItems() override;
};

class TLineEditorProjectEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TLineEditorProjectEditor)
 public:
  TLineEditorProjectEditor() = default;
  void Initialize() override;
  void AfterPropertiesModified() override;
};

// The toolbar first, then the editor.
void RegisterLineToolbar();

}  // namespace zefa::designer
