#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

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

std::string FieldText(TZefaBaseDataView* View, const std::string& Name, TZefaBaseDataView::TKeptField& Kept) {
  if (!View) return kInvalid;
  TZefaDataField* f = View->FieldByName(Name, Kept);
  return f ? f->AsString() : kInvalid;
}

// A data-text expression is read once into this form and kept, keyed by
// its text, so a text printed on every row is not cut into words again for
// each row. Which items there are, how they join and where a default ends
// follow from the text alone; the values are looked up when evaluated.
struct TDataStrItem;
using TDataStrSeq = std::vector<TDataStrItem>;

struct TDataStrItem {
  enum TKind : uint8_t { kNone, kLiteral, kField, kReportVar, kInvalid, kPIVar, kParam, kViewField };
  TKind Kind = kNone;
  char Join = 0;
  int Macro = 0;                            // kReportVar
  std::string Text;                         // the literal, field, PIVar or parameter name
  std::string View;                         // kViewField: the view's name, brackets stripped
  std::unique_ptr<TDataStrSeq> Default;     // kParam: the items of "(...)", when given
  mutable TZefaBaseDataView::TKeptField Kept;  // kField, kViewField: the field last found
};

struct TParser {
  TDataStrSeq Parse(std::string& S, char Terminator, int Depth) {
    TDataStrSeq seq;
    for (;;) {
      TDataStrItem item;
      if (!S.empty() && (S[0] == '"' || S[0] == '\'')) {
        const char q = S[0];
        size_t i = 1;
        bool closed = false;
        while (i < S.size()) {
          if (S[i] == q) {
            if (i + 1 < S.size() && S[i + 1] == q) {
              item.Text += q;
              i += 2;
              continue;
            }
            closed = true;
            break;
          }
          item.Text += S[i++];
        }
        item.Kind = TDataStrItem::kLiteral;
        S = closed ? Trimmed(std::string_view(S).substr(i + 1)) : std::string();
        if (!S.empty()) {
          item.Join = S[0];
          S = Trimmed(std::string_view(S).substr(1));
        }
      } else {
        const std::string token = CutWord(S, item.Join, "+&()");
        if (!token.empty()) Item(item, token, S, Depth);
      }
      const char join = item.Join;
      seq.push_back(std::move(item));
      if (S.empty() || (join == Terminator && Terminator != 0)) break;
    }
    return seq;
  }

  void Item(TDataStrItem& It, const std::string& Token, std::string& S, int Depth) {
    const size_t dot = DotOutsideBrackets(Token);
    if (dot == std::string::npos) {
      It.Kind = TDataStrItem::kField;
      It.Text = Token;
      return;
    }
    const std::string prefix = Token.substr(0, dot), name = Token.substr(dot + 1);
    if (SameText(prefix, "REPORT")) {
      const std::string n = StripBrackets(name);
      It.Kind = TDataStrItem::kInvalid;
      for (int k = 0; k < 16; ++k)
        if (SameText(n, kReportVarNames[k])) {
          It.Kind = TDataStrItem::kReportVar;
          It.Macro = k;
          break;
        }
      return;
    }
    It.Text = name;
    if (SameText(prefix, "PIVAR")) {
      It.Kind = TDataStrItem::kPIVar;
    } else if (SameText(prefix, "PARAM")) {
      It.Kind = TDataStrItem::kParam;
      if (It.Join == '(') {
        It.Default = std::make_unique<TDataStrSeq>();
        if (Depth < kMaxDefaultDepth) *It.Default = Parse(S, ')', Depth + 1);
        else S.clear();
      }
    } else {
      It.Kind = TDataStrItem::kViewField;
      It.View = StripBrackets(prefix);
    }
  }
};

struct TEvaluator {
  TZefaBaseDataView* DataView;
  TZefaProjectManager* Project;

  TBaseReport* Report() const { return Project ? Project->BaseReport : nullptr; }

  std::string Evaluate(const TDataStrSeq& Seq) {
    std::string result;
    for (const TDataStrItem& it : Seq) {
      const size_t before = result.size();
      Item(it, result);
      if (it.Join == '&' && result.size() != before) result += ' ';
    }
    return result;
  }

