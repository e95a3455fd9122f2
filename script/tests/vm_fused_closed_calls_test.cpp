// Calls into closed callees, whose RETURN goes back as the call knows and
// whose result step leaves its slots' compares out: which callees the
// load-time proof takes (each result type, a VAR parameter, IFs, stores to
// the data area) and which it leaves (a call, a LOOP, recursion, a store
// redirected onto the saved return position), which calls settle what it
// asks (not a VAR passed on from the caller's own VAR), and the runs
// fused against the plain instructions: the same values and errors, at
// every step limit across the calls and their results, on a stop request,
// at the stack overflow of a call, and on damaged copies.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "script/opcodes.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Scale divides by Bad; Store writes K; Twice calls, Count loops and Deep
// recurses; Add writes its VAR, which Via passes on from its own VAR.
const char* const kClosedCallsSource =
    "module CLOSED;\ndefinition\nvar N, K, Bad: integer; G: double; E: extended; B: boolean;\n"
    "implementation\n"
    "function Half(X: integer): integer;\n"
    "begin if X mod 2 = 0 then result := X div 2; else result := X - 1; end if; end Half;\n"
    "function Gap(A, B: double): double;\nbegin result := B - A; end Gap;\n"
    "function Scale(X: extended; M: integer): extended;\nbegin result := X * M / Bad + E; end Scale;\n"
    "function Even(X: integer): boolean;\nbegin result := X mod 2 = 0; end Even;\n"
    "function Grow(var V: double; P: double);\nbegin V := P * 1.5; end Grow;\n"
    "function Store(X: integer): integer;\nbegin K := X; result := X + 1; end Store;\n"
    "function Add(var V: integer; X: integer);\nbegin V := V + X; end Add;\n"
    "function Twice(X: integer): integer;\nbegin result := Half(X) + Half(X + 1); end Twice;\n"
    "function Count(X: integer): integer;\nvar Go, T: integer;\n"
    "begin T := 0; Go := X; loop Go times T := T + 2; end loop; result := T; end Count;\n"
    "function Deep(X: integer): integer;\n"
    "begin if X > 0 then result := Deep(X - 1) + 1; else result := 0; end if; end Deep;\n"
    "function Via(var V: integer);\nbegin Add(V, 2); end Via;\n"
    "function All;\nvar I, T: integer; S, D: double; Y: extended; F: boolean;\n"
    "begin T := 0; S := 0; D := 1; Y := 0;\n"
    "  for I := 1 to N do\n"
    "    T := T + Half(I); S := S + Gap(D, I * 0.5); D := Gap(S, D);\n"
    "    Y := Y + Scale(I * 0.25, I); F := Even(I); if Even(T) then T := T + 1; end if;\n"
    "    Grow(G, S); T := T + Store(I); Add(T, I); Via(T);\n"
    "    T := T + Twice(I) + Count(I mod 5) + Deep(I mod 4);\n"
    "  end for;\n"
    "  K := K + T; G := G + S + D; E := E + Y; B := F; end All;\n"
    "end CLOSED;\n";

const char* const kClosedCallees[] = {"Half", "Gap",   "Scale", "Even", "Grow", "Store",
                                      "Add",  "Twice", "Count", "Deep", "Via",  "All"};

struct ScriptFusedClosedCalls : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kClosedCallsSource);
  }
  TRunOf Run(int32_t N, int32_t Bad, const std::vector<uint8_t>* Code = nullptr) const {
    return [=, this](bool Fused) {
      const auto set = [=, this](TProgram& p) {
        p.SetInt(nAt, N);
        p.SetInt(VarAt("Bad"), Bad);
        p.SetExt(VarAt("E"), 0.5L);
      };
      return Code ? RunProgram(*Code, At("All"), Fused, set) : RunFunction("All", N, Fused, set);
    };
  }
  // The function whose code holds the position Pos.
  std::string FunctionAt(int64_t Pos) const {
    std::string name;
    int32_t best = -1;
    for (const char* f : kClosedCallees)
      if (At(f) <= Pos && At(f) > best) best = At(f), name = f;
    return name;
  }
  // Whether each callee of Translation's calls is closed (all its calls
  // alike), and how many calls' pushes settle the proof, by callee.
  void Proofs(const TCodeTranslation& Translation, std::map<std::string, bool>& Closed,
              std::map<std::string, int>& Known) const {
    for (const TFusedOp& f : Translation.Ops) {
      if (f.Kind != fkCallEnter) continue;
      const std::string callee = FunctionAt(f.Next - 1);
      const auto [it, fresh] = Closed.emplace(callee, f.Closed != nullptr);
      EXPECT_EQ(it->second, f.Closed != nullptr) << callee;
    }
    for (const TFusedOp& f : Translation.Ops)
      if ((f.Handler == fhCallPushes || f.Handler == fhCallPushWords) && f.Known)
        ++Known[FunctionAt(f.NextPtr->Next - 1)];
  }
};

