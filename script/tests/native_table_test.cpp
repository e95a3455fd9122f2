// Every row of the native table called through the interpreter: the general
// functions with known arguments, and each class native on a real object of
// its class (a concrete descendant where the class is abstract) in a project
// with a direct data view served in this process. Accessor pairs are written
// and read back (and restored); every other native's result is checked.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "platform/named_objects.h"
#include "platform/services.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/owned.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_system.h"
#include "runtime/data/data_view.h"
#include "runtime/data/host/host_connection.h"
#include "runtime/model/bands.h"
#include "runtime/model/barcode_components.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/data_band.h"
#include "runtime/model/data_mirror.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/drawing_components.h"
#include "runtime/model/image_components.h"
#include "runtime/model/iterate_band.h"
#include "runtime/model/memo_component.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_font.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "script/tests/native_rig.h"

namespace zefa {
namespace {

namespace zp = platform;
using namespace zefa::testing;

// Checks the native table by calling its rows through CallNative on live objects. ReadTable turns
// the text table into TRow records, and KindOf, ArgOf and ValueOf translate a declared type into
// argument and result forms. TWorld builds a project on top of TRowsHost and files its objects
// under upper-case class names, which is how a row such as TZEFAPAGE.GETGRIDLINES finds something
// to act on. The first test makes calls with known answers, then drives accessor pairs
// generically, and uses the recorded names to demand full coverage. The second compares declared
// types with the properties' type information.
struct TRow {
  std::string Module, Name, Result, Impl;
  // The object a class native acts on is not listed here; callers pass it as an extra first
  // argument.
  std::vector<std::pair<std::string, bool>> Params;  // type, VAR
};

// If the file cannot be opened, the result is an empty list, not an error, so the tests have to
// check that rows were really read.
std::vector<TRow> ReadTable() {
  std::ifstream in(std::string(ZF_SCRIPT_TESTS) + "/../native_table.txt");
  std::vector<TRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Text from a '#' on is dropped. Without one, find gives npos and substr keeps the whole line.
    std::istringstream f(line.substr(0, line.find('#')));
    std::vector<std::string> w;
    for (std::string s; f >> s;) w.push_back(s);
    // A row has exactly five words: module, name, parameters, result and implementation. Blank
    // lines, declarations that start with class, record or module, and lines of another length are
    // passed over.
    if (w.size() != 5 || w[0] == "class" || w[0] == "record" || w[0] == "module") continue;
    TRow r{w[0], w[1], w[3], w[4], {}};
    // A lone dash means no parameters. Otherwise the list is split at commas, a leading '&' marks
    // a VAR parameter, and the type is what follows the colon: "&Y:word" becomes {"word", true}.
    if (w[2] != "-") {
      std::istringstream ps(w[2]);
      for (std::string p; std::getline(ps, p, ',');) {
        const bool var = p[0] == '&';
        r.Params.push_back({p.substr(p.find(':') + 1), var});
      }
    }
    rows.push_back(r);
  }
  return rows;
}

// A dash, meaning no result, maps to the 255 that CallNative takes for a procedure. A type name
// missing from the map counts as tkCpx, which covers both classes and records, so a new simple
// type must be added here or it will be handled as an object.
uint8_t KindOf(const std::string& T) {
  static const std::map<std::string, uint8_t> kinds = {
      {"-", 255},        {"boolean", tkBol}, {"byte", tkByt},      {"char", tkChr},    {"word", tkWrd},
      {"integer", tkInt}, {"double", tkDbl}, {"TDateTime", tkDbl}, {"extended", tkExt}, {"currency", tkCur},
      {"string", tkStr}};
  const auto it = kinds.find(T);
  return it == kinds.end() ? static_cast<uint8_t>(tkCpx) : it->second;
}

// A value of a native's result or argument, in one comparable form.
struct TValue {
  int64_t I = 0;
  long double F = 0;
  std::string S;
  TObject* O = nullptr;
  bool operator==(const TValue& V) const { return I == V.I && F == V.F && S == V.S && O == V.O; }
};

// Gives failure messages and comparisons a readable form: the integer 7 becomes 7/0/''/nil.
// Objects appear by class name.
std::string Text(const TValue& V) {
  std::ostringstream o;
  o << V.I << "/" << static_cast<double>(V.F) << "/'" << V.S << "'/" << (V.O ? V.O->ClassType().Name() : "nil");
  return o.str();
}

// Only the member that fits the declared type is set and the others keep their defaults, so two
// values of one type can be compared as a whole. An object result arrives as a handle and is
// looked up in the object table.
TValue ValueOf(const TNativeResult& R, const std::string& Type) {
  TValue v;
  switch (KindOf(Type)) {
    case tkDbl: case tkExt: v.F = R.Float; break;
    case tkStr: v.S = R.Str; break;
    case tkCpx: v.O = TObjectTable::Instance().Get(R.Handle); break;
    case 255: break;
    default: v.I = R.Ord;
  }
  return v;
}

// The reverse of ValueOf: a value read by a getter can go straight back in as the setter's
// argument. A type outside the simple kinds is passed as an object.
TArg ArgOf(const std::string& Type, const TValue& V) {
  switch (KindOf(Type)) {
    case tkBol: case tkByt: case tkChr: return AByte(static_cast<uint8_t>(V.I));
    case tkWrd: return AWord(static_cast<uint16_t>(V.I));
    case tkInt: return AInt(static_cast<int32_t>(V.I));
    case tkDbl: return ADbl(static_cast<double>(V.F));
    case tkExt: return AExt(V.F);
    case tkCur: return ACur(V.I);
    case tkStr: return AStr(V.S);
    default: return AObj(V.O);
  }
}

// A row connection served in this process: two rows, one value of each kind
// the field natives read, the second row's values null.
class TRowsHost : public TZefaTableConnection {
 public:
  // Data views reach this connection by the name set here, so it must match the SetConnectionName
  // call in TWorld.
  TRowsHost() : TZefaTableConnection(nullptr) { SetName("Rows"); }
  void DoOpen() override { at_ = 0; }
  void DoFirst() override { at_ = 0; }
  // The position runs from 0 to 2, where 2 means past the last row. It stops there, so further
  // calls leave it at the end.
  void DoNext() override {
    if (at_ < 2) ++at_;
  }
  bool DoEOF() override { return at_ >= 2; }
  // The column order is a contract with DoGetRow, which adds its values by position, not by name.
  void DoGetCols() override {
    AddColumn("n", dtInteger);
    AddColumn("name", dtString);
    AddColumn("paid", dtBoolean);
    AddColumn("price", dtFloat);
    AddColumn("amount", dtCurrency);
    AddColumn("at", dtDateTime);
    AddColumn("pic", dtBlob);
  }
  // Adds one value for each of the seven columns, in their order. Row 0 has real values: 12500 is
  // the currency 1.25, and 36526.75 is 1 January 2000 at 18:00. Row 1 is null throughout, which
  // lets the ISNULL checks see both answers.
  void DoGetRow() override {
    if (at_ == 1) {
      for (int i = 0; i < 7; ++i) AddNull();
      return;
    }
    AddInteger(7);
    AddString("seven");
    AddBoolean(true);
    AddFloat(2.5L);
    AddCurrency(12500);
    AddDateTime(36526.75);
    const uint8_t pic[] = {1, 2, 3};
    AddBlob(pic, 3);
  }

