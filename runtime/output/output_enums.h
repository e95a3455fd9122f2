// The enumerations of the output engine's published properties and its event
// types. Their ordinals are streamed: keep the order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace zefa {

class TObject;
class TStream;
class TBitmap;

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
