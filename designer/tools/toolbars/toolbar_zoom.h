// The zoom toolbar: the zoom factor's edit field and drop-down list, the
// zoom tool and the zoom commands, and the "&Zoom" menu. Every command acts
// on the active page canvas and does nothing without one.
#pragma once
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "designer/tools/toolbars/toolbar_support.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"

class QAction;
class QLineEdit;
class QMenu;
class QToolButton;

namespace zefa::designer {

// The factor an edit text sets: a number ("." or the locale's separator),
// else Current, then kept within 10 .. 1600.
double ZoomEditValue(const std::string& Text, double Current);
// The factor as the edit shows it: one decimal, trailing zeros and point
// dropped ("75", "37.5").
std::string ZoomText(double Factor);

class TZoomToolbarForm : public QWidget {
 public:
  explicit TZoomToolbarForm(QWidget* Parent = nullptr);
  ~TZoomToolbarForm() override;

  QPointer<QLineEdit> ZoomEdit;
  QPointer<QToolButton> ZoomList;
  QPointer<QToolButton> ZoomToolBtn, ZoomInBtn, ZoomOutBtn, ZoomSelectedBtn, ZoomPageWidthBtn, ZoomPageBtn;
  QAction *actnZoomTool, *actnZoomIn, *actnZoomOut, *actnZoomSelected, *actnZoomPageWidth, *actnZoomWholePage;
  // 25, 50, 75, 100, 150, 200, 400, 800: each action's tag is its factor.
  std::vector<QAction*> ValueActions;
  QMenu* popuZoom;
  QMenu* menuZoom;
  TZefaMenu MenuModel;
  std::vector<TOwned<TActionRef>> ShortCutRefs;

  // The action list's hook: commits the panel edit and answers whether the
  // action may run (only with a canvas).
  bool ZoomToolbarExecute();
  void ZoomEditExit();
  void PageChanged();
  void ZoomChanged();
  void ZoomToolChanged();
  void SelectionChanged();
};

extern TZoomToolbarForm* ZoomToolbarForm;

class TZoomToolbar : public TZefaProjectToolbar {
  ZF_CLASS(TZoomToolbar)
 public:
  TZoomToolbar() = default;
  void CreateItems() override;
};

class TZoomToolbarProjectEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TZoomToolbarProjectEditor)
 public:
  TZoomToolbarProjectEditor() = default;
  void AfterPageChange() override;
  void AfterZoomChange() override;
  void AfterZoomToolChange() override;
  void AfterSelectionChange() override;
  void AddShortCuts() override;
  void MergeMenu(TZefaMenu* MainMenu) override;
};

void RegisterZoomToolbar();

}  // namespace zefa::designer
