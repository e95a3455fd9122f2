// The compiler registry: lookup by language without case, registration
// order, duplicates, and the language list behind the object model's hook.
#include <gtest/gtest.h>

#include "runtime/classes/streams.h"
#include "runtime/classes/string_list.h"
#include "runtime/model/zefa_class.h"
#include "script/compiler_registry.h"

namespace zefa {
namespace {

struct TAlphaCompiler : TZefaCompiler {
  static std::string LanguageName() { return "Alpha"; }
  void Compile(TStream&, const std::string&, bool, TZCPUModule*) override {}
  // Counts constructions, so that the test can tell that one lookup makes exactly one object.
  static inline int Made = 0;
  TAlphaCompiler() { ++Made; }
};

// Its name equals Alpha's except for case, so a lookup of either spelling matches both classes and
// registration order decides.
struct TAlphaTwinCompiler : TZefaCompiler {
  static std::string LanguageName() { return "ALPHA"; }
  void Compile(TStream&, const std::string&, bool, TZCPUModule*) override {}
};

struct TBetaCompiler : TZefaCompiler {
  static std::string LanguageName() { return "Beta"; }
  void Compile(TStream&, const std::string&, bool, TZCPUModule*) override {}
};

TEST(ScriptCompilerRegistry, LooksUpByLanguageInRegistrationOrder) {
  const TCompilerClass alpha = CompilerClassOf<TAlphaCompiler>();
  const TCompilerClass twin = CompilerClassOf<TAlphaTwinCompiler>();
  const TCompilerClass beta = CompilerClassOf<TBetaCompiler>();
  // The registry is shared by the whole process and may already hold compilers, so the checks
  // compare against this list instead of fixed counts.
  TStringList before;
  GetLanguageNamesProc(&before);

  RegisterCompiler(alpha);
  RegisterCompiler(twin);
  RegisterCompiler(beta);
  // Registered twice on purpose: the list must show both entries, which gives the 4 added names
  // below.
  RegisterCompiler(beta);

  TAlphaCompiler::Made = 0;
  auto c = CreateCompiler("alpha");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(dynamic_cast<TAlphaCompiler*>(c.get()), nullptr);
  EXPECT_EQ(TAlphaCompiler::Made, 1);
  EXPECT_NE(dynamic_cast<TBetaCompiler*>(CreateCompiler("BETA").get()), nullptr);
  EXPECT_EQ(CreateCompiler("Gamma"), nullptr);
  EXPECT_EQ(CreateCompiler(""), nullptr);

  TStringList list;
  // The call must clear the list first: were this entry kept, the count would be one higher.
  list.Add("stale");
  GetLanguageNamesProc(&list);
  ASSERT_EQ(list.Count(), before.Count() + 4);
  const int k = before.Count();
  EXPECT_EQ(list.Strings(k), "Alpha");
  EXPECT_EQ(list.Strings(k + 1), "ALPHA");
  EXPECT_EQ(list.Strings(k + 2), "Beta");
  EXPECT_EQ(list.Strings(k + 3), "Beta");

  // With the first registration gone, the twin answers the name.
  UnregisterCompiler(alpha);
  EXPECT_NE(dynamic_cast<TAlphaTwinCompiler*>(CreateCompiler("Alpha").get()), nullptr);
  UnregisterCompiler(twin);
  // Two registrations and three removals: the last call finds nothing left to remove and must pass
  // without effect, which the count at the end confirms.
  UnregisterCompiler(beta);
  UnregisterCompiler(beta);
  UnregisterCompiler(beta);
  EXPECT_EQ(CreateCompiler("Beta"), nullptr);
  TStringList after;
  GetLanguageNamesProc(&after);
  EXPECT_EQ(after.Count(), before.Count());
}

}  // namespace
}  // namespace zefa