TEST_F(ScriptFusedClosedCalls, ProveCalleesThatStoreOnlyInTheirFrameDataAndVars) {
  std::map<std::string, bool> closed;
  std::map<std::string, int> known;
  Proofs(*module->Translation(), closed, known);
  const std::map<std::string, bool> expected = {
      {"Half", true},   {"Gap", true},    {"Scale", true},  {"Even", true},  {"Grow", true}, {"Store", true},
      {"Add", true},    {"Twice", false}, {"Count", false}, {"Deep", false}, {"Via", false}};
  EXPECT_EQ(closed, expected);
  // Each closed callee's call from All settles the proof, a result step
  // after it or none; Add's from Via passes on a VAR it cannot place.
  for (const char* f : {"Gap", "Scale", "Even", "Grow", "Store"}) EXPECT_GE(known[f], 1) << f;
  EXPECT_LE(known["Add"], 1);
  EXPECT_EQ(known.count("Twice") + known.count("Deep"), 0u);
  // Their RETURNs that the walk reached (not those a position inside
  // another instruction decodes as), and only theirs, look for a closed
  // call's frame.
  std::map<std::string, int> looking;
  for (const TFusedOp& f : module->Translation()->Ops)
    if (f.Kind == fkReturn && f.Handler == fhClosedReturn) ++looking[FunctionAt(f.Next - 1)];
  for (const auto& [callee, n] : looking) EXPECT_GT(known[callee], 0) << callee;
  for (const auto& [callee, n] : known) EXPECT_GT(looking[callee], 0) << callee;
}

TEST_F(ScriptFusedClosedCalls, GiveThePlainValuesAndErrors) {
  const struct {
    int32_t N, Bad;
    const char* Error;  // null where any but none
  } cases[] = {{0, 1, ""}, {1, 1, ""}, {2, 3, ""}, {9, -2, ""}, {40, 7, ""}, {3, 0, nullptr}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.N) + " by " + std::to_string(c.Bad);
    const TOutcome plain = SameEnd(Run(c.N, c.Bad), what, c.Error);
    if (!c.Error) {
      EXPECT_FALSE(plain.Error.empty()) << what;
    }
  }
  // One pass: Half(1) = 0 and Even(0) adds 1, Store(1) 2, Add 1 and Via 2
  // (T = 6), then Twice(1) = 1, Count(1) = 2, Deep(1) = 1: K = 1 + 10.
  const TOutcome one = SameEnd(Run(1, 1), "one pass", "");
  int32_t k;
  std::memcpy(&k, one.Data.data() + VarAt("K"), 4);
  EXPECT_EQ(k, 11);
}

TEST_F(ScriptFusedClosedCalls, StopWhereThePlainRunStops) {
  ExpectStopsAtEachLimit(Run(40, 3), StepLimits(500, {1024}, 4), "All");
  ExpectStopsOnRequest(Run(600, 3));
  CheckDamagedCopiesWithN(0x3c1d, 300, "closed_calls", 16, At("All"), 20);
}

// On stacks of each size around what the calls need, the overflow comes
// at the same instruction as in the plain run, with the same data.
TEST_F(ScriptFusedClosedCalls, OverflowAtACallAsThePlainRun) {
  const int overflows = OverflowsOverStacks([this](bool Fused, uint32_t Stack) {
    return RunFunction("All", 2, Fused, [=, this](TProgram& p) {
      p.SetInt(VarAt("Bad"), 1);
      p.Module->StackSize = Stack;
    });
  });
  EXPECT_GT(overflows, 20);
  EXPECT_LT(overflows, 181);
}

// Store's store into K redirected onto its frame's saved return position
// (BP + 4): the proof leaves Store, and the run goes where the plain one
// goes with what it wrote there.
TEST_F(ScriptFusedClosedCalls, LeaveACalleeThatWritesItsSavedSlots) {
  std::vector<uint8_t> code = module->Code;
  const auto k = static_cast<uint8_t>(0x80 | VarAt("K"));
  int found = 0;
  for (int32_t p = At("Store"); p + 1 < At("Add"); ++p)
    if (code[static_cast<size_t>(p)] == opPushAddr && code[static_cast<size_t>(p) + 1] == k) {
      code[static_cast<size_t>(p) + 1] = 8;  // the frame, +4
      ++found;
    }
  ASSERT_EQ(found, 1);
  for (const int32_t n : {0, 1, 2, 5}) SameEnd(Run(n, 1, &code), "redirected " + std::to_string(n));
  const auto translation = TranslateCode(code, 0, module->Translation()->DataSize);
  std::map<std::string, bool> closed;
  std::map<std::string, int> known;
  Proofs(*translation, closed, known);
  EXPECT_FALSE(closed["Store"]);
  EXPECT_TRUE(closed["Gap"]);
}

}  // namespace
}  // namespace zefa
