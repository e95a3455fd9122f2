// Loops of none, one or two passes entered again and again, made by the
// held-value passes, against the plain instructions (the data and the
// stack they leave): a LOOP n TIMES in a called function (entered from
// the statements before it, whose run makes the head's first LOOPTEST),
// a LOOP inside a FOR body, a FOR in a called function, and a body whose
// runs write the same stack slots; with errors at the first pass, the
// step limit at each step about the entries and the first stop checks,
// a stop request, and damaged copies; FOR loops nested in a FOR, TO and
// DOWNTO, whose heads the runs before them enter (their start a constant,
// a local and a global); and a loop that the passes refuse (a kept place
// of an encoding the x87 does not store back unchanged) before one they
// make, in the same function.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/code_translation.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace held_entries {

using namespace zefa::fused_testing;

// Each loop makes I mod 3 passes a time (fewer where its test ends it).
const char* const kHeldEntriesSource =
    "module HELDENTRY;\ndefinition\nvar N, R, M: integer; A, B: double; X, Y, Z: extended;\nimplementation\n"
    "function Few(V: extended; Count: integer): integer;\nvar K: integer; Bal: extended;\n"
    "begin K := 0; Bal := V;\n"
    "  loop Count times Bal := Bal * (1.5 + X) + Y; K := K + 1; if Bal > 100 then K := K + 10; end if; end loop;\n"
    "  Y := Y + Bal / 1000; result := K; end Few;\n"
    "function Calls;\nvar I: integer;\n"
    "begin for I := 1 to N do R := R + Few(I mod 7 + A, I mod 3); end for; end Calls;\n"
    "function Inline;\nvar I, Go, K: integer; Bal: extended;\n"
    "begin Bal := 1 + A;\n"
    "  for I := 1 to N do Go := I mod 3; K := 0;\n"
    "    loop Go times Bal := Bal * (0.5 + X) + 1; K := K + 1; if Bal > 1000 then Go := 0; end if; end loop;\n"
    "    R := R + K; end for;\n"
    "  Y := Bal; end Inline;\n"
    "function Halves(V: extended; Count: integer): integer;\nvar K, Go: integer; D: double;\n"
    "begin K := 0; D := V; Go := Count;\n"
    "  loop Go times if D < 1.5 + X then Go := 0; else D := D / (2 + B); K := K + 1; end if; end loop;\n"
    "  A := A + D; result := K; end Halves;\n"
    "function Halving;\nvar I: integer;\n"
    "begin for I := 1 to N do R := R + Halves(I mod 50 + 0.5, I mod 3); end for; end Halving;\n"
    "function Grow(V: extended; Count: integer): extended;\nvar K: integer; Bal: extended;\n"
    "begin Bal := V;\n"
    "  for K := 1 to Count do Bal := Bal * (1.25 + X) + K; if Bal > 500 then Bal := Bal - 400; end if; end for;\n"
    "  result := Bal; end Grow;\n"
    "function Growing;\nvar I: integer;\n"
    "begin for I := 1 to N do Y := Y + Grow(I mod 9 + A, I mod 3); end for; end Growing;\n"
    "function Two(V: extended; Count: integer): integer;\nvar K: integer; Bal: extended;\n"
    "begin K := 0; Bal := V;\n"
    "  loop Count times Z := Z * 0.5 + X; K := K + 1; if Z > 100 then K := K + 10; end if; end loop;\n"
    "  loop Count times Bal := Bal * 1.5 + Y; K := K + 1; if Bal > 100 then K := K + 10; end if; end loop;\n"
    "  result := K; end Two;\n"
    "function Twice;\nvar I: integer;\n"
    "begin for I := 1 to N do R := R + Two(I mod 7 + A, I mod 3); end for; end Twice;\n"
    "function Nested;\nvar I, J, K: integer; Bal: extended;\n"
    "begin Bal := 1 + A;\n"
    "  for I := 1 to N do K := I mod 3; Bal := Bal * 0.5 + X;\n"
    "    for J := 1 to K do Bal := Bal * (1.25 + X) + J; if Bal > 500 then Bal := Bal - 400; end if; end for;\n"
    "    R := R + K; end for;\n"
    "  Y := Bal; end Nested;\n"
    "function Downs;\nvar I, J, K: integer; Bal: extended;\n"
    "begin Bal := 2 + A;\n"
    "  for I := 1 to N do K := I mod 3; R := R + 1;\n"
    "    for J := K downto 1 do Z := Z * 0.75 + J; Bal := Bal + Z * X; end for;\n"
    "    M := K - 1; Bal := Bal / 2;\n"
    "    for J := M to 1 do Bal := Bal * (1.5 + X) - J; if Bal < -1000 then Bal := 0; end if; end for;\n"
    "  end for;\n"
    "  Y := Bal; end Downs;\n"
    "end HELDENTRY;\n";

struct TEntryStart {
  double A = 0, B = 0;
  long double X = 0, Y = 0;
  const uint8_t* Z = nullptr;  // Z's ten bytes (else 0)
};

