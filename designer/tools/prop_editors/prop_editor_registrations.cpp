// Which editor serves which property: one row per registration, grouped by
// the editor unit that registers it, units in start-up order. The designer
// looks the newest row up first, so a later row that also fits wins (the
// image's "FileLink" over file names in general).
#include <set>

#include "designer/tools/prop_editors/prop_editor_family.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/data_view.h"
#include "runtime/data/database.h"
#include "runtime/model/bands.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/data_mirror.h"
#include "runtime/model/image_components.h"
#include "runtime/model/iterate_band.h"
#include "runtime/model/memo_component.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_control.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_font.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa {

namespace {

// The table stores the address of this function instead of the type info itself, so a class is
// asked for its type information when its unit registers, not while the table is being set up.
template <class C>
const TTypeInfo* ClassType() {
  return C::StaticClass().TypeInfo();
}
// Gives the class that owns the property, where ClassType gives the type of the property's value.
// The result is a pointer because the registration call also takes null in this place.
template <class C>
const TClassInfo* Class() {
  return &C::StaticClass();
}
// Returns a reference, since a row always names an editor, while the component class may be left
// out through kAny.
template <class E>
const TClassInfo& Editor() {
  return E::StaticClass();
}
const TTypeInfo* TypeGraphic() { return TPersistentGraphic::StaticClass().TypeInfo(); }
// This set type is fetched by its name when its row is registered, so it has to be known under
// exactly this name by then.
const TTypeInfo* TypeBandPrintLocSet() { return FindTypeInfo("TBandPrintLocSet"); }
// Fills the component class column of rows that are not tied to one class. It is a null function
// pointer, not a function returning null, so it must be tested before the call, as
// RegisterPropEditorUnit does.
constexpr const TClassInfo* (*kAny)() = nullptr;

}  // namespace

