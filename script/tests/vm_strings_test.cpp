// String constants made again and again in a loop: the pool gives a long
// constant the buffer of its last copy released, and every handle, count
// and text stays as a fresh copy leaves them; scripts that push constants
// into natives, build on them and compare the results give the values a
// plain model of the loop gives, fused and plain alike.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/model/zefa_class.h"
#include "script/runner.h"
#include "script/tests/compiler_fixture.h"
#include "script/vm_handles.h"

namespace zefa {
namespace {

using namespace zefa::testing;

// One step on a pool's slots: Set from bytes (a constant), Release,
// Assign (a second reference), or Append in place.
struct TPoolStep {
  enum { Set, Release, Assign, Append } Kind;
  int Slot;
  std::string Text;  // Set, Append: the text; Assign: the source slot's number
};

// Runs Steps on Pool; Bytes chooses Set from bytes, otherwise Set of a
// std::string, which takes no buffer back. Gives the slots and the
// pool's counts after each step, with each live slot's text. Temp
// releases as a temporary's FREESTR does (ReleaseTemp).
std::vector<std::string> RunPoolSteps(TStringPool& Pool, const std::vector<TPoolStep>& Steps, bool Bytes,
                                      bool Temp = false) {
  std::vector<uint32_t> slots(4, 0);
  std::vector<std::string> seen;
  for (const TPoolStep& s : Steps) {
    uint32_t& slot = slots[static_cast<size_t>(s.Slot)];
    switch (s.Kind) {
      case TPoolStep::Set:
        if (Bytes)
          Pool.Set(slot, s.Text.data(), s.Text.size());
        else
          Pool.Set(slot, s.Text);
        break;
      case TPoolStep::Release:
        if (Temp)
          Pool.ReleaseTemp(slot);
        else
          Pool.Release(slot);
        slot = 0;
        break;
      case TPoolStep::Assign: Pool.Assign(slot, slots[static_cast<size_t>(std::stoi(s.Text))]); break;
      case TPoolStep::Append: Pool.Append(slot, Pool.Get(slot), s.Text); break;
    }
    std::string line = std::to_string(Pool.LiveCount()) + " " + std::to_string(Pool.TotalBytes());
    for (uint32_t h : slots) line += " " + std::to_string(h) + "=" + Pool.Get(h);
    seen.push_back(line);
  }
  return seen;
}

TEST(ScriptStringPool, ConstantsTakeBackTheirBuffersAsFreshCopies) {
  const std::string a = "alphabetagammadeltaepsilon", b = "ALPHABETAGAMMADELTAEPSILON";
  using S = TPoolStep;
  const struct {
    const char* Name;
    std::vector<TPoolStep> Steps;
  } cases[] = {
      {"the same text again", {{S::Set, 0, a}, {S::Release, 0, ""}, {S::Set, 1, a}, {S::Set, 0, a}}},
      {"another text of the same length", {{S::Set, 0, a}, {S::Release, 0, ""}, {S::Set, 1, b}, {S::Set, 2, a}}},
      {"a prefix and a longer text",
       {{S::Set, 0, a}, {S::Release, 0, ""}, {S::Set, 1, a.substr(0, 20)}, {S::Set, 2, a + "!"}, {S::Set, 3, a}}},
      {"grown in place before its release",
       {{S::Set, 0, a}, {S::Append, 0, "!"}, {S::Release, 0, ""}, {S::Set, 1, a}, {S::Set, 2, a + "!"}}},
      {"still shared when its first slot lets go",
       {{S::Set, 0, a}, {S::Assign, 1, "0"}, {S::Release, 0, ""}, {S::Set, 2, a}, {S::Release, 1, ""}, {S::Set, 0, a}}},
      {"a short text between",
       {{S::Set, 0, a}, {S::Release, 0, ""}, {S::Set, 1, "delta"}, {S::Release, 1, ""}, {S::Set, 2, a}}},
      {"set over itself", {{S::Set, 0, a}, {S::Set, 0, a}, {S::Set, 0, b}, {S::Set, 0, b}, {S::Set, 0, ""}}},
  };
  for (const auto& c : cases) {
    TStringPool withBytes, withCopies, asTemps;
    const std::vector<std::string> copies = RunPoolSteps(withCopies, c.Steps, false);
    EXPECT_EQ(RunPoolSteps(withBytes, c.Steps, true), copies) << c.Name;
    EXPECT_EQ(RunPoolSteps(asTemps, c.Steps, true, true), copies) << c.Name;
  }
}

// Short texts compare by words: their order is the library's, for texts
// that differ in their last byte, in a byte of 0x80 and above, only in
// length or not at all, kept in the string object or in a buffer of their
// own, and for longer ones on either side; so do texts against a short
// constant read from the code as two words.
TEST(ScriptStringPool, TextsCompareAsTheLibraryDoes) {
  std::vector<std::string> texts = {"", "a", "\x80", "\xFF", "ab", "a\xE9", "abcdefg", "abcdefgh", "abcdefgi",
                                    "abcdefgh\x01", "abcdefghijklmno", "abcdefghijklmnop", "abcdefghijklmnoq",
                                    "abcdefghijklmnopq", "abcdefghijklmnop\xC3\xA9", std::string(3, '\0'),
                                    std::string("a\0b", 3)};
  const size_t plain = texts.size();
  // The same texts again with room for 40 bytes, past the ends read.
  for (size_t i = 0; i < plain; ++i) {
    std::string t;
    t.reserve(40);
    t = texts[i];
    t.append(20, 'z');
    t.resize(texts[i].size());
    texts.push_back(t);
  }
  const auto sign = [](int c) { return c < 0 ? -1 : c > 0; };
  for (const std::string& a : texts)
    for (const std::string& b : texts)
      EXPECT_EQ(sign(CompareTexts(a, b)), sign(a.compare(b))) << a.size() << " '" << a << "' '" << b << "'";
  // A constant of at most 16 bytes read as two words, its count at and
  // past its length, with bytes after it: as strnlen and the library.
  for (const std::string& b : texts) {
    if (b.size() > 16) continue;
    for (size_t count = b.size(); count <= 16; ++count) {
      char code[16];
      std::memset(code, 'z', sizeof code);
      std::memcpy(code, b.data(), b.size());
      if (count > b.size()) code[b.size()] = '\0';
      uint64_t w[2];
      std::memcpy(w, code, 16);
      const size_t len = ShortConstLength(w, count);
      ASSERT_EQ(len, strnlen(code, count)) << "'" << b << "' of " << count;
      for (const std::string& a : texts)
        EXPECT_EQ(sign(CompareWithWords(a, w, code, len)), sign(a.compare(0, std::string::npos, code, len)))
            << "'" << a << "' '" << b << "' of " << count;
    }
  }
}

// Texts of each length up to 40 bytes, the same or different in one byte
// (each place, the lowest bit and the highest), compare as memcmp does;
// each in a buffer of its own exact size, so that no read passes its end.
TEST(ScriptStringPool, SameTextsAsMemcmp) {
  for (size_t len = 1; len <= 40; ++len) {
    std::vector<char> a(len), b(len);
    for (size_t i = 0; i < len; ++i) a[i] = static_cast<char>('a' + i % 26);
    for (size_t at = 0; at <= len; ++at) {
      for (const uint8_t bit : {uint8_t{0x01}, uint8_t{0x80}}) {
        b = a;
        if (at < len) b[at] = static_cast<char>(b[at] ^ bit);
        EXPECT_EQ(SameText(a.data(), b.data(), len), std::memcmp(a.data(), b.data(), len) == 0)
            << len << " differing at " << at;
      }
    }
  }
}

// The limits hold for a short text and for a long one that would take the
// released buffer back, and a refused text changes nothing.
TEST(ScriptStringPool, ConstantsKeepTheLimits) {
  for (const std::string& a : {std::string(40, 'q'), std::string(5, 'q')}) {
    for (const bool total : {false, true}) {
      TStringPool pool;
      uint32_t slot = 0;
      pool.Set(slot, a.data(), a.size());
      pool.Release(slot);
      slot = 0;
      (total ? pool.MaxTotal : pool.MaxLength) = a.size() - 1;
      EXPECT_THROW(pool.Set(slot, a.data(), a.size()), EPrintwick) << a << total;
      EXPECT_EQ(slot, 0u);
      EXPECT_EQ(pool.LiveCount(), 0u);
      EXPECT_EQ(pool.TotalBytes(), 0u);
      (total ? pool.MaxTotal : pool.MaxLength) = a.size();
      pool.Set(slot, a.data(), a.size());
      EXPECT_EQ(pool.Get(slot), a);
      pool.Clear();
      slot = 0;
      pool.Set(slot, a.data(), a.size());
      EXPECT_EQ(pool.Get(slot), a);
    }
  }
}

// Long constants into natives (twice per pass, of the same length), built
// on and compared (each relation, a prefix, the empty text), and a native
// that fails part way on a long constant of its own.
const char* const kConstantsSource =
    "module STRCONST;\ndefinition\nimport SYSFUNC;\nvar N, R, Bad: integer; S, G: string;\nimplementation\n"
    "function Head(T: string; K: integer): string;\nbegin result := COPY(T, 1, K); end Head;\n"
    "function Steps;\nvar I, K: integer; A, B, D: string;\n"
    "begin K := 0; A := 'delta';\n"
    "  for I := 1 to N do\n"
    "    B := COPY('alphabetagammadeltaepsilon', I mod 20 + 1, 5);\n"
    "    D := COPY('ALPHABETAGAMMADELTAEPSILON', I mod 13 + 1, 5);\n"
    "    S := 'alphabetagammadeltaepsilon' + INTTOSTR(I);\n"
    "    if B < A then K := K + 1; elseif B = A then K := K + 10; elseif B > A then K := K + 100; end if;\n"
    "    if B <= D then K := K + 1000; end if;\n"
    "    if B >= 'gamma' then K := K + 3; end if;\n"
    "    if B <> Head(B, 4) then K := K + 20; end if;\n"
    "    if Head(B, I mod 3) < B then K := K + 7; end if;\n"
    "    if Head(D, 0) = '' then K := K + 5; end if;\n"
    "    K := K + POS('alphabetagammadeltaepsilon', S) + LENGTH(S) + POS('GAMMA', D);\n"
    "    G := Head('alphabetagammadeltaepsilon', I mod 30);\n"
    "    if I = Bad then K := K + STRTOINT('not a number: a long text'); end if;\n"
    "  end for; R := K; end Steps;\n"
    "end STRCONST;\n";

// The loop of Steps in C++, for N passes: R, S and G.
struct TConstantsEnd {
  int32_t R = 0;
  std::string S, G;
};
TConstantsEnd ModelSteps(int32_t N) {
  const std::string k = "alphabetagammadeltaepsilon", u = "ALPHABETAGAMMADELTAEPSILON";
  const auto head = [](const std::string& T, int32_t K) { return T.substr(0, static_cast<size_t>(K)); };
  const auto pos = [](const std::string& Sub, const std::string& T) {
    const size_t p = T.find(Sub);
    return p == std::string::npos ? 0 : static_cast<int32_t>(p) + 1;
  };
  TConstantsEnd e;
  const std::string a = "delta";
  for (int32_t i = 1; i <= N; ++i) {
    const std::string b = k.substr(static_cast<size_t>(i % 20), 5), d = u.substr(static_cast<size_t>(i % 13), 5);
    e.S = k + std::to_string(i);
    e.R += b < a ? 1 : b == a ? 10 : 100;
    if (b <= d) e.R += 1000;
    if (b >= "gamma") e.R += 3;
    if (b != head(b, 4)) e.R += 20;
    if (head(b, i % 3) < b) e.R += 7;
    e.R += 5;
    e.R += pos(k, e.S) + static_cast<int32_t>(e.S.size()) + pos("GAMMA", d);
    e.G = head(k, i % 30);
  }
  return e;
}

struct ScriptStringConstants : CompilerTest {
  TOwned<TZCPUModule> module;
  void SetUp() override {
    CompilerTest::SetUp();
    static const bool registered = (CallRegisters("ZFCL"), true);
    (void)registered;
    module = Compile(kConstantsSource);
  }
  int32_t VarAt(const char* Name) const {
    return static_cast<TVarID*>(module->ModuleScope()->IDs.Find(Name))->Address.Offset;
  }
  struct TEnd {
    std::string Error;
    int32_t R = 0;
    std::string S, G;
    size_t Live = 0, Bytes = 0;
    std::vector<uint8_t> Data;
  };
  // Runs Steps fused or plain on a fresh pool: its error, R, the texts of S
  // and G, the pool's counts and the data area (handles and all).
  TEnd Run(bool Fused, int32_t N, int32_t Bad = 0) {
    TRestoreOnExit<bool> keep(ScriptFusing());
    ScriptFusing() = Fused;
    TZCPURunner::DropRunBlocks();
    TStringPool& pool = TStringPool::Instance();
    pool.Clear();
    std::vector<uint8_t>& data = module->DataArea();
    std::fill(data.begin(), data.end(), 0);
    std::memcpy(data.data() + VarAt("N"), &N, 4);
    std::memcpy(data.data() + VarAt("Bad"), &Bad, 4);
    TEnd end;
    try {
      module->Execute(static_cast<TFuncID*>(module->FindIdentifier("Steps"))->Label.Position);
    } catch (const Exception& e) {
      end.Error = e.Message();
    } catch (const EAbort& e) {
      end.Error = e.what();
    }
    std::memcpy(&end.R, data.data() + VarAt("R"), 4);
    uint32_t h;
    std::memcpy(&h, data.data() + VarAt("S"), 4);
    end.S = pool.Valid(h) ? pool.Get(h) : "?";
    std::memcpy(&h, data.data() + VarAt("G"), 4);
    end.G = pool.Valid(h) ? pool.Get(h) : "?";
    end.Live = pool.LiveCount();
    end.Bytes = pool.TotalBytes();
    end.Data = data;
    pool.Clear();
    return end;
  }
  void ExpectSame(const TEnd& Fused, const TEnd& Plain, const std::string& What) {
    EXPECT_EQ(Fused.Error, Plain.Error) << What;
    EXPECT_EQ(Fused.Data, Plain.Data) << What;
    EXPECT_EQ(Fused.S, Plain.S) << What;
    EXPECT_EQ(Fused.G, Plain.G) << What;
    EXPECT_EQ(Fused.Live, Plain.Live) << What;
    EXPECT_EQ(Fused.Bytes, Plain.Bytes) << What;
  }
};

TEST_F(ScriptStringConstants, GiveTheModelsValuesFusedAndPlain) {
  for (const int32_t n : {0, 1, 2, 25, 61}) {
    const TEnd plain = Run(false, n), fused = Run(true, n);
    ExpectSame(fused, plain, std::to_string(n));
    const TConstantsEnd model = ModelSteps(n);
    EXPECT_EQ(plain.Error, "") << n;
    EXPECT_EQ(plain.R, model.R) << n;
    EXPECT_EQ(plain.S, model.S) << n;
    EXPECT_EQ(plain.G, model.G) << n;
    // What is left: S and G.
    EXPECT_EQ(plain.Live, size_t{!model.S.empty()} + size_t{!model.G.empty()}) << n;
  }
}

// A stop at every step limit of the first passes, and a native failing
// part way (its constant's copy left live, as the plain run leaves it).
TEST_F(ScriptStringConstants, StopWhereThePlainRunStops) {
  TRestoreOnExit<int64_t> steps(ScriptLimits().MaxSteps);
  for (int64_t limit = 1; limit <= 160; ++limit) {
    ScriptLimits().MaxSteps = limit;
    const TEnd plain = Run(false, 6), fused = Run(true, 6);
    EXPECT_EQ(plain.Error, "Script stopped: step limit reached") << limit;
    ExpectSame(fused, plain, "limit " + std::to_string(limit));
  }
  ScriptLimits().MaxSteps = steps.Saved();
  for (const int32_t bad : {1, 4}) {
    const TEnd plain = Run(false, 6, bad), fused = Run(true, 6, bad);
    EXPECT_EQ(plain.Error, "'not a number: a long text' is not a valid integer value") << bad;
    ExpectSame(fused, plain, "bad " + std::to_string(bad));
  }
}

}  // namespace
}  // namespace zefa
