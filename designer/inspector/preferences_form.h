// The preferences dialog: the environment, page designer, new-project
// defaults, printing and preview settings, the design-time packages and the
// keyboard shortcuts. It edits the settings in memory and stores them on OK.
#pragma once
#include <QDialog>
#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "designer/inspector/shortcuts.h"
#include "runtime/model/event_broadcasters.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace zefa {

// The colour buttons' dialog (the designer's tools install their colour
// picker): true, and Color changed, when the user chose one. Unset: the
// platform's colour dialog.
extern std::function<bool(uint32_t& Color, QWidget* Parent)> PreferencesColorProc;

class TPreferencesForm : public QDialog {
 public:
  explicit TPreferencesForm(QWidget* Parent = nullptr);
  ~TPreferencesForm() override;

  QListWidget* lboxNav = nullptr;
  QStackedWidget* PreferencesPC = nullptr;
  // Controls by the names the settings table uses ("AdminCB", "TapEdit", ...).
  template <class T>
  T* Control(const char* Name) const { return findChild<T*>(Name); }

  // Settings into the controls, and back (the latter on OK).
  void LoadControls();
  void StoreControls();
  // Shows page Index unless a capture runs.
  void ShowPage(int Index);

  // The shortcut capture: the selected grid row's entry, one or two keys.
  // ByAccelerator: the button's Alt key did it, and its digit, still down,
  // is not taken as the captured key.
  void DefineKeys(int Count, bool ByAccelerator = false);
  void ClearShortCut();
  bool Capturing() const { return capture_ != 0; }
  // Index of the table entry on the selected grid row; -1 for none.
  int SelectedEntry() const;
  bool UserLevelClicked() const { return userLevelClicked_; }

  void done(int Result) override;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  void BuildEnvironmentPage();
  void BuildDesignerPage();
  void BuildDefaultsPage();
  void BuildPrintingPage();
  void BuildPackagesPage();
  void BuildShortcutsPage();
  void FillShortcutGrid();
  void UpdateShortcutCell(int Entry);
  void FinishCapture();
  bool CaptureKey(int Key, Qt::KeyboardModifiers Mods, bool Release, bool Pressed = true);
  void ColorClick(int Tag);
  void PackageSelected();
  // The package chosen in the list (selected, not merely current), or none.
  QListWidgetItem* ChosenPackageItem();
  QPushButton* colorButtons_[5] = {};
  uint32_t colors_[5] = {};
  int capture_ = 0;  // 0 none, 1 the first key, 2 the second
  bool twoKeys_ = false;
  int ignoreKey_ = 0;
  int entry_ = -1;
  int capturePage_ = -1;
  // The shortcuts as they were on opening, for Cancel: value name, keys.
  struct TKeptShortCut {
    std::string ValueName;
    TShortCut First, Second;
  };
  std::vector<TKeptShortCut> keptShortCuts_;
  bool keptShortCutsChanged_ = false;
  void RestoreShortCuts();
  bool userLevelClicked_ = false;
  // The packages' files as the dialog opened: only a different list at OK
  // asks for a restart.
  std::vector<std::string> packagesAtStart_;
  bool defaultsNote_ = false, languageNote_ = false;
  bool loading_ = false;
};

// Opens the dialog modally; after it the page canvas's grid takes the grid
// colour, and a user-level click rebuilds the property rows.
void ShowPreferences(QWidget* Parent);
// The language files beside the program are looked for once and kept; the
// next dialog looks again after this (a new start of the designer's library).
void ForgetLanguageList();

class TPreferencesProjectEditor : public TZefaMasterProjectEditor {
  ZF_CLASS(TPreferencesProjectEditor)
 public:
  // The main window's own Edit item opens the dialog: nothing is merged.
  void MergeMenu(TZefaMenu*) override {}
};

void RegisterPreferences();

namespace designer {
struct TZefaPackageReg;
}
// The components a package registered, as class name + " (" + group + ")"
// with their palette picture, or its script functions, as name + " (" +
// module + ")"; sorted without case.
struct TPackageItem {
  std::string Text;
  QImage Picture;
};
std::vector<TPackageItem> PackageItems(const designer::TZefaPackageReg* Package, bool Functions);
std::vector<std::string> PackageItemNames(const designer::TZefaPackageReg* Package, bool Functions);
// The "Components" and "Functions" dialogs of the Packages page, the first
// item selected. Shown, when given, runs in place of the modal loop (tests).
void ShowPackageItems(QWidget* Parent, const designer::TZefaPackageReg* Package, bool Functions,
                      const std::function<void(QDialog&)>& Shown = nullptr);

}  // namespace zefa
