// The ODBC link's binding of a query's parameters as ODBC markers.
#pragma once
#include <sql.h>

#include <string>
#include <vector>

#include "runtime/classes/string_list.h"

namespace zefa {

// Parameters whose every reference is a plain whole number compared with
// something can be bound instead of pasted into the text: the query then has
// one text for all its key values and is prepared once. Anything else (a
// value that is no such number, a reference in a literal, a comment, an
// ORDER BY or a LIMIT, where a number and a bound value differ) keeps the
// pasted text.
// A literal whose whole content is a reference ("where NAME = ':n'") is
// bound as text instead, so its value is never part of the statement.
struct TBoundQuery {
  std::string Template;  // the SQL with "?" for each bound reference
  std::vector<SQLBIGINT> Values;
  std::vector<std::string> Texts;  // bound as text (then Values is empty)
};

// False when the query is to run as pasted text. Applied is the text
// ApplyParams made; the bound form must give exactly that text back.
bool BindQuery(const std::string& SQL, TStrings* Params, const std::string& Applied, TBoundQuery& Out);

}  // namespace zefa
