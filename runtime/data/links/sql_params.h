// Substitution of ":name" parameter references in SQL text. One pass over
// the text as written: each reference found there is replaced by its value,
// and what was inserted is never scanned again. The scanner knows the back
// end's literals, comments and quoted identifiers, so a value placed in a
// literal is escaped for that literal and can never end it, open a comment
// or start a statement. Outside literals a value that the report's author
// or the host set is inserted as it stands (a list or a fragment of SQL they
// chose); a value read from data becomes a literal of its own (a number,
// a quoted text, NULL) and is never SQL.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zefa {

class TObject;
class TStrings;

// Where a parameter's value came from, which decides what it becomes
// outside a quoted text.
enum class TParamKind : uint8_t {
  Sql,      // set by the report's author or the host: inserted as it stands
  Text,     // read from data: a quoted string literal
  Number,   // read from a numeric column, or from data of no known type: the
            // number when it is a plain decimal number, else as Text
  Boolean,  // read from a Boolean column: TRUE or FALSE when it says so, else as Text
  Null,     // a null read from data: NULL
};

// A Params list handed to a link marks the lines whose values were read
// from data by their object: a tag of the kind (never a real object, never
// dereferenced). Lines without an object are Sql. The tag crosses into the
// driver libraries, whose copies of these functions read it the same way.
TObject* ParamKindTag(TParamKind Kind);
TParamKind ParamKindOf(const TObject* Tag);

// What the scanner must know of a back end's SQL text.
struct TSqlDialect {
  bool BackslashStrings = false;    // '...' takes backslash escapes
  bool EscapeStrings = false;       // E'...' takes backslash escapes
  bool DollarQuotes = false;        // $tag$...$tag$
  bool NestedComments = false;      // /* /* */ */
  bool BracketNames = false;        // [name]
  bool BackquoteNames = false;      // `name`
  bool QStrings = false;            // q'<...>', q'{...}', q'!...!' ...
  bool HashComments = false;        // # to the end of the line
  bool DoubleQuoteStrings = false;  // "..." is a string with backslash escapes
  bool DashCommentNeedsSpace = false;  // "--" opens a comment only before a blank

  // Plain SQL: '' and "" quoting, -- and /* */ comments.
  static TSqlDialect Standard();
  static TSqlDialect Sqlite();
  // StandardStrings: the server's standard_conforming_strings (off: plain
  // literals take backslash escapes too).
  static TSqlDialect PostgreSql(bool StandardStrings = true);
  static TSqlDialect Firebird();
  static TSqlDialect MySql();
  static TSqlDialect SqlServer();
  // By the product name a back end reports (ODBC's SQL_DBMS_NAME); Standard
  // for a name it does not know.
  static TSqlDialect ForProduct(const std::string& Name);
};

// How a back end takes a value bound in place of a literal.
enum class TPlaceholder {
  None,      // everything pasted into the text
  Question,  // "?" (ODBC, SQLite, Firebird)
  Dollar,    // "$1", "$2" ... (PostgreSQL)
};

// A statement to run: its text and the values bound to its placeholders,
// in order.
struct TSqlStatement {
  std::string Text;
  std::vector<std::string> Values;
};

// The parameters of a Params list as ApplyParams reads them, in their
// order: each line's trimmed name (lines without "=" or without a name are
// skipped) with the trimmed value and the kind of the first line of that
// name.
struct TParamValue {
  std::string Name, Value;
  TParamKind Kind = TParamKind::Sql;
};
std::vector<TParamValue> ParamValues(TStrings* Params);

// The SQL with its references replaced. A reference ":Name" matches the
// first parameter whose name the text after the colon begins with (letters
// compared without case); the identifier characters after the name go with
// it. References inside comments stay as they are. With a placeholder kind
// other than None, a plain literal whose whole content is one reference and
// that is compared with something ("NAME = ':n'", where back ends infer the
// value's type from the other side as they do for the literal) becomes a
// placeholder and its value a bound value. Raises an Exception when a value
// cannot be placed where its reference stands (a value holding the end of a
// dollar-quoted string, for example, or a value read from data that holds a
// zero byte, which no SQL text or C string carries whole).
TSqlStatement SubstituteParams(const std::string& SQL, const std::vector<TParamValue>& Params,
                               const TSqlDialect& Dialect, TPlaceholder Bind = TPlaceholder::None);

}  // namespace zefa