  void Item(const TDataStrItem& It, std::string& Out) {
    switch (It.Kind) {
      case TDataStrItem::kNone: return;
      case TDataStrItem::kLiteral: Out += It.Text; return;
      case TDataStrItem::kField: Out += FieldText(DataView, It.Text, It.Kept); return;
      case TDataStrItem::kReportVar:
        if (TBaseReport* r = Report()) Out += r->Macro(It.Macro);
        return;
      case TDataStrItem::kInvalid: Out += kInvalid; return;
      case TDataStrItem::kPIVar:
        if (TBaseReport* r = Report()) Out += r->PIVar(It.Text);
        return;
      case TDataStrItem::kParam: {
        std::string value = Project ? Project->GetParam(It.Text) : std::string();
        Out += value.empty() && It.Default ? Evaluate(*It.Default) : value;
        return;
      }
      case TDataStrItem::kViewField: {
        TZefaComponent* c = Project ? Project->FindZefaComponent(It.View, nullptr) : nullptr;
        Out += FieldText(dynamic_cast<TZefaBaseDataView*>(c), It.Text, It.Kept);
        return;
      }
    }
  }
};

// How a query takes what an expression evaluated to: see ProcessParamStr.
struct TParamKinds {
  TZefaProjectManager* Project;

  static TParamKind OfType(int Type) {
    switch (Type & 0x7F) {
      case dtInteger:
      case dtFloat:
      case dtCurrency:
      case dtBCD:
      case dtInt64: return TParamKind::Number;
      case dtBoolean: return TParamKind::Boolean;
      default: return TParamKind::Text;
    }
  }

  static TParamKind OfField(TZefaDataField* F) {
    if (!F) return TParamKind::Text;  // "(invalid)"
    return F->IsNull() ? TParamKind::Null : OfType(F->DataType());
  }

  static TParamKind OfDataParam(const TZefaProjectManager::TDataParam& P) {
    if (P.Null) return TParamKind::Null;
    return P.Typed ? OfType(P.Type) : TParamKind::Number;  // untyped: a number when it is one
  }

  // Sql for an item that reads no data.
  TParamKind Item(const TDataStrItem& It) {
    switch (It.Kind) {
      case TDataStrItem::kField: return TParamKind::Text;  // no default view here: "(invalid)"
      case TDataStrItem::kViewField: {
        TZefaComponent* c = Project ? Project->FindZefaComponent(It.View, nullptr) : nullptr;
        auto* view = dynamic_cast<TZefaBaseDataView*>(c);
        return OfField(view ? view->FieldByName(It.Text, It.Kept) : nullptr);
      }
      case TDataStrItem::kPIVar: return TParamKind::Number;  // of no one type
      case TDataStrItem::kParam: {
        // As the evaluator reads it: an empty value gives way to the default.
        if (It.Default && (!Project || Project->GetParam(It.Text).empty())) return Seq(*It.Default);
        const TZefaProjectManager::TDataParam* data = Project ? Project->DataParam(It.Text) : nullptr;
        return data ? OfDataParam(*data) : TParamKind::Sql;
      }
      default: return TParamKind::Sql;
    }
  }

  TParamKind Seq(const TDataStrSeq& S) {
    TParamKind kind = TParamKind::Sql;
    for (const TDataStrItem& it : S) {
      const TParamKind k = Item(it);
      if (k == TParamKind::Sql) continue;
      // Data joined with anything else is data of no one type.
      if (S.size() > 1) return TParamKind::Number;
      kind = k;
    }
    return kind;
  }
};

// The parsed forms of the texts met lately. A text that changes (a script
// sets another one between rows) is simply another key; the table is
// emptied when it grows past a bound, so texts made up per row cannot
// fill memory.
// Shared, so that an evaluation which reaches this again (a field computed
// from another expression) keeps its own form alive across a clear.
std::shared_ptr<const TDataStrSeq> Parsed(const std::string& Text) {
  constexpr size_t kMaxKept = 512;
  thread_local std::unordered_map<std::string, std::shared_ptr<const TDataStrSeq>> kept;
  auto found = kept.find(Text);
  if (found != kept.end()) return found->second;
  if (kept.size() >= kMaxKept) kept.clear();
  std::string s = Trim(Text);
  if (!s.empty() && s.back() == ';') s = Trim(std::string_view(s).substr(0, s.size() - 1));
  auto seq = std::make_shared<const TDataStrSeq>(TParser{}.Parse(s, 0, 0));
  kept.emplace(Text, seq);
  return seq;
}

}  // namespace

std::string ProcessDataStr(TZefaComponent* Component, TZefaBaseDataView* DataView, const std::string& Text) {
  const std::shared_ptr<const TDataStrSeq> parsed = Parsed(Text);
  TEvaluator e{DataView, ProjectOf(Component)};
  return e.Evaluate(*parsed);
}

TParamText ProcessParamStr(TZefaComponent* Component, const std::string& Text) {
  const std::shared_ptr<const TDataStrSeq> parsed = Parsed(Text);
  TZefaProjectManager* project = ProjectOf(Component);
  TEvaluator e{nullptr, project};
  TParamText r;
  r.Text = e.Evaluate(*parsed);
  r.Kind = TParamKinds{project}.Seq(*parsed);
  return r;
}

}  // namespace zefa
