// The ODBC link's binding of a query's parameters: which references can be
// bound as markers, and the statement text and values that bind them.
#include "drivers/odbc/odbc_params.h"

#include <cstdint>
#include <cstring>

#include "runtime/data/links/sql_params.h"

namespace zefa {

namespace {

bool IsIdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// "0" or digits without a leading zero, within 64 bits: the same number
// whether read as SQL text or bound. A sign is left to the text, where
// "=-5" could be read as one operator by some back ends.
bool PlainWholeNumber(const std::string& s, SQLBIGINT& out) {
  if (s.empty() || s.size() > 19 || (s[0] == '0' && s.size() > 1)) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > static_cast<uint64_t>(INT64_MAX)) return false;
  out = static_cast<SQLBIGINT>(v);
  return true;
}

bool ComparisonBefore(const std::string& sql, size_t colon) {
  size_t i = colon;
  while (i > 0 && (sql[i - 1] == ' ' || sql[i - 1] == '\t' || sql[i - 1] == '\r' || sql[i - 1] == '\n')) --i;
  size_t b = i;
  while (b > 0 && std::strchr("=<>!", sql[b - 1])) --b;
  const std::string op = sql.substr(b, i - b);
  if (op != "=" && op != "==" && op != "<>" && op != "!=" && op != "<" && op != "<=" && op != ">" && op != ">=")
    return false;
  // Not the tail of a longer operator ("@>", "->", "||<" ...).
  if (b == 0) return false;
  const char c = sql[b - 1];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || IsIdentChar(c) || c == ')' || c == '\'' || c == '"' ||
         c == ']' || c == '`';
}

bool PlainEnd(const std::string& sql, size_t e) {
  if (e == sql.size()) return true;
  const char c = sql[e];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ')' || c == ',' || c == ';';
}

}  // namespace

// False when the query is to run as pasted text. Applied is the text
// ApplyParams made; the bound form must give exactly that text back.
bool BindQuery(const std::string& SQL, TStrings* Params, const std::string& Applied, TBoundQuery& Out) {
  if (!Params || Params->Count() == 0) return false;
  // Dollar quoting and backslash escapes need a lexer of their own back end.
  if (SQL.find_first_of("$\\?") != std::string::npos) return false;
  const std::vector<TParamValue> params = ParamValues(Params);
  Out.Template.clear();
  Out.Values.clear();
  std::string text;
  size_t i = 0, copied = 0;
  const size_t n = SQL.size();
  while (i < n) {
    const char c = SQL[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const size_t e = SQL.find(close, i + 1);
      if (e == std::string::npos) return false;
      i = e + 1;  // a doubled quote is two literals in a row here: the same
      continue;
    }
    if (c == '-' && i + 1 < n && SQL[i + 1] == '-') {
      const size_t e = SQL.find('\n', i);
      i = e == std::string::npos ? n : e + 1;
      continue;
    }
    if (c == '/' && i + 1 < n && SQL[i + 1] == '*') {
      const size_t e = SQL.find("*/", i + 2);
      // Some back ends nest comments.
      if (e == std::string::npos || SQL.substr(i + 2, e - i - 2).find("/*") != std::string::npos) return false;
      i = e + 2;
      continue;
    }
    if (c != ':') {
      ++i;
      continue;
    }
    const TParamValue* match = nullptr;
    for (const TParamValue& p : params) {
      if (i + p.Name.size() >= n) continue;
      size_t k = 0;
      while (k < p.Name.size() && UpperAscii(SQL[i + 1 + k]) == UpperAscii(p.Name[k])) ++k;
      if (k == p.Name.size()) {
        match = &p;
        break;
      }
    }
    if (!match) {
      ++i;
      continue;
    }
    size_t e = i + 1 + match->Name.size();
    while (e < n && IsIdentChar(SQL[e])) ++e;
    SQLBIGINT v = 0;
    if (!PlainWholeNumber(match->Value, v) || !ComparisonBefore(SQL, i) || !PlainEnd(SQL, e)) return false;
    Out.Template.append(SQL, copied, i - copied);
    Out.Template += '?';
    text.append(SQL, copied, i - copied);
    text += match->Value;
    Out.Values.push_back(v);
    copied = i = e;
  }
  if (Out.Values.empty()) return false;
  Out.Template.append(SQL, copied, std::string::npos);
  text.append(SQL, copied, std::string::npos);
  return text == Applied;
}

}  // namespace zefa
