/*
 * Binds the start and clean-up functions of the library's units into one constant table and hands
 * that table to a single shared runner. The three public functions at the end hold no state of
 * their own: each goes through Runner(), so what one call starts, the other two see. Nothing
 * starts merely because the program loads; the first of these calls creates the runner, and
 * InitializeUnits sets the units going.
 */
#include "runtime/units.h"

#include "runtime/classes/unit_runner.h"

namespace zefa {

// The start-up table of the runtime library: every unit that keeps
// process-wide state declares its pair here and adds a row to the table
// below, at the place where it starts.
void InitFormatSettingsUnit();
void InitClassesUnit();
void InitZFDefineUnit();
void DefineZefaComponentProps();
void DefineZefaControlProps();
void InitZFClassUnit();
void FinalizeZFClassUnit();
void InitZFItemsUnit();
void InitZFProjUnit();
void InitZFCsStdUnit();
void InitZFCsMemoUnit();
void DefineBandProps();
void DefineIterateBandProps();
void DefineDataBandProps();
void InitZFCsDataUnit();
void DefineCalcComponentProps();
void InitDataMirrorUnit();
void InitZFCsDrawUnit();
void InitZFCsBarsUnit();
void InitZFToolEventsUnit();
void InitZFDataFieldUnit();
void InitZFDataUnit();
void InitZFSecurityUnit();
void InitZFDirectDataViewUnit();
void FinalizeZFDirectDataViewUnit();
void FinalizeILRegisterUnit();
void InitZFDatabaseUnit();
void InitZFSQLDataViewUnit();
// Rows, not declarations, carry the order: this function is declared after most of the ZF ones,
// yet its row is the third.
void InitPKDefineUnit();
void InitTranslationUnit();
void InitCursorStackUnit();
void FinalizeCursorStackUnit();
void InitFontHandlersUnit();
void FinalizeFontHandlersUnit();
void InitPKTFUnit();
void FinalizePKTFUnit();
void InitPKRenderUnit();
void InitPKRenderPDFUnit();
void InitPKRenderHTMLUnit();
void InitPKSystemUnit();
void FinalizePKSystemUnit();
void FinalizePKDeviceUnit();
void InitQDSystemUnit();
void InitQDCursorUnit();
void FinalizeQDCursorUnit();
void FinalizeQDStreamUnit();
void FinalizeQDStringsUnit();
void InitZFLEModUnit();
void InitZFLDCompUnit();
void InitZFLESysUnit();

namespace {

// Each row gives a name, a start function and a clean-up function, with nullptr where the unit has
// no such step. PKDevice, QDZFStream, QDZFStrings and ILRegister have only a clean-up. Moving a
// row shifts both its start and its clean-up relative to the other units, so check what the unit
// relies on in both directions.
const TUnitEntry kUnits[] = {
    {"FormatSettings", InitFormatSettingsUnit, nullptr},
    {"Classes", InitClassesUnit, nullptr},
    {"PKDefine", InitPKDefineUnit, nullptr},
    {"Translation", InitTranslationUnit, nullptr},
    {"PKCursor", InitCursorStackUnit, FinalizeCursorStackUnit},
    {"PKFontHandlers", InitFontHandlersUnit, FinalizeFontHandlersUnit},
    {"PKDevice", nullptr, FinalizePKDeviceUnit},
    {"PKPKTF", InitPKTFUnit, FinalizePKTFUnit},
    {"PKRender", InitPKRenderUnit, nullptr},
    {"PKRender_PDF", InitPKRenderPDFUnit, nullptr},
    {"PKRender_HTML", InitPKRenderHTMLUnit, nullptr},
    {"PKSystem", InitPKSystemUnit, FinalizePKSystemUnit},
    {"QDZFSystem", InitQDSystemUnit, nullptr},
    {"QDZFCursor", InitQDCursorUnit, FinalizeQDCursorUnit},
    {"QDZFStream", nullptr, FinalizeQDStreamUnit},
    {"QDZFStrings", nullptr, FinalizeQDStringsUnit},
    {"ZFDefine", InitZFDefineUnit, nullptr},
    {"ZFComponent", DefineZefaComponentProps, nullptr},
    {"ZFControl", DefineZefaControlProps, nullptr},
    {"ZFClass", InitZFClassUnit, FinalizeZFClassUnit},
    {"ZFClassItems", InitZFItemsUnit, nullptr},
    {"ZFProj", InitZFProjUnit, nullptr},
    {"ZFToolEvents", InitZFToolEventsUnit, nullptr},
    {"ZFDataField", InitZFDataFieldUnit, nullptr},
    {"ZFData", InitZFDataUnit, nullptr},
    {"ZFSecurity", InitZFSecurityUnit, nullptr},
    {"ZFDirectDataView", InitZFDirectDataViewUnit, FinalizeZFDirectDataViewUnit},
    {"ILRegister", nullptr, FinalizeILRegisterUnit},
    {"ZFDatabase", InitZFDatabaseUnit, nullptr},
    {"ZFSQLDataView", InitZFSQLDataViewUnit, nullptr},
    {"ZFCsStd", InitZFCsStdUnit, nullptr},
    {"ZFCsMemo", InitZFCsMemoUnit, nullptr},
    {"ZFCsRpt", DefineBandProps, nullptr},
    {"ZFIterateBand", DefineIterateBandProps, nullptr},
    {"ZFDataBand", DefineDataBandProps, nullptr},
    {"ZFCalcComponents", DefineCalcComponentProps, nullptr},
    {"ZFDataMirror", InitDataMirrorUnit, nullptr},
    {"ZFCsData", InitZFCsDataUnit, nullptr},
    {"ZFCsDraw", InitZFCsDrawUnit, nullptr},
    {"ZFCsBars", InitZFCsBarsUnit, nullptr},
    {"ZFLEMod", InitZFLEModUnit, nullptr},
    {"ZFLDComp", InitZFLDCompUnit, nullptr},
    {"ZFLESys", InitZFLESysUnit, nullptr},
};

// The function-local static is built on the first call, so code that runs during static
// initialisation elsewhere cannot meet a runner that is not yet constructed. Later calls return
// the same object.
TUnitRunner& Runner() {
  static TUnitRunner runner(kUnits);
  return runner;
}

}  // namespace

void InitializeUnits() { Runner().Initialize(); }

// Reverse order makes FinalizeILRegisterUnit the first clean-up function to run and
// FinalizeCursorStackUnit the last.
void FinalizeUnits() { Runner().Finalize(); }

bool UnitsInitialized() { return Runner().Initialized(); }

}  // namespace zefa
