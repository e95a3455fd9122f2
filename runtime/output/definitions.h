// Output definitions shared by the whole output engine and much of the object
// model: the translation hook, the engine's exception, paper sizes, shades,
// the engine's base component, the busy-cursor stack and the enumerations of
// published properties (their ordinals are streamed: keep the order).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "runtime/classes/component.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/type_registry.h"

namespace zefa {

class TStream;
class TBitmap;

// ---- Translation -----------------------------------------------------------

using TTransFunc = std::string (*)(const std::string&);
// Returns its text unchanged: what `Trans` holds until a translation is installed.
std::string DefaultTrans(const std::string& Text);
// The translation hook: every text the system shows or raises passes through
// it. Whatever is installed must answer every text (empty ones too) and never throw.
extern TTransFunc TransHook;
inline std::string Trans(const std::string& Text) { return TransHook(Text); }
// The Windows character set in which translated texts are shown.
extern uint8_t TransCharset;

// Items of a form as `FormTrans` sees them: its direct components, each with
// the four properties it may have.
class ITranslatable {
 public:
  virtual ~ITranslatable() = default;
  virtual bool HasFont() const { return false; }  // a `Font` of exactly the font class
  virtual void SetFontCharset(uint8_t) {}
  virtual bool HasCaption() const { return false; }
  virtual std::string Caption() const { return {}; }
  virtual void SetCaption(const std::string&) {}
  virtual bool HasHint() const { return false; }
  virtual std::string Hint() const { return {}; }
  virtual void SetHint(const std::string&) {}
  virtual bool HasItems() const { return false; }  // `Items` of exactly the string-list class
  virtual std::vector<std::string> Items() const { return {}; }
  virtual void SetItems(const std::vector<std::string>&) {}
};

class ITranslatableForm {
 public:
  virtual ~ITranslatableForm() = default;
  virtual void SetFontCharset(uint8_t Charset) = 0;
  // The form's own components in the order of its component list (not
  // descending into components that own components of their own).
  virtual std::vector<ITranslatable*> Components() = 0;
};

void FormTrans(ITranslatableForm& Form);

// ---- Errors ----------------------------------------------------------------

// Raises EPrintwick with the message as given (callers translate first).
[[noreturn]] void RaiseError(const std::string& Msg);

// ---- Paper sizes -----------------------------------------------------------

struct TPaperSizeName {
  const char* Name;
  int32_t PaperSize;  // Windows paper number
  double Width;       // portrait, inches; 0 without a fixed size
  double Height;
};
constexpr int kPaperSizeCount = 43;
extern const TPaperSizeName PaperSizeName[kPaperSizeCount];
// First row holding the paper number, or null.
const TPaperSizeName* FindPaperSize(int32_t PaperSize);
const TPaperSizeName* FindPaperSizeByName(const std::string& Name);

// ---- Colours ---------------------------------------------------------------

// The colour at Percent over white (percent above 100 counts as 100).
TColor ShadeToColor(TColor Color, uint8_t Percent);

// ---- Base classes ----------------------------------------------------------

// Publishes `Version`, which always reads "4.09b (VCL5)": whatever a stream
// or a caller writes to it is ignored.
class TPKComponent : public TComponent {
  ZF_CLASS(TPKComponent)
 public:
  explicit TPKComponent(TComponent* AOwner) : TComponent(AOwner) {}
  std::string Version() const { return "4.09b (VCL5)"; }
  void SetVersion(const std::string&) {}
};

class TPKStringObject : public TObject {
 public:
  explicit TPKStringObject(const std::string& AValue) : Value(AValue) {}
  std::string Value;
};

// Screen cursor values of the class library.
enum : int16_t { crDefault = 0, crArrow = -2, crHourGlass = -11 };

// The busy-cursor stack.
class TPKCursor : public TObject {
 public:
  void Push(int16_t Cursor);
  void Busy() { Push(crHourGlass); }
  void Restore();
  int Depth() const { return static_cast<int>(stack_.size()); }

 private:
  std::vector<int16_t> stack_;
};
TPKCursor& ScreenCursor();

// Shows the hourglass while it lives and puts back the screen cursor it found.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  int16_t saved_;
};

// ---- Enumerations ----------------------------------------------------------

enum TPrintJustify : uint8_t { pjCenter, pjLeft, pjRight, pjBlock };
enum TPrintUnits : uint8_t { unInch, unMM, unCM, unPoint, unUser };
// Units per inch of a fixed unit; unUser has none and leaves Factor as it is.
void ApplyPrintUnits(TPrintUnits Units, double& Factor);
// The fixed unit whose factor is exactly Factor, else unUser.
TPrintUnits PrintUnitsOfFactor(double Factor);
enum TLineHeightMethod : uint8_t { lhmLinesPerInch, lhmFont, lhmUser };
enum TBKMode : uint8_t { bkTransparent, bkOpaque };
enum TOrientation : uint8_t { poPortrait, poLandScape, poDefault };
enum TStreamMode : uint8_t { smMemory, smFile, smUser, smTempFile };
enum TReportDest : uint8_t { rdPreview, rdPrinter, rdFile };
enum TSystemSetup : uint8_t {
  ssAllowSetup, ssAllowCopies, ssAllowCollate, ssAllowDuplex, ssAllowDestPreview,
  ssAllowDestPrinter, ssAllowDestFile, ssAllowPrinterSetup, ssAllowPreviewSetup
};
using TSystemSetups = uint16_t;  // bit n = TSystemSetup n
enum TSystemOption : uint8_t { soUseFiler, soWaitForOK, soShowStatus, soAllowPrintFromPreview, soPreviewModal, soNoGenerate };
using TSystemOptions = uint8_t;  // bit n = TSystemOption n
enum TAccuracyMethod : uint8_t { amPositioning, amAppearance };
enum TMarginMethod : uint8_t { mmScaled, mmFixed };
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TRulerType : uint8_t { rtNone, rtHorizCm, rtVertCm, rtBothCm, rtHorizIn, rtVertIn, rtBothIn };
enum TPKDataType : uint8_t {
  dtString, dtInteger, dtBoolean, dtFloat, dtCurrency, dtBCD, dtDate, dtTime, dtDateTime,
  dtBlob, dtMemo, dtGraphic, dtInt64
};

using TPrintPageEvent = std::function<bool(TObject* Sender, int& PageNum)>;
using TDecodeImageEvent =
    std::function<void(TObject* Sender, TStream* ImageStream, const std::string& ImageType, TBitmap* Bitmap)>;

}  // namespace zefa