 private:
  int at_ = 0;
};

// The project every class native runs on.
struct TWorld {
  // Captures the format settings before the constructor body replaces them. As the first member it
  // is destroyed last, so the old settings return after the rest of the world has gone.
  TRestoreOnExit<TFormatSettings> keepFormats{FormatSettings()};
  TZefaDataSystem* savedSystem = ZefaDataSystem;
  TOwned<TRowsHost> host;
  TOwned<TZefaProjectManager> pm;
  TZefaReport* report = nullptr;
  TZefaPage *page = nullptr, *page2 = nullptr;
  TZefaDataView *view = nullptr, *view2 = nullptr;
  // The keys must equal the part of a row's name before the dot. A class may have several objects,
  // and the generic checks then run on each of them.
  std::map<std::string, std::vector<TObject*>> objects;  // upper-case class -> objects to call on
  // Holds objects created without an owner, which nothing else would free.
  std::vector<TObject*> owned;                            // freed by the world
  TZefaText *text = nullptr, *text2 = nullptr;
  TZefaFontMaster* fontMaster = nullptr;
  TZefaCalcOp *calcOp = nullptr, *calcOp2 = nullptr;
  TZefaCalcText* calcText = nullptr;
  TZefaCalcTotal* calcTotal = nullptr;
  TZefaCalcController* controller = nullptr;
  TZefaRegion* region = nullptr;
  TZefaBand* band = nullptr;
  TZefaBitmap* bitmap = nullptr;
  TZefaMetaFile* metaFile = nullptr;
  TZefaDataMemo* dataMemo = nullptr;

  // The owner and the parent are separate: Band1 is owned by the page but has the region as its
  // parent. A null parent leaves the component unplaced.
  template <class T>
  T* Put(TComponent* Owner, TZefaComponent* Parent, const std::string& Name) {
    T* c = Create<T>(Owner);
    c->SetName(Name);
    if (Parent) c->SetParent(Parent);
    return c;
  }
  void On(const std::string& Class, TObject* O) { objects[Class].push_back(O); }

