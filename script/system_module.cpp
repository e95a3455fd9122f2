/*
 * Builds module SYSTEM in memory from two tables and a few instructions emitted by hand.
 * BuildSystemModule adds the simple types first and keeps the BOOLEAN and INTEGER ones, because
 * the two constants and the signature of ORD refer to them; TClass, the constants, ORD with its
 * code and the operators follow. The types are handed over to the module, and the caller owns the
 * module.
 */
#include "script/system_module.h"

#include <cstring>

#include "script/code_manager.h"

namespace zefa {

// The codes run from 1 to 27 without 12 and 24, so an entry's code is not its position in the
// table.
const TOperatorName kSystemOperators[25] = {
    {1, ":="},   {2, "+="},   {3, "-="},   {4, "*="},    {5, "/="},   {6, "="},   {7, "<>"},
    {8, "<"},    {9, ">"},    {10, "<="},  {11, ">="},   {13, "+"},   {14, "-"},  {15, "OR"},
    {16, "XOR"}, {17, "*"},   {18, "/"},   {19, "DIV"},  {20, "MOD"}, {21, "AND"}, {22, "SHL"},
    {23, "SHR"}, {25, "U+"},  {26, "U-"},  {27, "NOT"},
};

namespace {
struct TBasic {
  const char* Name;
  uint8_t Kind;
  int32_t Low, High;
};
// The six basic types first (the compiler looks them up by name), then the
// other simple types that native declarations need.
constexpr TBasic kBasics[] = {
    {"BOOLEAN", tkBol, 0, 1},          {"INTEGER", tkInt, INT32_MIN, INT32_MAX}, {"EXTENDED", tkExt, 0, 0},
    {"CURRENCY", tkCur, 0, 0},         {"CHAR", tkChr, 0, 255},                  {"STRING", tkStr, 0, 0},
    {"BYTE", tkByt, 0, 255},           {"SHORTINT", tkSht, -128, 127},           {"SMALLINT", tkSml, -32768, 32767},
    {"WORD", tkWrd, 0, 65535},         {"SINGLE", tkSng, 0, 0},                  {"DOUBLE", tkDbl, 0, 0},
};
}  // namespace

TOwned<TZCPUModule> BuildSystemModule() {
  auto m = MakeOwned<TZCPUModule>();
  m->ModuleName = "SYSTEM";
  m->CompileDate = kSystemCompileDate;
  TBaseType* boolean = nullptr;
  TBaseType* integer = nullptr;
  for (const TBasic& b : kBasics) {
    TBaseType* t = m->AddType(std::make_unique<TSimpleType>(b.Kind, b.Low, b.High));
    t->GetSize();
    m->AddTypeName(b.Name, t);
    if (b.Kind == tkBol) boolean = t;
    if (b.Kind == tkInt) integer = t;
  }
  auto* tclass = static_cast<TClassType*>(m->AddType(std::make_unique<TClassType>(nullptr, "TClass")));
  m->AddTypeName("TClass", tclass);
  // A constant's value is its raw bytes. The length of 1 is given because a literal holding only a
  // zero byte would convert to an empty string.
  m->AddConstant("FALSE", boolean, std::string(1, '\0'));
  m->AddConstant("TRUE", boolean, std::string(1, '\1'));

  // ORD(X: INTEGER): INTEGER. Its frame: [BP+12] the argument's address,
  // [BP+16] the result's.
  auto ordType = std::make_unique<TFuncType>(integer);
  ordType->AddParam("X", 0).Type = integer;
  auto* ord = m->AddFunction("ORD", static_cast<TFuncType*>(m->AddType(std::move(ordType))));
  TCodeManager code(64, m.get());
  code.PlaceLabel(ord->Label);
  code.EmitOpIndex(opEnter, 0);
  // The result's address is pushed first and the argument's second: target, then source.
  code.EmitPushVar(TAddress{0, 0, 16});
  code.EmitPushVar(TAddress{0, 0, 12});
  code.EmitOpIndex(opAssign, 4);
  code.EmitReturn(4, true);
  code.Trim();

  for (const TOperatorName& op : kSystemOperators) m->ModuleScope()->AddOperator(op.Name, op.Code);
  return m;
}

}  // namespace zefa
