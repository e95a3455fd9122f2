// What the designer takes from the runtime: design-time colours, enabling
// controls, merging menus by group index, the optional message dialog and
// the placement of tool windows in the settings store.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace zefa {

inline TColor ModColor(TColor Color) { return Color; }

// What EnableControls needs of a control: its enabled state and, for a
// windowed control, its children.
class IZefaEnableControl {
 public:
  virtual ~IZefaEnableControl() = default;
  virtual void SetEnabled(bool Value) = 0;
  virtual bool IsWindowed() const { return false; }
  virtual std::vector<IZefaEnableControl*> ChildControls() const { return {}; }
};
// Sets Enabled of each control and of every child of a windowed one, at every
// depth.
void EnableControls(bool Enabled, const std::vector<IZefaEnableControl*>& Controls);

// A menu item of the designer's menus, as merging sees it. Images is an
// opaque image-list handle (null for none).
struct TZefaMenuItem {
  std::string Caption;
  uint8_t GroupIndex = 0;
  const void* SubMenuImages = nullptr;
  void* Tag = nullptr;  // the view's own item, for the thin Qt layer
  std::vector<std::unique_ptr<TZefaMenuItem>> Items;

  TZefaMenuItem* Add(std::string Caption, uint8_t GroupIndex = 0);
};

struct TZefaMenu {
  const void* Images = nullptr;
  TZefaMenuItem Items;  // the top items are Items.Items
};

// Moves Source's items into Target by group index (group 0 appended; same
// group and caption merged recursively; otherwise inserted before the first
// item of a higher group, or of the same group whose caption sorts after;
// an item that finds no place is dropped). Source is left empty.
void MergeItems(TZefaMenuItem& Target, TZefaMenuItem& Source);
// Gives Menu's items without sub-menu images Menu's image list, then merges
// Menu's top items into MainMenu's.
void MergeMainMenu(TZefaMenu& MainMenu, TZefaMenu& Menu);

// The optional message dialog, as a model that a view shows.
struct TOptionalDialog {
  // Form bounds in pixels (96 per inch).
  int Left = 341, Top = 179, Width = 336, Height = 121;
  std::string FormCaption;  // the caption argument when given, else "Message Dialog"
  std::string Message;      // wrapped
  std::string CheckCaption; // "Show this Message Next Time"
  std::string ButtonCaption;  // "&OK"
  bool Checked = true;
  // Label bounds inside the form and the OK button's left.
  int LabelWidth = 0, LabelHeight = 0;
  int ButtonLeft = 0;
  int LineCount = 1, LongestLineWidth = 0, LineHeight = 0;
};

// Shows the dialog modally and lets the user change Checked. The default
// answers at once without showing anything (so nothing blocks headless);
// the designer installs a Qt one, tests a recording fake.
class IOptionalDialogService {
 public:
  virtual ~IOptionalDialogService() = default;
  virtual void ShowModal(void* Owner, TOptionalDialog& Dialog) = 0;
  // Width in pixels of a line of the message in 8-point Arial (font height
  // -11 at 96 dpi) and the line height. The default measures with the font
  // service.
  virtual int TextWidth(const std::string& Line);
  virtual int TextHeight();
};
IOptionalDialogService& OptionalDialogService();
// Installs s (owned) and returns the previous one; null puts the default back.
std::unique_ptr<IOptionalDialogService> InstallOptionalDialogService(
    std::unique_ptr<IOptionalDialogService> s);

// Breaks Message into lines of at most 80 characters at blanks (carriage
// returns); a stretch without a blank is left unbroken.
std::string WrapOptionalMessage(std::string Message);

// Shows Message unless the user turned it off before; the answer is kept
// under the dialogs' settings key as ValueName ("1" shown, "0" not). Returns
// whether the box "show next time" is checked at the end (False at once
// when the message is turned off or the key cannot be opened).
bool ShowOptionalDialog(void* Owner, const std::string& Caption, const std::string& Message,
                        const std::string& ValueName);

// Settings key of the dialogs and tool windows.
inline constexpr const char* kZefaDialogsKey = "\\Software\\Tolvane Designs\\Zefa4\\Dialogs\\";

enum class TZefaFormPosition : uint8_t { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly,
                                   poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum class TZefaFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow,
                                      bsSizeToolWin };

// What the placement helpers need of a dialog or tool window.
class IZefaToolWindow {
 public:
  virtual ~IZefaToolWindow() = default;
  virtual std::string Name() const = 0;
  virtual TZefaFormBorderStyle BorderStyle() const = 0;
  virtual void SetPosition(TZefaFormPosition Value) = 0;
  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetLeft(int Value) = 0;
  virtual void SetTop(int Value) = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;
};

void PrepareToolWin(IZefaToolWindow& Form);
void SaveToolWin(IZefaToolWindow& Form);
// A stored value that is not a number is ignored (the form keeps that value).
void RestoreToolWin(IZefaToolWindow& Form);

}  // namespace zefa
