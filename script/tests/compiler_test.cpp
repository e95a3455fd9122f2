// The dialect compiler end to end: sources compiled in both passes and run
// on the interpreter, the folding of constants, and the numbered errors with
// their positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "script/listing.h"
#include "script/opcodes.h"

namespace zefa {
namespace {

using testing::CompilerTest;

// A module whose MAIN runs Body; R is the variable the case reads.
std::string Program(const std::string& RType, const std::string& Decls, const std::string& Body) {
  return "module T;\ndefinition\nimplementation\nvar R: " + RType + ";\n" + Decls + "\nfunction MAIN;\n" + Body +
         "\nend MAIN;\nend T;\n";
}

struct TRunCase {
  const char* Name;
  // Show prints only boolean, integer, extended, currency and string variables and gives "?" for
  // other kinds, so R has to be one of these five. Other kinds are tested through a local, as in
  // ByteWidensToInteger: 200 + 100 gives 300, which a byte could not hold.
  const char* RType;
  // DefaultPlaceholders shows how one integer proves two calls: F(1, , 3) takes B's default and
  // gives 1 + 20 + 3 = 24, F(1) gives 1 + 20 + 300 = 321, and 24 * 1000 + 321 is 24321. In
  // PropertySetterAndGetter the setter stores 5 * 2 = 10 and the getter adds 1, so 11 shows that
  // both ran.
  const char* Decls;  // module declarations and functions
  // Some loops add to R without setting it, which relies on module data starting as zero and as
  // the empty string. ForNested counts 4 + 3 + 2 + 1 = 10 rounds. ForEmptyRange and LoopZeroTimes
  // set R beforehand and would overwrite it with 0 if the body ran once. UnusedResultIsDropped
  // calls a function 1000 times, so that results left behind would pile up.
  const char* Body;   // MAIN's declarations, "begin" and statements
  const char* Expected;
};

// Worked values of the folding rows: DIV and MOD cut toward zero, so -7 div 2 * 10 is -30, -7 mod
// 2 is -1, and the sum is -31. A shift count is taken modulo 32 and SHR fills with zeros: 1 shl 33
// is 2, -1 shr 28 is 15, together 17. Currency counts in units of 1/10000, so $1 / 3 is 3333
// units, 0.3333. Strings compare by character code, and 'B' (66) lies below 'a' (97), hence FALSE.
const TRunCase kRunCases[] = {
    // Constants must fold to one item, so each of these proves its folding.
    {"FoldPrecedence", "integer", "const C = 1 + 2 * 3;", "begin R := C;", "7"},
    {"FoldParentheses", "integer", "const C = (1 + 2) * 3;", "begin R := C;", "9"},
    {"FoldUnaryFirst", "integer", "const C = -2 * 3;", "begin R := C;", "-6"},
    {"FoldIntDivideGivesExtended", "extended", "const C = 1 / 2;", "begin R := C;", "0.5"},
    {"FoldCurrencyTimesInt", "currency", "const C = $1.50 * 2;", "begin R := C;", "3"},
    {"FoldCurrencyDivideRoundsToCount", "currency", "const C = $1 / 3;", "begin R := C;", "0.3333"},
    {"FoldCharsConcatenate", "string", "const C = 'a' + 'b';", "begin R := C;", "ab"},
    {"FoldCharCompare", "boolean", "const C = 'a' < 'b';", "begin R := C;", "TRUE"},
    {"FoldStringCompareByCodes", "boolean", "const C = 'B' > 'ab';", "begin R := C;", "FALSE"},
    {"FoldIntegerWraps", "integer", "const C = 2147483647 + 1;", "begin R := C;", "-2147483648"},
    {"FoldDivModTruncate", "integer", "const C = -7 div 2 * 10 + -7 mod 2;", "begin R := C;", "-31"},
    {"FoldShiftsModulo32", "integer", "const C = (1 shl 33) + (-1 shr 28);", "begin R := C;", "17"},
    {"FoldNotInteger", "integer", "const C = not 0;", "begin R := C;", "-1"},
    {"FoldOrdOfEnumeration", "integer", "type E = (A, B, C); const K = ord(C) + ord(TRUE);", "begin R := K;", "3"},
    {"FoldBooleans", "boolean", "const C = (TRUE and not FALSE) xor (FALSE or FALSE);", "begin R := C;", "TRUE"},
    {"FoldMixedIntExt", "extended", "const C = 1 + 0.25;", "begin R := C;", "1.25"},
    {"FoldCurrencyExtGivesExtended", "extended", "const C = $1 + 0.5;", "begin R := C;", "1.5"},
    // Run-time arithmetic in mixed kinds.
    {"IntPlusExtended", "extended", "", "var I: integer; X: extended;\nbegin I := 2; X := 0.5; R := I + X;", "2.5"},
    {"IntDivideIntIsExtended", "extended", "", "var I: integer;\nbegin I := 7; R := I / 2;", "3.5"},
    {"CurrencyTimesCurrency", "currency", "", "var A: currency;\nbegin A := $1.5; R := A * $2.5;", "3.75"},
    {"ByteWidensToInteger", "integer", "", "var B: byte;\nbegin B := 200; R := B + 100;", "300"},
    {"ExtendedIntoCurrencyRoundsHalfEven", "currency", "", "var X: extended;\nbegin X := 0.00005; R := X;", "0"},
    {"StringConcatenation", "string", "", "var S: string;\nbegin S := 'ab'; R := S + 'c' + S;", "abcab"},
    {"CharToString", "string", "", "var C: char;\nbegin C := 'x'; R := C + 'yz';", "xyz"},
    {"StringCompare", "boolean", "", "var S: string;\nbegin S := 'abc'; R := S + 'd' = 'abcd';", "TRUE"},
    {"CompoundAssignments", "integer", "", "begin R := 5; R += 10; R -= 3; R *= 2;", "24"},
    {"CompoundExtendedDivide", "extended", "", "begin R := 9; R /= 2;", "4.5"},
    {"BooleanOperators", "boolean", "", "var A, B: boolean;\nbegin A := TRUE; B := FALSE; R := (A and not B) xor B;",
     "TRUE"},
    {"UnaryPlusCompilesToNothing", "integer", "", "var I: integer;\nbegin I := 4; R := +I * 2 + (+I);", "12"},
    {"DefaultPlaceholders", "integer",
     "function F(A: integer; B: integer default 20; C: integer default 300): integer;\n"
     "begin result := A + B + C; end F;",
     "var X, Y: integer;\nbegin X := F(1, , 3); Y := F(1); R := X * 1000 + Y;", "24321"},
    {"StringParameterDefault", "string",
     "function G(A: string; B: string default 'def'): string;\nbegin result := A + B; end G;",
     "begin R := G('x') + G('y', 'z');", "xdefyz"},
    {"VarParameter", "integer", "function Inc2(var N: integer);\nbegin N := N + 2; end Inc2;",
     "begin R := 1; Inc2(R); Inc2(R);", "5"},
    {"ValueParameterIsACopy", "integer", "function Clobber(N: integer);\nbegin N := 99; end Clobber;",
     "begin R := 1; Clobber(R);", "1"},
    {"UnusedResultIsDropped", "integer", "function One: integer;\nbegin result := 1; end One;",
     "var I: integer;\nbegin loop 1000 times One; end loop; R := 7;", "7"},
    {"PropertySetterAndGetter", "integer",
     "type TBox = class\n function SetW(V: integer);\n function GetW: integer;\n"
     " property W: integer read GetW write SetW;\nend TBox;\nvar Stored: integer;\n"
     "function TBox.SetW(V: integer);\nbegin Stored := V * 2; end TBox.SetW;\n"
     "function TBox.GetW: integer;\nbegin result := Stored + 1; end TBox.GetW;",
     "var B: TBox;\nbegin B.W := 5; R := B.W;", "11"},
    {"InheritedMethod", "integer",
     "type TA = class\n function Hello: integer;\nend TA;\nTB = class(TA)\nend TB;\n"
     "function TA.Hello: integer;\nbegin result := 42; end TA.Hello;",
     "var O: TB;\nbegin R := O.Hello;", "42"},
    {"RecordFields", "integer", "type TP = record X: integer; Y: integer; end TP;",
     "var P: TP;\nbegin P.X := 3; P.Y := 4; R := P.X * 10 + P.Y;", "34"},
    {"IfTakesFirstBranch", "integer", "", "var N: integer;\nbegin N := 1;\nif N = 1 then R := 10; elseif N = 2 then R := 20; else R := 30; end if;", "10"},
    {"IfTakesElseIf", "integer", "", "var N: integer;\nbegin N := 2;\nif N = 1 then R := 10; elseif N = 2 then R := 20; else R := 30; end if;", "20"},
    {"IfTakesElse", "integer", "", "var N: integer;\nbegin N := 3;\nif N = 1 then R := 10; elseif N = 2 then R := 20; else R := 30; end if;", "30"},
    {"IfWithoutElseFallsThrough", "integer", "", "var N: integer;\nbegin R := 5; N := 3;\nif N = 1 then R := 10; elseif N = 2 then R := 20; end if;", "5"},
    {"ForSum", "integer", "", "var I: integer;\nbegin for I := 1 to 10 do R := R + I; end for;", "55"},
    {"ForEmptyRange", "integer", "", "var I: integer;\nbegin R := 7; for I := 1 to 0 do R := 0; end for;", "7"},
    {"ForDownTo", "string", "", "var I: integer;\nbegin for I := 3 downto 1 do R := R + 'x'; end for; R := R + '!';", "xxx!"},
    {"ForNested", "integer", "", "var I, J: integer;\nbegin for I := 1 to 4 do for J := I to 4 do R := R + 1; end for; end for;", "10"},
    {"LoopTimes", "integer", "", "begin loop 3 times R := R + 1; end loop;", "3"},
    {"LoopZeroTimes", "integer", "", "begin R := 9; loop 0 times R := 0; end loop;", "9"},
    {"ForLimitCallsFunctionWithItsOwnFor", "integer",
     "function Lim: integer;\nvar J: integer;\nbegin result := 0; for J := 1 to 3 do result := result + 1; end for; end Lim;",
     "var I: integer;\nbegin for I := 1 to Lim do R := R + 10; end for;", "30"},
    {"Recursion", "integer",
     "function Fib(N: integer): integer;\nbegin if N < 2 then result := N; else result := Fib(N - 1) + Fib(N - 2); end if; end Fib;",
     "begin R := Fib(15);", "610"},
    {"NestedFunction", "integer",
     "function Outer(A: integer): integer;\nvar K: integer;\n function Inner(B: integer): integer;\n begin result := B * 3; end Inner;\n"
     "begin K := Inner(A); result := K + 1; end Outer;",
     "begin R := Outer(5);", "16"},
    {"LocalRecordWithStringIsFreed", "string",
     "function Make: string;\ntype TL = record S: string; N: integer; end TL;\nvar L: TL;\n"
     "begin L.S := 'ab'; L.S := L.S + 'c'; result := L.S; end Make;",
     "begin R := Make; R := R + Make;", "abcabc"},
    {"ModuleVariableSeenFromFunctions", "integer", "var G: integer;\nfunction SetG;\nbegin G := 12; end SetG;",
     "begin SetG; R := G;", "12"},
    {"EmptyStatements", "integer", "", "begin ; ; R := 1; ;", "1"},
    {"EnumerationVariable", "boolean", "type TC = (Red, Green, Blue);\nvar C: TC;", "begin C := Blue; R := C = Blue;", "TRUE"},
    {"StringsInALoopKeepTheirOwnSlots", "string", "",
     "var I, N: integer; S: string;\nbegin for I := 1 to 3 do N := I * 1000; S := S + 'ab' + 'c'; end for; R := S;",
     "abcabcabc"},
};

class RunTest : public CompilerTest, public ::testing::WithParamInterface<TRunCase> {};

// Compile has made both passes before the run starts; an error there is thrown as EZefaCompiler
// and fails the case before any code runs. R is read while the module still exists, since its data
// area goes with it.
TEST_P(RunTest, ComputesItsResult) {
  const TRunCase& c = GetParam();
  TOwned<TZCPUModule> m = Compile(Program(c.RType, c.Decls, c.Body));
  m->Execute(m->StartPos);
  EXPECT_EQ(Show(*m, "R"), c.Expected);
  // Every temporary string went back to the pool.
  m.reset();
  EXPECT_EQ(TStringPool::Instance().LiveCount(), liveStrings);
}

// googletest requires names made of letters, digits and underscores that are unique in the suite,
// so each row's Name must keep to that; the same holds for the error cases.
INSTANTIATE_TEST_SUITE_P(Programs, RunTest, ::testing::ValuesIn(kRunCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// MAIN calls Twice before the body of Twice is compiled, so the call's target must be settled
// later than the call itself. The body's header leaves out the parameter list, and X is still
// known from the definition part: 4 * 2 gives 8.
TEST_F(CompilerTest, ForwardCallThroughTheDefinitionPart) {
  TOwned<TZCPUModule> m = Compile(
      "module T;\ndefinition\nvar R: integer;\nfunction Twice(X: integer): integer;\nimplementation\n"
      "function MAIN;\nbegin R := Twice(4); end MAIN;\n"
      "function Twice: integer;\nbegin result := X * 2; end Twice;\nend T;\n");
  m->Execute(m->StartPos);
  EXPECT_EQ(Show(*m, "R"), "8");
}

// One module holds a creation and a destruction section, an external function and two strings, so
// that the order of the sections, the stub and the closing code can be checked on the emitted
// bytes. Nothing is executed.
TEST_F(CompilerTest, ModuleFrameAndNativeStub) {
  TOwned<TZCPUModule> m = Compile(
      "module T;\ndefinition\nvar S: string;\nimplementation\nvar T2: string;\n"
      "function Len(A: string; var B: integer): integer; external;\n"
      "creation\nfunction Init;\nbegin S := 'x'; end Init;\n"
      "destruction\nfunction MAIN;\nbegin T2 := S; end MAIN;\nend T;\n");
  // The stub records its slot under the upper-case name.
  const int32_t slot = m->FindExternal("LEN");
  ASSERT_GT(slot, 0);
  // The stub is laid out as the call opcode, the kind of the result, one more byte and then the
  // slot itself, hence the offsets 3 and 2 back from the slot.
  EXPECT_EQ(m->Code[static_cast<size_t>(slot) - 3], opCallExternalFunc);
  EXPECT_EQ(m->Code[static_cast<size_t>(slot) - 2], tkInt);
  // The creation code lies strictly before the destruction code. The start may coincide with the
  // destruction position, which is why the second check allows equality.
  EXPECT_LT(m->CreationPos, m->DestructionPos);
  EXPECT_LE(m->DestructionPos, m->StartPos);
  // The module's strings are freed at the end, then TERMINATE.
  EXPECT_EQ(m->Code.back(), opTerminate);
  // The opcode sits five bytes from the end: itself, three bytes between, and the TERMINATE byte.
  // A change to how the operand is encoded can move it.
  EXPECT_EQ(m->Code[m->Code.size() - 5], opFreeStr);
  // S and T2 are the only variables of the module, and each string variable takes 4 bytes, so 2 *
  // 4 = 8.
  EXPECT_EQ(m->DataSize(), 8u);
}

TEST_F(CompilerTest, BasicTypesComeFromEachCompilesOwnSystem) {
  // A second project with its own SYSTEM instance compiles and runs too:
  // nothing of the first compile's SYSTEM is kept.
  Compile(Program("integer", "", "begin R := 1 + 1;"));
  // The module compiled above was a temporary and is already gone, so it cannot outlive this
  // project. From here on the fixture's pm is null and its Compile would give the module a null
  // project, so the test does the two passes itself.
  pm.reset();
  // Declared before m, so that it is destroyed after the module that holds a plain pointer to it.
  TOwned<TZefaProjectManager> other = MakeOwned<TZefaProjectManager>(nullptr);
  TOwned<TZCPUModule> m = MakeOwned<TZCPUModule>();
  m->Project = other.get();
  TZefaDelphiCompiler c;
  c.CompileText(Program("integer", "", "var I: integer;\nbegin I := 20; R := I + 1;"), true, m.get());
  // The second pass gets no source: it works from what the first pass left in the compiler and the
  // module, so both calls need the same objects.
  c.CompileText("", false, m.get());
  m->Execute(m->StartPos);
  EXPECT_EQ(Show(*m, "R"), "21");
}

struct TErrorCase {
  const char* Name;
  // Null for sources that are too long to write out. The test then builds the text from the case's
  // Name and compiles with positions switched off, which is why those messages end without line
  // and column.
  const char* Source;
  std::string Message;
};

#define MOD(text) "module T;\ndefinition\nimplementation\n" text "\nend T;\n"
#define MAIN(decls, body) MOD(decls "\nfunction MAIN;\nbegin\n" body "\nend MAIN;")

const std::vector<TErrorCase> kErrorCases = {
    {"IdentifierExpected", MOD("function 5;"), "Error #1 - Identifier expected. (line 4 col 10)"},
    {"AssignmentWithoutValue", MAIN("var I: integer;", "I := ;"), "Error #18 - Invalid operand. (line 7 col 6)"},
    {"MissingSemicolon", MOD("function MAIN;\nbegin\nend MAIN\n"), "Error #2 - [;] expected. (line 8 col 1)"},
    {"SemicolonMissingBeforeName", MAIN("var I: integer;", "I := 1\nI := 2;"), "Error #26 - Cannot assign to this type. (line 8 col 3)"},
    {"TwoOperandsWithoutOperator", MAIN("var I, J: integer;", "I J;"), "Error #36 - CalcStack has 2 items. (line 7 col 4)"},
    // One value on each side of an assignment: the passed-over brackets of
    // an index leave two.
    {"IndexedTarget", MAIN("var A, I, V: integer;", "A[I] := V;"), "Error #36 - CalcStack has 2 items. (line 7 col 6)"},
    {"TwoTargets", MAIN("var X, Y, V: integer;", "X Y Y := V;"), "Error #36 - CalcStack has 3 items. (line 7 col 7)"},
    {"IndexedCompoundTarget", MAIN("var A, I: integer;", "A[I] += 1;"), "Error #36 - CalcStack has 2 items. (line 7 col 6)"},
    {"IndexedTargetInALoop", MAIN("var A, K: integer;", "for K := 1 to 10 do A[K] := 0; end for;"), "Error #36 - CalcStack has 2 items. (line 7 col 26)"},
    {"IndexedValue", MAIN("var A, I, V: integer;", "V := A[I];"), "Error #36 - CalcStack has 2 items. (line 7 col 10)"},
    {"TwoValues", MAIN("var X, Y, V: integer;", "V := X\nY;"), "Error #36 - CalcStack has 2 items. (line 8 col 2)"},
    {"IndexedPropertyTarget", MOD("type TA = class\n function S(V: integer);\n property P: integer write S;\nend TA;\n"
                                  "var O: TA; I: integer;\nfunction MAIN;\nbegin\nI O.P := 1;\nend MAIN;"),
     "Error #36 - CalcStack has 2 items. (line 11 col 7)"},
    {"IndexedPropertyValue", MOD("type TA = class\n function S(V: integer);\n property P: integer write S;\nend TA;\n"
                                 "var O: TA; A, I: integer;\nfunction MAIN;\nbegin\nO.P := A[I];\nend MAIN;"),
     "Error #36 - CalcStack has 2 items. (line 11 col 12)"},
    {"ModuleNameMissingAfterEnd", "module T;\ndefinition\nimplementation\n", "Error #35 - [END MODULENAME;] expected. (line 4 col 1)"},
    {"EndInDefinition", "module T;\ndefinition\nend T;\n", "Error #3 - [IMPLEMENTATION] expected. (line 3 col 1)"},
    {"TokenAfterModuleEnd", "module T;\ndefinition\nimplementation\nend T;\nx", "Error #4 - Invalid identifier [x]. (line 5 col 1)"},
    {"SymbolWhereSectionWordExpected", "module T;\ndefinition\n;\n", "Error #4 - Invalid identifier [;]. (line 3 col 1)"},
    {"NameOutsideAnySection", "module T;\ndefinition\nimplementation\nX: integer;\n", "Error #35 - [END MODULENAME;] expected. (line 4 col 1)"},
    {"SecondCreation", MOD("creation\ncreation"), "Error #32 - Invalid location for CREATION. (line 5 col 1)"},
    {"DestructionBeforeImplementation", "module T;\ndefinition\ndestruction\n", "Error #33 - Invalid location for DESTRUCTION. (line 3 col 1)"},
    {"SecondImplementation", MOD("implementation"), "Error #34 - Invalid location for IMPLEMENTATION. (line 4 col 1)"},
    {"ImportListSeparator", "module T;\ndefinition\nimport SYSTEM SYSTEM;\n", "Error #2 - [;] expected. (line 3 col 15)"},
    {"ArgumentDoesNotConvert", MOD("function F(S: string; I: integer);\nbegin end F;\nfunction MAIN;\nbegin\nF(1, 2);\nend MAIN;"), "Error #6 - Type mismatch. (line 8 col 4)"},
    {"LastArgumentFailsAtGeneration", MOD("function F(S: string);\nbegin end F;\nfunction MAIN;\nbegin\nF(1);\nend MAIN;"), "Error #24 - Type mismatch. (line 8 col 3)"},
    {"TooManyArguments", MOD("function F(A: integer);\nbegin end F;\nfunction MAIN;\nbegin\nF(1, 2);\nend MAIN;"), "Error #6 - Type mismatch. (line 8 col 7)"},
    {"ConstantNotAConstant", MOD("var V: integer;\nconst C = V;"), "Error #9 - Invalid constant type. (line 5 col 12)"},
    {"ConstantNotOneItem", MOD("var V: integer;\nconst C = V + 1;"), "Error #10 - Invalid constant defintion. (line 5 col 16)"},
    {"UnknownOperatorSymbol", MAIN("var I: integer;", "I := 1 ? 2;"), "Error #11 - Unknown operator [?] (line 7 col 8)"},
    {"NotAType", MOD("type T2 = 5;"), "Error #14 - Invalid type definition. (line 4 col 11)"},
    {"DuplicateVariable", MOD("var A: integer;\nA: string;"), "Error #15 - Duplicate identifier [A] (line 5 col 10)"},
    {"ArrayBoundsOfDifferentTypes", MOD("type A = array [1..'Z'] of integer;"), "Error #16 - Low index type does not match high index type. (line 4 col 23)"},
    {"EnumerationOf257", nullptr, "Error #17 - Enumerated types are limited to 256 items."},
    {"FoldedDivisionByZero", MOD("const C = 1 div 0;"), "Error #18 - Invalid operand. (line 4 col 17)"},
    {"FoldedModByZero", MOD("const C = 5 mod (2 - 2);"), "Error #18 - Invalid operand. (line 4 col 18)"},
    {"FoldedSlashByZero", MOD("const C = 1 / 0.0;"), "Error #18 - Invalid operand. (line 4 col 15)"},
    {"ArrayBoundNotOrdinal", MOD("type A = array [1.5..2] of integer;"), "Error #19 - Ordinal constant expected. (line 4 col 20)"},
    {"NegativeArrayBound", MOD("type A = array [-1..2] of integer;"), "Error #19 - Ordinal constant expected. (line 4 col 22)"},
    {"HighBelowLow", MOD("type A = array [5..1] of integer;"), "Error #20 - High index less than low index. (line 4 col 21)"},
    {"ArrayTooBig", MOD("type A = array [0..2000000000, 0..1] of integer;"), "Error #21 - Size of type too big (> 2GB). (line 4 col 48)"},
    {"TypeBeyondTheAddressSpace", MOD("type A = array [0..9999999] of integer;"), "Error #21 - Size of type too big (> 2GB). (line 4 col 39)"},
    {"ModuleDataTooBig", MOD("type A = array [0..3999999] of integer;\nvar V, W, X: A;"), "Error #21 - Size of type too big (> 2GB). (line 5 col 15)"},
    {"UnknownIdentifier", MAIN("", "Foo := 1;"), "Error #22 - Unknown identifier [Foo]. (line 7 col 1)"},
    {"BeginIsNoStatement", MAIN("", "begin;"), "Error #22 - Unknown identifier [begin]. (line 7 col 1)"},
    {"IsIsNoOperator", MAIN("var A, B: boolean;", "A := B is B;"), "Error #22 - Unknown identifier [is]. (line 7 col 8)"},
    {"NestedFunctionReachesOuterLocal", MOD("function Outer;\nvar K: integer;\n function Inner;\n begin K := 1; end Inner;\nbegin end Outer;"), "Error #22 - Unknown identifier [K]. (line 7 col 8)"},
    {"ResultTypeNotAType", MOD("var V: integer;\nfunction F: V;"), "Error #23 - Type identifier expected. (line 5 col 13)"},
    {"IntTargetCompoundWithFloat", MAIN("var I: integer;", "I += 1.5;"), "Error #24 - Type mismatch. (line 7 col 6)"},
    {"IntAndStringDoNotCombine", MAIN("var I: integer;", "I := 1 + 'ab';"), "Error #24 - Type mismatch. (line 7 col 10)"},
    {"OperatorRejectsClass", MAIN("var S: string;", "S := S - S;"), "Error #25 - Invalid type for this operator. (line 7 col 6)"},
    {"ObjectComparison", MOD("type TA = class\nend TA;\nvar A, B: TA; R: boolean;\nfunction MAIN;\nbegin\nR := A = B;\nend MAIN;"), "Error #25 - Invalid type for this operator. (line 9 col 6)"},
    {"AssignToUntypedParameter", MOD("function F(var P);\nbegin\nP := 1;\nend F;"), "Error #25 - Invalid type for this operator. (line 6 col 1)"},
    {"ByteTargetOfCompoundAssignment", MAIN("var B: byte;", "B += 1;"), "Error #25 - Invalid type for this operator. (line 7 col 1)"},
    {"AssignToConstant", MAIN("", "1 := 2;"), "Error #26 - Cannot assign to this type. (line 7 col 1)"},
    {"AssignInsideCall", MOD("function F(A: integer);\nbegin end F;\nvar I: integer;\nfunction MAIN;\nbegin\nF(I := 1);\nend MAIN;"), "Error #26 - Cannot assign to this type. (line 9 col 5)"},
    {"LoopCountNotOrdinal", MAIN("", "loop 'a' times end loop;"), "Error #27 - Ordinal expression expected. (line 7 col 10)"},
    {"LoopCountEmpty", MAIN("", "loop times end loop;"), "Error #27 - Ordinal expression expected. (line 7 col 6)"},
    {"LoopCountAssignment", MAIN("var X: integer;", "loop X := 3 times end loop;"), "Error #28 - Invalid use of assignement operator. (line 7 col 13)"},
    {"DuplicateFunction", MOD("function F;\nbegin end F;\nfunction F;\nbegin end F;"), "Error #29 - Duplicate identifier [F]. (line 6 col 11)"},
    {"DefaultOnVar", MOD("function F(var A: integer default 1);"), "Error #30 - Default values only allowed on value parameters. (line 4 col 27)"},
    {"UntypedValueParameter", MOD("function F(A, B);"), "Error #31 - Only var parameters can be untyped. (line 4 col 16)"},
    {"NestingCapped", nullptr, "Error #36 - Nesting too deep."},
    {"UnaryMinusChain", nullptr, "Error #36 - Nesting too deep."},
    {"IdentifierOf100000Characters", nullptr, "Error #4 - Invalid identifier [" + std::string(255, 'x') + "...]."},
    {"FieldOfClassValue", MOD("type TA = class\n X: integer;\nend TA;\nvar A: TA;\nfunction MAIN;\nbegin\nA.X := 1;\nend MAIN;"), "Error #37 - Structured type expected. (line 10 col 3)"},
    {"MemberOfInteger", MAIN("var I: integer;", "I.X := 1;"), "Error #37 - Structured type expected. (line 7 col 2)"},
    {"ForVariableNotInteger", MAIN("var I: byte;", "for I := 1 to 10 do end for;"), "Error #38 - Integer variable expected. (line 7 col 5)"},
    {"ForBoundNotInteger", MAIN("var I: integer;", "for I := 'a' to 10 do end for;"), "Error #39 - Integer expression expected. (line 7 col 14)"},
    {"ForBoundEmpty", MAIN("var I: integer;", "for I := 1 to do end for;"), "Error #39 - Integer expression expected. (line 7 col 15)"},
    {"ForDirection", MAIN("var I: integer;", "for I := 1 upto 10 do end for;"), "Error #22 - Unknown identifier [upto]. (line 7 col 12)"},
    {"IfConditionNotBoolean", MAIN("", "if 1 then end if;"), "Error #40 - Boolean expression expected. (line 7 col 6)"},
    {"IfConditionEmpty", MAIN("", "if then end if;"), "Error #40 - Boolean expression expected. (line 7 col 4)"},
    {"ElseIfAfterElse", MAIN("var A: boolean;", "if A then else elseif A then end if;"), "Error #41 - ELSEIF invalid after ELSE. (line 7 col 16)"},
    {"SecondElse", MAIN("var A: boolean;", "if A then else else end if;"), "Error #42 - ELSE invalid after ELSE. (line 7 col 16)"},
    {"MethodOfNonClass", MOD("type TR = record X: integer; end TR;\nfunction TR.F;"), "Error #43 - Class Identifier expected. (line 5 col 12)"},
    {"HeaderDiffers", "module T;\ndefinition\nfunction F(A: integer);\nimplementation\nfunction F(B: integer);\nbegin end F;\nend T;\n", "Error #44 - Function differs from previous definition. (line 5 col 23)"},
    {"SecondRead", MOD("type TA = class\n X: integer;\n property P: integer read X read X;\nend TA;"), "Error #46 - Read value already set. (line 6 col 29)"},
    {"SecondWrite", MOD("type TA = class\n X: integer;\n property P: integer write X write X;\nend TA;"), "Error #47 - Write value already set. (line 6 col 30)"},
    {"ReadResultType", MOD("type TA = class\n function G: string;\n property P: integer read G;\nend TA;"), "Error #48 - Read function result must be of same type as property. (line 6 col 27)"},
    {"ReadTakesParameter", MOD("type TA = class\n function G(A: integer): integer;\n property P: integer read G;\nend TA;"), "Error #49 - Too many parameters for read function. (line 6 col 27)"},
    {"WriteParameterType", MOD("type TA = class\n function S(A: string);\n property P: integer write S;\nend TA;"), "Error #50 - Write function parameter must be of same type as property. (line 6 col 28)"},
    {"WriteParameterCount", MOD("type TA = class\n function S;\n property P: integer write S;\nend TA;"), "Error #51 - Too many parameters for write function. (line 6 col 28)"},
    {"WriteReturnsResult", MOD("type TA = class\n function S(A: integer): integer;\n property P: integer write S;\nend TA;"), "Error #52 - Write function must not return a result (line 6 col 28)"},
    {"WhileIsReserved", MAIN("", "while 1 do end;"), "Error #4 - Invalid identifier [while]. (line 7 col 1)"},
    {"RepeatIsReserved", MAIN("", "REPEAT"), "Error #4 - Invalid identifier [REPEAT]. (line 7 col 1)"},
    {"ParenthesisLeftOpen", MAIN("var I: integer;", "I := (1 + 2;"), "Error #2 - [)] expected. (line 7 col 12)"},
    {"CloseParenthesisAtDepthZero", MAIN("var I: integer;", "I := 1);"), "Error #2 - [;] expected. (line 7 col 7)"},
    {"IndexIsNoOperand", MAIN("var J, I: integer;", "I := J[1];"), "Error #2 - [;] expected. (line 7 col 8)"},
    {"ArrayValueIsNotAssignable", MOD("type A = array [1..3] of integer;\nvar V: A; I: integer;\nfunction MAIN;\nbegin\nI := V[1];\nend MAIN;"), "Error #25 - Invalid type for this operator. (line 8 col 6)"},
    {"OperandAfterOperandInParentheses", MAIN("var I: integer;", "I := (I 1);"), "Error #2 - [)] expected. (line 7 col 9)"},
    {"CommaOutsideCall", MAIN("var I: integer;", "I := 1, 2;"), "Error #2 - [)] expected. (line 7 col 7)"},
    {"DeclaredButNoBody", "module T;\ndefinition\nfunction F;\nimplementation\nfunction MAIN;\nbegin F; end MAIN;\nend T;\n", "Error #36 - Function [F] has no body. (line 8 col 1)"},
    {"UnterminatedString", MAIN("var S: string;", "S := 'abc;"), "Error #12 - String constant exceeds end of line. (line 7 col 3)"},
};

// Gives a module whose definition part declares one enumeration of Count values: Count = 3 gives
// "type E = (V0, V1, V2);". It serves both sides of the limit: 257 values must fail with #17 and
// 256 must compile.
std::string Enumeration(int Count) {
  std::string s = "module T;\ndefinition\ntype E = (";
  for (int i = 0; i < Count; ++i) s += (i ? ", V" : "V") + std::to_string(i);
  return s + ");\nimplementation\nend T;\n";
}

class ErrorTest : public CompilerTest, public ::testing::WithParamInterface<TErrorCase> {};

// CompileError returns the empty string when the source compiles, so a source that is wrongly
// accepted shows up as a difference too. Exceptions of unrelated types are not caught there and
// fail the case.
TEST_P(ErrorTest, GivesItsMessageAndPosition) {
  const TErrorCase& c = GetParam();
  std::string source;
  // A row without Source is told apart by its Name alone, and the last branch takes whatever the
  // others do not. A new row with a null Source therefore needs a branch of its own, or it
  // compiles the nested parentheses of NestingCapped.
  if (c.Source) {
    source = c.Source;
  } else if (std::string(c.Name) == "EnumerationOf257") {
    source = Enumeration(257);
  } else if (std::string(c.Name) == "UnaryMinusChain") {
    // The empty body leaves a blank line between "begin" and "end MAIN;". The search below finds
    // the newline that ends it, so the inserted statement becomes MAIN's only one.
    source = MAIN("var I: integer;", "") + std::string();
    // A chain of prefix minuses needs no brackets and still has to meet the depth limit, as each
    // one waits for the operand to its right.
    source.insert(source.find("\nend MAIN;"), "I := " + std::string(1024, '-') + "1;");
  } else if (std::string(c.Name) == "IdentifierOf100000Characters") {
    source = MAIN("var I: integer;", "") + std::string();
    source.insert(source.find("\nend MAIN;"), "I := " + std::string(100000, 'x') + ";");
  } else {
    // 300 opening and 300 closing parentheses balance, so the depth is the only thing wrong with
    // this source.
    source = "module T;\ndefinition\nimplementation\nvar I: integer;\nfunction MAIN;\nbegin\nI := " +
             std::string(300, '(') + "1" + std::string(300, ')') + ";\nend MAIN;\nend T;\n";
  }
  // With this switch on, the messages end in the line and column. It is on only for rows whose
  // Message has that ending, and is set back below so that tests which expect plain messages are
  // not affected.
  ShowErrorPosition = c.Source != nullptr;
  EXPECT_EQ(CompileError(source), c.Message) << source;
  ShowErrorPosition = false;
}

INSTANTIATE_TEST_SUITE_P(Sources, ErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The accepted side of limits that the error table tests from the other side, such as 256 values
// here against 257 there. An empty message means that both passes went through.
TEST_F(CompilerTest, LimitsThatCompile) {
  // 256 enumeration values and a two-dimensional array are fine; an
  // untyped VAR group is accepted; a header repeated without its list.
  EXPECT_EQ(CompileError(Enumeration(256)), "");
  // 10 * 26 elements of 4 bytes make 1040 bytes. The two bounds of one dimension must be of the
  // same type, but two dimensions may differ, here integer and char. In the error table 10,000,000
  // integers, 40,000,000 bytes, are already too big for a type, and so are three variables of
  // 16,000,000 bytes each for a module.
  EXPECT_EQ(CompileError(MOD("type A = array [1..10, 'A'..'Z'] of integer;\nvar V: A;")), "");
  // The type after C belongs to C alone; A and B stay untyped, which is allowed for VAR and
  // refused for value parameters with #31.
  EXPECT_EQ(CompileError(MOD("function F(var A, B; C: integer);\nbegin end F;")), "");
  // Leaving the list out takes it over from the definition part, while a list that differs, such
  // as B for A in HeaderDiffers, gives #44.
  EXPECT_EQ(CompileError("module T;\ndefinition\nfunction F(A: integer);\nimplementation\n"
                         "function F;\nbegin end F;\nend T;\n"),
            "");
}

TEST_F(CompilerTest, NestedStatementsAreCapped) {
  std::string deep = "module T;\ndefinition\nimplementation\nvar A: boolean;\nfunction MAIN;\nbegin\n";
  // None of the 300 IFs is closed and MAIN has no END, so the expected message also shows that the
  // limit is met before the compiler reaches the end of the text and can complain about that.
  for (int i = 0; i < 300; ++i) deep += "if A then\n";
  EXPECT_EQ(CompileError(deep), "Error #36 - Nesting too deep.");
}

// What a code listing is told while a module compiles.
struct TRecordingSink : TListingSink {
  // The calls in the order they came, as text, so that one comparison of vectors checks names,
  // numbers and order together.
  std::vector<std::string> Events;
  void Import(const std::string& Name, int32_t Index) override {
    Events.push_back("import " + Name + " " + std::to_string(Index));
  }
  void CompilingModule(const std::string& Name) override { Events.push_back("module " + Name); }
  void FunctionHeader(const std::string& Name, const TFuncType*) override { Events.push_back("function " + Name); }
  void Line(int32_t Line) override { Events.push_back("line " + std::to_string(Line)); }
  void UpdateEnter(int32_t, int32_t Length) override { Events.push_back("enter " + std::to_string(Length)); }
};

TEST_F(CompilerTest, ListingSinkHearsTheEmissionPoints) {
  TRecordingSink sink;
  TOwned<TZCPUModule> m = MakeOwned<TZCPUModule>();
  m->Project = pm.get();
  TZefaDelphiCompiler c;
  // Set before the first pass, so that no event is missed; the fixture's Compile makes its own
  // compiler and leaves no chance for this. The compiler gets a plain pointer, and the sink,
  // declared above it, outlives it.
  c.Listing = &sink;
  c.CompileText(Program("integer", "function F(A: integer): integer;\nvar L: extended;\nbegin\nresult := A;\nend F;",
                        "begin\nR := F(2);\nif R > 1 then R := 0; end if;"),
                true, m.get());
  // Each event is expected once although two passes run, so a notification made in both passes
  // would fail the comparison.
  c.CompileText("", false, m.get());
  // Each statement-parser call has its line, also the one that meets the
  // END of a block: F's END at line 9, the IF's END (line 13), MAIN's END.
  EXPECT_EQ(sink.Events,
            (std::vector<std::string>{"import SYSTEM 1", "module T", "function F", "line 8", "line 9", "enter 14",
                                      "function MAIN", "line 12", "line 13", "line 13", "line 13", "line 14",
                                      "enter 4"}));
}

TEST_F(CompilerTest, ErrorPositionFrameWithoutPosition) {
  EXPECT_EQ(CompileError(MOD("function MAIN;\nbegin\nend MAIN\n")), "Error #2 - [;] expected.");
}

}  // namespace
}  // namespace zefa
