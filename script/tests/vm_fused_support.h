// What the fused-versus-plain tests share: a program run fused or plain
// and compared, the step limits and stop requests, damaged copies, and the
// fixture of a compiled module whose functions the tests run.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/output/base_report.h"
#include "script/code_translation.h"
#include "script/natives.h"
#include "script/runner.h"
#include "script/runner_internal.h"
#include "script/tests/compiler_fixture.h"
#include "script/tests/script_fixture.h"

namespace zefa::fused_testing {

using namespace zefa::testing;

struct TOutcome {
  std::string Error;
  std::vector<uint8_t> Data;
};

// The 4-byte integer a run left in its data area at At.
inline int32_t IntAt(const TOutcome& O, size_t At) {
  int32_t v;
  std::memcpy(&v, O.Data.data() + At, 4);
  return v;
}

// Runs Code from Start, fused or plain, on a program that Setup prepares.
inline TOutcome RunProgram(const std::vector<uint8_t>& Code, int32_t Start, bool Fused,
                    const std::function<void(TProgram&)>& Setup) {
  TRestoreOnExit<bool> keep(ScriptFusing());
  ScriptFusing() = Fused;
  TZCPURunner::DropRunBlocks();
  TProgram p;
  p.Module->Code = Code;
  Setup(p);
  TOutcome out;
  try {
    p.Module->Execute(Start);
  } catch (const Exception& e) {
    out.Error = e.Message();
  } catch (const EAbort& e) {
    out.Error = e.what();
  }
  out.Data = p.Module->DataArea();
  TStringPool::Instance().Clear();
  return out;
}

inline constexpr const char* kStepLimitReached = "Script stopped: step limit reached";
inline constexpr const char* kStoppedOnRequest = "Script stopped on request";
// Edge values of the tests of DOUBLE arithmetic.
inline const double kDoubleInf = std::numeric_limits<double>::infinity();
inline const double kDoubleNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kDoubleMax = std::numeric_limits<double>::max();

// One run of a program: Run(Fused) runs it fused or plain.
using TRunOf = std::function<TOutcome(bool Fused)>;

// Expects the fused run to have ended as the plain one: the same error or
// none, the same data.
template <class TEnd, class TWhat>
void ExpectSameEnd(const TEnd& Fused, const TEnd& Plain, const TWhat& What) {
  EXPECT_EQ(Fused.Error, Plain.Error) << What;
  EXPECT_EQ(Fused.Data, Plain.Data) << What;
}

// Runs Run plain and fused, expects them to end alike, and the plain run
// to end with Error where one is given. Gives the plain run's outcome.
inline TOutcome SameEnd(const TRunOf& Run, const std::string& What, const char* Error = nullptr) {
  const TOutcome plain = Run(false), fused = Run(true);
  if (Error) {
    EXPECT_EQ(plain.Error, Error) << What;
  }
  ExpectSameEnd(fused, plain, What);
  return plain;
}

// Ten-byte values the x87 does not take as they are: a pseudo-denormal
// (integer bit set, exponent zero), which it stores back as another
// encoding, and an unnormal (integer bit clear, exponent not zero), which
// it refuses.
inline constexpr uint8_t kPseudoDenormal[kExtendedSize] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0};
inline constexpr uint8_t kUnnormal[kExtendedSize] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F};

// Runs Run(Fused, Stack) plain and fused, as SameEnd, on stacks of 40 to
// 400 bytes (every second size); gives how many the plain run ended in a
// stack overflow.
inline int OverflowsOverStacks(const std::function<TOutcome(bool, uint32_t)>& Run) {
  int overflows = 0;
  for (uint32_t stack = 40; stack <= 400; stack += 2)
    overflows += SameEnd([&](bool Fused) { return Run(Fused, stack); }, "stack " + std::to_string(stack)).Error ==
                 "Stack Overflow";
  return overflows;
}

// Runs Code from 0 plain and fused on what Setup prepares, as SameEnd.
inline TOutcome SamePlainAndFused(const std::vector<uint8_t>& Code, const std::function<void(TProgram&)>& Setup,
                           const std::string& What) {
  return SameEnd([&](bool Fused) { return RunProgram(Code, 0, Fused, Setup); }, What);
}

// The step limits 1 to First, and Around either side of each of Checks
// (the stop checks fall at multiples of 1,024 steps).
inline std::vector<int64_t> StepLimits(int64_t First, std::initializer_list<int64_t> Checks = {}, int64_t Around = 0) {
  std::vector<int64_t> limits;
  for (int64_t l = 1; l <= First; ++l) limits.push_back(l);
  for (int64_t k : Checks)
    for (int64_t l = k - Around; l <= k + Around; ++l) limits.push_back(l);
  return limits;
}