  TWorld() {
    // The expected texts of dates and numbers, such as '1/1/2000 12:00:00 PM', depend on these
    // settings and not on the machine's own.
    FormatSettings() = TFormatSettings::EnglishUS();
    // The process id in the prefix keeps test processes that run at the same time from sharing
    // named objects.
    zp::SetNamedObjectPrefix("zn" + std::to_string(getpid()) + "_");
    ZefaDataSystem = Create<TZefaDataSystem>();
    // A static initializer runs once per process, so the classes are registered by the first world
    // only, although each test builds its own.
    static const bool registered = (CallRegisters("ZFCL"), true);
    (void)registered;
    host = MakeOwned<TRowsHost>();
    pm = MakeOwned<TZefaProjectManager>(nullptr);
    pm->SetName("ZefaProject");
    report = pm->NewReport();
    report->SetName("Report1");
    // The new report's first child is used as its first page, so NewReport has to supply one.
    page = dynamic_cast<TZefaPage*>(report->Child(0));
    page->SetName("Page1");
    page2 = report->NewPage();
    // Both views use the same connection. The second exists mainly so that a data view property
    // has another value to switch to.
    for (TZefaDataView** v : {&view, &view2}) {
      *v = dynamic_cast<TZefaDataView*>(pm->NewDataObject(TZefaDataView::StaticClass()));
      (*v)->SetConnectionName("Rows");
    }
    view->SetName("Rows");
    view2->SetName("Other");
    // This has to come before the Field calls below, which look the columns up by name in this
    // view.
    CreateFields(view, nullptr, nullptr, true);

    // The page position checks rely on these numbers: left 1 plus width 3 gives the right edge 4.
    text = Put<TZefaText>(page, page, "Text1");
    text->SetLeft(1);
    text->SetTop(2);
    text->SetWidth(3);
    text->SetHeight(0.5);
    text2 = Put<TZefaText>(page, page, "Text2");
    fontMaster = Put<TZefaFontMaster>(page, page, "FontMaster1");
    region = Put<TZefaRegion>(page, page, "Region1");
    band = Put<TZefaBand>(page, region, "Band1");
    auto* iterate = Put<TZefaIterateBand>(page, region, "IterateBand1");
    auto* dataBand = Put<TZefaDataBand>(page, region, "DataBand1");
    auto* cycle = Put<TZefaDataCycle>(page, page, "DataCycle1");
    auto* memo = Put<TZefaMemo>(page, page, "Memo1");
    auto* section = Put<TZefaSection>(page, page, "Section1");
    bitmap = Put<TZefaBitmap>(page, page, "Bitmap1");
    metaFile = Put<TZefaMetaFile>(page, page, "MetaFile1");
    auto* pageNum = Put<TZefaPageNumInit>(page, page, "PageNumInit1");
    auto* line = Put<TZefaLine>(page, page, "Line1");
    auto* rect = Put<TZefaRectangle>(page, page, "Rectangle1");
    auto* ellipse = Put<TZefaEllipse>(page, page, "Ellipse1");
    auto* dataText = Put<TZefaDataText>(page, page, "DataText1");
    auto* dataMemo = Put<TZefaDataMemo>(page, page, "DataMemo1");
    calcText = Put<TZefaCalcText>(page, page, "CalcText1");
    calcOp = Put<TZefaCalcOp>(page, page, "CalcOp1");
    calcOp2 = Put<TZefaCalcOp>(page, page, "CalcOp2");
    calcTotal = Put<TZefaCalcTotal>(page, page, "CalcTotal1");
    controller = Put<TZefaCalcController>(page, page, "CalcController1");
    auto* mirror = Put<TZefaDataMirrorSection>(page, page, "DataMirrorSection1");
    auto* code39 = Put<TZefaCode39BarCode>(page, page, "Code39BarCode1");
    auto* code128 = Put<TZefaCode128BarCode>(page, page, "Code128BarCode1");
    // The item is created without an owner or parent, so it goes into the list that the destructor
    // frees.
    auto* item = Create<TZefaMailMergeItem>();
    owned.push_back(item);

    // An abstract class gets a concrete descendant to stand for it. The object must accept the
    // writes of the accessor loop, so the choice matters where a descendant restricts a property.
    On("TZEFACOMPONENT", text2);
    On("TZEFACONTROL", rect);  // a text has no pen or fill and sizes its height itself
    On("TZEFAPROJECTITEM", report);
    On("TZEFAPAGE", page);
    On("TZEFABASEBARCODE", code128);
    On("TZEFACODE39BARCODE", code39);
    On("TZEFACODE128BARCODE", code128);
    On("TZEFADATATEXT", dataText);
    On("TZEFADATAMEMO", dataMemo);
    On("TZEFACALCTEXT", calcText);
    On("TZEFACALCVARIABLE", calcOp);
    On("TZEFACALCVARIABLE", calcTotal);
    On("TZEFACALCOP", calcOp);
    On("TZEFACALCTOTAL", calcTotal);
    On("TZEFACALCCONTROLLER", controller);
    On("TZEFADATAMIRRORSECTION", mirror);
    On("TZEFALINE", line);
    On("TZEFASURFACE", rect);
    On("TZEFASURFACE", ellipse);
    On("TZEFARECTANGLE", rect);
    On("TZEFAREGION", region);
    On("TZEFABAND", band);
    On("TZEFAITERATEBAND", iterate);
    On("TZEFADATABAND", dataBand);
    On("TZEFADATACYCLE", cycle);
    On("TZEFAFONTMASTER", fontMaster);
    On("TZEFAPAGENUMINIT", pageNum);
    On("TZEFACUSTOMTEXT", text);
    On("TZEFACUSTOMTEXT", memo);
    On("TZEFATEXT", text);
    On("TZEFASECTION", section);
    On("TZEFABASEIMAGE", bitmap);
    On("TZEFAGRAPHICIMAGE", bitmap);
    On("TZEFAGRAPHICIMAGE", metaFile);
    On("TZEFAMAILMERGEITEM", item);
    On("TZEFAMEMO", memo);
    // The local variable hides the member of the same name, so the member is set through this. The
    // data memo is not filed under TZEFAMEMO, which keeps it out of the accessor loop for that
    // class.
    this->dataMemo = dataMemo;
    // Each field class gets a column of a fitting type: a string, an integer and a boolean.
    On("TZEFADATAFIELD", Field("name"));
    On("TZEFAFORMATTEDFIELD", Field("n"));
    On("TZEFABOOLEANFIELD", Field("paid"));
    On("TZEFADATAVIEW", view);
    On("TZEFAREPORT", report);
    On("TZEFAPROJECTMANAGER", pm.get());
  }
  ~TWorld() {
    // The project and the host are released explicitly, while the data system still exists. Left
    // to member destruction, they would go only after this body had already freed it. The saved
    // system pointer is then put back, and the named objects are removed while their prefix is
    // still set.
    for (TObject* o : owned) o->free();
    pm.reset();
    host.reset();
    ZefaDataSystem->free();
    ZefaDataSystem = savedSystem;
    zp::RemoveNamedObjects();
    zp::SetNamedObjectPrefix("");
  }
  TZefaDataField* Field(const std::string& Name) const { return view->FieldByName(Name); }