// The size is written out and has to follow the rows: one row too many does not compile, while one
// too few leaves a blank row with null functions that the loops below would still visit.
const TPropEditorReg kPropEditorRegs[43] = {
    {"ZFPEAnch", TypeInfoZefaAnchor, kAny, "Anchor", Editor<TZefaAnchorPropertyEditor>},
    {"ZFPEData", ClassType<TZefaDatabase>, kAny, "", Editor<TZefaDatabasePropertyEditor>},
    {"ZFPEData", ClassType<TZefaBaseDataView>, kAny, "", Editor<TZefaDataViewPropertyEditor>},
    {"ZFPEData", TypeInfoZefaFieldName, kAny, "", Editor<TZefaDataFieldPropertyEditor>},
    {"ZFPEMemo", TypeInfoZefaMemoString, kAny, "", Editor<TZefaMemoPropertyEditor>},
    {"ZFPEPLst", ClassType<TZefaComponentList>, Class<TZefaReport>, "PageList", Editor<TZefaPageListPropertyEditor>},
    {"ZFPESys", TypeInfoCursor, kAny, "", Editor<TZefaCursorPropertyEditor>},
    {"ZFPESys", TypeInfoColor, kAny, "", Editor<TZefaColorPropertyEditor>},
    {"ZFPESys", TypeInfoPenStyle, kAny, "", Editor<TZefaPenStylePropertyEditor>},
    {"ZFPESys", TypeInfoZefaFillStyle, kAny, "", Editor<TZefaFillStylePropertyEditor>},
    {"ZFPESys", TypeInfoComponentName, Class<TZefaComponent>, "Name", Editor<TZefaNamePropertyEditor>},
    {"ZFPESys", ClassType<TZefaFont>, kAny, "", Editor<TZefaFontPropertyEditor>},
    {"ZFPESys", ClassType<TZefaControl>, kAny, "Mirror", Editor<TZefaMirrorPropertyEditor>},
    {"ZFPESys", ClassType<TZefaPage>, Class<TZefaPage>, "GotoPage", Editor<TZefaGotoPagePropertyEditor>},
    {"ZFPESys", TypeInfoBoolean, kAny, "Locked", Editor<TZefaLockedPropertyEditor>},
    {"ZFPESys", TypeInfoBoolean, kAny, "DevLocked", Editor<TZefaLockedPropertyEditor>},
    {"ZFPESys", TypeInfoZefaUnits, kAny, "", Editor<TZefaUnitsPropertyEditor>},
    {"ZFPEProj", TypeInfoString, Class<TZefaReport>, "Category", Editor<TZefaCategoryPropertyEditor>},
    {"ZFPEProj", ClassType<TZefaPage>, Class<TZefaReport>, "FirstPage", Editor<TZefaPagePropertyEditor>},
    {"ZFPEProj", TypeInfoZefaPaperSize, kAny, "PaperSize", Editor<TZefaPaperSizePropertyEditor>},
    {"ZFPEProj", TypeInfoZefaBin, kAny, "Bin", Editor<TZefaBinPropertyEditor>},
    {"ZFPEProj", ClassType<TZefaBaseSecurity>, kAny, "SecurityControl", Editor<TZefaSecurityPropertyEditor>},
    {"ZFPEProj", TypeInfoString, Class<TZefaProjectManager>, "AdminPassword", Editor<TZefaPasswordPropertyEditor>},
    {"ZFPEStrL", ClassType<TStrings>, kAny, "", Editor<TZefaStringsPropertyEditor>},
    {"ZFPEImg", TypeInfoString, Class<TZefaText>, "Text", Editor<TZefaTextPropertyEditor>},
    {"ZFPEImg", TypeGraphic, Class<TZefaGraphicImage>, "Image", Editor<TZefaGraphicPropertyEditor>},
    {"ZFPEImg", TypeInfoFileName, kAny, "", Editor<TZefaFileNamePropertyEditor>},
    {"ZFPEImg", TypeInfoFileName, Class<TZefaBaseImage>, "FileLink", Editor<TZefaFileLinkPropertyEditor>},
    {"ZFPEMail", ClassType<TZefaPersistentList>, Class<TZefaMemo>, "MailMergeItems", Editor<TZefaMailMergePropertyEditor>},
    {"ZFPEBand", ClassType<TZefaBandStyle>, kAny, "", Editor<TZefaBandStylePropertyEditor>},
    {"ZFPEBand", ClassType<TZefaIterateBand>, Class<TZefaBand>, "ControllerBand", Editor<TZefaControllerBandPropertyEditor>},
    {"ZFPERLoc", TypeBandPrintLocSet, Class<TZefaBand>, "ReprintLocs", Editor<TZefaReprintLocsPropertyEditor>},
    {"ZFPEDMS", ClassType<TZefaPersistentList>, Class<TZefaDataMirrorSection>, "DataMirrors", Editor<TZefaDataMirrorPropertyEditor>},
    {"ZFPECalc", ClassType<TZefaComponent>, Class<TZefaCalcText>, "Controller", Editor<TZefaControllerPropertyEditor>},
    {"ZFPECalc", ClassType<TZefaComponent>, Class<TZefaCalcTotal>, "Controller", Editor<TZefaControllerPropertyEditor>},
    {"ZFPECalc", ClassType<TZefaComponent>, Class<TZefaCalcTotal>, "Initializer", Editor<TZefaInitializerPropertyEditor>},
    {"ZFPECalc", ClassType<TZefaCalcVariable>, Class<TZefaCalcTotal>, "SrcCalcVar", Editor<TZefaCalcVarPropertyEditor>},
    {"ZFPECalc", ClassType<TZefaCalcVariable>, Class<TZefaCalcOp>, "Src1CalcVar", Editor<TZefaCalcVarPropertyEditor>},
    {"ZFPECalc", ClassType<TZefaCalcVariable>, Class<TZefaCalcOp>, "Src2CalcVar", Editor<TZefaCalcVarPropertyEditor>},
    {"ZFPECalc", TypeInfoString, Class<TZefaCalcOp>, "DestParam", Editor<TZefaDestParamPropertyEditor>},
    {"ZFPECalc", TypeInfoString, Class<TZefaCalcTotal>, "DestParam", Editor<TZefaDestParamPropertyEditor>},
    {"ZFPECalc", TypeInfoString, Class<TZefaCalcOp>, "DestPIVar", Editor<TZefaDestPIVarPropertyEditor>},
    {"ZFPECalc", TypeInfoString, Class<TZefaCalcTotal>, "DestPIVar", Editor<TZefaDestPIVarPropertyEditor>},
};

// Registers the rows of one unit in table order, which keeps a general row ahead of the special
// one that has to win over it. A name that no row carries registers nothing, and a second call for
// the same unit hands its rows over again.
void RegisterPropEditorUnit(const std::string& Unit) {
  for (const TPropEditorReg& r : kPropEditorRegs)
    if (Unit == r.Unit)
      RegisterZefaPropertyEditor(r.PropertyType(), r.ComponentClass ? r.ComponentClass() : nullptr, r.PropertyName,
                                 r.EditorClass());
}

// Gives RegisterProc one procedure per unit; the editors themselves are registered when those
// procedures run. Further calls do nothing, because the work sits in the initialiser of a static
// local, which C++ runs once.
void InitPropEditorUnits() {
  static const bool queued = [] {
    std::vector<std::string> units;
    // A row is compared with the last unit collected, not with the whole list, so the rows of a
    // unit must stay adjacent. The first four rows give ZFPEAnch and then ZFPEData once. A unit
    // split over two places would be listed twice, and each of its two procedures would register
    // all its rows.
    for (const TPropEditorReg& r : kPropEditorRegs)
      if (units.empty() || units.back() != r.Unit) units.push_back(r.Unit);
    // The procedure captures its own copy of the name, because the units vector is gone once this
    // block returns.
    for (const std::string& unit : units) RegisterProc("ZFCL", [unit] { RegisterPropEditorUnit(unit); });
    return true;
  }();
  (void)queued;
}

}  // namespace zefa
