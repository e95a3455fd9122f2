// Small helpers shared by the object model, the data layer, the script
// compiler and the designer: tolerant float comparison of positions (inches),
// point and rectangle records, name and word-list helpers, locale-aware number
// conversion, the runtime's exception, a pointer stack, menu merging by group
// index, the optional message dialog and the placement of tool windows in the
// settings store.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format_settings.h"

namespace zefa {

class TObject;
class TComponent;
class TStringList;

// ---- Float comparison ------------------------------------------------------
// Positions compare with a tolerance of 0.0001 (inches, or whatever unit both
// operands share). FGT/FLT add the tolerance to one side instead of
// subtracting: in double, 1.0001 - 1.0 is just below 0.0001, so a literal
// difference test would call FGT(1.0001, 1.0) false.
constexpr double kZefaTolerance = 0.0001;

inline bool FEQ(double A, double B) { return (A > B ? A - B : B - A) <= kZefaTolerance; }
inline bool FNE(double A, double B) { return !FEQ(A, B); }
inline bool FGT(double A, double B) { return A >= B + kZefaTolerance; }
inline bool FLE(double A, double B) { return !FGT(A, B); }
inline bool FLT(double A, double B) { return A + kZefaTolerance <= B; }
inline bool FGE(double A, double B) { return !FLT(A, B); }

inline int32_t MinI(int32_t A, int32_t B) { return A < B ? A : B; }
inline int32_t MaxI(int32_t A, int32_t B) { return A > B ? A : B; }
// Ties (and NaN) give the first argument.
inline double MinF(double A, double B) { return A > B ? B : A; }
inline double MaxF(double A, double B) { return A < B ? B : A; }

// ---- Geometry (inches) -----------------------------------------------------
struct TZefaPoint {
  double X = 0;
  double Y = 0;
  bool operator==(const TZefaPoint&) const = default;
};

struct TZefaRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  bool operator==(const TZefaRect&) const = default;
};

inline TZefaRect ZefaRect(double Left, double Top, double Right, double Bottom) {
  return TZefaRect{Left, Top, Right, Bottom};
}
inline TZefaPoint ZefaPoint(double X, double Y) { return TZefaPoint{X, Y}; }

// Edges included, with the tolerance.
bool PointInRect(const TZefaRect& Rect, const TZefaPoint& Point);
// Result is always set; true when it is not empty (touching edges count).
bool RectIntersect(TZefaRect& Result, const TZefaRect& R1, const TZefaRect& R2);

// ---- Strings and names -----------------------------------------------------
// Case-insensitive equality of UTF-8 texts (simple case folding); an empty
// text equals only an empty text.
bool SameStr(std::string_view A, std::string_view B);
// Cuts the first word off S at the first character of Delims that is not
// inside "<...>". Delim receives that character, or '\0' when there is none
// (the word is then all of S, and S becomes empty). Word and rest are trimmed.
std::string CutWord(std::string& S, char& Delim, std::string_view Delims);
// Removes each "<" and the ">" that closes it; the text between remains.
std::string StripBrackets(std::string_view S);
// "<" + S + ">" unless S is empty, starts with "<" or is all A-Z a-z 0-9 _.
std::string BracketName(std::string_view S);
// When S starts with Quote: the quoted text (a doubled Quote stands for one),
// S keeps the trimmed rest after the closing Quote (empty when none closes).
// Otherwise "" and S unchanged.
std::string ExtractQuoted(std::string& S, char Quote);
// 1-based position of Word in a list of backquote-prefixed words ("`A`B`C"),
// matched as a whole word, case sensitive; 0 when absent.
int WordIndex(std::string_view Word, std::string_view List);
// The digits of S, the first decimal separator and a leading "-".
std::string NumbersOnly(std::string_view S, const TFormatSettings& Settings = FormatSettings());

// Fixed notation with 15 significant digits and Digits decimals; with "." as
// separator, trailing zeros and then a trailing "." are dropped. A non-finite
// value gives "NAN", "INF" or "-INF".
std::string Flt2Str(double Value, uint8_t Digits, const TFormatSettings& Settings = FormatSettings());
// Accepts "." and the locale's decimal separator. Default for anything that
// does not convert, for "nan"/"inf" texts and for values beyond double range.
double StrToFloatDef(std::string_view S, double Default,
                     const TFormatSettings& Settings = FormatSettings());

// Currency: a 64-bit count of ten-thousandths (four fixed decimals).
struct Currency {
  int64_t Value = 0;  // units of 0.0001
  static Currency FromDouble(double d);
  double ToDouble() const { return static_cast<double>(Value) / 10000.0; }
  bool operator==(const Currency&) const = default;
};
// The class library's text conversions; they raise EConvertError.
double StrToFloat(std::string_view S, const TFormatSettings& Settings = FormatSettings());
Currency StrToCurr(std::string_view S, const TFormatSettings& Settings = FormatSettings());
// Date in the order of ShortDateFormat with DateSeparator, optionally
// followed by a time "h[:n[:s[.zzz]]]" with AM/PM; or a time alone.
TDateTime StrToDateTime(std::string_view S, const TFormatSettings& Settings = FormatSettings());
Currency StrToCurrDef(std::string_view S, Currency Default,
                      const TFormatSettings& Settings = FormatSettings());
TDateTime StrToDateTimeDef(std::string_view S, TDateTime Default,
                           const TFormatSettings& Settings = FormatSettings());

// Zig-zag mapping of 32-bit integers: 0, -1, 1, -2, ... to 0, 1, 2, 3, ...
// A bijection over the full range (computed without signed overflow).
uint32_t EncodeSigned(int32_t V);
int32_t DecodeSigned(uint32_t U);

// ---- Lists -----------------------------------------------------------------
// Frees every non-null entry, then empties the list. A null list is ignored.
void ClearObjectList(std::vector<TObject*>* List);
// The same for the objects of a string list.
void ClearStringList(TStringList* List);
void CopyComponentList(const std::vector<TComponent*>& Source, std::vector<TComponent*>& Dest);

// A stack of untyped pointers; the top is the last entry.
class TZefaStackList {
 public:
  bool IsEmpty() const { return items_.empty(); }
  int Count() const { return static_cast<int>(items_.size()); }
  void Push(void* P) { items_.push_back(P); }
  void* Peek() const { return items_.empty() ? nullptr : items_.back(); }
  void* Pop();
  // The entry N places below the top (0 is the top); null when N is not
  // below the count or negative.
  void* PeekAt(int N) const;
  void Clear() { items_.clear(); }

 private:
  std::vector<void*> items_;
};

// ---- Errors and aborting ---------------------------------------------------
// The runtime's error (format errors of the object model and the like).
ZF_DECLARE_EXCEPTION(EZefaException, Exception)

// Raises EZefaException with Msg (callers translate it first).
[[noreturn]] void ZefaError(const std::string& Msg);

// Finds the report engine behind a component (its project's base report),
// calls that engine's Abort and answers true; false when there is none. The
// project code installs it; unset, AbortReport does nothing.
using TAbortReportProc = bool (*)(TComponent* Component);
extern TAbortReportProc AbortReportProc;
// Aborts the report that Component's project runs, then raises EAbort; does
// nothing when Component has no running engine.
void AbortReport(TComponent* Component);

inline TColor ModColor(TColor Color) { return Color; }

// ---- Designer helpers ------------------------------------------------------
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
