#include <array>

#include "runtime/model/names.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_view.h"
#include "runtime/classes/text_utils.h"
#include "runtime/model/project_manager.h"
#include "runtime/output/base_report.h"

namespace zefa {

namespace {

// Parameter defaults nest; deeper ones are not evaluated, so that a hostile
// expression cannot exhaust the stack.
constexpr int kMaxDefaultDepth = 32;
const char* const kInvalid = "(invalid)";

// Every text of every row asks this: the component's own project, when it
// is still among its owners, saves a type check per owner.
TZefaProjectManager* ProjectOf(TZefaComponent* C) {
  if (TComponent* known = C ? C->ProjectComponent() : nullptr)
    for (TComponent* o = C; o; o = o->Owner())
      if (o == known) return static_cast<TZefaProjectManager*>(known);
  for (TComponent* o = C; o; o = o->Owner())
    if (auto* pm = dynamic_cast<TZefaProjectManager*>(o)) return pm;
  return nullptr;
}

std::string Trimmed(std::string_view s) { return Trim(s); }

// Position of the first "." outside angle brackets, npos when none.
size_t DotOutsideBrackets(const std::string& s) {
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<') ++depth;
    else if (s[i] == '>' && depth > 0) --depth;
    else if (s[i] == '.' && depth == 0) return i;
  }
  return std::string::npos;
}

std::string FieldText(TZefaBaseDataView* View, const std::string& Name) {
  if (!View) return kInvalid;
  TZefaDataField* f = View->FieldByName(Name);
  return f ? f->AsString() : kInvalid;
}

struct TEvaluator {
  TZefaComponent* Component;
  TZefaBaseDataView* DataView;
  TZefaProjectManager* Project;

  TBaseReport* Report() const { return Project ? Project->BaseReport : nullptr; }

  std::string Evaluate(std::string& S, char Terminator, int Depth) {
    std::string result;
    for (;;) {
      std::string item;
      char join = 0;
      if (!S.empty() && (S[0] == '"' || S[0] == '\'')) {
        const char q = S[0];
        size_t i = 1;
        bool closed = false;
        while (i < S.size()) {
          if (S[i] == q) {
            if (i + 1 < S.size() && S[i + 1] == q) {
              item += q;
              i += 2;
              continue;
            }
            closed = true;
            break;
          }
          item += S[i++];
        }
        S = closed ? Trimmed(std::string_view(S).substr(i + 1)) : std::string();
        if (!S.empty()) {
          join = S[0];
          S = Trimmed(std::string_view(S).substr(1));
        }
      } else {
        const std::string token = CutWord(S, join, "+&()");
        if (!token.empty()) item = Item(token, S, join, Depth);
      }
      result += item;
      if (join == '&' && !item.empty()) result += ' ';
      if (S.empty() || (join == Terminator && Terminator != 0)) break;
    }
    return result;
  }

  std::string Item(const std::string& Token, std::string& S, char Join, int Depth) {
    const size_t dot = DotOutsideBrackets(Token);
    if (dot == std::string::npos) return FieldText(DataView, Token);
    const std::string prefix = Token.substr(0, dot), name = Token.substr(dot + 1);
    if (SameText(prefix, "REPORT")) {
      const std::string n = StripBrackets(name);
      for (int k = 0; k < 16; ++k)
        if (SameText(n, kReportVarNames[k])) return Report() ? Report()->Macro(k) : std::string();
      return kInvalid;
    }
    if (SameText(prefix, "PIVAR")) return Report() ? Report()->PIVar(name) : std::string();
    if (SameText(prefix, "PARAM")) {
      std::string value = Project ? Project->GetParam(name) : std::string();
      if (Join == '(') {
        std::string fallback;
        if (Depth < kMaxDefaultDepth) fallback = Evaluate(S, ')', Depth + 1);
        else S.clear();
        if (value.empty()) value = fallback;
      }
      return value;
    }
    TZefaComponent* c = Project ? Project->FindZefaComponent(StripBrackets(prefix), nullptr) : nullptr;
    return FieldText(dynamic_cast<TZefaBaseDataView*>(c), name);
  }
};

}  // namespace

std::string ProcessDataStr(TZefaComponent* Component, TZefaBaseDataView* DataView, const std::string& Text) {
  std::string s = Trim(Text);
  if (!s.empty() && s.back() == ';') s = Trim(std::string_view(s).substr(0, s.size() - 1));
  TEvaluator e{Component, DataView, ProjectOf(Component)};
  return e.Evaluate(s, 0, 0);
}

}  // namespace zefa
