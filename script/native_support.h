// What the generated native adapters (native_table.txt -> native_adapters.cpp)
// build on: the object checks, property access by name, VAR parameters and
// record and object results, and the hand-written natives they call.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/classes/object.h"
#include "runtime/classes/type_registry.h"
#include "script/natives.h"

namespace zefa {

// One row of the native table.
struct TZefaFuncItem {
  // RegisterNatives hands the three fields of each row to RegisterZefaFunc in this order. Entry
  // has the type the registry calls an adapter, and RegisterNative ignores a null one.
  TZefaNativeFunc Entry;
  // Name stands before Module here, while TNativeTable::Register takes the module first. Both are
  // strings, so swapping them still compiles and would file the native under the wrong key.
  const char* Name;
  const char* Module;
};
extern const TZefaFuncItem ZefaNativeTable[];
// Has to equal the number of rows: RegisterNatives visits 0 to ZefaNativeCount - 1, so a larger
// count reads past the table and a smaller one leaves the last rows unregistered.
extern const int ZefaNativeCount;

// A VAR parameter: the VM address of the caller's variable.
struct TVarRef {
  // A reference to the running call, so a TVarRef must not be kept after the call has ended.
  // Copies of it name the same variable.
  TNativeCall& Call;
  uint32_t Address;
  // Stores exactly two bytes at Address; a wider variable would keep its other bytes. The method
  // is const because it changes VM memory, not this struct.
  void SetWord(uint16_t Value) const { Call.SetVarWord(Address, Value); }
  // The reference leads into the string pool, not to a copy. Take what is needed from it before
  // SetStr on the same variable, which may change that text.
  const std::string& Str() const { return Call.VarStr(Address); }
  void SetStr(std::string Value) const { Call.SetVarStr(Address, std::move(Value)); }
};

// The bounds record of a control: left, top, right, bottom in inches.
struct TZefaBoundsRec {
  double Left, Top, Right, Bottom;
};
// Eight dwords on the script side, copied byte for byte by ReadRecord and WriteRecord. The check
// catches a change of size but not of order: swapping two fields still passes and would exchange
// those edges for scripts.
static_assert(sizeof(TZefaBoundsRec) == 32);

// R has to be trivially copyable and laid out as the script's record, since its bytes are copied
// with no conversion. Pos ends just past the record, ready for the next argument.
template <class R>
R ReadRecord(const TNativeCall& C, int& Pos) {
  R r;
  // For the 32-byte bounds record this takes eight dwords: Args[Pos + 7] gives bytes 0 to 3,
  // Args[Pos] gives bytes 28 to 31, and Pos grows by 8.
  C.Raw(Pos, &r, sizeof r);
  return r;
}
template <class R>
void WriteRecord(TNativeCall& C, const R& Value) {
  // Copies sizeof Value bytes to ResultAddress, so R must be no larger than the room set aside
  // there for the result.
  C.SetRaw(&Value, sizeof Value);
}
// An object result goes through the hidden reference, as a class type is a
// compound type of the script.
void SetObjectResult(TNativeCall& C, TObject* Object);

// The object a class native runs on: nil, stale handles and objects of
// another class raise an error naming the native.
// Class caches the class record between calls.
TObject* SelfOf(TNativeCall& C, int& Pos, const char* Native, const char* ClassName, const TClassInfo*& Class);
// The published property of the object's class; an error naming the native
// when the class has none of that name.
const TPropInfo& PropOf(const TObject* Self, const char* Native, const char* Property);
// Marked noreturn so that a native with a result can end in this call without a return statement.
[[noreturn]] void NotAvailable(const char* Native);

// ---- General functions (module SYSFUNC) ----------------------------------------------
void SysSHOWMESSAGE(TNativeCall& C, const std::string& Msg);
// Parameter widths matter to the readers in TNativeCall: an int32_t or a string handle takes one
// dword, a double or int64_t two, a long double three. A type changed to another width moves the
// arguments staged after it.
std::string SysINTTOSTR(TNativeCall& C, int32_t Value);
int32_t SysSTRTOINT(TNativeCall& C, const std::string& S);
int32_t SysSTRTOINTDEF(TNativeCall& C, const std::string& S, int32_t Default);
long double SysSTRTOFLOAT(TNativeCall& C, const std::string& S);
std::string SysFLOATTOSTR(TNativeCall& C, long double Value);
std::string SysCOPY(TNativeCall& C, const std::string& S, int32_t Index, int32_t Count);
// The edited text goes back through S, since there is no return value. INSERT has its variable
// second, after the text to put in.
void SysDELETE(TNativeCall& C, TVarRef S, int32_t Index, int32_t Count);
void SysINSERT(TNativeCall& C, const std::string& Source, TVarRef S, int32_t Index);
int32_t SysLENGTH(TNativeCall& C, const std::string& S);
int32_t SysPOS(TNativeCall& C, const std::string& Substr, const std::string& S);
int32_t SysCOMPARE(TNativeCall& C, const std::string& S1, const std::string& S2);
int32_t SysCOMPARECASE(TNativeCall& C, const std::string& S1, const std::string& S2);
std::string SysTRIM(TNativeCall& C, const std::string& S);
std::string SysTRIMLEFT(TNativeCall& C, const std::string& S);
std::string SysTRIMRIGHT(TNativeCall& C, const std::string& S);
std::string SysMAKESTR(TNativeCall& C, uint8_t Ch, int32_t Count);
std::string SysUPPERCASE(TNativeCall& C, const std::string& S);
std::string SysLOWERCASE(TNativeCall& C, const std::string& S);
uint8_t SysCHR(TNativeCall& C, int32_t Value);
// Currency crosses as a whole int64_t, the form TNativeCall::Cur reads, so no floating-point
// rounding comes in on the way.
std::string SysCURRTOSTR(TNativeCall& C, int64_t Value);
int64_t SysSTRTOCURR(TNativeCall& C, const std::string& S);
std::string SysDATETIMETOSTR(TNativeCall& C, double Value);
double SysSTRTODATETIME(TNativeCall& C, const std::string& S);
std::string SysDATETOSTR(TNativeCall& C, double Value);
double SysSTRTODATE(TNativeCall& C, const std::string& S);
std::string SysTIMETOSTR(TNativeCall& C, double Value);
double SysSTRTOTIME(TNativeCall& C, const std::string& S);
int32_t SysABS(TNativeCall& C, int32_t Value);
// A separate name from ABS because the registry keeps one entry per module and name: registering a
// second ABS would replace the first.
long double SysABSEXT(TNativeCall& C, long double Value);
long double SysARCTAN(TNativeCall& C, long double X);
long double SysCOS(TNativeCall& C, long double X);
long double SysSIN(TNativeCall& C, long double X);
long double SysEXP(TNativeCall& C, long double X);
long double SysFRAC(TNativeCall& C, long double X);
long double SysLN(TNativeCall& C, long double X);
int32_t SysROUND(TNativeCall& C, long double X);
int32_t SysTRUNC(TNativeCall& C, long double X);
bool SysODD(TNativeCall& C, int32_t Value);
long double SysPI(TNativeCall& C);
int32_t SysRANDOM(TNativeCall& C, int32_t Range);
void SysRANDOMIZE(TNativeCall& C);
long double SysSQR(TNativeCall& C, long double X);
long double SysSQRT(TNativeCall& C, long double X);
void SysBEEP(TNativeCall& C);
double SysDATE(TNativeCall& C);
int32_t SysDAYOFWEEK(TNativeCall& C, double D);
// Each TVarRef carries its own address and can receive a 16-bit word, the same width CREATEDATE
// takes for its parts.
void SysBREAKUPDATE(TNativeCall& C, double D, TVarRef Year, TVarRef Month, TVarRef Day);
void SysBREAKUPTIME(TNativeCall& C, double T, TVarRef Hour, TVarRef Min, TVarRef Sec, TVarRef MSec);
double SysCREATEDATE(TNativeCall& C, uint16_t Year, uint16_t Month, uint16_t Day);
double SysCREATETIME(TNativeCall& C, uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec);
double SysNOW(TNativeCall& C);

// The script's random generator (seeded by RANDOMIZE; tests seed it).
void SeedScriptRandom(uint64_t Seed);

// ---- Class natives that are not plain property accessors ----------------------------
#define ZF_NATIVE(Name, Result, ...) Result Name(TNativeCall& C, TObject* Self __VA_OPT__(, ) __VA_ARGS__);
// ComponentSetVisible, for one, expands to void ComponentSetVisible(TNativeCall& C, TObject* Self,
// bool Value). Where no parameters follow, __VA_OPT__ drops the comma after Self, so the
// declaration stays valid.
ZF_NATIVE(ComponentGetVisible, bool)
ZF_NATIVE(ComponentSetVisible, void, bool Value)
ZF_NATIVE(ComponentGetEnabled, bool)
ZF_NATIVE(ComponentSetEnabled, void, bool Value)
ZF_NATIVE(ComponentShow, void)
ZF_NATIVE(ComponentHide, void)
ZF_NATIVE(ComponentEnable, void)
ZF_NATIVE(ComponentDisable, void)
ZF_NATIVE(ComponentMoveForward, void)
ZF_NATIVE(ComponentMoveBehind, void)
ZF_NATIVE(ComponentBringToFront, void)
ZF_NATIVE(ComponentSendToBack, void)
ZF_NATIVE(ComponentXU2I, long double, double Value)
ZF_NATIVE(ComponentYU2I, long double, double Value)
ZF_NATIVE(ComponentXI2U, long double, double Value)
ZF_NATIVE(ComponentYI2U, long double, double Value)
ZF_NATIVE(ComponentPageLeft, long double)
ZF_NATIVE(ComponentPageTop, long double)
ZF_NATIVE(ComponentPageRight, long double)
ZF_NATIVE(ComponentPageBottom, long double)
ZF_NATIVE(ControlGetFontJustify, uint8_t)
ZF_NATIVE(ControlSetFontJustify, void, uint8_t Value)
ZF_NATIVE(ControlGetBackColor, int32_t)
ZF_NATIVE(ControlSetBackColor, void, int32_t Value)
ZF_NATIVE(ControlGetForeColor, int32_t)
ZF_NATIVE(ControlSetForeColor, void, int32_t Value)
ZF_NATIVE(ControlGetFillStyle, uint8_t)
ZF_NATIVE(ControlSetFillStyle, void, uint8_t Value)
ZF_NATIVE(ControlGetText, std::string)
ZF_NATIVE(ControlSetText, void, const std::string& Value)
ZF_NATIVE(ControlGetLineWidth, double)
ZF_NATIVE(ControlSetLineWidth, void, double Value)
ZF_NATIVE(ControlGetLineWidthType, uint8_t)
ZF_NATIVE(ControlSetLineWidthType, void, uint8_t Value)
ZF_NATIVE(ControlGetLineStyle, uint8_t)
ZF_NATIVE(ControlSetLineStyle, void, uint8_t Value)
ZF_NATIVE(ControlGetBounds, TZefaBoundsRec)
ZF_NATIVE(ControlSetBounds, void, TZefaBoundsRec Value)
ZF_NATIVE(ControlGetLeft, double)
ZF_NATIVE(ControlSetLeft, void, double Value)
ZF_NATIVE(ControlGetTop, double)
ZF_NATIVE(ControlSetTop, void, double Value)
ZF_NATIVE(ControlGetWidth, double)
ZF_NATIVE(ControlSetWidth, void, double Value)
ZF_NATIVE(ControlGetHeight, double)
ZF_NATIVE(ControlSetHeight, void, double Value)
ZF_NATIVE(ControlGetRight, double)
ZF_NATIVE(ControlSetRight, void, double Value)
ZF_NATIVE(ControlGetBottom, double)
ZF_NATIVE(ControlSetBottom, void, double Value)
ZF_NATIVE(ControlReflect, void)
ZF_NATIVE(ControlAdjLeft, double)
ZF_NATIVE(ControlAdjTop, double)
ZF_NATIVE(ControlAdjWidth, double)
ZF_NATIVE(ControlAdjHeight, double)
ZF_NATIVE(ControlVAnchor, uint8_t)
ZF_NATIVE(ControlHAnchor, uint8_t)
ZF_NATIVE(BandRegion, TObject*)
ZF_NATIVE(MemoGetContainsRTF, bool)
ZF_NATIVE(MemoSetContainsRTF, void, bool Value)
ZF_NATIVE(ImageImageName, std::string)
ZF_NATIVE(ImageImageFilter, std::string)
ZF_NATIVE(CalcTextGetValue, long double)
ZF_NATIVE(CalcVariableGetValue, long double)
ZF_NATIVE(CalcVariableIsNull, bool)
ZF_NATIVE(ItemGetActive, bool)
ZF_NATIVE(ItemSetActive, void, bool Value)
ZF_NATIVE(PageNumGetInitValue, long double)
ZF_NATIVE(PageNumSetInitValue, void, long double Value)
ZF_NATIVE(FieldDataType, uint8_t)
ZF_NATIVE(FieldAsString, std::string)
ZF_NATIVE(FieldAsBoolean, bool)
ZF_NATIVE(FieldAsInteger, int32_t)
ZF_NATIVE(FieldAsFloat, long double)
ZF_NATIVE(FieldAsCurrency, int64_t)
ZF_NATIVE(FieldAsDateTime, double)
ZF_NATIVE(FieldAsDate, double)
ZF_NATIVE(FieldAsTime, double)
ZF_NATIVE(FieldAsBlob, std::string)
ZF_NATIVE(FieldDataSize, int32_t)
ZF_NATIVE(FieldIsNull, bool)
ZF_NATIVE(ViewFirst, void)
ZF_NATIVE(ViewNext, void)
ZF_NATIVE(ViewCurrentRow, void)
ZF_NATIVE(ViewEof, bool)
ZF_NATIVE(ViewCheckRowsLeft, bool, int32_t Rows)
ZF_NATIVE(ViewFieldByName, TObject*, const std::string& Name)
ZF_NATIVE(ViewPeek, void, int32_t Count)
ZF_NATIVE(ViewUnPeek, void)
ZF_NATIVE(ViewEmpty, bool)
ZF_NATIVE(ViewSaving, bool)
ZF_NATIVE(ProjectFindComponent, TObject*, const std::string& Name, TObject* Context)
ZF_NATIVE(ProjectSetParam, void, const std::string& Name, const std::string& Value)
ZF_NATIVE(ProjectGetParam, std::string, const std::string& Name)
#undef ZF_NATIVE

}  // namespace zefa
