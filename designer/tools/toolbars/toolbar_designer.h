// The designer toolbar: switches of the page designer's settings (grid,
// snap, grid on top, band headers, rulers, waste area), each stored at once,
// and the preferences.
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "designer/tools/toolbars/toolbar_support.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"

class QAction;
class QToolButton;

namespace zefa::designer {

class TDesignerToolbarForm : public QWidget {
 public:
  explicit TDesignerToolbarForm(QWidget* Parent = nullptr);
  ~TDesignerToolbarForm() override;

  QAction *actnActivateGrid, *actnSnapToGrid, *actnGridOnTop, *actnBandHeaders, *actnDisplayRulers,
      *actnDisplayWaste, *actnPreferences;
  QPointer<QToolButton> butnActivateGrid, butnSnapToGrid, butnGridOnTop, butnBandHeaders, butnDisplayRulers,
      butnDisplayWaste, butnPreferences;
  std::vector<TOwned<TActionRef>> ShortCutRefs;

  // The buttons follow the settings.
  void SyncButtons();
  void ActivateGrid();
  void ToggleSnapToGrid();
  void ToggleGridOnTop();
  void ToggleBandHeaders();
  void ToggleRulers();
  void ToggleWaste();
  void Preferences();
};

extern TDesignerToolbarForm* DesignerToolbarForm;

// The preferences dialog, shown modally with Owner as its owner and freed
// afterwards. Unset (not in this build): nothing is shown.
extern std::function<void(QWidget* Owner)> PreferencesDialogProc;

class TDesignerToolbar : public TZefaProjectToolbar {
  ZF_CLASS(TDesignerToolbar)
 public:
  TDesignerToolbar() = default;
  void CreateItems() override;
};

class TDesignerToolbarProjectEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TDesignerToolbarProjectEditor)
 public:
  TDesignerToolbarProjectEditor() = default;
  void AddShortCuts() override;
  void LoadState() override;
  void SaveState() override;
};

// The editor first, then the toolbar.
void RegisterDesignerToolbar();

}  // namespace zefa::designer
