#include "runtime/data/links/sql_params.h"

#include <cstring>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

TSqlDialect TSqlDialect::Standard() { return {}; }

TSqlDialect TSqlDialect::Sqlite() {
  TSqlDialect d;
  d.BracketNames = d.BackquoteNames = true;
  return d;
}

TSqlDialect TSqlDialect::PostgreSql(bool StandardStrings) {
  TSqlDialect d;
  d.BackslashStrings = !StandardStrings;
  d.EscapeStrings = d.DollarQuotes = d.NestedComments = true;
  return d;
}

TSqlDialect TSqlDialect::Firebird() {
  TSqlDialect d;
  d.QStrings = true;
  return d;
}

TSqlDialect TSqlDialect::MySql() {
  TSqlDialect d;
  d.BackslashStrings = d.BackquoteNames = d.HashComments = d.DoubleQuoteStrings = d.DashCommentNeedsSpace = true;
  return d;
}

TSqlDialect TSqlDialect::SqlServer() {
  TSqlDialect d;
  d.BracketNames = true;
  return d;
}

TSqlDialect TSqlDialect::ForProduct(const std::string& Name) {
  const std::string n = LowerCase(Name);
  auto has = [&](const char* s) { return n.find(s) != std::string::npos; };
  if (has("postgres")) return PostgreSql();
  if (has("sqlite")) return Sqlite();
  if (has("firebird") || has("interbase")) return Firebird();
  if (has("mysql") || has("mariadb")) return MySql();
  if (has("sql server") || has("access") || has("jet")) return SqlServer();
  return Standard();
}

TObject* ParamKindTag(TParamKind Kind) {
  return reinterpret_cast<TObject*>(static_cast<uintptr_t>(Kind));
}

TParamKind ParamKindOf(const TObject* Tag) {
  const auto v = reinterpret_cast<uintptr_t>(Tag);
  return v <= static_cast<uintptr_t>(TParamKind::Null) ? static_cast<TParamKind>(v) : TParamKind::Sql;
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
    TParamKind kind = TParamKind::Sql;
    for (int j = 0; j < Params->Count(); ++j) {
      const std::string& l = Params->Get(j);
      const size_t q = l.find('=');
      if (q != std::string::npos && SameText(l.substr(0, q), rawName)) {
        value = l.substr(q + 1);
        kind = ParamKindOf(Params->GetObject(j));
        break;
      }
    }
    values.push_back({std::move(name), Trim(value), kind});
  }
  return values;
}

namespace {

bool IsIdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// A name the scanner matches: none of the characters that open or close a
// quoted text or a comment, so a reference never reaches past the end of
// the literal, name or code it stands in.
bool UsableName(const std::string& Name) {
  for (char c : Name)
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("'\"`[]\\$-/*#:;", c)) return false;
  return !Name.empty();
}

// A comparison operator ends just before Pos (blanks skipped), itself after
// an operand: "= ':n'", "x<>':n'".
bool ComparisonBefore(const std::string& s, size_t Pos) {
  size_t i = Pos;
  while (i > 0 && IsBlank(s[i - 1])) --i;
  size_t b = i;
  while (b > 0 && std::strchr("=<>!", s[b - 1])) --b;
  const std::string op = s.substr(b, i - b);
  if (op != "=" && op != "==" && op != "<>" && op != "!=" && op != "<" && op != "<=" && op != ">" && op != ">=")
    return false;
  if (b == 0) return false;
  const char c = s[b - 1];  // not the tail of a longer operator ("@>", "||<")
  return IsBlank(c) || IsIdentChar(c) || c == ')' || c == '\'' || c == '"' || c == ']' || c == '`';
}

// A decimal number as every back end reads it: an optional minus, digits,
// an optional fraction and exponent. Nothing else of a value read from data
// is ever written outside quotes.
bool PlainNumber(const std::string& s) {
  const auto digits = [&](size_t& i) {
    const size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  size_t i = s.empty() || s[0] != '-' ? 0 : 1;
  if (!digits(i)) return false;
  if (i < s.size() && s[i] == '.' && !digits(++i)) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits(i)) return false;
  }
  return i == s.size();
}

// A value read from data that cannot reach the back end whole: a zero byte
// ends the text at the C interfaces of every client, and what is left of the
// value would select other rows.
void CheckDataValue(const TParamValue& P) {
  if (P.Kind != TParamKind::Sql && P.Value.find('\0') != std::string::npos)
    throw Exception("The value of the parameter " + P.Name +
                    " read from data holds a zero byte, which a query cannot carry.");
}

class TScanner {
 public:
  TScanner(const std::string& SQL, const std::vector<TParamValue>& Params, const TSqlDialect& Dialect,
           TPlaceholder Bind)
      : s_(SQL), n_(SQL.size()), d_(Dialect), bind_(Bind) {
    for (const TParamValue& p : Params)
      if (UsableName(p.Name)) params_.push_back(&p);
  }