// At each of Limits both runs stop on the step limit with the same data.
inline void ExpectStopsAtEachLimit(const TRunOf& Run, const std::vector<int64_t>& Limits,
                                   const std::string& What = "") {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  for (int64_t limit : Limits) {
    ScriptLimits().MaxSteps = limit;
    SameEnd(Run, What + " limit " + std::to_string(limit), kStepLimitReached);
  }
}

// With a stop request standing at the start, both runs stop on it with
// the same data. Gives the plain run's outcome.
inline TOutcome ExpectStopsOnRequest(const TRunOf& Run) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  ScriptLimits().MaxSteps = 0;
  RequestJobAbort();
  TScopeGuard clear([] { ClearJobAbortRequest(); });
  return SameEnd(Run, "stop request", kStoppedOnRequest);
}

// One to three bytes of Code changed at random: a new value, a bit
// flipped, or one up or down.
inline void Damage(std::vector<uint8_t>& Code, std::mt19937& rng) {
  const int changes = 1 + static_cast<int>(rng() % 3);
  for (int k = 0; k < changes; ++k) {
    const size_t at = rng() % Code.size();
    switch (rng() % 3) {
      case 0: Code[at] = static_cast<uint8_t>(rng()); break;
      case 1: Code[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      default: Code[at] = static_cast<uint8_t>(Code[at] + (rng() % 2 ? 1 : -1)); break;
    }
  }
}

// An input of the interpreter's fuzz target, written to File: the data
// size in 4-byte words, a stack of 256 bytes (3), the entry position, then the
// code.
inline void WriteCorpusInput(const std::string& File, uint8_t DataWords, int32_t Start,
                             const std::vector<uint8_t>& Code) {
  std::vector<uint8_t> input = {DataWords, 3, static_cast<uint8_t>(Start >> 8), static_cast<uint8_t>(Start)};
  input.insert(input.end(), Code.begin(), Code.end());
  std::ofstream(File, std::ios::binary)
      .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
}

// Copies damaged copies of Base, each entered at its start or (one in
// four) at a random position, on a set-up that SetUp makes from a random
// draw: the fused and the plain runs end with the same error (or none) and
// the same data area. Failed counts the copies that failed. Every fifth
// of them goes to the interpreter's fuzz corpus (as Name_i, DataWords
// words of data) when ZF_WRITE_VM_CORPUS names its folder.
inline void CheckDamagedCopies(const std::vector<uint8_t>& Base, uint32_t Seed, int Copies,
                        const std::function<std::function<void(TProgram&)>(std::mt19937&)>& SetUp, const char* Name,
                        uint8_t DataWords, int& Failed, int32_t Entry = 0) {
  std::mt19937 rng(Seed);
  const char* corpus = std::getenv("ZF_WRITE_VM_CORPUS");
  const int every = std::max(Copies / 5, 1);
  Failed = 0;
  for (int i = 0; i < Copies; ++i) {
    std::vector<uint8_t> code = Base;
    Damage(code, rng);
    const auto start = static_cast<int32_t>(rng() % 4 == 0 ? rng() % code.size() : Entry);
    const std::function<void(TProgram&)> setup = SetUp(rng);
    const TOutcome fused = RunProgram(code, start, true, setup), plain = RunProgram(code, start, false, setup);
    ASSERT_EQ(fused.Error, plain.Error) << Name << " copy " << i;
    ASSERT_EQ(fused.Data, plain.Data) << Name << " copy " << i;
    Failed += !fused.Error.empty();
    if (corpus && i % every == 0)
      WriteCorpusInput(std::string(corpus) + "/" + Name + "_" + std::to_string(i), DataWords, start, code);
  }
}

// A function run with N at N from Start, and the error it ends with (""
// for none, null where any).
template <class TStartOf>
struct TStartCase {
  const char* Function;
  int32_t N;
  TStartOf Start;
  const char* Error;
};

// Damaged copies of Base, each entered at one of Entries in turn or (one
// in four) at a random position: RunBoth draws the run's other inputs,
// runs the copy fused and plain, checks that both end alike (What names
// the copy) and sets Failed where they failed. A good share of the copies
// fail, and not all of them.
using TRunDamaged = std::function<void(std::mt19937& rng, const std::vector<uint8_t>& Code, int32_t Start,
                                       const std::string& What, bool& Failed)>;
inline void ExpectDamagedRunsEndAlike(const std::vector<uint8_t>& Base, const std::vector<int32_t>& Entries,
                                      uint32_t Seed, int Copies, const TRunDamaged& RunBoth) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  ScriptLimits().MaxSteps = 3000;
  std::mt19937 rng(Seed);
  int errors = 0;
  for (int i = 0; i < Copies; ++i) {
    std::vector<uint8_t> code = Base;
    Damage(code, rng);
    const int32_t entry = Entries[static_cast<size_t>(i) % Entries.size()];
    const auto start = static_cast<int32_t>(rng() % 4 == 0 ? rng() % code.size() : entry);
    bool failed = false;
    RunBoth(rng, code, start, "copy " + std::to_string(i), failed);
    if (::testing::Test::HasFatalFailure()) return;
    errors += failed;
  }
  EXPECT_GT(errors, 100);
  EXPECT_LT(errors, Copies);
}