  // A value different from Current that the property of this type takes.
  TValue Other(const TRow& Get, const TValue& Current) {
    const std::string& t = Get.Result;
    TValue v;
    // The new value must differ from the current one and survive the round trip exactly. A byte
    // switches between 0 and 1 and so stays small enough for short enumerations. The step of 0.25
    // is a power of two, so it adds no decimal rounding of its own.
    switch (KindOf(t)) {
      case tkBol: v.I = !Current.I; break;
      case tkByt: v.I = Current.I == 1 ? 0 : 1; break;
      case tkInt: v.I = Current.I + 3; break;
      case tkDbl: case tkExt: v.F = Current.F + 0.25L; break;
      case tkStr: v.S = Current.S + "Zefa"; break;
      // An object property needs another live object of a type it accepts, so the choice is made
      // by declared type. Where two candidates exist, the one not currently set is taken. A class
      // type without a branch here gets nil.
      default:
        if (t == "TZefaBaseDataView") v.O = Current.O == view2 ? view : view2;
        else if (t == "TZefaPage") v.O = Current.O == page2 ? page : page2;
        else if (t == "TZefaCalcVariable") v.O = Current.O == calcOp2 ? calcOp : calcOp2;
        else if (t == "TZefaCustomText") v.O = fontMaster;  // the component's FontMirror is a font master
        else if (t == "TZefaComponent") v.O = controller;
        break;
    }
    return v;
  }
};

// The name is recorded before the call, so the coverage check at the end counts a row as called
// even when the call fails. Errors have to be caught by the caller's own check.
TNativeResult Call(std::set<std::string>& Called, const TRow& Row, std::vector<TArg> Args) {
  Called.insert(Row.Name);
  return CallNative(Row.Name, Args, KindOf(Row.Result));
}

TEST(NativeTable, EveryRowWorksOnARealObject) {
  TWorld w;
  const std::vector<TRow> rows = ReadTable();
  // Ties the text table to the compiled one by length, and also stops the test if the file could
  // not be read.
  ASSERT_EQ(rows.size(), static_cast<size_t>(ZefaNativeCount));
  std::map<std::string, const TRow*> byName;
  // The map points into rows, which must therefore stay unchanged for as long as the map is used.
  for (const TRow& r : rows) byName[r.Name] = &r;
  std::set<std::string> called;
  auto row = [&](const std::string& Name) -> const TRow& {
    const auto it = byName.find(Name);
    // Throwing ends the test with the missing name, where a plain lookup would leave no row to
    // return.
    if (it == byName.end()) throw std::runtime_error("no row " + Name);
    return *it->second;
  };
  // Calls a native and answers its result; an error fails the test.
  auto call = [&](const std::string& Name, std::vector<TArg> Args) {
    const TRow& r = row(Name);
    const TNativeResult res = Call(called, r, std::move(Args));
    EXPECT_EQ(res.Error, "") << Name;
    return res;
  };
  auto get = [&](const std::string& Name, TObject* Self, std::vector<TArg> Args = {}) {
    Args.insert(Args.begin(), AObj(Self));
    return ValueOf(call(Name, Args), row(Name).Result);
  };

  // ---- The general functions ----
  struct TSys {
    const char* Name;
    std::vector<TArg> Args;
    // Strings are quoted, other values are plain, and a procedure gives an empty text.
    std::string Expect;  // as natives_test's Show writes it
  };
  // Several rows pin an edge case. COPY and POS count characters from 1. CHR keeps the low byte,
  // so 321 - 256 = 65. ROUND takes a half to the even neighbour, 2.5 to 2, while TRUNC cuts toward
  // zero, -2.7 to -2, and FRAC keeps the sign. COMPARE ignores case and COMPARECASE does not.
  // DAYOFWEEK gives 7 for 1 January 2000, a Saturday, as it counts from Sunday as 1. STRTOINTDEF
  // falls back to 7 because "12a" is no number.
  const TSys sys[] = {
      {"SHOWMESSAGE", {AStr("Hi")}, ""},
      {"INTTOSTR", {AInt(-42)}, "'-42'"},
      {"STRTOINT", {AStr(" 42")}, "42"},
      {"STRTOINTDEF", {AStr("12a"), AInt(7)}, "7"},
      {"STRTOFLOAT", {AStr("1.5")}, "1.5"},
      {"FLOATTOSTR", {AExt(2.5L)}, "'2.5'"},
      {"COPY", {AStr("abcdef"), AInt(3), AInt(2)}, "'cd'"},
      {"LENGTH", {AStr("abc")}, "3"},
      {"POS", {AStr("c"), AStr("abc")}, "3"},
      {"COMPARE", {AStr("abc"), AStr("ABC")}, "0"},
      {"COMPARECASE", {AStr("b"), AStr("a")}, "1"},
      {"TRIM", {AStr("  a b ")}, "'a b'"},
      {"TRIMLEFT", {AStr("  a b ")}, "'a b '"},
      {"TRIMRIGHT", {AStr("  a b ")}, "'  a b'"},
      {"MAKESTR", {AByte('x'), AInt(3)}, "'xxx'"},
      {"UPPERCASE", {AStr("aBc")}, "'ABC'"},
      {"LOWERCASE", {AStr("aBc")}, "'abc'"},
      {"CHR", {AInt(321)}, "65"},
      {"CURRTOSTR", {ACur(15000)}, "'1.5'"},
      {"STRTOCURR", {AStr("1.5")}, "15000"},
      {"DATETIMETOSTR", {ADbl(36526.5)}, "'1/1/2000 12:00:00 PM'"},
      {"STRTODATETIME", {AStr("1/1/2000 12:00")}, "36526.5"},
      {"DATETOSTR", {ADbl(36526)}, "'1/1/2000'"},
      {"STRTODATE", {AStr("1/1/2000")}, "36526"},
      {"TIMETOSTR", {ADbl(0.75)}, "'6:00:00 PM'"},
      {"STRTOTIME", {AStr("6:00 PM")}, "0.75"},
      {"ABS", {AInt(-5)}, "5"},
      {"ABSEXT", {AExt(-2.5L)}, "2.5"},
      {"ARCTAN", {AExt(1)}, "0.785398163397448"},
      {"COS", {AExt(0)}, "1"},
      {"SIN", {AExt(0)}, "0"},
      {"EXP", {AExt(0)}, "1"},
      {"FRAC", {AExt(-2.75L)}, "-0.75"},
      {"LN", {AExt(1)}, "0"},
      {"ROUND", {AExt(2.5L)}, "2"},
      {"TRUNC", {AExt(-2.7L)}, "-2"},
      {"ODD", {AInt(3)}, "1"},
      {"PI", {}, "3.14159265358979"},
      {"RANDOMIZE", {}, ""},
      {"SQR", {AExt(3)}, "9"},
      {"SQRT", {AExt(9)}, "3"},
      {"BEEP", {}, ""},
      {"DAYOFWEEK", {ADbl(36526)}, "7"},
      {"CREATEDATE", {AWord(2000), AWord(1), AWord(1)}, "36526"},
      {"CREATETIME", {AWord(18), AWord(0), AWord(0), AWord(0)}, "0.75"},
  };
  for (const TSys& c : sys) {
    const TRow& r = row(c.Name);
    const TNativeResult res = Call(called, r, c.Args);
    char buf[64];
    std::string shown;
    // An error is shown with a leading '!', so a failed call appears in the mismatch message with
    // its reason. Floating point values use 15 significant digits, which is why PI is expected as
    // 3.14159265358979.
    if (!res.Error.empty()) shown = "!" + res.Error;
    else if (KindOf(r.Result) == tkStr) shown = "'" + res.Str + "'";
    else if (KindOf(r.Result) == tkDbl || KindOf(r.Result) == tkExt)
      shown = (std::snprintf(buf, sizeof buf, "%.15Lg", res.Float), buf);
    else if (KindOf(r.Result) != 255) shown = std::to_string(res.Ord);
    EXPECT_EQ(shown, c.Expect) << c.Name;
  }
  // Positions count from 1: deleting three characters from the second leaves "aef". The edited
  // text comes back through the VAR parameter, hence Strs and not Str.
  EXPECT_EQ(call("DELETE", {AVarStr("abcdef"), AInt(2), AInt(3)}).Strs, std::vector<std::string>{"aef"});
  EXPECT_EQ(call("INSERT", {AStr("X"), AVarStr("abc"), AInt(2)}).Strs, std::vector<std::string>{"aXbc"});
  // The whole part of 36526.75 is the date 2000-1-1, and the fraction is the time: 0.75 * 24 = 18
  // hours.
  EXPECT_EQ(call("BREAKUPDATE", {ADbl(36526.75), AVarWord(), AVarWord(), AVarWord()}).Words,
            (std::vector<int64_t>{2000, 1, 1}));
  EXPECT_EQ(call("BREAKUPTIME", {ADbl(36526.75), AVarWord(), AVarWord(), AVarWord(), AVarWord()}).Words,
            (std::vector<int64_t>{18, 0, 0, 0}));
  // A random number has no fixed answer, so only the range is checked: for 5 it runs from 0 to 4.
  const int64_t drawn = call("RANDOM", {AInt(5)}).Ord;
  EXPECT_TRUE(drawn >= 0 && drawn < 5) << drawn;
  const double now = call("NOW", {}).Float, today = call("DATE", {}).Float;
  EXPECT_GT(now, 40000);  // after 2009
  // DATE is NOW without its fraction, the time of day.
  EXPECT_EQ(today, std::floor(now));

  // ---- Class natives that are no accessor pair ----
  // Components: visibility, order among the parent's children, units.
  EXPECT_EQ(call("TZEFACOMPONENT.HIDE", {AObj(w.text2)}).Error, "");
  EXPECT_FALSE(w.text2->Visible());
  call("TZEFACOMPONENT.SHOW", {AObj(w.text2)});
  EXPECT_TRUE(w.text2->Visible());
  call("TZEFACOMPONENT.DISABLE", {AObj(w.text2)});
  EXPECT_FALSE(w.text2->Enabled());
  call("TZEFACOMPONENT.ENABLE", {AObj(w.text2)});
  EXPECT_TRUE(w.text2->Enabled());
  // Index 0 is the back and the last index is the front. The four calls build on one another: to
  // 0, one step forward to 1, to the last index, then one step back from there.
  const int last = w.page->ChildCount() - 1;
  call("TZEFACOMPONENT.SENDTOBACK", {AObj(w.text2)});
  EXPECT_EQ(w.text2->ChildIndex(), 0);
  call("TZEFACOMPONENT.MOVEFORWARD", {AObj(w.text2)});
  EXPECT_EQ(w.text2->ChildIndex(), 1);
  call("TZEFACOMPONENT.BRINGTOFRONT", {AObj(w.text2)});
  EXPECT_EQ(w.text2->ChildIndex(), last);
  call("TZEFACOMPONENT.MOVEBEHIND", {AObj(w.text2)});
  EXPECT_EQ(w.text2->ChildIndex(), last - 1);
  // With a factor of 25.4 the U2I natives divide, 50.8 / 25.4 = 2, and the I2U natives multiply,
  // 0.5 * 25.4 = 12.7. The products are compared with a tolerance for rounding. The factor returns
  // to 1 before the position checks.
  w.pm->SetUnitsFactor(25.4);
  EXPECT_EQ(get("TZEFACOMPONENT.XU2I", w.text, {ADbl(50.8)}).F, 2.0L);
  EXPECT_EQ(get("TZEFACOMPONENT.YU2I", w.text, {ADbl(25.4)}).F, 1.0L);
  EXPECT_NEAR(static_cast<double>(get("TZEFACOMPONENT.XI2U", w.text, {ADbl(2)}).F), 50.8, 1e-9);
  EXPECT_NEAR(static_cast<double>(get("TZEFACOMPONENT.YI2U", w.text, {ADbl(0.5)}).F), 12.7, 1e-9);
  w.pm->SetUnitsFactor(1);
  EXPECT_EQ(get("TZEFACOMPONENT.PAGELEFT", w.text).F, 1.0L);
  EXPECT_EQ(get("TZEFACOMPONENT.PAGETOP", w.text).F, 2.0L);
  // The text stands directly on the page, so its page position is its own: 1 + 3 = 4.
  EXPECT_EQ(get("TZEFACOMPONENT.PAGERIGHT", w.text).F, 4.0L);
  // A text's height follows its font.
  EXPECT_EQ(get("TZEFACOMPONENT.PAGEBOTTOM", w.text).F, w.text->PageBottom());
  EXPECT_GT(w.text->PageBottom(), 2.0);
  // The bounds record, and text and justification on a text.
  call("TZEFACONTROL.SETBOUNDSRECT", {AObj(w.text2), ABounds({0.5, 1, 2.5, 3})});
  // The record holds edges, not sizes, so left 0.5 and right 2.5 must arrive as a width of 2. The
  // write is checked through the C++ object, and the native getter is checked separately below.
  EXPECT_EQ(w.text2->GetLeft(), 0.5);
  EXPECT_EQ(w.text2->GetWidth(), 2.0);
  EXPECT_EQ(call("TZEFACONTROL.GETBOUNDSRECT", {AObj(w.text2)}).Rec.Right, 2.5);
  call("TZEFACONTROL.SETTEXT", {AObj(w.text2), AStr("Hello")});
  EXPECT_EQ(get("TZEFACONTROL.GETTEXT", w.text2).S, "Hello");
  call("TZEFACONTROL.SETFONTJUSTIFY", {AObj(w.text2), AByte(pjRight)});
  EXPECT_EQ(get("TZEFACONTROL.GETFONTJUSTIFY", w.text2).I, pjRight);
  // Controls: adjusted geometry, anchors, reflect.
  EXPECT_EQ(get("TZEFACONTROL.ADJLEFT", w.text).F, w.text->AdjLeft());
  EXPECT_EQ(get("TZEFACONTROL.ADJTOP", w.text).F, w.text->AdjTop());
  EXPECT_EQ(get("TZEFACONTROL.ADJWIDTH", w.text).F, w.text->AdjWidth());
  EXPECT_EQ(get("TZEFACONTROL.ADJHEIGHT", w.text).F, w.text->AdjHeight());
  // The anchor packs two values in one byte: of 0x21, the high four bits give the vertical 2 and
  // the low four the horizontal 1.
  w.text->SetAnchor(0x21);
  EXPECT_EQ(get("TZEFACONTROL.VANCHOR", w.text).I, 2);
  EXPECT_EQ(get("TZEFACONTROL.HANCHOR", w.text).I, 1);
  w.text->SetAnchor(0);
  // Only the absence of an error is checked here, through the call helper.
  call("TZEFACONTROL.REFLECT", {AObj(w.text)});
  // Calculations: the current values and nulls.
  const long double twelve = 12.5L;
  // Hands the value 12.5 straight to the component, so the getter can be checked without running a
  // report.
  w.calcText->CalcInitData(nullptr, const_cast<long double*>(&twelve));
  EXPECT_EQ(get("TZEFACALCTEXT.GETVALUE", w.calcText).F, 12.5L);
  // An operation computes its value from its sources, so 2 and 3 with coAdd must give 5 and not be
  // null.
  w.calcOp->SetSrc1Value(2);
  w.calcOp->SetSrc2Value(3);
  w.calcOp->SetOperator(coAdd);
  EXPECT_EQ(get("TZEFACALCVARIABLE.GETVALUE", w.calcOp).F, 5.0L);
  EXPECT_EQ(get("TZEFACALCVARIABLE.GETISNULL", w.calcOp).I, 0);
  w.calcTotal->CalcInitData(nullptr, const_cast<long double*>(&twelve));
  EXPECT_EQ(get("TZEFACALCVARIABLE.GETVALUE", w.calcTotal).F, 12.5L);
  EXPECT_EQ(get("TZEFACALCVARIABLE.GETISNULL", w.calcTotal).I, 0);
  // Bands and images.
  EXPECT_EQ(get("TZEFABAND.GETREGION", w.band).O, w.region);
  EXPECT_EQ(get("TZEFAGRAPHICIMAGE.IMAGENAME", w.bitmap).S, "Bitmap");
  EXPECT_EQ(get("TZEFAGRAPHICIMAGE.IMAGEFILTER", w.bitmap).S, "Bitmap Files (*.bmp)|*.bmp");
  EXPECT_EQ(get("TZEFAGRAPHICIMAGE.IMAGENAME", w.metaFile).S, "MetaFile");
  EXPECT_EQ(get("TZEFAGRAPHICIMAGE.IMAGEFILTER", w.metaFile).S, "MetaFile Files(*.emf;*.wmf)|*.emf;*.wmf");
  // The data view's rows and its fields' values.
  call("TZEFADATAVIEW.FIRST", {AObj(w.view)});
  // FIRST has to leave the view open on the first row, as the field checks below read that row's
  // values from TRowsHost.
  EXPECT_EQ(get("TZEFADATAVIEW.GETACTIVE", w.view).I, 1);
  EXPECT_EQ(get("TZEFADATAVIEW.EOF", w.view).I, 0);
  EXPECT_EQ(get("TZEFADATAVIEW.EMPTY", w.view).I, 0);
  EXPECT_EQ(get("TZEFADATAVIEW.SAVING", w.view).I, 0);
  // The field is named "name", so finding it as "NAME" shows that case is ignored. An unknown name
  // gives nil and no error.
  EXPECT_EQ(get("TZEFADATAVIEW.FIELDBYNAME", w.view, {AStr("NAME")}).O, w.Field("name"));
  EXPECT_EQ(get("TZEFADATAVIEW.FIELDBYNAME", w.view, {AStr("missing")}).O, nullptr);
  auto field = [&](const char* Native, const char* Name) { return get(Native, w.Field(Name)); };
  EXPECT_EQ(field("TZEFADATAFIELD.DATATYPE", "name").I, static_cast<int64_t>(dtString));
  EXPECT_EQ(field("TZEFADATAFIELD.DATATYPE", "at").I, static_cast<int64_t>(dtDateTime));
  EXPECT_EQ(field("TZEFADATAFIELD.ASSTRING", "name").S, "seven");
  EXPECT_EQ(field("TZEFADATAFIELD.ASBOOLEAN", "paid").I, 1);
  EXPECT_EQ(field("TZEFADATAFIELD.ASINTEGER", "n").I, 7);
  EXPECT_EQ(field("TZEFADATAFIELD.ASFLOAT", "price").F, 2.5L);
  EXPECT_EQ(field("TZEFADATAFIELD.ASCURRENCY", "amount").I, 12500);
  // The three date natives split one value: 36526.75 as a whole, 36526 as the date and 0.75 as the
  // time.
  EXPECT_EQ(field("TZEFADATAFIELD.ASDATETIME", "at").F, 36526.75L);
  EXPECT_EQ(field("TZEFADATAFIELD.ASDATE", "at").F, 36526.0L);
  EXPECT_EQ(field("TZEFADATAFIELD.ASTIME", "at").F, 0.75L);
  // A blob comes back as a string of its raw bytes, and DATASIZE counts them.
  EXPECT_EQ(field("TZEFADATAFIELD.ASBLOB", "pic").S, std::string("\x01\x02\x03"));
  EXPECT_EQ(field("TZEFADATAFIELD.DATASIZE", "pic").I, 3);
  EXPECT_EQ(field("TZEFADATAFIELD.ISNULL", "name").I, 0);
  // Looks one row ahead and comes back. If the view stayed on the second row, the next check would
  // find a null where it expects 7.
  call("TZEFADATAVIEW.PEEK", {AObj(w.view), AInt(1)});
  call("TZEFADATAVIEW.UNPEEK", {AObj(w.view)});
  EXPECT_EQ(field("TZEFADATAFIELD.ASINTEGER", "n").I, 7);
  // With two rows served and the view on the first, asking for one more row succeeds and asking
  // for five does not.
  EXPECT_EQ(get("TZEFADATAVIEW.CHECKROWSLEFT", w.view, {AInt(1)}).I, 1);
  EXPECT_EQ(get("TZEFADATAVIEW.CHECKROWSLEFT", w.view, {AInt(5)}).I, 0);
  // Standing on the last row is not yet the end: EOF stays 0 on the second row and turns 1 only
  // after the NEXT that steps past it. GETCURRENTROW in between must not move the view, so the
  // nulls are still there.
  call("TZEFADATAVIEW.NEXT", {AObj(w.view)});
  EXPECT_EQ(get("TZEFADATAVIEW.EOF", w.view).I, 0);
  EXPECT_EQ(field("TZEFADATAFIELD.ISNULL", "name").I, 1);
  call("TZEFADATAVIEW.GETCURRENTROW", {AObj(w.view)});
  EXPECT_EQ(field("TZEFADATAFIELD.ISNULL", "n").I, 1);
  call("TZEFADATAVIEW.NEXT", {AObj(w.view)});
  EXPECT_EQ(get("TZEFADATAVIEW.EOF", w.view).I, 1);
  // SETACTIVE closes and opens the connection.
  call("TZEFADATAVIEW.SETACTIVE", {AObj(w.view), AByte(0)});
  // The native's effect is checked on the view's own Opened flag as well as through the getter, so
  // that a setter and getter that agree only with each other would not pass.
  EXPECT_FALSE(w.view->Opened);
  EXPECT_EQ(get("TZEFADATAVIEW.GETACTIVE", w.view).I, 0);
  call("TZEFADATAVIEW.SETACTIVE", {AObj(w.view), AByte(1)});
  EXPECT_TRUE(w.view->Opened);
  EXPECT_EQ(get("TZEFADATAVIEW.GETACTIVE", w.view).I, 1);
  // The page's bin name and grid lines in their own types.
  call("TZEFAPAGE.SETBINCUSTOM", {AObj(w.page), AStr("Tray 2")});
  EXPECT_EQ(w.page->GetBinCustom(), "Tray 2");
  EXPECT_EQ(get("TZEFAPAGE.GETBINCUSTOM", w.page).S, "Tray 2");
  // The name is emptied again so that the accessor loop starts from an unset bin.
  call("TZEFAPAGE.SETBINCUSTOM", {AObj(w.page), AStr("")});
  call("TZEFAPAGE.SETGRIDLINES", {AObj(w.page), AInt(12)});
  EXPECT_EQ(w.page->GetGridLines(), 12);
  EXPECT_EQ(get("TZEFAPAGE.GETGRIDLINES", w.page).I, 12);
  // The project manager finds components by name and keeps parameters.
  EXPECT_EQ(get("TZEFAPROJECTMANAGER.FINDZEFACOMPONENT", w.pm.get(), {AStr("Page1.Text2"), AObj(w.text)}).O,
            w.pm->FindZefaComponent("Page1.Text2", w.text));
  // The check before this only shows that the native and the C++ method agree. This one rules out
  // that they agree on nil.
  EXPECT_NE(w.pm->FindZefaComponent("Page1.Text2", w.text), nullptr);
  call("TZEFAPROJECTMANAGER.SETPARAM", {AObj(w.pm.get()), AStr("Who"), AStr("Ann")});
  EXPECT_EQ(get("TZEFAPROJECTMANAGER.GETPARAM", w.pm.get(), {AStr("Who")}).S, "Ann");
  EXPECT_EQ(w.pm->GetParam("Who"), "Ann");
  // ContainsRTF on the data memo too (the plain memo takes the pairs below);
  // a data memo's text is its data, which the script does not write.
  call("TZEFAMEMO.SETCONTAINSRTF", {AObj(w.dataMemo), AByte(1)});
  EXPECT_TRUE(w.dataMemo->GetContainsRTF());
  EXPECT_EQ(get("TZEFAMEMO.GETCONTAINSRTF", w.dataMemo).I, 1);
  // The start page number is an integer the modules declare EXTENDED.
  TObject* pageNum = w.objects["TZEFAPAGENUMINIT"].front();
  call("TZEFAPAGENUMINIT.SETINITVALUE", {AObj(pageNum), AExt(4.5L)});
  // The fraction of 4.5 is lost in the integer property, so the getter answers 4.
  EXPECT_EQ(static_cast<TZefaPageNumInit*>(pageNum)->GetInitValue(), 4);
  EXPECT_EQ(get("TZEFAPAGENUMINIT.GETINITVALUE", pageNum).F, 4.0L);
  // 3e9 lies beyond the largest 32-bit integer, 2147483647, and has to be reported as an error.
  // CallNative is used directly because the call helper treats an error as a failure.
  EXPECT_EQ(CallNative("TZEFAPAGENUMINIT.SETINITVALUE", {AObj(pageNum), AExt(3e9L)}, 255).Error,
            "Invalid floating point operation");
  // Collation goes back to the printer's default too.
  call("TZEFAREPORT.SETCOLLATE", {AObj(w.report), AByte(pcTrue)});
  EXPECT_EQ(w.report->GetCollate(), pcTrue);
  call("TZEFAREPORT.SETCOLLATE", {AObj(w.report), AByte(pcDefault)});
  EXPECT_EQ(w.report->GetCollate(), pcDefault);
  EXPECT_EQ(get("TZEFAREPORT.GETCOLLATE", w.report).I, pcDefault);

  // ---- Accessor pairs: write another value, read it back, restore ----
  for (const TRow& r : rows) {
    const std::string cls = r.Name.substr(0, r.Name.find('.'));
    const std::string member = r.Name.substr(r.Name.find('.') + 1);
    // Picks the plain getters: a dotted name, a member that starts with GET, and no parameters.
    // General functions have no dot and drop out here.
    if (r.Name.find('.') == std::string::npos || member.rfind("GET", 0) != 0 || !r.Params.empty()) continue;
    // Builds the setter's name from the getter's: GETGRIDLINES becomes SETGRIDLINES in the same
    // class. A getter without such a partner, for example GETISNULL, is read-only here and is
    // skipped.
    const auto setter = byName.find(cls + ".SET" + member.substr(3));
    // Checked above: records, the EXTENDED start value.
    if (setter == byName.end() || r.Name == "TZEFACONTROL.GETBOUNDSRECT" || r.Name == "TZEFAPAGENUMINIT.GETINITVALUE" ||
        r.Name == "TZEFACONTROL.GETTEXT" || r.Name == "TZEFACONTROL.GETFONTJUSTIFY")
      continue;
    const TRow& s = *setter->second;
    // The value read is written back through ArgOf by the getter's result type, so the setter must
    // take exactly one parameter of that same type.
    ASSERT_EQ(s.Params.size(), 1u) << s.Name;
    ASSERT_EQ(s.Params[0].first, r.Result) << s.Name;
    ASSERT_TRUE(w.objects.count(cls)) << "no object for " << cls;
    for (TObject* self : w.objects[cls]) {
      // The failure messages below do not say which object was in use, so the trace adds the
      // native and the object's class.
      SCOPED_TRACE(r.Name + " on " + self->ClassType().Name());
      const TValue before = get(r.Name, self);
      if (r.Result == "TFont") {
        // A font is copied in: the component keeps its own font object.
        ASSERT_NE(before.O, nullptr);
        auto other = MakeOwned<TZefaFont>();
        // Five points more than the current size makes the copy visible. The object must stay the
        // same while its size follows the other font.
        other->SetSize(static_cast<TZefaFont*>(before.O)->Size() + 5);
        call(s.Name, {AObj(self), AObj(other.get())});
        EXPECT_EQ(get(r.Name, self).O, before.O);
        EXPECT_EQ(static_cast<TZefaFont*>(before.O)->Size(), other->Size());
        continue;
      }
      const TValue changed = w.Other(r, before);
      call(s.Name, {AObj(self), ArgOf(r.Result, changed)});
      EXPECT_EQ(Text(get(r.Name, self)), Text(changed));
      // Putting the old value back matters because the objects are shared: a leftover change could
      // upset the pairs that follow.
      call(s.Name, {AObj(self), ArgOf(r.Result, before)});
      EXPECT_EQ(Text(get(r.Name, self)), Text(before));
    }
  }

  // Nothing of the table was left out.
  for (const TRow& r : rows) EXPECT_TRUE(called.count(r.Name)) << r.Name << " was not called";
}

// An accessor native takes and gives its property's value in the
// property's own type: a declaration of another type fails on every call
// or cuts the values it passes.
TEST(NativeTable, AccessorsAreDeclaredWithTheirPropertysType) {
  TWorld w;
  const auto fits = [](const std::string& Declared, const TTypeInfo& T) {
    // Boolean is itself an enumeration, so it is told apart by name and kept out of the byte case.
    // The size comparisons depend on the order of the ordinal types, with one-byte types first,
    // then two-byte, then four-byte.
    const bool boolean = T.Kind == tkEnumeration && T.Name == "Boolean";
    const int size = T.OrdType <= otUByte ? 1 : T.OrdType <= otUWord ? 2 : 4;
    if (Declared == "boolean") return boolean;
    if (Declared == "byte") return T.IsOrdinal() && T.Kind != tkChar && !boolean && size == 1;
    if (Declared == "word") return T.IsOrdinal() && T.Kind != tkChar && size == 2;
    if (Declared == "integer") return T.IsOrdinal() && T.Kind != tkChar && size == 4;
    if (Declared == "char") return T.Kind == tkChar;
    // A property of kind tkFloat accepts double, extended and TDateTime alike, so a difference in
    // precision between these is not reported.
    if (Declared == "double" || Declared == "extended" || Declared == "TDateTime") return T.Kind == tkFloat;
    if (Declared == "string") return T.Kind == tkLString || T.Kind == tkString;
    // A type name not handled above must be a class, so its property has to be a class property.
    return T.Kind == tkClass;
  };
  int checked = 0;
  for (const TRow& r : ReadTable()) {
    // Only rows implemented directly through a property have type information to compare with.
    if (r.Impl != "prop") continue;
    const std::string cls = r.Name.substr(0, r.Name.find('.'));
    const std::string member = r.Name.substr(r.Name.find('.') + 1);
    // A getter declares the property's type as its result and a setter as its first parameter. A
    // setter row without parameters makes at() throw, which fails the test.
    const std::string declared = member.rfind("GET", 0) == 0 ? r.Result : r.Params.at(0).first;
    ASSERT_TRUE(w.objects.count(cls)) << "no object for " << cls;
    for (TObject* self : w.objects[cls]) {
      // Cutting the three letters of GET or SET leaves the property's name, which must exist in
      // the class of the actual object.
      const TPropInfo* p = self->ClassType().FindProp(member.substr(3));
      ASSERT_NE(p, nullptr) << r.Name;
      EXPECT_TRUE(fits(declared, *p->PropType)) << r.Name << " is declared " << declared << ", its property is "
                                                << p->PropType->Name;
      ++checked;
    }
  }
  // Without this the test would pass with nothing compared, for instance when the table file could
  // not be read.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace zefa