  TSqlStatement Run() {
    out_.Text.reserve(n_);
    size_t i = 0;
    while (i < n_) i = Step(i);
    return std::move(out_);
  }

 private:
  // One token of code from i; where the next one starts.
  size_t Step(size_t i) {
    const char c = s_[i];
    const char next = i + 1 < n_ ? s_[i + 1] : '\0';
    const char prev = i > 0 ? s_[i - 1] : '\0';
    if (c == '-' && next == '-' && (!d_.DashCommentNeedsSpace || i + 2 >= n_ || static_cast<unsigned char>(s_[i + 2]) <= ' '))
      return CopyTo(i, LineEnd(i));
    if (c == '#' && d_.HashComments) return CopyTo(i, LineEnd(i));
    if (c == '/' && next == '*') return CopyTo(i, BlockCommentEnd(i));
    if (c == '\'') {
      const bool escape = d_.EscapeStrings && (prev == 'E' || prev == 'e') && (i < 2 || !IsIdentChar(s_[i - 2]));
      return Quoted(i, '\'', escape || d_.BackslashStrings, !escape && !IsIdentChar(prev));
    }
    if (c == '"') return Quoted(i, '"', d_.DoubleQuoteStrings, false);
    if (c == '`' && d_.BackquoteNames) return Quoted(i, '`', false, false);
    if (c == '[' && d_.BracketNames) return Delimited(i, i + 1, "]");
    if (d_.QStrings && (c == 'q' || c == 'Q') && next == '\'' && i + 2 < n_ && !IsIdentChar(prev)) {
      const char open = s_[i + 2];
      const char* pairs = "([{<)]}>";
      const char* p = std::strchr(pairs, open);
      const char close = p && p < pairs + 4 ? pairs[p - pairs + 4] : open;
      return Delimited(i, i + 3, std::string(1, close) + "'");
    }
    if (c == '$' && d_.DollarQuotes && !IsIdentChar(prev) && prev != '$') {
      size_t j = i + 1;
      if (j < n_ && !(s_[j] >= '0' && s_[j] <= '9'))
        while (j < n_ && IsIdentChar(s_[j])) ++j;
      if (j < n_ && s_[j] == '$') {
        const std::string tag = s_.substr(i, j + 1 - i);
        return Delimited(i, j + 1, tag);
      }
    }
    if (c == ':') {
      size_t end = 0;
      if (const TParamValue* p = Match(i, n_, end)) {
        if (p->Kind == TParamKind::Sql) out_.Text += p->Value;
        else DataLiteral(*p);
        return end;
      }
    }
    out_.Text += c;
    return i + 1;
  }

  // A value read from data where SQL code stands: a literal of its own, set
  // apart from a name or literal the text puts right before it (so "E:n" or
  // "N:n" cannot change how the literal is read).
  void DataLiteral(const TParamValue& P) {
    CheckDataValue(P);
    const std::string& v = P.Value;
    std::string& out = out_.Text;
    const auto apart = [&](bool FromQuotes) {
      if (out.empty()) return;
      const char last = out.back();
      if (IsIdentChar(last) || (FromQuotes && std::strchr("'\"`]", last))) out += ' ';
    };
    switch (P.Kind) {
      case TParamKind::Null:
        apart(false);
        out += "NULL";
        return;
      case TParamKind::Number:
        if (!PlainNumber(v)) break;
        // In brackets a minus cannot join one before it into a comment.
        if (v[0] == '-') out += "(" + v + ")";
        else out += v;
        return;
      case TParamKind::Boolean:
        if (!SameText(v, "true") && !SameText(v, "false")) break;
        apart(false);
        out += UpperCase(v);
        return;
      default: break;
    }
    apart(true);
    // Where the back end has escape strings, one is read the same whatever
    // the server thinks of backslashes in plain literals.
    const bool backslash = d_.BackslashStrings || d_.EscapeStrings;
    if (d_.EscapeStrings) out += 'E';
    out += '\'';
    for (char c : v) {
      if (c == '\'' || (backslash && c == '\\')) out += c;
      out += c;
    }
    out += '\'';
  }

  size_t CopyTo(size_t from, size_t to) {
    out_.Text.append(s_, from, to - from);
    return to;
  }

  size_t LineEnd(size_t i) const {
    const size_t e = s_.find('\n', i);
    return e == std::string::npos ? n_ : e;
  }

  size_t BlockCommentEnd(size_t i) const {
    int depth = 0;
    size_t j = i;
    while (j < n_) {
      if (s_[j] == '/' && j + 1 < n_ && s_[j + 1] == '*' && (depth == 0 || d_.NestedComments)) {
        ++depth;
        j += 2;
      } else if (s_[j] == '*' && j + 1 < n_ && s_[j + 1] == '/') {
        j += 2;
        if (--depth == 0) return j;
      } else ++j;
    }
    return n_;
  }

