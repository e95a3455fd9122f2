/*
 * Describes the report components to the design environment through static tables of class names,
 * property levels and help texts, which are walked at registration. InitZFCsDataUnit passes
 * ReportComponentsRegister to RegisterProc. When it runs, that function installs two
 * control-creation hooks, registers the component group with its classes and modules, then applies
 * the two property tables. The tables hold class names as strings, and FindClassInfo resolves them
 * during the run, so a name it cannot find is left out without stopping the remaining work. What
 * gets registered therefore depends on which classes are known at that moment.
 */
#include "runtime/model/report_register.h"

#include <iterator>
#include <string>

#include "runtime/classes/translation.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/zefa_class.h"

namespace zefa {

namespace {

// Classes are looked up by name so that the data-aware texts and the
// calculation components take their places as soon as their units exist.
const char* const kPaletteClasses[] = {
    "TZefaDataText", "TZefaDataMemo",  "TZefaCalcText",  "TZefaDataMirrorSection", "TZefaRegion",        "TZefaBand",
    "TZefaDataBand", "TZefaDataCycle", "TZefaCalcOp",    "TZefaCalcTotal",         "TZefaCalcController"};
// Classes registered under the module name "ZFCsData". Together with kLayoutModuleClasses this
// list splits kPaletteClasses exactly: seven names here and four there make up the eleven of the
// palette, with none in both. A class added to the palette needs an entry in one of the two as
// well, or this code gives it no module.
const char* const kDataModuleClasses[] = {"TZefaDataText",  "TZefaDataMemo",  "TZefaCalcText",
                                          "TZefaDataMirrorSection", "TZefaCalcOp", "TZefaCalcTotal",
                                          "TZefaCalcController"};
// Classes registered under "ZFCsRpt", the remaining four of the palette. TZefaIterateBand is
// absent here and from the palette although both property tables have rows for it, so it receives
// levels and descriptions without being offered as a component.
const char* const kLayoutModuleClasses[] = {"TZefaRegion", "TZefaBand", "TZefaDataBand", "TZefaDataCycle"};

// One row of property levels for a class. All four members have the same type and rows are filled
// by position, so swapping two lists still compiles and would quietly register properties at the
// wrong level. Keep the order class, beginner, intermediate, hidden.
struct Levels {
  // Key for FindClassInfo. It must match the registered class name, since a row whose lookup
  // yields null is skipped whole, with no message from this code.
  const char* Class;
  // Property names joined by semicolons in a single string, passed on unsplit. An empty string
  // means the row adds nothing at this level, as for TZefaIterateBand, whose four listed
  // properties are all intermediate.
  const char* Beginner;
  const char* Intermediate;
  // Passed as the last argument of RegisterZefaProperties, after a level that is left empty for
  // all rows. Rows with nothing to hide use an empty string rather than null, so the callee gets a
  // valid pointer for every list.
  const char* Hidden;
};
// Thirteen rows: the eleven palette classes plus TZefaCalcVariable and TZefaIterateBand. The
// property names are plain text that the compiler cannot check against the classes, so renaming a
// property means searching this table and kDescs too. The two tables are independent: TZefaRegion
// lists Left and Top here without a description there, while MaxRows is described there without a
// level here. The array takes its size from its rows, so adding one needs no count to be changed.
const Levels kLevels[] = {
    {"TZefaDataText", "DataField;DataView", "LookupDataView;LookupField;LookupDisplay", "Text"},
    {"TZefaDataMemo", "DataField;DataView", "ContainsRTF", "Text"},
    {"TZefaCalcText", "CalcType;Controller;DataView;DataField;DisplayFormat",
     "CountBlanks;CountValue;DisplayType;Initializer;RunningTotal", "Text"},
    {"TZefaCalcVariable", "DestParam;DisplayFormat", "DisplayType;DestPIVar", ""},
    {"TZefaCalcOp",
     "Operator;Src1CalcVar;Src1DataField;Src1DataView;Src1Value;Src2CalcVar;Src2DataField;Src2DataView;Src2Value;",
     "Src1Function;Src2Function", ""},
    {"TZefaCalcTotal", "CalcType;Controller;DataView;DataField;DisplayFormat",
     "CountBlanks;CountValue;Initializer;RunningTotal", ""},
    {"TZefaCalcController", "InitValue", "InitCalcVar;InitDataField", ""},
    {"TZefaDataMirrorSection", "DataField;DataView;DataMirrors", "CompareCase", ""},
    {"TZefaRegion", "Height;Left;Top;Width", "Columns;ColumnSpacing", "DisplayOn;Mirror"},
    {"TZefaBand", "BandStyle;ControllerBand;Height", "AllowSplit;GroupDataView;GroupKey", "Anchor;DisplayOn;Mirror"},
    {"TZefaIterateBand", "", "KeepBodyTogether;KeepRowTogether;OrphanRows;WidowRows", ""},
    {"TZefaDataBand", "DataView", "DetailKey;MasterDataView;MasterKey;SortKey", ""},
    {"TZefaDataCycle", "DataView", "DetailKey;MasterDataView;MasterKey;SortKey", ""},
};

// One help text for one property or event of a class, keyed by the pair Class and Prop. As in
// Levels, the members share a type and are filled by position, so a swapped pair would compile and
// attach the text to the wrong name.
struct Desc {
  const char* Class;
  // Name of a property or an event. Events go through the same path as properties: "OnCalcValue"
  // is handed to SetPropDesc just like "CalcType".
  const char* Prop;
  // Source text, translated when it is registered rather than stored translated. In event rows a
  // vertical bar ends the description, and what follows gives the parameter as name, type and
  // meaning, for instance "|Value: string - The group value." Keep that shape when adding an
  // event, and keep a literal bar out of ordinary descriptions.
  const char* Text;
};

// Adjacent string literals are joined by the compiler with nothing between them, so each piece
// that continues on the next line has to end with its own space. Dropping the one after "body is"
// would show the user "ismoved". The same holds for the other text macros and for the split texts
// in kDescs.
#define ZF_ORPHAN_ROWS                                                                                              \
  "Defines the minimum number of rows that must be able to print on the current page before the whole body is " \
  "moved to the next page.  A value of 0 will allow orphan rows."
// Shared by TZefaDataBand and TZefaDataCycle, so an edit changes the help of both. The text states
// a rule the user must follow: a master key of two fields, written as A+B, needs a detail key of
// two fields as well.
#define ZF_DETAIL_KEY                                                                                               \
  "Defines the field(s) that will be used to build the detail key.  The master and detail keys are used to "      \
  "filter the records in the current dataview so that only the records that match will be printed.  The default " \
  "dataview for DetailKey is the DataView property.  There must be the same number of fields in the master and "  \
  "detail keys and multiple fields must be separated with the + character."
// Also shared by TZefaDataBand and TZefaDataCycle. It differs from the detail text in leaving out
// the default dataview, which is covered by the separate MasterDataView row of each class. The
// rule on equal field counts appears in both macros, so change the two together.
#define ZF_MASTER_KEY                                                                                              \
  "Defines the field(s) that will be used to build the master key.  The master and detail keys are used to "     \
  "filter the records in the current dataview so that only the records that match will be printed.  There must " \
  "be the same number of fields in the master and detail keys and multiple fields must be separated with the + " \
  "character."
// Used for SortKey of both TZefaDataBand and TZefaDataCycle. It warns that sorting depends on the
// data connection: where the connection cannot sort on the given fields, the records are left
// unsorted.
#define ZF_SORT_KEY                                                                                                 \
  "Defines the fields that will be used to sort the dataview fields.  The data connection must support sorting " \
  "on the specified fields or no sorting will occur."
// Used for TZefaRegion and TZefaIterateBand, the two classes with a Columns row. The spacing lies
// between columns only, so by this description three columns have two gaps and a single column has
// none.
#define ZF_COLUMN_SPACING                                                                                     \
  "Defines the width of a buffer between each column.  The spacing will not be applied before the first or " \
  "after the last column."

// Rows are grouped by class for reading only, as each one names its class and is looked up on its
// own. Several texts spell out which property wins when more than one is set: InitCalcVar comes
// before InitDataField, which comes before InitValue. If the calculation components change such an
// order, the wording has to follow. TZefaDataCycle has its own InitToFirst and MaxRows rows,
// whereas TZefaDataBand has none and the band versions stand under TZefaIterateBand.
const Desc kDescs[] = {
    // Data texts, calculations and data mirrors.
    {"TZefaDataText", "Truncate",
     "Determines whether the text is truncated or printed completely, regardless of the designed width. If a "
     "report variable such as Report.TotalPages is being printed, Truncate should be set to false to prevent "
     "the report variable token from being truncated."},
    {"TZefaDataText", "DataField",
     "Defines the data field to print. Using the Data Text Editor, any combination of data fields, report "
     "variables, project parameters or string constants (delimited by \" or ' quotes) can be defined."},
    {"TZefaDataText", "DataView",
     "Defines the default dataview that will be used for the DataField property."},
    {"TZefaDataText", "LookupDataView",
     "Defines the default dataview that will be used for the LookupField and LookupDisplay properties."},
    {"TZefaDataText", "LookupField",
     "Defines the data field that will searched for a match of the current contents of the DataField property."},
    {"TZefaDataText", "LookupDisplay",
     "Defines the data field that will printed when a lookup match is found.  This can contain other data text "
     "items similar to the DataField property."},
    {"TZefaDataText", "LookupInvalid",
     "Defines the text that will be printed if a lookup match is not found."},
    {"TZefaDataMemo", "ContainsRTF",
     "Defines whether the memo text contains Rich Text Formatting (RTF) or not."},
    {"TZefaDataMemo", "DataField",
     "Defines the data field to print. Using the Data Text Editor, any combination of data fields, report "
     "variables, project parameters or string constants (delimited by \" or ' quotes) can be defined."},
    {"TZefaDataMemo", "DataView",
     "Defines the default dataview that will be used for the DataField property."},
    {"TZefaCalcText", "CalcType",
     "Defines the type of summation calculation that will be performed."},
    {"TZefaCalcText", "Controller",
     "Defines the controller component that will execute the calculation when the controller is printed.  "
     "Normally the controller is tied to a particular dataview and will signal when new data is available."},
    {"TZefaCalcText", "CountBlanks",
     "Determines whether or not blank (zero) values are included in the ctCount and ctAverage calculation "
     "types."},
    {"TZefaCalcText", "CountNulls",
     "Determines whether or not null (empty) values are included in the ctCount and ctAverage calculation "
     "types."},
    {"TZefaCalcText", "CountValue",
     "Defines the field value that will cause a count to occur if there is a match for CalcType = ctCount."},
    {"TZefaCalcText", "DataView",
     "Defines the default dataview that will be used for the DataField property."},
    {"TZefaCalcText", "DataField",
     "Defines the data field or project parameter that will be used in the calculation."},
    {"TZefaCalcText", "DisplayFormat",
     "Defines the format codes that will be used to create a string representation of the calculated data.  "
     "See the Appendix in the Zefa documentation for more details on formatting codes."},
    {"TZefaCalcText", "DisplayType",
     "Defines whether the contents represent numeric or date/time information.  The DisplayFormat property "
     "will be processed as either numeric or date/time format codes depending upon this setting."},
    {"TZefaCalcText", "Initializer",
     "Defines the initializer component that will initialize the calculation when the initializer is printed.  "
     "Initializers are useful for setting a calculation to a specific value or initializing it at key points "
     "in a report."},
    {"TZefaCalcText", "RunningTotal",
     "Determines whether the calculated value is reinitialized when it is printed.  If RunningTotal is true, "
     "the value will not be reinitialized and further calculations will be added to the existing value."},
    {"TZefaCalcText", "OnCalcValue",
     "The OnCalcValue event allows the value that is used in the calculation specified by CalcType to be "
     "changed.  Initially, the Value parameter will contain the default value that will be used.  A new value "
     "can be assigned if necessary.|Value: extended - The calculation value."},
    {"TZefaCalcVariable", "DestParam",
     "Defines the project parameter that the calculation will be written to when it is printed.  This value "
     "can be blank if the calculation is only going to be used as an intermediate result for other calculation "
     "components."},
    {"TZefaCalcVariable", "DestPIVar",
     "Defines the PIVar that the calculation will be written to when it is printed.  This value can be blank "
     "if the calculation is only going to be used as an intermediate result for other calculation components."},
    {"TZefaCalcVariable", "DisplayFormat",
     "Defines the format codes that will be used to create a string representation of the calculated data.  "
     "See the Appendix in the Zefa documentation for more details on formatting codes."},
    {"TZefaCalcVariable", "DisplayType",
     "Defines whether the contents represent numeric or date/time information.  The DisplayFormat property "
     "will be processed as either numeric or date/time format codes depending upon this setting."},
    {"TZefaCalcVariable", "OnGetValue",
     "The OnGetValue event allows the value that is passed back when the value for this component is "
     "referenced for output or calculation purposes to be changed.  Initially, the Value parameter will "
     "contain the default value that will be used.  A new value can be assigned if necessary.|Value: extended "
     "- The component value."},
    {"TZefaCalcOp", "Operator",
     "Defines the type of operation that will be performed on the two source values.  The result of this "
     "calculation can be placed in a project parameter using the DestParam property or used in other "
     "calculations as a CalcVar component."},
    {"TZefaCalcOp", "ResultFunction",
     "Defines the function that will be applied to the result of the calculation after the operation has been "
     "performed."},
    {"TZefaCalcOp", "Src1CalcVar",
     "Defines a calculation component to use as the first source value for the calculation operation.  If this "
     "property is defined, Src1DataField and Src1Value will be ignored."},
    {"TZefaCalcOp", "Src1DataField",
     "If Src1CalcVar is blank, defines a data field to use as the first source value for the calculation "
     "operation.  If this property is defined, Src1Value will be ignored."},
    {"TZefaCalcOp", "Src1DataView",
     "Defines the default dataview that will be used for the Src1DataField property."},
    {"TZefaCalcOp", "Src1Value",
     "If Src1CalcVar and Src1DataField are blank, defines a constant value that will be used as the first "
     "source value for the calculation operation."},
    {"TZefaCalcOp", "Src1Function",
     "Defines the function that will be performed on the first source value before the calculation operation."},
    {"TZefaCalcOp", "Src2CalcVar",
     "Defines a calculation component to use as the first source value for the calculation operation.  If this "
     "property is defined, Src2DataField and Src2Value will be ignored."},
    {"TZefaCalcOp", "Src2DataField",
     "If Src2CalcVar is blank, defines a data field to use as the first source value for the calculation "
     "operation.  If this property is defined, Src2Value will be ignored."},
    {"TZefaCalcOp", "Src2DataView",
     "Defines the default dataview that will be used for the Src2DataField property."},
    {"TZefaCalcOp", "Src2Value",
     "If Src2CalcVar and Src2DataField are blank, defines a constant value that will be used as the first "
     "source value for the calculation operation."},
    {"TZefaCalcOp", "Src2Function",
     "Defines the function that will be performed on the first source value before the calculation operation."},
    {"TZefaCalcTotal", "CalcType",
     "Defines the type of summation calculation that will be performed."},
    {"TZefaCalcTotal", "CalcVar",
     "Defines a calculation component to use in the calculation.  If this property is defined, DataField will "
     "be ignored."},
    {"TZefaCalcTotal", "Controller",
     "Defines the controller component that will execute the calculation when the controller is printed.  "
     "Normally the controller is tied to a particular dataview and will signal when new data is available."},
    {"TZefaCalcTotal", "CountBlanks",
     "Determines whether or not blank (zero) values are included in the ctCount and ctAverage calculation "
     "types."},
    {"TZefaCalcTotal", "CountNulls",
     "Determines whether or not null (empty) values are included in the ctCount and ctAverage calculation "
     "types."},
    {"TZefaCalcTotal", "CountValue",
     "Defines the field value that will cause a count to occur if there is a match for CalcType = ctCount."},
    {"TZefaCalcTotal", "DataView",
     "Defines the default dataview that will be used for the DataField property."},
    {"TZefaCalcTotal", "DataField",
     "If CalcVar is blank, defines the data field or project parameter that will be used in the calculation."},
    {"TZefaCalcTotal", "Initializer",
     "Defines the initializer component that will initialize the calculation when the initializer is printed.  "
     "Initializers are useful for setting a calculation to a specific value or initializing it at key points "
     "in a report."},
    {"TZefaCalcTotal", "RunningTotal",
     "Determines whether the calculated value is reinitialized when it is printed.  If RunningTotal is true, "
     "the value will not be reinitialized and further calculations will be added to the existing value."},
    {"TZefaCalcTotal", "OnCalcValue",
     "The OnCalcValue event allows the value that is used in the calculation specified by CalcType to be "
     "changed.  Initially, the Value parameter will contain the default value that will be used.  A new value "
     "can be assigned if necessary.|Value: extended - The calculation value."},
    {"TZefaCalcController", "InitCalcVar",
     "When this component is acting as an initializer, defines the calculation component that will be used as "
     "the initializing value.  If this property is defined, InitDataField and InitValue will be ignored."},
    {"TZefaCalcController", "InitDataField",
     "If InitCalcVar is blank, defines the data field or project parameter that will be used as the "
     "initializing value for any components that this is an initializer for.  If this property is defined, "
     "InitValue will be ignored."},
    {"TZefaCalcController", "InitValue",
     "If InitCalcVar and InitDataField are blank, defines a constant value that will be used as the "
     "initializing value for any components that this is an initializer for."},
    {"TZefaDataMirrorSection", "CompareCase",
     "Determines whether the field values defined in the DataMirrors property are compared with case "
     "sensitivity to the value of the data field defined by DataField.  If CompareCase is true, there must be "
     "an exact match (Apple <> apple)."},
    {"TZefaDataMirrorSection", "DataField",
     "Defines the data field that will be compared against the field values defined in the DataMirrors "
     "property.  When a match is found, the DataMirrorSection will mirror the section component associated "
     "with the matching field value."},
    {"TZefaDataMirrorSection", "DataView",
     "Defines the default dataview that will be used for the DataField property."},
    {"TZefaDataMirrorSection", "DataMirrors",
     "Using the Data Mirror Editor, defines combinations of field values and section components.  These are "
     "used to determine which section will be mirrored when this component is printed.  A default data mirror "
     "can be defined that will be used if no other match is found."},
    {"TZefaDataMirrorSection", "OnMirrorValue",
     "The OnMirrorValue event allows the value that is used in the selection of a data mirror to be changed.  "
     "Initially, the Value parameter will contain the default value that will be used.  A new value can be "
     "assigned if necessary.|Value: string - The mirror selection value."},
    // Regions and bands.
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

// Turns a table of names into a list of the classes that can be found now. The array is taken by
// reference so that its length N is deduced from the argument; a plain pointer would not compile,
// which rules out a wrong count. The caller gets the list by value.
template <size_t N>
TZefaClassList ExistingClasses(const char* const (&Names)[N]) {
  TZefaClassList list;
  // A null result drops the name and the loop goes on, so the list can be shorter than the table
  // but keeps its order. If FindClassInfo knew TZefaRegion and TZefaDataBand but not TZefaBand,
  // the layout table would give two entries, region first. Names are not checked for repeats, so
  // one listed twice would be added twice.
  for (const char* n : Names)
    if (const TClassInfo* c = FindClassInfo(n)) list.push_back(c);
  // The list is empty when no name was found. The callers below do not test for that and pass it
  // on as it is.
  return list;
}

}  // namespace

// Runs the whole registration from top to bottom. Nothing is remembered between runs: a second
// call would assign the hooks again, repeat the lookups and make all the register calls once more.
// Classes that become known after a run are picked up only if it is run again.
void ReportComponentsRegister() {
  // Replaces whatever the hook held before. The lambda captures nothing and just forwards its two
  // arguments, so it stays valid after this function has returned. Code that calls through the
  // hook can create the control without naming CreateDataTextControl itself.
  CreateDataTextControlProc = [](TZefaComponent* Owner, TZefaComponent* Field) {
    return CreateDataTextControl(Owner, Field);
  };
  CreateDataMemoControlProc = [](TZefaComponent* Owner, TZefaComponent* Field) {
    return CreateDataMemoControl(Owner, Field);
  };
  // The first argument is the fixed key of the group and the second its translated caption. The
  // call after this uses the same literal "Report" to name the group, so the key must stay
  // untranslated and the two literals must change together.
  RegisterZefaGroup("Report", Trans("Report"));
  RegisterZefaComponents("Report", ExistingClasses(kPaletteClasses));
  // The lookups are made afresh for each of the three lists. As the module tables repeat the
  // palette names, a class that cannot be found is missing from both its palette list and its
  // module list.
  RegisterZefaModuleClasses("ZFCsData", ExistingClasses(kDataModuleClasses));
  RegisterZefaModuleClasses("ZFCsRpt", ExistingClasses(kLayoutModuleClasses));
  // The TZefaDataMemo row, for example, becomes a call with "DataField;DataView" as beginner,
  // "ContainsRTF" as intermediate, an empty third level and "Text" as hidden. That third level has
  // no member in Levels, so a class that needs it calls for a new member as well as a change to
  // this call.
  for (const Levels& l : kLevels)
    if (const TClassInfo* c = FindClassInfo(l.Class))
      RegisterZefaProperties(c, l.Beginner, l.Intermediate, "", l.Hidden);
  // The class is looked up again for each row, so the five rows of TZefaDataBand mean five
  // lookups, and all five are skipped if the class is unknown. Trans is called only once the class
  // is found, and its result reflects the state of the translation at this moment; the table keeps
  // the source text.
  for (const Desc& d : kDescs)
    if (const TClassInfo* c = FindClassInfo(d.Class)) SetPropDesc(c, d.Prop, Trans(d.Text));
}

// Passes the function itself instead of calling it, so RegisterProc decides when the registration
// runs. Since the tables depend on FindClassInfo, that should be after the classes have been made
// known; any that are not are left out.
void InitZFCsDataUnit() { RegisterProc("ZFCL", ReportComponentsRegister); }

}  // namespace zefa
