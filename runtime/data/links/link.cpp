#include "runtime/data/links/link.h"

#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/data/links/link_registration.h"

namespace zefa {

TILField* TILDataSet::FindField(const std::string& Name) const {
  for (int i = 0; i < FieldCount(); ++i)
    if (SameText(Field(i)->FieldName(), Name)) return Field(i);
  return nullptr;
}

void TILLink::beforeDestruction() {
  SetActive(false);
  TComponent::beforeDestruction();
}

void TILLink::QuoteNames(TStrings* List) {
  for (int i = 0; i < List->Count(); ++i) {
    const std::string s = List->Get(i);
    // An entry already in double quotes (a driver's own identifier) stays.
    const bool quoted = s.size() >= 2 && s.front() == '"' && s.back() == '"';
    if (!quoted && s.find(' ') != std::string::npos) List->Put(i, '"' + s + '"');
  }
}

void TILLink::GetFieldList(const std::string& Table, TStrings* List) {
  TOwned<TILDataSet> ds(CreateDataSet("select * from " + Table + " where 0=1", true, nullptr));
  List->Clear();
  List->Add("*");
  for (int i = 0; i < ds->FieldCount(); ++i) List->Add(ds->Field(i)->FieldName());
}

void TILLink::GetViewList(TStrings* List) { List->Clear(); }
void TILLink::GetStoredProcList(TStrings* List) { List->Clear(); }
void TILLink::StartTransaction() { ++TransactionDepth; }
void TILLink::Commit() { --TransactionDepth; }
void TILLink::Rollback() { --TransactionDepth; }

void TILLink::SetActive(bool Value) {
  if (Value == Active) return;
  if (Value) Connect();
  else Disconnect();
  Active = Value;
}

TILLink* TILLink::CreateLink(const std::string& LinkName, TComponent* Owner) {
  TILLinkRegistrationItem* item = TILLinkRegistration::EnsureLinks()->FindLink(LinkName, true);
  return item->NewLink(Owner);
}

void RaiseRowCountMismatch() { throw Exception("Row count mismatch."); }

namespace {

bool IsIdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

std::string ReplaceParam(const std::string& S, const std::string& Name, const std::string& Value) {
  std::string out;
  out.reserve(S.size());
  bool inLiteral = false;  // after an odd number of single quotes in out
  auto copy = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (S[i] == '\'') inLiteral = !inLiteral;
    out.append(S, from, to - from);
  };
  std::string quoted;  // Value with its quotes doubled, made when needed
  const size_t n = Name.size();
  size_t pos = 0;
  while (pos < S.size()) {
    size_t p = std::string::npos;
    for (size_t i = S.find(':', pos); i != std::string::npos && i + n < S.size(); i = S.find(':', i + 1)) {
      size_t k = 0;
      while (k < n && Upper(S[i + 1 + k]) == Upper(Name[k])) ++k;
      if (k == n) {
        p = i;
        break;
      }
    }
    if (p == std::string::npos) break;
    size_t e = p + 1 + n;
    while (e < S.size() && IsIdentChar(S[e])) ++e;
    copy(pos, p);
    if (inLiteral && Value.find('\'') != std::string::npos) {
      if (quoted.empty())
        for (char c : Value) {
          quoted += c;
          if (c == '\'') quoted += '\'';
        }
      out += quoted;
    } else {
      for (char c : Value)
        if (c == '\'') inLiteral = !inLiteral;
      out += Value;
    }
    pos = e;
  }
  copy(pos, S.size());
  return out;
}

std::vector<TParamValue> ParamValues(TStrings* Params) {
  std::vector<TParamValue> values;
  if (!Params) return values;
  for (int i = 0; i < Params->Count(); ++i) {
    const std::string& line = Params->Get(i);
    const size_t eq = line.find('=');
    // A line without "=" (or with nothing before it) names no parameter: an
    // empty name would match every colon of the text.
    if (eq == std::string::npos) continue;
    const std::string rawName = line.substr(0, eq);
    std::string name = Trim(rawName);
    if (name.empty()) continue;
    std::string value;
    for (int j = 0; j < Params->Count(); ++j) {
      const std::string& l = Params->Get(j);
      const size_t q = l.find('=');
      if (q != std::string::npos && SameText(l.substr(0, q), rawName)) {
        value = l.substr(q + 1);
        break;
      }
    }
    values.push_back({std::move(name), Trim(value)});
  }
  return values;
}

std::string TILLink::ApplyParams(const std::string& SQL, TStrings* Params) {
  std::string result = SQL;
  for (const TParamValue& p : ParamValues(Params)) result = ReplaceParam(result, p.Name, p.Value);
  return result;
}

}  // namespace zefa