  // The parameter whose reference starts at the colon at i (not reaching
  // Limit); End receives where the reference ends.
  const TParamValue* Match(size_t i, size_t Limit, size_t& End) const {
    for (const TParamValue* p : params_) {
      const size_t len = p->Name.size();
      if (i + 1 + len > Limit) continue;
      size_t k = 0;
      while (k < len && UpperAscii(s_[i + 1 + k]) == UpperAscii(p->Name[k])) ++k;
      if (k < len) continue;
      End = i + 1 + len;
      while (End < Limit && IsIdentChar(s_[End])) ++End;
      return p;
    }
    return nullptr;
  }

  // A text in Quote characters from i (a doubled Quote stands for one; with
  // Backslash a backslash escapes the next character), whose references take
  // their values with those characters escaped. A literal that Bindable
  // allows and whose whole content is one reference becomes a placeholder.
  size_t Quoted(size_t i, char Quote, bool Backslash, bool Bindable) {
    // Find the end and the references first.
    size_t j = i + 1;
    std::vector<size_t> refs;  // colon positions
    while (j < n_) {
      const char c = s_[j];
      if (Backslash && c == '\\') {
        j += 2;
        continue;
      }
      if (c == Quote) {
        if (j + 1 < n_ && s_[j + 1] == Quote) {
          j += 2;
          continue;
        }
        break;
      }
      ++j;
    }
    const size_t close = j < n_ ? j : n_;  // the closing quote, or the end of an unterminated text
    const size_t end = close < n_ ? close + 1 : n_;
    size_t refEnd = 0;
    if (Bindable && bind_ != TPlaceholder::None && close < n_) {
      const TParamValue* p = s_[i + 1] == ':' ? Match(i + 1, close, refEnd) : nullptr;
      if (p && refEnd == close && BindablePlace(i, end)) {
        CheckDataValue(*p);
        out_.Values.push_back(p->Value);
        out_.Text += bind_ == TPlaceholder::Question ? '?' : '$';
        if (bind_ != TPlaceholder::Question) out_.Text += std::to_string(out_.Values.size());
        return end;
      }
    }
    out_.Text += Quote;
    size_t k = i + 1;
    while (k < close) {
      const char c = s_[k];
      if (Backslash && c == '\\') {
        const size_t to = std::min(k + 2, close);
        out_.Text.append(s_, k, to - k);
        k = to;
        continue;
      }
      if (c == ':') {
        if (const TParamValue* p = Match(k, close, refEnd)) {
          CheckDataValue(*p);
          for (char v : p->Value) {
            if (v == Quote || (Backslash && v == '\\')) out_.Text += v;
            out_.Text += v;
          }
          k = refEnd;
          continue;
        }
      }
      out_.Text += c;
      ++k;
    }
    if (close < n_) out_.Text += Quote;
    return end;
  }

  bool BindablePlace(size_t Open, size_t End) const {
    size_t a = End;
    while (a < n_ && IsBlank(s_[a])) ++a;
    if (a < n_ && s_[a] == '\'') return false;  // "'a' 'b'" runs on as one literal in some dialects
    return ComparisonBefore(s_, Open);
  }

  // A text from Open whose content starts at From and ends before the first
  // Close (dollar quotes, q'..' strings, bracketed names): nothing in it can
  // be escaped, so a value that would hold Close is refused.
  size_t Delimited(size_t Open, size_t From, const std::string& Close) {
    const size_t c = s_.find(Close, From);
    const size_t close = c == std::string::npos ? n_ : c;
    std::string content;
    size_t k = From, refEnd = 0;
    bool inserted = false;
    while (k < close) {
      if (s_[k] == ':')
        if (const TParamValue* p = Match(k, close, refEnd)) {
          CheckDataValue(*p);
          content += p->Value;
          k = refEnd;
          inserted = true;
          continue;
        }
      content += s_[k++];
    }
    if (inserted && (content + Close).find(Close) != content.size())
      throw Exception("A parameter value holds \"" + Close + "\", which would end the quoted text it is put into.");
    out_.Text.append(s_, Open, From - Open);
    out_.Text += content;
    return c == std::string::npos ? n_ : CopyTo(close, close + Close.size());
  }

  const std::string& s_;
  const size_t n_;
  const TSqlDialect& d_;
  const TPlaceholder bind_;
  std::vector<const TParamValue*> params_;
  TSqlStatement out_;
};

}  // namespace

TSqlStatement SubstituteParams(const std::string& SQL, const std::vector<TParamValue>& Params,
                               const TSqlDialect& Dialect, TPlaceholder Bind) {
  return TScanner(SQL, Params, Dialect, Bind).Run();
}

}  // namespace zefa
