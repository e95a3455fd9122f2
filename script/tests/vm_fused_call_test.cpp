// Calls with string, char, integer and extended parameters and integer
// results taken into arithmetic, fused against the plain instructions:
// the same values, strings and errors, at every step limit across the
// calls, and on damaged copies.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "script/natives.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Score and Weigh take a string parameter that the caller's W holds too,
// and give LENGTH, POS and ROUND results in sums, differences and
// products with frame places, constants and a module variable (G, whose
// sum goes to the data area); Grow appends to a VAR string until it is
// long, then starts it again; Parse fails inside the callee at pass Bad,
// on text built from its parameter.
const char* const kCallStringsSource =
    "module CALLSTR;\ndefinition\nimport SYSFUNC;\n"
    "var N, R, G, Bad: integer; S: string; X: extended;\nimplementation\n"
    "function Score(S: string; K: integer): integer;\n"
    "begin if K > 5 then result := LENGTH(S) + K; else result := K; end if; end Score;\n"
    "function Weigh(S: string; C: char; K: integer; E: extended): integer;\nvar P: integer;\n"
    "begin P := POS(C, S) * K; G := LENGTH(S) + G; result := LENGTH(S) * 3;\n"
    "  result := result - P + ROUND(E); end Weigh;\n"
    "function Grow(var T: string; K: integer): integer;\n"
    "begin T := T + 'x'; if LENGTH(T) > 12 then T := 'a'; end if; result := LENGTH(T) - K; end Grow;\n"
    "function Parse(S: string; K: integer): integer;\n"
    "begin if K = Bad then result := STRTOINT(S + 'x'); else result := STRTOINT(S) + K; end if; end Parse;\n"
    "function All;\nvar I, T: integer; W, V: string;\n"
    "begin W := 'report'; V := 'ab'; T := 0;\n"
    "  for I := 1 to N do\n"
    "    T := T + Score(W, I mod 10);\n"
    "    T := T - Weigh(W, 'p', I mod 7, I * 0.5 + X);\n"
    "    T := T + Grow(V, I mod 3) * 2;\n"
    "    T := T + Parse('12', I);\n"
    "  end for; R := T; S := V + W; end All;\n"
    "end CALLSTR;\n";

struct ScriptFusedCallStrings : ScriptFusedModule {
  int32_t entry = 0;
  void SetUp() override {
    CompilerTest::SetUp();
    RegisterLibraryNatives();
    Load(kCallStringsSource);
    entry = At("All");
  }
  // A run from All (or from Start on Code) with N, Bad and X set.
  TOutcome Run(bool Fused, int32_t N, int32_t Bad = 0, long double X = 0, const std::vector<uint8_t>* Code = nullptr,
               int32_t Start = -1, size_t* Live = nullptr) const {
    const int32_t nAt = this->nAt, badAt = VarAt("Bad"), xAt = VarAt("X");
    return RunModule(
        Fused, Start < 0 ? entry : Start,
        [=](std::vector<uint8_t>& D) {
          std::memcpy(D.data() + nAt, &N, 4);
          std::memcpy(D.data() + badAt, &Bad, 4);
          uint8_t x[kExtendedSize];
          LongDoubleToExtended(X, x);
          std::memcpy(D.data() + xAt, x, kExtendedSize);
        },
        Code, Live);
  }
  TRunOf Run(int32_t N, int32_t Bad = 0, long double X = 0) const {
    return [=, this](bool Fused) { return Run(Fused, N, Bad, X); };
  }
  int32_t IntOf(const TOutcome& O, const char* Name) const {
    int32_t v;
    std::memcpy(&v, O.Data.data() + VarAt(Name), 4);
    return v;
  }
};

