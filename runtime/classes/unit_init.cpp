/*
 * Starts and stops the process-wide state of the units from one static table. InitializeUnits
 * calls the start functions from the first row down, and FinalizeUnits calls the stop functions
 * from the last row up, so a unit can rely on the rows above it both while it starts and while it
 * stops. The two share one flag, which makes a repeated call do nothing until the opposite call
 * has been made.
 */
#include "runtime/classes/unit_init.h"

#include <cstddef>

namespace zefa {

// Each unit that keeps process-wide state declares its pair here and adds a
// row to the table below, at the place where it starts.
void InitFormatSettingsUnit();
void InitClassesUnit();
void InitZFDefineUnit();
void InitZFClassUnit();
void FinalizeZFClassUnit();
void InitZFItemsUnit();
void InitZFProjUnit();
void InitZFCsStdUnit();
void InitPKDefineUnit();
void FinalizePKDefineUnit();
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

namespace {

// Either function may be null when a unit has nothing to do at that end; the walks skip it.
struct UnitEntry {
  const char* name;
  void (*initialize)();
  void (*finalize)();
};

// Moving a row changes both orders. PKDefine starts before PKFontHandlers and is therefore
// finalized after it.
const UnitEntry kUnits[] = {
    {"FormatSettings", InitFormatSettingsUnit, nullptr},
    {"Classes", InitClassesUnit, nullptr},
    {"PKDefine", InitPKDefineUnit, FinalizePKDefineUnit},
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
    {"ZFClass", InitZFClassUnit, FinalizeZFClassUnit},
    {"ZFClassItems", InitZFItemsUnit, nullptr},
    {"ZFProj", InitZFProjUnit, nullptr},
    {"ZFCsStd", InitZFCsStdUnit, nullptr},
};

bool gInitialized = false;

}  // namespace

void InitializeUnits() {
  if (gInitialized) return;
  // Set before the walk, so a start function that calls back here returns at once.
  gInitialized = true;
  for (const auto& u : kUnits)
    if (u.initialize) u.initialize();
}

void FinalizeUnits() {
  if (!gInitialized) return;
  gInitialized = false;
  // The test compares before it decrements, so 19 rows give indexes 18 down to 0 without the
  // unsigned counter wrapping inside the body.
  for (std::size_t i = std::size(kUnits); i-- > 0;)
    if (kUnits[i].finalize) kUnits[i].finalize();
}

bool UnitsInitialized() { return gInitialized; }

}  // namespace zefa
