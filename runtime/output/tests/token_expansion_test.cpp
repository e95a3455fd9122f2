// The one token expander, on its own and as the base report and the
// converter use it: both must read every token alike.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/render/render_converter.h"
#include "runtime/output/testing/recording_render.h"
#include "runtime/output/testing/simple_canvas_report.h"
#include "runtime/output/token_expansion.h"

namespace zefa {
namespace {

// Feeds fixed values straight to ExpandTokens. The test gives the report and the converter the
// same two values by their own means, so one expected text serves all three.
class MapValues final : public TTokenValues {
 public:
  std::map<int32_t, std::string> Macros;
  std::map<std::string, std::string> Vars;
  std::string MacroText(int32_t Number) override {
    auto it = Macros.find(Number);
    // A number without an entry gives empty text, so its token vanishes: for "[\xFD$PKCM 16]" the
    // two characters after M are used up, nothing replaces them, and "[6]" is left.
    return it == Macros.end() ? "" : it->second;
  }
  std::string VariableText(const std::string& Name) override {
    auto it = Vars.find(Name);
    return it == Vars.end() ? "" : it->second;
  }
};

class VarReport : public SimpleCanvasReport {
 public:
  explicit VarReport(TComponent* AOwner) : SimpleCanvasReport(AOwner) {}
  // Must agree with values.Vars and the converter's SetPIVar below, or the variable cases would
  // differ for reasons other than the reading.
  std::string GetPIVar(const std::string& Name) override { return Name == "a" ? "A" : ""; }
};

struct Case {
  const char* what;
  // Inputs are split after \xFC because a hex escape would otherwise take the following "a" as one
  // more digit.
  std::string in, out;
};

// User macro 16 is "u", variable "a" is "A". Most of these are the cases on
// which the report's and the converter's readings once differed.
const Case kCases[] = {
    {"macro", "[\xFD$PKCM16]", "[u]"},
    {"digits that are not decimal", "[\xFD$PKCMxy]", "[]"},
    {"number characters are whole code points", "[\xFD$PKCM\xC3\xA9\xC3\xA9]", "[]"},
    {"a digit, then a two-byte character", "[\xFD$PKCM1\xC3\xA9]", "[]"},
    {"a blank before the digit", "[\xFD$PKCM 16]", "[6]"},
    {"a sign before the digit", "[\xFD$PKCM+16]", "[6]"},
    {"one digit, then the end", "[\xFD$PKCM1", "["},
    {"no digits", "[\xFD$PKCM", "["},
    {"variable", "[\xFD$PKCV\xFC" "a\xFB]", "[A]"},
    {"name start as the last character", "[\xFD$PKCV\xFC", "["},
    {"name start, then a name without end", "[\xFD$PKCV\xFC" "a", "[A"},
    {"no name start: one character goes", "[\xFD$PKCVzz]", "[z]"},
    {"not a token kind", "\xFD$PKCQ", "\xFD$PKCQ"},
};

TEST(TokenExpansion, OneReadingForEveryUser) {
  MapValues values;
  values.Macros[16] = std::string("u");
  values.Vars["a"] = std::string("A");

  TOwned<VarReport> report = MakeOwned<VarReport>(nullptr);
  // The first string added answers to macro number 16, so adding another before it would break the
  // "macro" case.
  report->MacroStrings()->Add("u");

  // The stream stays empty, as ExpandText is called directly with each input.
  TMemoryStream empty;
  TOwned<RecordingRender> render = MakeOwned<RecordingRender>(nullptr);
  render->MacroStrings().Add("u");
  TOwned<TPKConverter> converter = MakeOwned<TPKConverter>(empty, *render);
  converter->SetPIVar("a", "A");

  for (const Case& c : kCases) {
    EXPECT_EQ(ExpandTokens(c.in, values), c.out) << c.what;
    EXPECT_EQ(converter->ExpandText(c.in), c.out) << c.what;
    // ExpandMacros rewrites its argument in place, so it works on a copy of the const case.
    std::string s = c.in;
    report->ExpandMacros(s);
    EXPECT_EQ(s, c.out) << c.what;
  }
}

}  // namespace
}  // namespace zefa