// What the module computes, in C++: R and G after N passes.
void Expected(int32_t N, int32_t& R, int32_t& G) {
  int32_t t = 0;
  G = 0;
  std::string v = "ab";
  for (int32_t i = 1; i <= N; ++i) {
    const int32_t k = i % 10;
    t += k > 5 ? 6 + k : k;
    const int32_t p = 3 * (i % 7);  // 'p' at 3 of "report"
    G += 6;
    const long double e = i * 0.5L;
    t -= 18 - p + static_cast<int32_t>(std::nearbyintl(e));
    v += 'x';
    if (v.size() > 12) v = "a";
    t += (static_cast<int32_t>(v.size()) - i % 3) * 2;
    t += 12 + i;
  }
  R = t;
}

// The results taken into arithmetic are steps of their own, and so are the
// functions' ends that free a string and return; the runs give
// the plain values, strings and errors (the callee's own, part way), stop
// where the plain run stops at every step limit across the first passes'
// calls and on a stop request, and damaged copies end as the plain run.
TEST_F(ScriptFusedCallStrings, GiveThePlainValuesAndErrors) {
  std::set<uint8_t> ops;
  int ends = 0;
  for (const TFusedOp& f : module->Translation()->Ops) {
    if (f.Handler == fhStackPushIntAssign) ops.insert(f.Op);
    ends += f.Handler == fhFreeStrReturn;
  }
  EXPECT_EQ(ops, (std::set<uint8_t>{opAddInt, opSubInt, opMulInt}));
  EXPECT_GE(ends, 4);  // Score, Weigh, Parse and All
  struct TCase {
    int32_t N, Bad;
    long double X;
    const char* Error;
  };
  for (const TCase& c : std::initializer_list<TCase>{{0, 0, 0, ""},
                                                     {1, 0, 0, ""},
                                                     {40, 0, 0, ""},
                                                     {40, 17, 0, "'12x' is not a valid integer value"},
                                                     {5, 0, 1e30L, "Invalid floating point operation"}}) {
    const std::string what = std::to_string(c.N) + " bad " + std::to_string(c.Bad);
    const TOutcome plain = SameEnd(Run(c.N, c.Bad, c.X), what, c.Error);
    // The strings' references counted alike: as many strings live at the end.
    size_t livePlain = 0, liveFused = 0;
    Run(false, c.N, c.Bad, c.X, nullptr, -1, &livePlain);
    Run(true, c.N, c.Bad, c.X, nullptr, -1, &liveFused);
    EXPECT_EQ(liveFused, livePlain) << what;
    if (*c.Error) continue;
    EXPECT_EQ(livePlain, 1u) << what;  // S
    int32_t r, g;
    Expected(c.N, r, g);
    EXPECT_EQ(IntOf(plain, "R"), r) << what;
    EXPECT_EQ(IntOf(plain, "G"), g) << what;
  }
  // Every stack size that ends somewhere in a call, its arguments, its
  // frame or a native's.
  const uint32_t stack = module->StackSize;
  int overflows = 0;
  for (uint32_t size = 8; size <= 320; size += 4) {
    module->StackSize = size;
    overflows += SameEnd(Run(3), "stack " + std::to_string(size)).Error == "Stack Overflow";
  }
  module->StackSize = stack;
  EXPECT_GT(overflows, 30);
  ExpectStopsAtEachLimit(Run(6), StepLimits(160));
  ExpectStopsAtEachLimit(Run(6, 3), StepLimits(90));
  ExpectStopsOnRequest(Run(300));

  ExpectDamagedRunsEndAlike(module->Code, {entry}, 20261220, 1000,
                            [&](std::mt19937& rng, const std::vector<uint8_t>& Code, int32_t Start,
                                const std::string& What, bool& Failed) {
                              const auto n = static_cast<int32_t>(rng() % 12) - 1, bad = static_cast<int32_t>(rng() % 12);
                              const TOutcome fused = Run(true, n, bad, 0, &Code, Start),
                                             plain = Run(false, n, bad, 0, &Code, Start);
                              ASSERT_EQ(fused.Error, plain.Error) << What;
                              ASSERT_EQ(fused.Data, plain.Data) << What;
                              Failed = !fused.Error.empty();
                            });
}

}  // namespace
}  // namespace zefa
