// The page designer's view: one tab per open page, each holding the rulers,
// the canvas and its scroll bars; the project designer plug-in that docks
// the view into the main window, the project editor that follows the
// designer's events, and the palette buttons that choose what to place.
#pragma once
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <string>

#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_plugins.h"

class QScrollBar;

namespace zefa {

class TZIDEDesigner;
class TRulerBox;
class TZefaPage;

// A page tab: rulers above and left, a framed panel with the canvas and its
// two scroll bars. The canvas sits 27 pixels right of the horizontal ruler's
// left edge and 2 pixels below the vertical ruler's top edge.
class TPageTab : public QWidget {
 public:
  explicit TPageTab(TZefaPage* Page, QWidget* Parent = nullptr, int32_t PixelsPerInch = 0);
  ~TPageTab() override;
  int32_t Tag = 2;
  TZefaPage* Page() const { return page_; }
  TZIDEDesigner* Canvas() const { return canvas_; }
  TRulerBox* HorzRuler() const { return horz_; }
  TRulerBox* VertRuler() const { return vert_; }

 private:
  TZefaPage* page_;
  TZIDEDesigner* canvas_ = nullptr;
  TRulerBox* horz_ = nullptr;
  TRulerBox* vert_ = nullptr;
};

// The tabs' bar: a change the user makes by mouse or key is asked of the
// plug-ins first; changes from code are not.
class TPageTabBar : public QTabBar {
 public:
  explicit TPageTabBar(QWidget* Parent = nullptr);
  std::function<bool()> OnChanging;
  std::function<void()> OnMouseDown;
  bool UserChange() const { return user_; }

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  bool user_ = false;
};

class TPageDesignerForm : public QWidget {
 public:
  explicit TPageDesignerForm(QWidget* MainWindow = nullptr);
  ~TPageDesignerForm() override;

  QWidget* PagePanel = nullptr;
  QTabWidget* PageControl = nullptr;
  TPageTabBar* TabBar = nullptr;
  bool ShowingPage = false;
  bool PageChanged = false;
  bool ViewChanging = false;
  // The page of the active tab (the main window's current page).
  TZefaPage* CurrentPage = nullptr;

  // Adds a tab for Page (the page-open hook's work) and answers it.
  TPageTab* OpenPage(TZefaPage* Page, int32_t PixelsPerInch = 0);
  void EditorPCChange();
  void EditorPCEnter();
  void EditorPCMouseDown();

 private:
  int lastIndex_ = -1;
};

// The one form (never shown): the one made last, or a new one on first use.
TPageDesignerForm& PageDesignerForm();
// The tab control of the page designer, when the form exists.
extern QTabWidget* PageDesignerTabs;

class TZefaPageDesigner : public TZefaProjectDesigner {
  ZF_CLASS(TZefaPageDesigner)
 public:
  void GetTitle(std::string& Title) override;
  void SelectionChanged() override {}
  void PropertiesModified() override {}
  void Enter() override {}
  void Exit() override {}
  void Dock(TZefaWidget TabSheet) override;
  void Undock() override;
};

class TZefaPageDesignerEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TZefaPageDesignerEditor)
 public:
  void PrepareViewChange(bool Value) override;
  void AfterViewChange(bool Value) override;
  void AfterReportActivate() override;
  void ShowPage(TZefaComponent* Component) override;
  void ShowControlPopup(const TPoint* ScreenPoint) override;
};

// The main window's control popup at a screen point; unset without one.
extern std::function<void(const TPoint& ScreenPoint)> ShowControlPopupProc;

// The toolbar layout's hiding step, run when a tab of another kind is shown.
extern std::function<void()> HideToolbarsProc;

// Queued under "IDE": the editor first, then the designer.
void RegisterPageDesigner();

// A palette button: ZefaName is the class it places (empty on the pointer).
class TZefaDesignButton : public QPushButton {
 public:
  explicit TZefaDesignButton(const std::string& ZefaName, QWidget* Parent = nullptr);
  std::string ZefaName;
  // Pushes down the pointer button beside this one.
  void ResetToPointer();
  // What ran on a press before the button chained itself in.
  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers)> OldMouseDown;

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  // The press and the placement decide the button's state; the release
  // of a click must not flip it back up.
  void nextCheckState() override {}

 private:
  void DesignMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift);
};

extern TZefaDesignButton* CurrentDesignButton;

}  // namespace zefa
