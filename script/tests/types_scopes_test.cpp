// Types, identifiers and scopes: sizes, layouts, value releases, lookups.
#include <gtest/gtest.h>

#include "script/tests/script_fixture.h"

namespace zefa {
namespace {

using namespace zefa::testing;

// Sizes are those of the stored value: a string or a pointer takes 4 bytes, an extended 10 without
// padding. The compound kind has no size of its own and gives 0.
TEST(ScriptTypes, KindSizesAndTexts) {
  const struct {
    uint8_t kind;
    int32_t size;
    const char* text;
  } cases[] = {{tkBol, 1, "bol"}, {tkSht, 1, "sht"}, {tkByt, 1, "byt"}, {tkSml, 2, "sml"}, {tkWrd, 2, "wrd"},
               {tkInt, 4, "int"}, {tkSng, 4, "sng"}, {tkDbl, 8, "dbl"}, {tkExt, 10, "ext"}, {tkCur, 8, "cur"},
               {tkChr, 1, "chr"}, {tkStr, 4, "str"}, {tkPtr, 4, "ptr"}, {tkCpx, 0, "cpx"}};
  for (const auto& c : cases) {
    TSimpleType t(c.kind);
    EXPECT_EQ(t.GetSize(), c.size) << c.text;
    EXPECT_STREQ(TypeKindText(c.kind), c.text);
  }
}

TEST(ScriptTypes, ArraySizeAndBounds) {
  TSimpleType ext(tkExt);
  TArrayType a(&ext);
  a.AddDimension(1, 3, nullptr);
  a.AddDimension(0, 1, nullptr);
  // Three elements times two, at 10 bytes each. An index of -1 names no dimension, and its bound
  // is 0 rather than an error.
  EXPECT_EQ(a.GetSize(), 60);
  EXPECT_EQ(a.DimLow(2), 0);
  EXPECT_EQ(a.DimHigh(-1), 0);
}

// {name: string; value: integer; note: string}, and an array [1..2] of it.
TEST(ScriptTypes, FinalizeReleasesEveryStringInside) {
  auto& pool = TStringPool::Instance();
  TSimpleType str(tkStr), integer(tkInt);
  TRecordType rec;
  rec.AddField("name", &str);
  rec.AddField("value", &integer);
  rec.AddField("note", &str);
  TArrayType arr(&rec);
  arr.AddDimension(1, 2, nullptr);
  ASSERT_EQ(rec.GetSize(), 12);
  ASSERT_TRUE(arr.NeedsFinalize());

  std::vector<uint8_t> value(24, 0);
  // The pool is shared by the whole process, so the test compares with the count before its own
  // four strings, not with zero.
  const size_t live = pool.LiveCount();
  for (int off : {0, 8, 12, 20}) {
    const uint32_t h = pool.New("s" + std::to_string(off));
    std::memcpy(value.data() + off, &h, 4);
  }
  const int32_t marker = 77;
  std::memcpy(value.data() + 4, &marker, 4);
  arr.FinalizeValue(value);
  EXPECT_EQ(pool.LiveCount(), live);
  for (int off : {0, 8, 12, 20}) EXPECT_EQ(value[static_cast<size_t>(off)], 0);
  EXPECT_EQ(value[4], 77);  // the integer is left alone
}

// Indexes count from 1 within the class that declares the member, and offsets start at 0 in each
// class. C takes 10 bytes, so the derived B is at 10, while "a" is found in TBase at its own
// offset 0, without the other class's 14 bytes added.
TEST(ScriptTypes, FindMemberSearchesAncestorsWithTheirOwnOffsets) {
  TSimpleType integer(tkInt), ext(tkExt);
  TClassType base(nullptr, "TBase");
  base.AddField("A", &integer, 0);
  base.AddField("B", &ext, 0);
  TClassType derived(&base, "TDerived");
  derived.AddField("C", &ext, 0);
  derived.AddField("B", &integer, 0);  // hides the ancestor's

  const struct {
    const char* name;
    bool found;
    int index;
    int32_t offset;
  } cases[] = {{"c", true, 1, 0}, {"B", true, 2, 10}, {"a", true, 1, 0}, {"Z", false, 0, 0}};
  for (const auto& c : cases) {
    // The start values are ones no case expects, so the row for "Z" shows that a failed search
    // sets index and offset to 0.
    int index = -1;
    TStructureMember* m = nullptr;
    int32_t offset = -1;
    EXPECT_EQ(derived.FindMember(c.name, index, m, offset), c.found) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
    EXPECT_EQ(offset, c.offset) << c.name;
  }
  // A variable of class type takes only the 4 bytes of a reference; the fields of both classes, 14
  // bytes each, count in InstanceSize.
  EXPECT_EQ(derived.GetSize(), 4);
  EXPECT_EQ(derived.InstanceSize(), 14 + 14);
}

TEST(ScriptTypes, ParamAddressAndSameAs) {
  TSimpleType integer(tkInt);
  TFuncType f(&integer);
  f.AddParam("A", 0).Type = &integer;
  f.AddParam("B", 1).Type = &integer;
  // The last parameter lies at 12 and each one before it 4 bytes higher, so A is at 16. Index -1
  // gives the place above the first parameter, 20.
  EXPECT_EQ(f.ParamAddress(0).Offset, 16);
  EXPECT_EQ(f.ParamAddress(1).Offset, 12);
  EXPECT_EQ(f.ParamAddress(-1).Offset, 20);

  TFuncType heading(&integer);  // an implementation heading without parameters
  // The comparison is not symmetric: a heading without parameters matches the full type, but the
  // full type does not match the bare heading.
  EXPECT_TRUE(heading.SameAs(&f));
  EXPECT_FALSE(f.SameAs(&heading));
  TFuncType other(&integer);
  other.AddParam("a", 0).Type = &integer;
  other.AddParam("b", 0).Type = &integer;  // VAR flag differs
  EXPECT_FALSE(f.SameAs(&other));
  other.Params[1].VarFlag = 1;
  // Once the VAR flags agree, "a" and "A" do not keep the types apart.
  EXPECT_TRUE(f.SameAs(&other));
}

TEST(ScriptScopes, VariableOffsetsInFunctionAndModule) {
  auto m = MakeOwned<TZCPUModule>();
  TSimpleType integer(tkInt), ext(tkExt), str(tkStr);
  m->PushScope();
  // In a function scope variables grow downwards and are packed: -4, then -4 - 10 = -14, then -18.
  // NextOffset still counts upwards, as 18.
  EXPECT_EQ(m->AddVariable("I", &integer)->Address.Offset, -4);
  EXPECT_EQ(m->AddVariable("E", &ext)->Address.Offset, -14);
  EXPECT_EQ(m->AddVariable("S", &str)->Address.Offset, -18);
  // A name that differs only in case is a duplicate: the result is null and no space is used, as
  // NextOffset shows.
  EXPECT_EQ(m->AddVariable("i", &str), nullptr);
  EXPECT_EQ(m->Scope()->NextOffset, 18);
  m->PopScope();

  // The same names are free again after PopScope. In the module's scope the offsets grow upwards
  // from 0, in the data area (location 2).
  EXPECT_EQ(m->AddVariable("I", &integer)->Address.Offset, 0);
  EXPECT_EQ(m->AddVariable("E", &ext)->Address.Offset, 4);
  TVarID* s = m->AddVariable("S", &str);
  EXPECT_EQ(s->Address.Offset, 14);
  EXPECT_EQ(s->Address.Location, 2);
  EXPECT_EQ(m->Scope()->NextOffset, 18);
}

TEST(ScriptScopes, LookupIgnoresCaseAndWalksParents) {
  auto m = MakeOwned<TZCPUModule>();
  TSimpleType integer(tkInt);
  TVarID* v = m->AddVariable("Value", &integer);
  // The new scope is empty, so each lookup must go on to its parent and return the very same
  // identifier.
  m->PushScope();
  for (const char* name : {"Value", "VALUE", "value"}) EXPECT_EQ(m->Scope()->Lookup(name), v) << name;
  EXPECT_EQ(m->FindIdentifier("vALUE"), v);
  EXPECT_EQ(m->FindIdentifier("Other"), nullptr);
  m->PopScope();
}

TEST(ScriptScopes, ConstantsAndTheirErrors) {
  auto m = MakeOwned<TZCPUModule>();
  TSimpleType str(tkStr);
  TConstID* c = m->AddConstant("EMPTY", &str, "");
  ASSERT_NE(c, nullptr);
  // An empty string is a valid constant with a value of no bytes; a compound type is refused
  // whatever the value.
  EXPECT_EQ(c->ValueSize(), 0);
  TRecordType rec;
  try {
    m->AddConstant("R", &rec, "");
    FAIL() << "a compound constant was accepted";
  } catch (const EZefaCompiler& e) {
    EXPECT_EQ(e.Message(), "Only simple constant types allowed");
  }
}

TEST(ScriptScopes, SavingWithAFunctionScopeOpenIsRefused) {
  auto m = MakeOwned<TZCPUModule>();
  m->PushScope();
  try {
    m->SaveToBytes();
    FAIL() << "a nested module state was saved";
  } catch (const EZefaCompiler& e) {
    EXPECT_EQ(e.Message(), "Cannot save a nested module state.");
  }
  // Leaving the function scope is enough to make the same module savable, so the refused attempt
  // has done it no harm.
  m->PopScope();
  EXPECT_NO_THROW(m->SaveToBytes());
}

TEST(ScriptScopes, DottedNamesSearchTheWholeGraphOnce) {
  // M uses A and B; A uses B; B declares "X.Y". A plain name is found only
  // in direct used modules; a dotted one anywhere, B being searched once.
  auto b = MakeOwned<TZCPUModule>();
  b->ModuleName = "B";
  TSimpleType integer(tkInt);
  b->AddVariable("Deep", &integer);
  b->AddVariable("X.Y", &integer);
  auto a = MakeOwned<TZCPUModule>();
  a->ModuleName = "A";
  a->AppendUsedModule(b.get());
  auto m = MakeOwned<TZCPUModule>();
  m->ModuleName = "M";
  m->AppendUsedModule(a.get());
  // This check has to come before the dotted search, which adds B to M's list and so makes B a
  // direct used module.
  EXPECT_EQ(m->FindIdentifier("Deep"), nullptr);
  TBaseID* id = m->FindIdentifier("X.Y");
  ASSERT_NE(id, nullptr);
  // B was not in M's list: it is appended and the index names it.
  EXPECT_EQ(m->UsedModuleCount(), 2);
  // A is entry 1, so B becomes 2. The identifier and the variable's address must both carry the
  // index as M counts it.
  EXPECT_EQ(id->ModuleIndex, 2);
  EXPECT_EQ(static_cast<TVarID*>(id)->Address.ModuleIndex, 2);
}

}  // namespace
}  // namespace zefa