struct ScriptHeldEntries : ScriptFusedModule {
  void SetUp() override {
    CompilerTest::SetUp();
    Load(kHeldEntriesSource);
  }
  TRunOf RunOf(const char* Function, int32_t Count, const TEntryStart& Start) const {
    return [=, this](bool F) {
      TOutcome out = RunFunction(Function, Count, F, [&](TProgram& p) {
        SetDouble(p, "A", Start.A);
        SetDouble(p, "B", Start.B);
        p.SetExt(VarAt("X"), Start.X);
        p.SetExt(VarAt("Y"), Start.Y);
        if (Start.Z) std::memcpy(p.At(VarAt("Z")), Start.Z, kExtendedSize);
      });
      // The stack the run leaves too (the slots the passes write where
      // they stop).
      if (const std::vector<uint8_t>* stack = TZCPURunner::LastRunStack())
        out.Data.insert(out.Data.end(), stack->begin(), stack->end());
      return out;
    };
  }
};

constexpr const char* kFunctions[] = {"Calls", "Inline", "Halving", "Growing", "Twice", "Nested", "Downs"};

TEST_F(ScriptHeldEntries, GiveThePlainValuesAndErrors) {
  // Every loop is made by the held-value passes, and the LOOPTESTs of the
  // runs that go on through a head enter them too.
  // So are the FOR heads' first entries that the runs before them make,
  // into those passes or (Downs's first inner loop, whose passes run whole
  // in the loop) into the body's run.
  int held = 0, tests = 0, heads = 0, plainHeads = 0;
  for (const TFusedOp& f : module->Translation()->Ops) held += f.Handler == fhHeldBody;
  const void* const* const kinds = ExprStepCases();
  for (const TExprStep& s : module->Translation()->Steps) {
    tests += s.Handler == kinds[kCaseHeldJump + 3];
    heads += s.Handler == kinds[kCaseForEnter + 2] || s.Handler == kinds[kCaseForEnter + 3];
    plainHeads += s.Handler == kinds[kCaseForEnter] || s.Handler == kinds[kCaseForEnter + 1];
  }
  EXPECT_EQ(held, 8);
  EXPECT_GE(tests, 2);
  EXPECT_GE(heads, 2);
  EXPECT_GE(plainHeads, 1);
  struct TCase {
    const char* Function;
    int32_t N;
    TEntryStart Start;
    const char* Error;  // "" for none
  };
  const TCase cases[] = {
      {"Calls", 300, {}, ""},
      {"Calls", 300, {95, 0, 0.25, 3}, ""},
      {"Inline", 300, {}, ""},
      {"Inline", 300, {2000, 0, 1, 0}, ""},
      {"Halving", 300, {}, ""},
      {"Halving", 300, {0, 1, 40, 0}, ""},
      {"Growing", 300, {}, ""},
      {"Growing", 300, {450, 0, -0.25, 0}, ""},
      {"Twice", 300, {}, ""},
      {"Twice", 300, {0, 0, 0.25, 1, kPseudoDenormal}, ""},
      {"Nested", 300, {}, ""},
      {"Nested", 300, {450, 0, -0.5, 0}, ""},
      {"Downs", 300, {}, ""},
      {"Downs", 300, {3, 0, 0.5, 0}, ""},
      {"Downs", 300, {1, 0, 0.25, 0, kPseudoDenormal}, ""},
      // Failing at the first pass after the run before the loop.
      {"Calls", 300, {0, 0, 1e4930L, 0}, "Floating point overflow"},
      {"Inline", 300, {0, 0, 1e4930L, 0}, "Floating point overflow"},
      {"Halving", 300, {0, -2, 0, 0}, "Floating point division by zero"},
      {"Growing", 300, {0, 0, 1e4930L, 0}, "Floating point overflow"},
      {"Nested", 300, {0, 0, 1e4930L, 0}, "Floating point overflow"},
      {"Downs", 300, {0, 0, 1e4930L, 0}, "Floating point overflow"},
      {"Nested", 300, {kDoubleNaN, 0, 0, 0}, "Invalid floating point operation"},
      {"Calls", 300, {kDoubleNaN, 0, 0, 0}, "Invalid floating point operation"},
      {"Halving", 300, {0, kDoubleNaN, 0, 0}, "Invalid floating point operation"},
  };
  for (const TCase& c : cases) {
    const std::string what = std::string(c.Function) + " " + std::to_string(c.N) + " from " +
                             std::to_string(c.Start.A) + ", " + std::to_string(c.Start.B) + ", " +
                             std::to_string(static_cast<double>(c.Start.X)) + ", " +
                             std::to_string(static_cast<double>(c.Start.Y));
    SameEnd(RunOf(c.Function, c.N, c.Start), what, c.Error);
  }
}

TEST_F(ScriptHeldEntries, StopWhereThePlainRunStops) {
  // Every step of the first calls and entries, and about the first checks
  // (each run making more steps than the last limit).
  const std::vector<int64_t> limits = StepLimits(300, {1024, 2048, 3072}, 12);
  for (const char* f : kFunctions) {
    ExpectStopsAtEachLimit(RunOf(f, 1000, {}), limits, f);
    ExpectStopsOnRequest(RunOf(f, 1000, {}));
  }
}

TEST_F(ScriptHeldEntries, DamagedCopiesEndAsThePlainRun) {
  for (const char* f : kFunctions) CheckDamagedCopiesWithN(20261217, 300, f, 20, At(f), 10);
}

}  // namespace held_entries
}  // namespace zefa
