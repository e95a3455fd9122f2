// String constants pushed, native string results assigned over old values
// and string comparisons, fused against the plain instructions: the same
// values, handles, live strings and errors (the pool's limits part way
// included), at every step limit of the first passes, on a stop request and
// on damaged copies.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "script/natives.h"
#include "script/tests/vm_fused_support.h"

namespace zefa {
namespace {

using namespace zefa::fused_testing;

// Walk cuts pieces of a long constant (empty ones past its end), shares
// one of them now and then (so that the next result replaces a shared
// value), compares them with places, constants, an upper-cased copy and
// the empty text by every relation, grows a text by concatenation and
// starts it again, and fails in STRTOINT at pass Bad.
const char* const kStringStepsSource =
    "module STRSTEPS;\ndefinition\nimport SYSFUNC;\n"
    "var N, R, Bad: integer; S, T: string;\nimplementation\n"
    "function Walk;\nvar I, K: integer; A, B, C, W: string;\n"
    "begin K := 0; A := 'delta'; W := '';\n"
    "  for I := 1 to N do\n"
    "    B := COPY('alphabetagammadeltaepsilon', I mod 29 + 1, I mod 4 + 3);\n"
    "    if I mod 5 = 0 then C := B; end if;\n"
    "    if B < A then K := K + 1; elseif B = A then K := K + 10; end if;\n"
    "    if B <> C then K := K + 100; end if;\n"
    "    if B >= 'gamma' then K := K + 1000; end if;\n"
    "    if B > '' then K := K + 3; end if;\n"
    "    if UPPERCASE(B) <= B then K := K + 7; end if;\n"
    "    if 'alpha' = COPY(B, 1, 5) then K := K + 20; end if;\n"
    "    W := W + COPY('xyz', I mod 3 + 1, 1);\n"
    "    if LENGTH(W) > 40 then W := 'w'; end if;\n"
    "    if I = Bad then K := K + STRTOINT(B + ';'); end if;\n"
    "    K := K + POS('a', B) + LENGTH(W);\n"
    "  end for;\n"
    "  R := K; S := B + ', ' + C; T := W; end Walk;\n"
    "end STRSTEPS;\n";

struct ScriptFusedStringSteps : ScriptFusedStringModule {
  void SetUp() override {
    CompilerTest::SetUp();
    LoadWithNatives(kStringStepsSource, "Walk");
  }
};

// What Walk computes, in C++: R after N passes.
int32_t Expected(int32_t N) {
  const std::string text = "alphabetagammadeltaepsilon";
  const auto copy = [](const std::string& s, int32_t at, int32_t n) {
    return at - 1 < static_cast<int32_t>(s.size()) ? s.substr(static_cast<size_t>(at - 1), static_cast<size_t>(n))
                                                   : std::string();
  };
  int32_t k = 0;
  std::string b, c, w;
  for (int32_t i = 1; i <= N; ++i) {
    b = copy(text, i % 29 + 1, i % 4 + 3);
    if (i % 5 == 0) c = b;
    if (b < "delta")
      k += 1;
    else if (b == "delta")
      k += 10;
    if (b != c) k += 100;
    if (b >= "gamma") k += 1000;
    if (!b.empty()) k += 3;
    std::string u = b;
    for (char& ch : u) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    if (u <= b) k += 7;
    if (copy(b, 1, 5) == "alpha") k += 20;
    w += "xyz"[i % 3];
    if (w.size() > 40) w = "w";
    const size_t a = b.find('a');
    k += (a == std::string::npos ? 0 : static_cast<int32_t>(a) + 1) + static_cast<int32_t>(w.size());
  }
  return k;
}

// Constants pushed for natives, for comparisons and for assignments are
// steps of their own; the runs give the plain values, handles and live
// strings, the native's error part way, the pool's length and memory
// limits where the plain run meets them, stop where the plain run stops at
// every step limit of the first passes and on a stop request, and damaged
// copies end as the plain run.
TEST_F(ScriptFusedStringSteps, GiveThePlainValuesStringsAndErrors) {
  int constants = 0;
  const std::vector<uint8_t>& code = module->Code;
  for (size_t at = 0; at < code.size(); ++at) {
    const uint32_t k = module->Translation()->At[at];
    if (!k) continue;
    const TFusedOp& f = module->Translation()->Ops[k - 1];
    constants += f.Kind == fkPushStr && f.Size > 0 && code[static_cast<size_t>(f.Target)] != 0;
  }
  EXPECT_GE(constants, 8);
  for (const int32_t n : {0, 1, 5, 29, 130}) {
    const std::string what = "N " + std::to_string(n);
    const int32_t r = ExpectCleanRun(n, 0, what);
    EXPECT_EQ(r, Expected(n)) << what;
  }
  EXPECT_EQ(ExpectSameRun(40, 17, "bad at 17").Error, "'taep;' is not a valid integer value");

  // The pool's limits met part way (a text too long, the strings' bytes
  // together) fail the same instruction of the same pass.
  ExpectPoolLimitsAlike(Run(60), {4, 12, 25, 26, 30}, {20, 40, 60, 70, 80, 90, 100}, 3);

  ExpectStopsAtEachLimit(Run(6), StepLimits(120));
  ExpectStopsAtEachLimit(Run(6, 4), StepLimits(80));
  ExpectStopsOnRequest(Run(300));

  ExpectDamagedStringRunsAlike({entry}, 20261215, 12);
}

}  // namespace
}  // namespace zefa