#if ZF_X87_EXTENDED
// Whether the x87 register stack is empty, as every run must leave it.
inline bool X87Empty() {
  struct {
    uint16_t Control, Pad0, Status, Pad1, Tags, Pad2;
    uint32_t Rest[4];
  } env;
  asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));
  return env.Tags == 0xFFFF;
}
#else
inline bool X87Empty() { return true; }
#endif

// Registers the library's natives, once, before a module importing
// SYSFUNC is compiled and binds them.
inline void RegisterLibraryNatives() {
  static const bool registered = (CallRegisters("ZFCL"), true);
  (void)registered;
}

struct ScriptFusedModule : CompilerTest {
  TOwned<TZCPUModule> module;
  int32_t nAt = 0;  // the module variable N, which each module's loops count to
  void Load(const char* Source) {
    module = Compile(Source);
    ASSERT_LE(module->DataArea().size(), 64u);
    nAt = VarAt("N");
  }
  int32_t At(const char* Function) const {
    return static_cast<TFuncID*>(module->FindIdentifier(Function))->Label.Position;
  }
  int32_t VarAt(const char* Name) const {
    return static_cast<TVarID*>(module->ModuleScope()->IDs.Find(Name))->Address.Offset;
  }
  // Runs Function fused or plain with N at Count and the other variables
  // as Set sets them; the x87 stack is empty after.
  TOutcome RunFunction(const char* Function, int32_t Count, bool Fused,
                       const std::function<void(TProgram&)>& Set) const {
    const TOutcome out = RunProgram(module->Code, At(Function), Fused, [&](TProgram& p) {
      p.SetInt(nAt, Count);
      Set(p);
    });
    EXPECT_TRUE(X87Empty()) << Function;
    return out;
  }
  // Sets the DOUBLE variable Name of P to V.
  void SetDouble(TProgram& P, const char* Name, double V) const { std::memcpy(P.At(VarAt(Name)), &V, 8); }
  // Starting values of the modules of DOUBLE statements: their doubles A,
  // B and C and their extended X.
  struct TDoubleStart {
    double A = 0, B = 0, C = 0;
    long double X = 0;
  };
  // Runs Function of such a module with N at Count from Start.
  TOutcome RunDoubles(const char* Function, int32_t Count, const TDoubleStart& Start, bool Fused) const {
    return RunFunction(Function, Count, Fused, [&](TProgram& p) {
      SetDouble(p, "A", Start.A);
      SetDouble(p, "B", Start.B);
      SetDouble(p, "C", Start.C);
      p.SetExt(VarAt("X"), Start.X);
    });
  }
  // Starting values of the modules of EXTENDED statements: their integer
  // K, their extended X and Y and, where the module has one, their double D.
  struct TKxyStart {
    int32_t K = 0;
    long double X = 0, Y = 0;
    double D = 0;
  };
  // A run of Code from Start, fused or plain, with N at Count from From.
  TRunOf RunKxy(const std::vector<uint8_t>& Code, int32_t Start, int32_t Count, const TKxyStart& From) const {
    const bool hasD = module->ModuleScope()->IDs.Find("D") != nullptr;
    return [=, this](bool F) {
      const TOutcome out = RunProgram(Code, Start, F, [&](TProgram& p) {
        p.SetInt(nAt, Count);
        p.SetInt(VarAt("K"), From.K);
        p.SetExt(VarAt("X"), From.X);
        p.SetExt(VarAt("Y"), From.Y);
        if (hasD) SetDouble(p, "D", From.D);
      });
      EXPECT_TRUE(X87Empty());
      return out;
    };
  }
  TRunOf RunKxy(const char* Function, int32_t Count, const TKxyStart& From) const {
    return RunKxy(module->Code, At(Function), Count, From);
  }
  // Damaged copies of the code entered at Entries (ExpectDamagedRunsEndAlike),
  // each run from the start Draw makes with N below Range: fused and plain
  // end alike.
  void ExpectDamagedKxyRunsAlike(const std::vector<int32_t>& Entries, uint32_t Seed, int Copies, uint32_t Range,
                                 const std::function<TKxyStart(std::mt19937&)>& Draw) const {
    ExpectDamagedRunsEndAlike(module->Code, Entries, Seed, Copies,
                              [&](std::mt19937& rng, const std::vector<uint8_t>& Code, int32_t Start,
                                  const std::string& What, bool& Failed) {
                                const TKxyStart from = Draw(rng);
                                const TRunOf run = RunKxy(Code, Start, static_cast<int32_t>(rng() % Range), from);
                                const TOutcome fused = run(true), plain = run(false);
                                ASSERT_EQ(fused.Error, plain.Error) << What;
                                ASSERT_EQ(fused.Data, plain.Data) << What;
                                Failed = !plain.Error.empty();
                              });
  }
  // Runs Code from Start, fused or plain, with N set to Count.
  TOutcome RunWithN(const std::vector<uint8_t>& Code, int32_t Start, int32_t Count, bool Fused) const {
    return RunProgram(Code, Start, Fused, [this, Count](TProgram& p) { p.SetInt(nAt, Count); });
  }
  // A function run with N at Count, and the error it ends with ("" for none).
  struct TFunctionEnd {
    const char* Function;
    int32_t N;
    const char* Error;
  };
  // Runs each function plain and fused: they end alike, with its error.
  void ExpectFunctionsEnd(std::initializer_list<TFunctionEnd> Cases) const {
    for (const TFunctionEnd& c : Cases) {
      const int32_t at = At(c.Function);
      SameEnd([&](bool F) { return RunWithN(module->Code, at, c.N, F); }, c.Function + (" " + std::to_string(c.N)),
              c.Error);
    }
  }
  // Fn for each step of each run of the module's translation.
  template <class TFn>
  void ForEachRunStep(TFn Fn) const {
    for (const TFusedOp& f : module->Translation()->Ops)
      if (f.Kind == fkExpr)
        for (const TExprStep* e = f.StepPtr; e->Run != xsEnd; ++e) Fn(*e);
  }
  // Copies damaged copies of the module's code (CheckDamagedCopies) with
  // N drawn from -2 to 37, under a limit of 3,000 steps: fewer than all of
  // them fail, and more than MinFailed.
  void CheckDamagedCopiesWithN(uint32_t Seed, int Copies, const char* Name, uint8_t DataWords, int32_t Entry,
                               int MinFailed) {
    TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
    ScriptLimits().MaxSteps = 3000;
    int errors = 0;
    const int32_t nAt = this->nAt;
    CheckDamagedCopies(
        module->Code, Seed, Copies,
        [nAt](std::mt19937& rng) {
          const auto n = static_cast<int32_t>(rng() % 40) - 2;
          return [n, nAt](TProgram& q) { q.SetInt(nAt, n); };
        },
        Name, DataWords, errors, Entry);
    EXPECT_GT(errors, MinFailed);
    EXPECT_LT(errors, Copies);
  }

