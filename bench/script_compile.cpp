// Scripts compiled from source: the loop, call, string, float, currency and
// native-call workloads run on the interpreter beside the same work in embedded Lua 5.4 (when the build
// finds it); compile speed in lines per second on a generated 10,000-line
// module; and whole-project compiles of 50, 100 and 200 reports, each
// importing all the others.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_main.h"
// With the report-shaped workloads in Lua.
#define ZF_LUA_SHAPES
#include "bench/lua_reference.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/owned.h"
#include "runtime/model/module_manager.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"
#include "script/compiler_registry.h"
#include "script/cpu_module.h"
#include "script/delphi_compiler.h"
#include "script/project_compile.h"
#include "script/system_module.h"


namespace {

using namespace zefa;
namespace fs = std::filesystem;

fs::path Folder() {
  static const fs::path dir = fs::temp_directory_path() / ("zf-bench-compile-" + std::to_string(::getpid()));
  return dir;
}

void WriteModule(TZCPUModule& M, const std::string& Name) {
  const std::vector<uint8_t> bytes = M.SaveToBytes();
  std::ofstream(Folder() / (Name + ".ZFC"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TOwned<TZCPUModule> CompileText(TZefaProjectManager* Project, const std::string& Source) {
  TOwned<TZCPUModule> m = MakeOwned<TZCPUModule>();
  m->Project = Project;
  TZefaDelphiCompiler c;
  c.CompileText(Source, true, m.get());
  c.CompileText("", false, m.get());
  return m;
}

// SYSTEM and stand-ins for the library modules the generated sources import.
void Setup() {
  fs::create_directories(Folder());
  TZefaModuleManager::ModuleFolder = Folder().string() + "/";
  WriteModule(*BuildSystemModule(), "SYSTEM");
  TOwned<TZefaProjectManager> builder = MakeOwned<TZefaProjectManager>(nullptr);
#ifdef ZF_SCRIPT_MODULES
  // The library module the build compiled, for the native calls.
  fs::copy_file(ZF_SCRIPT_MODULES "/SYSFUNC.ZFC", Folder() / "SYSFUNC.ZFC", fs::copy_options::overwrite_existing);
  CallRegisters("ZFCL");
  for (const char* name : {"ZFDATA"})
#else
  for (const char* name : {"SYSFUNC", "ZFDATA"})
#endif
    WriteModule(*CompileText(builder.get(), std::string("module ") + name + ";\ndefinition\nimplementation\nend " +
                                                name + ";\n"),
                name);
  WriteModule(*CompileText(builder.get(),
                           "module ZFCLASS;\ndefinition\ntype TZefaComponent = class\nend TZefaComponent;\n"
                           "implementation\nend ZFCLASS;\n"),
              "ZFCLASS");
  RegisterDelphiCompiler();
}

const char* const kWorkloads =
    "module W;\ndefinition\nimport SYSFUNC;\nvar N, R: integer; S: string; F: extended; C: currency;\nimplementation\n"
    "function Loop;\nvar I, T: integer;\nbegin T := 0; for I := 1 to N do T := T + I; end for; R := T; end Loop;\n"
    "function Fib(K: integer): integer;\n"
    "begin if K < 2 then result := K; else result := Fib(K - 1) + Fib(K - 2); end if; end Fib;\n"
    "function RunFib;\nbegin R := Fib(N); end RunFib;\n"
    "function Build;\nvar I: integer; T: string;\nbegin T := ''; for I := 1 to N do T := T + 'x'; end for; S := T; end Build;\n"
    "function Floats;\nvar I: integer; X: extended;\nbegin X := 0; for I := 1 to N do X := X + I * 0.5; end for; F := X; end Floats;\n"
    "function Harmonic;\nvar I: integer; X: extended;\nbegin X := 0; for I := 1 to N do X := X + 1 / I; end for; F := X; end Harmonic;\n"
    // Price times quantity, a tax of 1/16 through an extended, a fifth off,
    // and a test: a currency multiply, a store of an extended and a divide
    // a pass.
    "function Totals;\nvar I: integer; Price, Line, Tax, Total: currency;\n"
    "begin Price := 2.4999; Total := 0;\n"
    "for I := 1 to N do\n"
    "  Line := Price * (I mod 5 + 1); Tax := Line * 0.0625; Total := Total + Line + Tax - Line / 5;\n"
    "  if Total > 1000000 then Total := Total - 1000000; end if;\n"
    "end for; C := Total; end Totals;\n"
#ifdef ZF_SCRIPT_MODULES
    "function Slices;\nvar I, K: integer; T: string;\n"
    "begin T := 'Hello, world'; K := 0; for I := 1 to N do K := K + LENGTH(COPY(T, 2, 5)); end for; R := K; end Slices;\n"
#endif
    "end W;\n";

// Shapes a report author writes, each beside the same work in Lua
// (lua_reference.h): IF chains and ELSEIF bodies in FOR loops, LOOPs with an
// exit test at the start or the end of the body (as WHILE and REPEAT are
// written here), calls with parameters and locals, string natives,
// EXTENDED and CURRENCY arithmetic with tests, DIV and MOD, compound
// assignment.
const char* const kShapes =
    "module SH;\ndefinition\nimport SYSFUNC;\nvar N, R: integer; F: extended; C: currency;\nimplementation\n"
    "function IfElse;\nvar I, K, A, B, D, T: integer;\n"
    "begin A := 0; B := 0; D := 0; T := 0;\n"
    "  for I := 1 to N do\n"
    "    K := I mod 7;\n"
    "    if K = 0 then A := A + I; elseif K < 3 then B := B + K; else D := D + 1; end if;\n"
    "    T := A + B - D;\n"
    "  end for; R := T; end IfElse;\n"
    "function Collatz(X, Limit: integer): integer;\nvar K, Go: integer;\n"
    "begin K := 0; Go := Limit;\n"
    "  loop Go times\n"
    "    if X = 1 then Go := 0; elseif X mod 2 = 0 then X := X div 2; K := K + 1; else X := 3 * X + 1; K := K + 1; "
    "end if;\n"
    "  end loop; result := K; end Collatz;\n"
    "function WhileLoop;\nvar I, T: integer;\n"
    "begin T := 0; for I := 1 to N do T := T + Collatz(I, 1000); end for; R := T; end WhileLoop;\n"
    "function RepeatLoop;\nvar I, X, S, T, Go: integer;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do\n"
    "    X := I; S := 0; Go := 100;\n"
    "    loop Go times S := S + X mod 10; X := X div 10; if X = 0 then Go := 0; end if; end loop;\n"
    "    T := T + S;\n"
    "  end for; R := T; end RepeatLoop;\n"
    "function Nested;\nvar I, J, M, A, B: integer;\n"
    "begin A := 0; B := 0; M := N div 1000;\n"
    "  for I := 1 to M do for J := 1 to 1000 do\n"
    "    if (I + J) mod 3 = 0 then A := A + 1; elseif I > J then B := B + J; end if;\n"
    "  end for; end for; R := A + B; end Nested;\n"
    "function Mix(A, B, P, Q: integer): integer;\nvar X, Y, Z: integer;\n"
    "begin X := A + B; Y := P - Q; Z := X * 2 + Y; result := Z - A; end Mix;\n"
    "function Calls;\nvar I, T: integer;\n"
    "begin T := 0; for I := 1 to N do T := T + Mix(I, 2, 3, I); end for; R := T; end Calls;\n"
    "function Chars;\nvar I, K: integer; T, U, D: string;\n"
    "begin T := 'the quick brown fox jumps over the lazy dog'; U := ''; K := 0;\n"
    "  for I := 1 to N do\n"
    "    D := COPY(T, I mod 43 + 1, 1);\n"
    "    if POS(D, 'aeiou') > 0 then U := U + UPPERCASE(D); else U := U + D; end if;\n"
    "    if LENGTH(U) > 60 then U := ''; end if;\n"
    "    K := K + LENGTH(U);\n"
    "  end for; R := K; end Chars;\n"
    "function MinMax;\nvar I: integer; X, Lo, Hi, S: extended;\n"
    "begin Lo := 1000000.0; Hi := -1000000.0; S := 0;\n"
    "  for I := 1 to N do\n"
    "    X := (I mod 1000) / 7 - 50;\n"
    "    if X < Lo then Lo := X; end if; if X > Hi then Hi := X; end if;\n"
    "    S := S + X / 3;\n"
    "  end for; F := S + Lo + Hi; end MinMax;\n"
    "function Dates;\nvar I, D, Y, M, T: integer;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do\n"
    "    D := I + 700000; Y := D div 365; D := D mod 365; M := D div 31 + 1; D := D mod 31 + 1;\n"
    "    T := T + Y * 10000 + M * 100 + D;\n"
    "  end for; R := T; end Dates;\n"
    "function Chain;\nvar I, K, A: integer;\n"
    "begin A := 0;\n"
    "  for I := 1 to N do\n"
    "    K := I mod 9;\n"
    "    if K = 0 then A := A + 1; elseif K = 1 then A := A + 2; elseif K = 2 then A := A + 3;\n"
    "    elseif K = 3 then A := A + 4; elseif K = 4 then A := A + 5; elseif K = 5 then A := A + 6;\n"
    "    elseif K = 6 then A := A + 7; elseif K = 7 then A := A + 8; else A := A - 1; end if;\n"
    "  end for; R := A; end Chain;\n"
    "function Totals;\nvar I: integer; P, Q, T: currency;\n"
    "begin T := 0; P := $1.25;\n"
    "  for I := 1 to N do\n"
    "    Q := I mod 10;\n"
    "    if Q > 5 then T := T + P * Q; else T := T - $0.5; end if;\n"
    "  end for; C := T; end Totals;\n"
    "function AddTo;\nvar I, S: integer;\n"
    "begin S := 0; for I := 1 to N do S += I; end for; R := S; end AddTo;\n"
    "function IfSum;\nvar I, S: integer;\n"
    "begin S := 0; for I := 1 to N do if I > 0 then S := S + I; end if; end for; R := S; end IfSum;\n"
    // More of each kind: a procedure updating VAR parameters, Euclid's
    // algorithm in a LOOP, a polynomial in EXTENDED with a running maximum,
    // and CURRENCY invoice lines with a discount above a threshold.
    "function Tally(var S, C: integer; V: integer);\nbegin S := S + V * 2; C := C + 1; end Tally;\n"
    "function VarParams;\nvar I, S, C: integer;\n"
    "begin S := 0; C := 0; for I := 1 to N do Tally(S, C, I mod 100); end for; R := S + C; end VarParams;\n"
    "function Gcd(A, B: integer): integer;\nvar T, Go: integer;\n"
    "begin Go := 1000; loop Go times if B = 0 then Go := 0; else T := A mod B; A := B; B := T; end if; end loop;\n"
    "  result := A; end Gcd;\n"
    "function Gcds;\nvar I, T: integer;\n"
    "begin T := 0; for I := 1 to N do T := T + Gcd(I * 7 + 3, 1001); end for; R := T; end Gcds;\n"
    "function Poly;\nvar I: integer; X, P, M: extended;\n"
    "begin M := -1000000.0;\n"
    "  for I := 1 to N do X := (I mod 2000) / 1000; P := ((2.5 * X - 1.5) * X + 0.5) * X - 3;\n"
    "    if P > M then M := P; end if; end for; F := M; end Poly;\n"
    "function Invoice;\nvar I: integer; Q, L, T: currency;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do Q := I mod 7 + 1; L := $19.99 * Q;\n"
    "    if L > $100 then T := T + L - $5; else T := T + L; end if; end for; C := T; end Invoice;\n"
    // Bands of a score by an IF / ELSEIF chain with a reset test after it,
    // and the digits of a number reversed in a LOOP with its exit test first.
    "function Grades;\nvar I, S, A, B, C: integer;\n"
    "begin A := 0; B := 0; C := 0;\n"
    "  for I := 1 to N do S := (I * 37) mod 101;\n"
    "    if S >= 90 then A := A + S; elseif S >= 60 then B := B + S div 2; else C := C + 1; end if;\n"
    "    if (A + B) > 100000 then A := A - 50000; B := B - 50000; end if;\n"
    "  end for; R := A + B + C; end Grades;\n"
    "function Reverse;\nvar I, X, Y, T, Go: integer;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do X := I; Y := 0; Go := 20;\n"
    "    loop Go times if X = 0 then Go := 0; else Y := Y * 10 + X mod 10; X := X div 10; end if; end loop;\n"
    "    T := T + Y mod 1000;\n"
    "  end for; R := T; end Reverse;\n"
    // And of calls, EXTENDED tests and string natives: a function of
    // EXTENDED parameters and locals, a value clamped by an IF / ELSEIF
    // chain, and words cut, searched and counted.
    "function Lerp(A, B: extended; K: integer): extended;\nvar T, U: extended;\n"
    "begin T := K / 100; U := 1 - T; result := A * U + B * T; end Lerp;\n"
    "function Lerps;\nvar I: integer; S: extended;\n"
    "begin S := 0; for I := 1 to N do S := S + Lerp(2.5, 7.5, I mod 100); end for; F := S; end Lerps;\n"
    "function Clamps;\nvar I: integer; X, Y, Lo, Hi, S: extended;\n"
    "begin Lo := -10; Hi := 10; S := 0;\n"
    "  for I := 1 to N do X := (I mod 50) * 0.75 - 18;\n"
    "    if X < Lo then Y := Lo; elseif X > Hi then Y := Hi; else Y := X; end if;\n"
    "    S := S + Y; end for; F := S; end Clamps;\n"
    // A LOOP whose exit test comes first (WHILE) with an IF / ELSEIF / ELSE
    // inside, in a FOR loop, and a CASE-like ELSEIF chain on the length of
    // a string a native cut.
    "function Countdown;\nvar I, X, S, T, Go: integer;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do X := I mod 50 + 10; S := 0; Go := 1000;\n"
    "    loop Go times\n"
    "      if X <= 0 then Go := 0; elseif X mod 3 = 0 then S := S + X; X := X - 2; else S := S - 1; X := X - 1; end if;\n"
    "    end loop;\n"
    "    T := T + S;\n"
    "  end for; R := T; end Countdown;\n"
    "function Lengths;\nvar I, L, A, B, C, D: integer; T, W: string;\n"
    "begin T := 'a quick brown fox jumps over the lazy dog and more'; A := 0; B := 0; C := 0; D := 0;\n"
    "  for I := 1 to N do W := COPY(T, I mod 20 + 1, I mod 9 + 1); L := LENGTH(W);\n"
    "    if L = 1 then A := A + 1; elseif L = 2 then B := B + 2; elseif L = 3 then C := C + 3;\n"
    "    elseif L <= 5 then D := D + L; else A := A - 1; end if;\n"
    "  end for; R := A + B + C + D; end Lengths;\n"
    "function Words;\nvar I, K: integer; T, D: string;\n"
    "begin T := 'the quick brown fox'; K := 0;\n"
    "  for I := 1 to N do D := COPY(T, I mod 10 + 1, 6); K := K + POS('o', D) + LENGTH(UPPERCASE(D)); end for;\n"
    "  R := K; end Words;\n"
    // Invoice lines with a discount from a threshold and a tax on what is
    // left, all in CURRENCY; and labels built, trimmed, compared without
    // and with case and padded to a width.
    "function Levy;\nvar I: integer; Net, Disc, Tax, T: currency;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do Net := $12.35 * (I mod 9 + 1);\n"
    "    if Net >= $50 then Disc := Net * $0.05; else Disc := $0; end if;\n"
    "    Tax := (Net - Disc) * $0.19; T := T + Net - Disc + Tax; end for; C := T; end Levy;\n"
    "function Pads;\nvar I, K: integer; S, P: string;\n"
    "begin K := 0;\n"
    "  for I := 1 to N do S := '  item ' + INTTOSTR(I mod 100) + '  '; P := TRIM(S);\n"
    "    if COMPARE(P, 'ITEM 42') = 0 then K := K + 100; end if;\n"
    "    P := P + MAKESTR('.', 12 - LENGTH(P));\n"
    "    if COMPARECASE(P, 'item 5......') < 0 then K := K + 1; end if;\n"
    "    K := K + LENGTH(P); end for; R := K; end Pads;\n"
    // And of EXTENDED arithmetic: a running mean and variance (a division
    // and a product a pass on values the pass computed), and lengths and
    // temperatures converted by a function whose EXTENDED argument the call
    // computes.
    "function Stats;\nvar I: integer; X, K, Mean, M2, D: extended;\n"
    "begin K := 0; Mean := 0; M2 := 0;\n"
    "  for I := 1 to N do X := (I mod 360) * 0.25 + 3; K := K + 1; D := X - Mean;\n"
    "    Mean := Mean + D / K; M2 := M2 + D * (X - Mean); end for; F := M2 / K; end Stats;\n"
    "function Convert(V: extended; K: integer): extended;\n"
    "begin if K = 0 then result := V * 2.54; elseif K = 1 then result := V / 2.54;\n"
    "  elseif K = 2 then result := (V - 32) * 5 / 9; else result := V * 9 / 5 + 32; end if; end Convert;\n"
    "function Units;\nvar I: integer; S: extended;\n"
    "begin S := 0; for I := 1 to N do S := S + Convert(I * 0.5, I mod 4); end for; F := S; end Units;\n"
    // Text built from natives' results, written other ways: a CSV line of
    // numbers and separators, and a name turned into "SURNAME, Given" by
    // cutting it at its space and upper-casing the parts.
    "function Csv;\nvar I, K: integer; L: string;\n"
    "begin K := 0;\n"
    "  for I := 1 to N do\n"
    "    L := INTTOSTR(I) + ';' + INTTOSTR(I mod 97) + ';' + INTTOSTR(I * 3 mod 1000) + ';';\n"
    "    K := K + LENGTH(L) + POS(';', L); end for; R := K; end Csv;\n"
    "function Names;\nvar I, K, P: integer; S, G, L, U: string;\n"
    "begin K := 0;\n"
    "  for I := 1 to N do\n"
    "    if I mod 3 = 0 then S := 'john smith'; elseif I mod 3 = 1 then S := 'mary jones'; else S := 'peter brown'; "
    "end if;\n"
    "    P := POS(' ', S); G := COPY(S, 1, P - 1); L := COPY(S, P + 1, LENGTH(S) - P);\n"
    "    U := UPPERCASE(L) + ', ' + UPPERCASE(COPY(G, 1, 1)) + COPY(G, 2, LENGTH(G) - 1);\n"
    "    K := K + LENGTH(U) + P; end for; R := K; end Names;\n"
    // Natives written otherwise again: the separators of a list counted by
    // cutting it at each one with POS and COPY in a LOOP, and a column of
    // numbers right-aligned with MAKESTR and LENGTH and labelled with CHR.
    "function Counts;\nvar I, K, P, Go: integer; S, T: string;\n"
    "begin K := 0; T := 'a,b,,c,dd,e,fff,g';\n"
    "  for I := 1 to N do S := COPY(T, I mod 5 + 1, 40); Go := 20;\n"
    "    loop Go times P := POS(',', S);\n"
    "      if P = 0 then Go := 0; else K := K + P; S := COPY(S, P + 1, LENGTH(S) - P); end if; end loop;\n"
    "  end for; R := K; end Counts;\n"
    "function Columns;\nvar I, K: integer; S, L: string;\n"
    "begin K := 0;\n"
    "  for I := 1 to N do S := INTTOSTR(I mod 1000 * 7);\n"
    "    L := MAKESTR(' ', 8 - LENGTH(S)) + S + ' | ' + CHR(65 + I mod 26);\n"
    "    K := K + LENGTH(L) + POS('|', L); end for; R := K; end Columns;\n"
    // An IF with no ELSE whose arm holds two statements, and a LOOP whose
    // exit test stands in the middle of its body, a statement after it.
    "function IfPair;\nvar I, S, K: integer;\n"
    "begin S := 0; K := 0;\n"
    "  for I := 1 to N do if I mod 4 <> 0 then S := S + I mod 10; K := K + 2; end if; end for;\n"
    "  R := S + K; end IfPair;\n"
    "function Midway;\nvar I, X, K, T, Go: integer;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do X := I mod 97 + 2; K := 0; Go := 200;\n"
    "    loop Go times X := (X * 3) mod 101; if X = 1 then Go := 0; end if; K := K + X; end loop;\n"
    "    T := T + K mod 1000;\n"
    "  end for; R := T; end Midway;\n"
    // EXTENDED written otherwise: a running average (a division a pass)
    // tested against a threshold, and a weighted sum kept by compound
    // assignments of a product and of a difference.
    "function Averages;\nvar I: integer; Sum, Avg, W, Over: extended;\n"
    "begin Sum := 0; Avg := 0; Over := 0; W := 1.5;\n"
    "  for I := 1 to N do Sum += (I mod 97) * W; Avg := Sum / I;\n"
    "    if Avg > 71.5 then Over := Over + 1; end if; end for; F := Over + Avg; end Averages;\n"
    "function Weighted;\nvar I: integer; X, Y, Acc, Scale: extended;\n"
    "begin Acc := 0; Scale := 0.001;\n"
    "  for I := 1 to N do X := I mod 13 + 0.5; Y := (I mod 7) * Scale; Acc += X * Y;\n"
    "    if Acc > 1000 then Acc -= 1000; end if; end for; F := Acc; end Weighted;\n"
    // Tests written otherwise: two IFs without ELSE one after the other,
    // each on a variable of its own, and a LOOP whose exit test comes first
    // and compares two variables.
    "function TwoIfs;\nvar I, X, Y, A, B: integer;\n"
    "begin A := 0; B := 0;\n"
    "  for I := 1 to N do X := I mod 7; Y := I mod 11;\n"
    "    if X > 3 then A := A + X; end if;\n"
    "    if Y < 5 then B := B + Y; end if;\n"
    "  end for; R := A - B; end TwoIfs;\n"
    "function Closer;\nvar I, X, Y, K, T, Go: integer;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do X := I mod 40 + 20; Y := 0; K := 0; Go := 1000;\n"
    "    loop Go times if Y >= X then Go := 0; else Y := Y + 3; K := K + 1; end if; end loop;\n"
    "    T := T + K;\n"
    "  end for; R := T; end Closer;\n"
    // EXTENDED written otherwise again: a share of a running total in
    // percent, capped at a limit by an IF / ELSE; and a sum of squares kept
    // by compound assignments, one of them of a quotient, wrapped at a bound.
    "function Shares;\nvar I: integer; Part, Whole, Pct, Capped: extended;\n"
    "begin Whole := 0; Capped := 0;\n"
    "  for I := 1 to N do Part := (I mod 250) + 0.5; Whole := Whole + Part; Pct := Part * 100 / Whole;\n"
    "    if Pct >= 2.5 then Capped := Capped + 2.5; else Capped := Capped + Pct; end if;\n"
    "  end for; F := Capped; end Shares;\n"
    "function Squares;\nvar I: integer; X, Sq, Rest: extended;\n"
    "begin Sq := 0; Rest := 1000000;\n"
    "  for I := 1 to N do X := (I mod 400) * 0.125 - 20; Sq += X * X; Rest -= X / 8;\n"
    "    if Sq > 1000000 then Sq -= 1000000; end if; end for; F := Sq + Rest; end Squares;\n"
    // Calls written otherwise: a function of three integer parameters whose
    // result an IF tests, and one of a string and an integer parameter
    // whose integer result a sum takes.
    "function Between(X, Lo, Hi: integer): integer;\n"
    "begin if X < Lo then result := 0; elseif X > Hi then result := 2; else result := 1; end if; end Between;\n"
    "function Bands;\nvar I, A, B: integer;\n"
    "begin A := 0; B := 0;\n"
    "  for I := 1 to N do if Between(I mod 100, 20, 80) = 1 then A := A + 1; else B := B + I mod 7; end if; end for;\n"
    "  R := A * 1000 + B; end Bands;\n"
    "function Score(S: string; K: integer): integer;\n"
    "begin if K > 5 then result := LENGTH(S) + K; else result := K; end if; end Score;\n"
    "function Scores;\nvar I, T: integer; W: string;\n"
    "begin W := 'report'; T := 0; for I := 1 to N do T := T + Score(W, I mod 10); end for; R := T; end Scores;\n"
    // Conditions a report writes: booleans kept and joined with AND, OR and
    // NOT, times of day split by DIV and MOD and tested in a range; numbers
    // as text; a share in percent with a running best; a function of two
    // parameters giving the larger; text slices compared.
    "function Flags;\nvar I, K: integer; B, E: boolean;\n"
    "begin K := 0; for I := 1 to N do B := I mod 3 = 0; E := I mod 5 = 0;\n"
    "    if B and not E then K := K + 1; elseif E or (I mod 7 = 0) then K := K + 2; end if; end for; R := K; end Flags;\n"
    "function Texts;\nvar I, K: integer; T: string;\n"
    "begin K := 0; for I := 1 to N do T := INTTOSTR(I * 7);\n"
    "    if LENGTH(T) > 5 then K := K + 2; else K := K + LENGTH(T); end if; end for; R := K; end Texts;\n"
    "function Percents;\nvar I, Hits: integer; P, Best: extended;\n"
    "begin Hits := 0; Best := 0; for I := 1 to N do P := (I mod 250) * 100 / 250;\n"
    "    if P >= 50 then Hits := Hits + 1; end if; if P > Best then Best := P; end if; end for; F := Best + Hits; end Percents;\n"
    "function Max2(A, B: integer): integer;\nbegin if A > B then result := A; else result := B; end if; end Max2;\n"
    "function Peaks;\nvar I, M, T: integer;\n"
    "begin M := 0; T := 0; for I := 1 to N do M := Max2(M - 1, (I mod 1000) * 7919 mod 10007); T := T + M mod 10; end for; R := T; end Peaks;\n"
    "function Sorts;\nvar I, K: integer; A, B: string;\n"
    "begin K := 0; A := 'delta'; for I := 1 to N do B := COPY('alphabetagammadeltaepsilon', I mod 20 + 1, 5);\n"
    "    if B < A then K := K + 1; elseif B = A then K := K + 10; end if; end for; R := K; end Sorts;\n"
    "function Ticks;\nvar I, H, M, S, T: integer;\n"
    "begin T := 0; for I := 1 to N do S := I mod 86400; H := S div 3600; M := (S mod 3600) div 60;\n"
    "    if (H >= 9) and (H < 17) then T := T + M; else T := T - 1; end if; end for; R := T; end Ticks;\n"
    // Rounding through a native, unary minus, date serials in doubles, page
    // captions built from numbers, and a LOOP ended by a boolean flag.
    "function Rounds;\nvar I, K, T: integer;\n"
    "begin T := 0; for I := 1 to N do K := ROUND(I * 0.37); T := T + K mod 7; end for; R := T; end Rounds;\n"
    "function Negs;\nvar I, K, T: integer; X, Y: extended;\n"
    "begin T := 0; Y := 0; for I := 1 to N do K := -(I mod 13); T := T - K; X := -(I * 0.25); Y := Y - X; end for; R := T; F := Y; end Negs;\n"
    "function Days;\nvar I: integer; D, E: double; T: integer;\n"
    "begin D := 45000; T := 0; for I := 1 to N do D := D + 1; E := D - 45000; if E > 100 then T := T + 1; end if; end for; R := T; end Days;\n"
    "function Captions;\nvar I, K: integer; S: string;\n"
    "begin K := 0; for I := 1 to N do S := 'Page ' + INTTOSTR(I) + ' of ' + INTTOSTR(N); K := K + LENGTH(S); end for; R := K; end Captions;\n"
    "function Flagged;\nvar I, K, V: integer; Done: boolean;\n"
    "begin K := 0; for I := 1 to N do V := I; Done := false;\n"
    "    loop 100 times if Done then V := 0; else V := V div 3; K := K + 1; if V = 0 then Done := true; end if; end if; end loop;\n"
    "  end for; R := K; end Flagged;\n"
    // DOUBLE date serials counted in a LOOP written as a WHILE, differences
    // of dates made by a function of DOUBLE parameters, and a running
    // DOUBLE total with a test.
    "function Serials;\nvar K, T, Go: integer; D, E, Last: double;\n"
    "begin T := 0; for K := 1 to N div 100 do D := 45000; Last := 45100 + K mod 7; Go := 1000;\n"
    "    loop Go times if D >= Last then Go := 0; else D := D + 1; E := D - 45000; if E > 50 then T := T + 1; end if;"
    " end if; end loop;\n"
    "  end for; R := T; end Serials;\n"
    // A LOOP left by its test at the end, its body DOUBLE statements of a
    // difference, a product of two widened doubles and a difference again:
    // a temperature falling towards 20 degrees until it is near enough.
    "function Cooling;\nvar K, T, Go: integer; H, Q, Rate: double;\n"
    "begin T := 0; for K := 1 to N div 100 do H := 90 + K mod 5; Rate := 0.05; Go := 1000;\n"
    "    loop Go times Q := H - 20; Q := Q * Rate; H := H - Q; T := T + 1; if H <= 20.5 then Go := 0; end if;"
    " end loop;\n"
    "  end for; R := T; end Cooling;\n"
    // The same fall in EXTENDED values, the LOOP left by a test at its
    // body's start.
    "function Settling;\nvar K, T, Go: integer; H, Q, Rate: extended;\n"
    "begin T := 0; for K := 1 to N div 100 do H := 90 + K mod 5; Rate := 0.05; Go := 1000;\n"
    "    loop Go times if H <= 20.5 then Go := 0; else Q := (H - 20) * Rate; H := H - Q; T := T + 1; end if;"
    " end loop;\n"
    "  end for; R := T; end Settling;\n"
    "function Span(A, B: double): double;\nbegin result := B - A; end Span;\n"
    "function Spans;\nvar I: integer; D, S: double;\n"
    "begin D := 45000; S := 0; for I := 1 to N do D := D + 1; S := S + Span(D - 30, D); end for; F := S; end Spans;\n"
    // A DOUBLE procedure assigning a product with a constant through its VAR
    // parameter, the caller summing that variable.
    "function Grow(var V: double; P: double);\nbegin V := P * 1.5; end Grow;\n"
    "function Scaled;\nvar I: integer; D, E, S: double;\n"
    "begin D := 0; E := 0; S := 0; for I := 1 to N do D := D + 0.25; Grow(E, D); S := S + E; end for;"
    " F := S; end Scaled;\n"
    "function Balance;\nvar I, K: integer; S: double;\n"
    "begin S := 0; K := 0; for I := 1 to N do S := S + (I mod 50) * 0.25; if S > 1000 then S := S - 1000; K := K + 1;"
    " end if; end for; R := K; end Balance;\n"
    // EXTENDED in an inner loop entered again and again: the span of the
    // values of each run of fifty, found by an IF / ELSEIF.
    "function Ranges;\nvar I, J, M: integer; X, Lo, Hi, S: extended;\n"
    "begin S := 0; M := N div 50;\n"
    "  for J := 1 to M do Lo := 1000000.0; Hi := -1000000.0;\n"
    "    for I := 1 to 50 do X := (I * J mod 97) * 0.5 - 20;\n"
    "      if X < Lo then Lo := X; elseif X > Hi then Hi := X; end if; end for;\n"
    "    S := S + (Hi - Lo); end for; F := S; end Ranges;\n"
    "end SH;\n";

// More shapes of the same kinds in a module of their own, so that the
// first module's compile and translation, which a run of one of its shapes
// also counts, stay as they were.
const char* const kShapes2 =
    "module SH2;\ndefinition\nimport SYSFUNC;\nvar N, R: integer; F: extended; C: currency;\nimplementation\n"
    "function Max2(A, B: integer): integer;\nbegin if A > B then result := A; else result := B; end if; end Max2;\n"
    // Report events written other ways again. An IF / ELSEIF / ELSE whose
    // tests widen an integer into EXTENDED, with a wrap test after it; a
    // LOOP with its exit test first on an EXTENDED parameter, halving a
    // DOUBLE local; a LOOP left by its test at the end, calling a function
    // each pass; nested FORs with three IFs inside one another.
    "function Tiers;\nvar I, K: integer; X, S: extended;\n"
    "begin S := 0; K := 0;\n"
    "  for I := 1 to N do X := (I mod 200) * 0.5;\n"
    "    if X > 80 then S := S + X / 4; K := K + 1; elseif X > 40 then S := S + (I mod 3) * X; else S := S - 1; end if;\n"
    "    if S > 100000 then S := S - 100000; end if;\n"
    "  end for; F := S + K; end Tiers;\n"
    "function Halvings(V, Floor: extended): integer;\nvar K, Go: integer; D: double;\n"
    "begin K := 0; D := V; Go := 100;\n"
    "  loop Go times if D < Floor then Go := 0; else D := D / 2; K := K + 1; end if; end loop;\n"
    "  result := K; end Halvings;\n"
    "function Halving;\nvar I, T: integer;\n"
    "begin T := 0; for I := 1 to N do T := T + Halvings(I mod 1000 + 0.5, 1.5); end for; R := T; end Halving;\n"
    "function Step(X: integer): integer;\n"
    "begin if X mod 2 = 0 then result := X div 2; else result := X - 1; end if; end Step;\n"
    "function Steps;\nvar I, X, K, T, Go: integer;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do X := I mod 500 + 2; K := 0; Go := 100;\n"
    "    loop Go times X := Step(X); K := K + 1; if X <= 1 then Go := 0; end if; end loop;\n"
    "    T := T + K; end for; R := T; end Steps;\n"
    "function Grid;\nvar I, J, M, A, B, E: integer;\n"
    "begin A := 0; B := 0; E := 0; M := N div 500;\n"
    "  for I := 1 to M do for J := 1 to 500 do\n"
    "    if J > I mod 500 then\n"
    "      if J mod 4 = 0 then if I mod 2 = 0 then A := A + 1; else B := B + 2; end if; end if;\n"
    "    elseif J = 7 then E := E + I; end if;\n"
    "  end for; end for; R := A + B + E; end Grid;\n"
    // Calls and text: a function of integer, EXTENDED and BOOLEAN
    // parameters with a DOUBLE local; the initials of a name built character
    // by character by a function of a string parameter and a string result;
    // an ELSEIF chain on a word cut from a string.
    "function Discount(Qty, Price: integer; Rate: extended; Member: boolean): extended;\n"
    "var Gross: double; Cut: extended;\n"
    "begin Gross := Qty * Price; Cut := Gross * Rate; if Member then Cut := Cut + 1; end if;\n"
    "  result := Gross - Cut; end Discount;\n"
    "function Discounts;\nvar I: integer; S: extended;\n"
    "begin S := 0; for I := 1 to N do S := S + Discount(I mod 10 + 1, 25, 0.125, I mod 3 = 0); end for; F := S; end Discounts;\n"
    "function Initials(S: string): string;\nvar I: integer; T, D: string;\n"
    "begin T := UPPERCASE(COPY(S, 1, 1));\n"
    "  for I := 2 to LENGTH(S) do D := COPY(S, I - 1, 1); if D = ' ' then T := T + UPPERCASE(COPY(S, I, 1)); end if;"
    " end for;\n"
    "  result := T; end Initials;\n"
    "function Inits;\nvar I, K: integer; W: string;\n"
    "begin K := 0;\n"
    "  for I := 1 to N do if I mod 2 = 0 then W := 'anna maria lopez'; else W := 'jon b smith'; end if;\n"
    "    W := Initials(W); K := K + LENGTH(W) + POS('S', W); end for; R := K; end Inits;\n"
    "function Kinds;\nvar I, A, B, D, E: integer; T, W: string;\n"
    "begin T := 'penmapcupbagboxink'; A := 0; B := 0; D := 0; E := 0;\n"
    "  for I := 1 to N do W := COPY(T, (I mod 6) * 3 + 1, 3);\n"
    "    if W = 'pen' then A := A + 1; elseif W = 'map' then B := B + 2; elseif W = 'cup' then D := D + 3;\n"
    "    elseif W = 'box' then E := E + 4; else A := A - 1; end if;\n"
    "  end for; R := A + B + D + E; end Kinds;\n"
    // Numbers: quotients of two integers kept as a running total, minimum
    // and maximum; a check digit by DIV and MOD of each decimal place.
    "function Ratios;\nvar I, J: integer; Q, Lo, Hi, Sum: extended;\n"
    "begin Lo := 1000; Hi := -1000; Sum := 0; J := 7;\n"
    "  for I := 1 to N do J := J * 5 mod 1009; Q := (I mod 300 + 1) / (J mod 17 + 1); Sum += Q;\n"
    "    if Q > Hi then Hi := Q; end if; if Q < Lo then Lo := Q; end if;\n"
    "  end for; F := Sum / N + Hi - Lo; end Ratios;\n"
    "function Digits;\nvar I, X, S, T: integer;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do X := I * 13 + 100000;\n"
    "    S := X div 100000 + (X div 10000 mod 10) * 3 + (X div 1000 mod 10) * 7 + X div 100 mod 10\n"
    "      + (X div 10 mod 10) * 3 + X mod 10 * 7;\n"
    "    T := T + S mod 10; end for; R := T; end Digits;\n"
    // CURRENCY: a budget filled in a LOOP whose test compares a sum against
    // a constant; a basket of price times quantity kept by compound
    // assignments, with an IF without ELSE.
    "function Budget;\nvar I, K, Go: integer; Price, Spent: currency;\n"
    "begin K := 0;\n"
    "  for I := 1 to N div 10 do Price := $3.75 + (I mod 4); Spent := 0; Go := 100;\n"
    "    loop Go times if Spent + Price > $40 then Go := 0; else Spent := Spent + Price; K := K + 1; end if; end loop;\n"
    "  end for; R := K; end Budget;\n"
    "function Basket;\nvar I, Q: integer; Cost, Line, Total, Big: currency;\n"
    "begin Total := 0; Big := 0; Cost := $0.99;\n"
    "  for I := 1 to N do Q := I mod 12 + 1; Line := Cost * Q; Total += Line;\n"
    "    if Line >= $10 then Big += Line - $10; end if; end for; C := Total - Big; end Basket;\n"
    // A boolean function tested by an IF whose arms call a function; a
    // running sum by compound assignments wrapped by an IF without ELSE;
    // years of interest counted by a LOOP left by an EXTENDED test at its end.
    "function IsLeap(Y: integer): boolean;\n"
    "begin result := ((Y mod 4 = 0) and (Y mod 100 <> 0)) or (Y mod 400 = 0); end IsLeap;\n"
    "function Leaps;\nvar I, T, Y: integer;\n"
    "begin T := 0;\n"
    "  for I := 1 to N do Y := 1900 + I mod 300;\n"
    "    if IsLeap(Y) then T := T + Max2(Y mod 7, 3); else T := T - Max2(1, Y mod 3); end if;\n"
    "  end for; R := T; end Leaps;\n"
    "function Clip;\nvar I, S, Over: integer;\n"
    "begin S := 0; Over := 0;\n"
    "  for I := 1 to N do S += I mod 1000; S -= 3; if S > 50000 then Over += 1; S -= 50000; end if; end for;\n"
    "  R := S + Over * 7; end Clip;\n"
    "function Years(Start, Goal, Rate: extended): integer;\nvar B: extended; K, Go: integer;\n"
    "begin B := Start; K := 0; Go := 200;\n"
    "  loop Go times B := B + B * Rate; K := K + 1; if B >= Goal then Go := 0; end if; end loop;\n"
    "  result := K; end Years;\n"
    "function Interest;\nvar I, T: integer;\n"
    "begin T := 0; for I := 1 to N do T := T + Years(100 + I mod 50, 200, 0.05); end for; R := T; end Interest;\n"
    "end SH2;\n";

struct TWorkload {
  TOwned<TZefaProjectManager> Project = MakeOwned<TZefaProjectManager>(nullptr);
  TOwned<TZCPUModule> Module = CompileText(Project.get(), kWorkloads);
  int32_t Position(const char* Name) { return static_cast<TFuncID*>(Module->FindIdentifier(Name))->Label.Position; }
  void SetN(int32_t V) {
    auto* v = static_cast<TVarID*>(Module->ModuleScope()->IDs.Find("N"));
    std::memcpy(Module->DataArea().data() + v->Address.Offset, &V, 4);
  }
};

void BM_CompiledForLoop(benchmark::State& state) {
  TWorkload w;
  w.SetN(1000000);
  const int32_t at = w.Position("Loop");
  for (auto _ : state) w.Module->Execute(at);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_CompiledForLoop)->Unit(benchmark::kMillisecond);

void BM_CompiledFib25(benchmark::State& state) {
  TWorkload w;
  w.SetN(25);
  const int32_t at = w.Position("RunFib");
  for (auto _ : state) w.Module->Execute(at);
}
BENCHMARK(BM_CompiledFib25)->Unit(benchmark::kMillisecond);

void BM_CompiledStringAppend(benchmark::State& state) {
  TWorkload w;
  w.SetN(10000);
  const int32_t at = w.Position("Build");
  for (auto _ : state) w.Module->Execute(at);
}
BENCHMARK(BM_CompiledStringAppend)->Unit(benchmark::kMillisecond);

void BM_CompiledFloatLoop(benchmark::State& state) {
  TWorkload w;
  w.SetN(1000000);
  const int32_t at = w.Position("Floats");
  for (auto _ : state) w.Module->Execute(at);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_CompiledFloatLoop)->Unit(benchmark::kMillisecond);

void BM_CompiledHarmonicLoop(benchmark::State& state) {
  TWorkload w;
  w.SetN(1000000);
  const int32_t at = w.Position("Harmonic");
  for (auto _ : state) w.Module->Execute(at);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_CompiledHarmonicLoop)->Unit(benchmark::kMillisecond);

void BM_CompiledCurrencyTotals(benchmark::State& state) {
  TWorkload w;
  w.SetN(1000000);
  const int32_t at = w.Position("Totals");
  for (auto _ : state) w.Module->Execute(at);
  state.SetItemsProcessed(state.iterations() * 1000000);
  // The same total as the integer-scaled Lua version gives.
  auto* c = static_cast<TVarID*>(w.Module->ModuleScope()->IDs.Find("C"));
  int64_t total;
  std::memcpy(&total, w.Module->DataArea().data() + c->Address.Offset, 8);
  state.counters["total"] = static_cast<double>(total);
}
BENCHMARK(BM_CompiledCurrencyTotals)->Unit(benchmark::kMillisecond);

#ifdef ZF_SCRIPT_MODULES
void BM_CompiledNativeLoop(benchmark::State& state) {
  TWorkload w;
  w.SetN(1000000);
  const int32_t at = w.Position("Slices");
  for (auto _ : state) w.Module->Execute(at);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_CompiledNativeLoop)->Unit(benchmark::kMillisecond);
#endif


struct TShapes {
  explicit TShapes(const char* Source) : Module(CompileText(Project.get(), Source)) {}
  TOwned<TZefaProjectManager> Project = MakeOwned<TZefaProjectManager>(nullptr);
  TOwned<TZCPUModule> Module;
  int32_t Position(const char* Name) { return static_cast<TFuncID*>(Module->FindIdentifier(Name))->Label.Position; }
  void SetN(int32_t V) {
    auto* v = static_cast<TVarID*>(Module->ModuleScope()->IDs.Find("N"));
    std::memcpy(Module->DataArea().data() + v->Address.Offset, &V, 4);
  }
};

// A shape run over N passes (the function's own loop), and its result (R,
// C as its scaled integer, or F) beside the Lua version's.
void RunShape(benchmark::State& state, const char* Source, const char* Name, int32_t N) {
  TShapes w(Source);
  w.SetN(N);
  const int32_t at = w.Position(Name);
  for (auto _ : state) w.Module->Execute(at);
  state.SetItemsProcessed(state.iterations() * N);
  const auto place = [&w](const char* Var) {
    return w.Module->DataArea().data() + static_cast<TVarID*>(w.Module->ModuleScope()->IDs.Find(Var))->Address.Offset;
  };
  int32_t r;
  int64_t c;
  std::memcpy(&r, place("R"), 4);
  std::memcpy(&c, place("C"), 8);
  const long double f = LoadExtended(place("F"));
  state.counters["result"] = r ? static_cast<double>(r) : c ? static_cast<double>(c) : static_cast<double>(f);
}
#define ZF_SHAPE(Name, N)                                                  \
  void BM_Shape##Name(benchmark::State& state) { RunShape(state, kShapes, #Name, N); } \
  BENCHMARK(BM_Shape##Name)->Unit(benchmark::kMillisecond);
ZF_SHAPE(IfElse, 1000000)
ZF_SHAPE(WhileLoop, 10000)
ZF_SHAPE(RepeatLoop, 300000)
ZF_SHAPE(Nested, 1000000)
ZF_SHAPE(Calls, 1000000)
ZF_SHAPE(Chars, 300000)
ZF_SHAPE(MinMax, 1000000)
ZF_SHAPE(Dates, 1000000)
ZF_SHAPE(Chain, 1000000)
ZF_SHAPE(Totals, 1000000)
ZF_SHAPE(AddTo, 1000000)
ZF_SHAPE(IfSum, 1000000)
ZF_SHAPE(VarParams, 1000000)
ZF_SHAPE(Gcds, 100000)
ZF_SHAPE(Poly, 1000000)
ZF_SHAPE(Invoice, 1000000)
ZF_SHAPE(Grades, 1000000)
ZF_SHAPE(Reverse, 300000)
ZF_SHAPE(Lerps, 1000000)
ZF_SHAPE(Clamps, 1000000)
ZF_SHAPE(Words, 300000)
ZF_SHAPE(Levy, 1000000)
ZF_SHAPE(Pads, 300000)
ZF_SHAPE(Stats, 1000000)
ZF_SHAPE(Units, 1000000)
ZF_SHAPE(Countdown, 100000)
ZF_SHAPE(Lengths, 1000000)
ZF_SHAPE(Csv, 300000)
ZF_SHAPE(Names, 300000)
ZF_SHAPE(Counts, 100000)
ZF_SHAPE(Columns, 300000)
ZF_SHAPE(IfPair, 1000000)
ZF_SHAPE(Midway, 30000)
ZF_SHAPE(Averages, 1000000)
ZF_SHAPE(Weighted, 1000000)
ZF_SHAPE(TwoIfs, 1000000)
ZF_SHAPE(Closer, 100000)
ZF_SHAPE(Shares, 1000000)
ZF_SHAPE(Squares, 1000000)
ZF_SHAPE(Bands, 1000000)
ZF_SHAPE(Scores, 1000000)
ZF_SHAPE(Flags, 1000000)
ZF_SHAPE(Texts, 300000)
ZF_SHAPE(Percents, 1000000)
ZF_SHAPE(Peaks, 1000000)
ZF_SHAPE(Sorts, 300000)
ZF_SHAPE(Ticks, 1000000)
ZF_SHAPE(Rounds, 1000000)
ZF_SHAPE(Negs, 1000000)
ZF_SHAPE(Days, 1000000)
ZF_SHAPE(Captions, 300000)
ZF_SHAPE(Flagged, 100000)
ZF_SHAPE(Serials, 1000000)
ZF_SHAPE(Cooling, 1000000)
ZF_SHAPE(Settling, 1000000)
ZF_SHAPE(Spans, 1000000)
ZF_SHAPE(Scaled, 1000000)
ZF_SHAPE(Balance, 1000000)
ZF_SHAPE(Ranges, 1000000)
#undef ZF_SHAPE
#define ZF_SHAPE(Name, N)                                                            \
  void BM_Shape##Name(benchmark::State& state) { RunShape(state, kShapes2, #Name, N); } \
  BENCHMARK(BM_Shape##Name)->Unit(benchmark::kMillisecond);
ZF_SHAPE(Tiers, 1000000)
ZF_SHAPE(Halving, 150000)
ZF_SHAPE(Steps, 50000)
ZF_SHAPE(Grid, 2000000)
ZF_SHAPE(Discounts, 300000)
ZF_SHAPE(Inits, 10000)
ZF_SHAPE(Kinds, 100000)
ZF_SHAPE(Ratios, 1000000)
ZF_SHAPE(Digits, 1000000)
ZF_SHAPE(Budget, 1000000)
ZF_SHAPE(Basket, 1000000)
ZF_SHAPE(Leaps, 300000)
ZF_SHAPE(Clip, 3000000)
ZF_SHAPE(Interest, 100000)
#undef ZF_SHAPE

// 10,000 lines: functions of a few statements each, with declarations,
// expressions, IF and FOR.
std::string GeneratedModule() {
  std::string s = "module G;\ndefinition\nvar A, B: integer; X: extended; S: string;\nimplementation\n";
  int lines = 4;
  for (int f = 0; lines < 9990; ++f) {
    std::string n = "F";
    n += std::to_string(f);
    s += "function ";
    s += n;
    s += "(P: integer; Q: extended default 1.5): integer;\nvar I, J: integer;\nbegin\n";
    s += "  J := P * 3 + A div 7 - (B mod 5);\n";
    s += "  X := Q * 2.25 + J / 4;\n";
    s += "  if J > 10 then\n    S := S + 'abc';\n  elseif J < 0 then\n    J := -J;\n  else\n    B += 1;\n  end if;\n";
    s += "  for I := 1 to P do\n    J := J + I;\n  end for;\n";
    s += "  result := J;\nend ";
    s += n;
    s += ";\n";
    lines += 18;
  }
  return s + "end G;\n";
}

void BM_CompileLines(benchmark::State& state) {
  const std::string source = GeneratedModule();
  const auto lines = static_cast<int64_t>(std::count(source.begin(), source.end(), '\n'));
  TOwned<TZefaProjectManager> project = MakeOwned<TZefaProjectManager>(nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(CompileText(project.get(), source).get());
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CompileLines)->Unit(benchmark::kMillisecond);

// Every report's generated module imports every other item's module.
void BM_ProjectCompile(benchmark::State& state) {
  TOwned<TZefaProjectManager> pm = MakeOwned<TZefaProjectManager>(nullptr);
  pm->SetName("Project");
  for (int64_t i = 0; i < state.range(0); ++i) pm->NewReport()->SetName("Report" + std::to_string(i + 1));
  for (auto _ : state) CompileScriptProject(pm.get());
  state.counters["items"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ProjectCompile)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int rc = zefa::bench::Main(argc, argv, zefa::bench::App::None, Setup);
  std::filesystem::remove_all(Folder());
  return rc;
}
