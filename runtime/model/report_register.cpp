#include "runtime/model/report_register.h"

#include <iterator>
#include <string>

#include "runtime/classes/translation.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/zefa_class.h"

namespace zefa {

namespace {

// Classes are looked up by name so that the data-aware texts and the
// calculation components take their places as soon as their units exist.
const char* const kPaletteClasses[] = {
    "TZefaDataText", "TZefaDataMemo",  "TZefaCalcText",  "TZefaDataMirrorSection", "TZefaRegion",        "TZefaBand",
    "TZefaDataBand", "TZefaDataCycle", "TZefaCalcOp",    "TZefaCalcTotal",         "TZefaCalcController"};
const char* const kDataModuleClasses[] = {"TZefaDataText",  "TZefaDataMemo",  "TZefaCalcText",
                                          "TZefaDataMirrorSection", "TZefaCalcOp", "TZefaCalcTotal",
                                          "TZefaCalcController"};
const char* const kLayoutModuleClasses[] = {"TZefaRegion", "TZefaBand", "TZefaDataBand", "TZefaDataCycle"};

struct Levels {
  const char* Class;
  const char* Beginner;
  const char* Intermediate;
  const char* Hidden;
};
const Levels kLevels[] = {
    {"TZefaRegion", "Height;Left;Top;Width", "Columns;ColumnSpacing", "DisplayOn;Mirror"},
    {"TZefaBand", "BandStyle;ControllerBand;Height", "AllowSplit;GroupDataView;GroupKey", "Anchor;DisplayOn;Mirror"},
    {"TZefaIterateBand", "", "KeepBodyTogether;KeepRowTogether;OrphanRows;WidowRows", ""},
    {"TZefaDataBand", "DataView", "DetailKey;MasterDataView;MasterKey;SortKey", ""},
    {"TZefaDataCycle", "DataView", "DetailKey;MasterDataView;MasterKey;SortKey", ""},
};

struct Desc {
  const char* Class;
  const char* Prop;
  const char* Text;
};

#define ZF_ORPHAN_ROWS                                                                                              \
  "Defines the minimum number of rows that must be able to print on the current page before the whole body is " \
  "moved to the next page.  A value of 0 will allow orphan rows."
#define ZF_DETAIL_KEY                                                                                               \
  "Defines the field(s) that will be used to build the detail key.  The master and detail keys are used to "      \
  "filter the records in the current dataview so that only the records that match will be printed.  The default " \
  "dataview for DetailKey is the DataView property.  There must be the same number of fields in the master and "  \
  "detail keys and multiple fields must be separated with the + character."
#define ZF_MASTER_KEY                                                                                              \
  "Defines the field(s) that will be used to build the master key.  The master and detail keys are used to "     \
  "filter the records in the current dataview so that only the records that match will be printed.  There must " \
  "be the same number of fields in the master and detail keys and multiple fields must be separated with the + " \
  "character."
#define ZF_SORT_KEY                                                                                                 \
  "Defines the fields that will be used to sort the dataview fields.  The data connection must support sorting " \
  "on the specified fields or no sorting will occur."
#define ZF_COLUMN_SPACING                                                                                     \
  "Defines the width of a buffer between each column.  The spacing will not be applied before the first or " \
  "after the last column."

const Desc kDescs[] = {
    {"TZefaRegion", "Columns",
     "Defines how many columns the region will print.  The width of each column is divided evenly across the width "
     "of the region and printing progresses from the left to the right column."},
    {"TZefaRegion", "ColumnSpacing", ZF_COLUMN_SPACING},
    {"TZefaBand", "AllowSplit",
     "Determines whether the band can be split across pages.  If AllowSplit is false, the entire band will move to "
     "the next page if there is not enough room on the current page."},
    {"TZefaBand", "BandStyle",
     "Using the Band Style Editor, defines the locations and occurrences where the band will print.  A band can be "
     "set to print multiple locations and occurrences.  The current band style setting is visible on right side of "
     "the band header in the page designer."},
    {"TZefaBand", "ControllerBand",
     "Defines the band that determines when this band prints.  In other words, this band will be act as a header "
     "or footer band for the ControllerBand depending upon the BandStyle property.  This relationship is shown "
     "visually in the page designer with a colored arrow that points towards the ControllerBand which contains a "
     "diamond shape of the same color."},
    {"TZefaBand", "DesignerHide",
     "Determines whether the band is shown in the page designer when it is not selected.  If DesignerHide is true, "
     "the band will be hidden when not selected to allow editing of a region with many large bands."},
    {"TZefaBand", "FinishNewPage",
     "Determines whether the region will continue on the next page after this band prints.  Useful for keeping "
     "report sections on separate pages from a footer band."},
    {"TZefaBand", "GroupDataView", "Defines the default dataview for the GroupKey property."},
    {"TZefaBand", "GroupKey",
     "Defines the data field(s) that make up the group key.  Bands defined as group headers or footers will print "
     "whenever the contents of the group key changes.  The group key can contain multiple fields which should be "
     "separated with + characters."},
    {"TZefaBand", "Height",
     "Defines the height of the band.  The designed height can change if there are components inside that are set "
     "to expand their parent such as the memo component."},
    {"TZefaBand", "MinHeightLeft",
     "Defines the minimum height that must remain in the region before this band will print.  If MinHeightLeft is "
     "greater than the remaining height in the region, the band will be printed on the next page."},
    {"TZefaBand", "PositionMode",
     "Defines the mode that will determine where this band prints vertically.  pmOffset and pmOverlay will print a "
     "band relative to the bottom of the previous band (the region cursor) while pmAbsolute will print the band "
     "relative to the top of the region.  pmOffset will advance the region cursor while pmOverlay and pmAbsolute "
     "will not.  See PositionValue."},
    {"TZefaBand", "PositionValue",
     "Defines a vertical offset that will applied to the band's reference point (defined by PositionMode).  "
     "Positive values will move the band down the page while negative value will move it up the page."},
    {"TZefaBand", "ReprintLocs",
     "If this band is set to reprint on new pages or columns (print occurrence in BandStyle), the style of the band "
     "that causes the reprint must be in ReprintLocs for the band to actually reprint.  By default all locations "
     "will cause a reprint."},
    {"TZefaBand", "StartNewPage",
     "If this is not the first new band to print on this page, the region will print this band on the next page.  "
     "Useful for keeping report sections on separate pages from a header band."},
    {"TZefaBand", "OnGetGroup",
     "The OnGetGroup event allows the group valuethat is calculated from the GroupDataView and GroupKey properties "
     "to be changed.  Initially, the Value parameter will contain the default text that will be printed.  A new "
     "value can be assigned if necessary.  Multiple fields in the GroupKey will be separated by a vertical bar "
     "character.|Value: string - The group value."},
    {"TZefaIterateBand", "Columns",
     "Defines how many columns the band will print.  The width of each column is divided evenly across the width of "
     "the band and printing progresses from the left to the right column before progressing to the next row."},
    {"TZefaIterateBand", "ColumnSpacing", ZF_COLUMN_SPACING},
    {"TZefaIterateBand", "KeepBodyTogether",
     "Determines whether the body of the band (from body header to body footer) will be kept on a single page.  "
     "Unless already at the top of the current page, the region will print the body of this band on the next page "
     "if it cannot all fit on the current page."},
    {"TZefaIterateBand", "KeepRowTogether",
     "Determines whether the row of the band (from row header to row footer) will be kept on a single page.  "
     "Unless already at the top of the current page, the region will print the current row of this band on the "
     "next page if it cannot all fit on the current page."},
    {"TZefaIterateBand", "MaxRows",
     "Defines the maximum number of rows that this band will print.  Useful for limiting print runs when testing or "
     "printing only a set number of records."},
    {"TZefaIterateBand", "InitToFirst",
     "Determines whether the band will initialize the dataview to the first record or start printing from the "
     "current record."},
    {"TZefaIterateBand", "OrphanRows", ZF_ORPHAN_ROWS},
    {"TZefaIterateBand", "WidowRows", ZF_ORPHAN_ROWS},
    {"TZefaDataBand", "DataView",
     "Defines the dataview that this databand will print from.  The databand will cycle through the records of the "
     "dataview until the dataview reaches the last record or MaxRows is reached."},
    {"TZefaDataBand", "DetailKey", ZF_DETAIL_KEY},
    {"TZefaDataBand", "MasterDataView", "Defines the default dataview for the MasterKey property."},
    {"TZefaDataBand", "MasterKey", ZF_MASTER_KEY},
    {"TZefaDataBand", "SortKey", ZF_SORT_KEY},
    {"TZefaDataCycle", "DataView",
     "Defines the dataview that this datacycle will print from.  The datacycle will cycle through the records of "
     "the dataview until the dataview reaches the last record or MaxRows is reached."},
    {"TZefaDataCycle", "DetailKey", ZF_DETAIL_KEY},
    {"TZefaDataCycle", "InitToFirst",
     "Determines whether the datacycle will initialize the dataview to the first record or start printing from the "
     "current record."},
    {"TZefaDataCycle", "MasterDataView", "Defines the default dataview for the MasterKey property."},
    {"TZefaDataCycle", "MasterKey", ZF_MASTER_KEY},
    {"TZefaDataCycle", "MaxRows",
     "Defines the maximum number of rows that this datacycle will print.  Useful for limiting print runs when "
     "testing or printing only a set number of records."},
    {"TZefaDataCycle", "SortKey", ZF_SORT_KEY},
};

template <size_t N>
TZefaClassList ExistingClasses(const char* const (&Names)[N]) {
  TZefaClassList list;
  for (const char* n : Names)
    if (const TClassInfo* c = FindClassInfo(n)) list.push_back(c);
  return list;
}

}  // namespace

void ReportComponentsRegister() {
  RegisterZefaGroup("Report", Trans("Report"));
  RegisterZefaComponents("Report", ExistingClasses(kPaletteClasses));
  RegisterZefaModuleClasses("ZFCsData", ExistingClasses(kDataModuleClasses));
  RegisterZefaModuleClasses("ZFCsRpt", ExistingClasses(kLayoutModuleClasses));
  for (const Levels& l : kLevels)
    if (const TClassInfo* c = FindClassInfo(l.Class))
      RegisterZefaProperties(c, l.Beginner, l.Intermediate, "", l.Hidden);
  for (const Desc& d : kDescs)
    if (const TClassInfo* c = FindClassInfo(d.Class)) SetPropDesc(c, d.Prop, Trans(d.Text));
}

void InitZFCsDataUnit() { RegisterProc("ZFCL", ReportComponentsRegister); }

}  // namespace zefa