  // Runs the module itself (so that the modules it imports are there) from
  // Start, fused or plain, on a zeroed data area that Set fills in; on Code
  // in place of its own where given. Live, where given, takes the count of
  // live strings at the end.
  TOutcome RunModule(bool Fused, int32_t Start, const std::function<void(std::vector<uint8_t>&)>& Set,
                     const std::vector<uint8_t>* Code = nullptr, size_t* Live = nullptr) const {
    TRestoreOnExit<bool> keep(ScriptFusing());
    ScriptFusing() = Fused;
    TZCPURunner::DropRunBlocks();
    TStringPool::Instance().Clear();
    const std::vector<uint8_t> own = module->Code;
    if (Code) {
      module->Code = *Code;
      ++module->CodeVersion;
    }
    std::vector<uint8_t>& data = module->DataArea();
    std::fill(data.begin(), data.end(), 0);
    Set(data);
    TOutcome out;
    try {
      module->Execute(Start);
    } catch (const Exception& e) {
      out.Error = e.Message();
    } catch (const EAbort& e) {
      out.Error = e.what();
    }
    out.Data = module->DataArea();
    if (Code) {
      module->Code = own;
      ++module->CodeVersion;
    }
    if (Live) *Live = TStringPool::Instance().LiveCount();
    TStringPool::Instance().Clear();
    return out;
  }
};

// A module of string work whose entry loops N times, its variable Bad
// (where it has one) choosing a pass where something fails (each module's
// source says what); its runs count the strings live at their end.
struct ScriptFusedStringModule : ScriptFusedModule {
  int32_t entry = 0, badAt = -1;
  void LoadWithNatives(const char* Source, const char* Entry) {
    RegisterLibraryNatives();
    Load(Source);
    entry = At(Entry);
    if (module->ModuleScope()->IDs.Find("Bad")) badAt = VarAt("Bad");
  }
  // A run from the entry (or from Start on Code) with N and Bad set; Live,
  // where given, takes the count of live strings at the end.
  TOutcome Run(bool Fused, int32_t N, int32_t Bad = 0, const std::vector<uint8_t>* Code = nullptr,
               int32_t Start = -1, size_t* Live = nullptr) const {
    const int32_t nAt = this->nAt, badAt = this->badAt;
    return RunModule(
        Fused, Start < 0 ? entry : Start,
        [=](std::vector<uint8_t>& D) {
          std::memcpy(D.data() + nAt, &N, 4);
          if (badAt >= 0) std::memcpy(D.data() + badAt, &Bad, 4);
        },
        Code, Live);
  }
  TRunOf Run(int32_t N, int32_t Bad = 0) const {
    return [=, this](bool Fused) { return Run(Fused, N, Bad); };
  }
  // Runs plain and fused: they end alike, with as many strings live; the
  // plain run's end.
  TOutcome ExpectSameRun(int32_t N, int32_t Bad, const std::string& What) const {
    size_t livePlain = 0, liveFused = 0;
    const TOutcome plain = Run(false, N, Bad, nullptr, -1, &livePlain);
    const TOutcome fused = Run(true, N, Bad, nullptr, -1, &liveFused);
    ExpectSameEnd(fused, plain, What);
    EXPECT_EQ(liveFused, livePlain) << What;
    return plain;
  }
  // The same for a run that ends without error: the R the plain run left.
  int32_t ExpectCleanRun(int32_t N, int32_t Bad, const std::string& What) const {
    const TOutcome plain = ExpectSameRun(N, Bad, What);
    EXPECT_EQ(plain.Error, "") << What;
    return IntAt(plain, VarAt("R"));
  }
  // Of run under each of the pool's length limits, then each of its memory
  // limits: fused and plain end alike, and at least MinEach of the runs of
  // each kind fail on their limit (the limit reached part way).
  static void ExpectPoolLimitsAlike(const TRunOf& Of, std::initializer_list<size_t> Lengths,
                                    std::initializer_list<size_t> Totals, int MinEach) {
    TStringPool& pool = TStringPool::Instance();
    int tooLong = 0, outOfMemory = 0;
    for (const size_t length : Lengths) {
      TRestoreOnExit<size_t> keep(pool.MaxLength);
      pool.MaxLength = length;
      tooLong += SameEnd(Of, "length " + std::to_string(length)).Error == "String too long";
    }
    for (const size_t total : Totals) {
      TRestoreOnExit<size_t> keep(pool.MaxTotal);
      pool.MaxTotal = total;
      outOfMemory += SameEnd(Of, "total " + std::to_string(total)).Error == "Out of string memory";
    }
    EXPECT_GE(tooLong, MinEach);
    EXPECT_GE(outOfMemory, MinEach);
  }
  // Damaged copies of the code entered at Entries (ExpectDamagedRunsEndAlike),
  // N drawn from -1 and Bad from 0 up to below Range - 1 and Range: they end
  // alike, with as many strings live.
  void ExpectDamagedStringRunsAlike(const std::vector<int32_t>& Entries, uint32_t Seed, uint32_t Range) const {
    ExpectDamagedRunsEndAlike(module->Code, Entries, Seed, 1000,
                              [&](std::mt19937& rng, const std::vector<uint8_t>& Code, int32_t Start,
                                  const std::string& What, bool& Failed) {
                                const auto n = static_cast<int32_t>(rng() % Range) - 1;
                                const auto bad = static_cast<int32_t>(rng() % Range);
                                size_t livePlain = 0, liveFused = 0;
                                const TOutcome fused = Run(true, n, bad, &Code, Start, &liveFused);
                                const TOutcome plain = Run(false, n, bad, &Code, Start, &livePlain);
                                ASSERT_EQ(fused.Error, plain.Error) << What;
                                ASSERT_EQ(fused.Data, plain.Data) << What;
                                ASSERT_EQ(liveFused, livePlain) << What;
                                Failed = !fused.Error.empty();
                              });
  }
};

}  // namespace zefa::fused_testing
