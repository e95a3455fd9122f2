// Parameter values that try to leave the literal they are put into, and
// query texts whose comments, quoted names and literals have tripped
// scanners, for the driver tests: each query counts the rows of a table
// whose name column equals the value, so the count is 1 for the one name
// the table holds ("O'Brien") and 0 for everything else, and a sentinel
// table must survive them all.
#pragma once
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "runtime/classes/string_list.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/sql_params.h"
#include "testing/link_testing.h"

namespace zefa::testing {

enum class THostileDialect { Standard, PostgreSql, Sqlite, Firebird };

inline std::vector<std::string> HostileQueries(const std::string& Table, const std::string& Name,
                                               THostileDialect Dialect) {
  const std::string count = "select count(*) from " + Table + " where ";
  std::vector<std::string> q = {
      count + Name + " = ':n'",
      "-- it's the count\n" + count + Name + " = ':n'",
      "/* it's the count */ " + count + Name + " = ':n'",
      "select count(*) as \"it's\" from " + Table + " where " + Name + " = ':n'",
      count + Name + " = 'it''s' or " + Name + " = ':n'",
      count + Name + " like '%:n%'",
      count + Name + " = ':n' and ':n' = " + Name,
      count + Name + " = ':n' -- :n's\n",
      count + "'a' || ':n' || 'b' = 'a' || " + Name + " || 'b'",
  };
  switch (Dialect) {
    case THostileDialect::PostgreSql:
      q.push_back(count + Name + " = E':n'");
      q.push_back(count + "$$it's$$ <> " + Name + " and " + Name + " = ':n'");
      q.push_back("/* /* */ it's */ " + count + Name + " = ':n'");
      break;
    case THostileDialect::Sqlite:
      q.push_back("select count(*) as [it's] from " + Table + " where " + Name + " = ':n'");
      q.push_back("select count(*) as `it's` from " + Table + " where " + Name + " = ':n'");
      break;
    case THostileDialect::Firebird:
      q.push_back(count + "q'{it's}' <> " + Name + " and " + Name + " = ':n'");
      break;
    case THostileDialect::Standard: break;
  }
  return q;
}

inline std::vector<std::string> HostileValues() {
  return {"O'Brien",
          "x'; drop table secret; --",
          "x' or 'a'='a",
          "x' union select count(*) from secret --",
          "\\' or 1=1 --",
          "x:n",
          "*/ or 1=1 /*",
          "x''; drop table secret; --"};
}

// The rows each query must give with Value.
inline TRows HostileAnswer(const std::string& Value) { return {{Value == "O'Brien" ? "1" : "0"}}; }

inline TOwned<TStringList> HostileParams(const std::string& Value) {
  auto p = MakeOwned<TStringList>();
  p->Add("n=" + Value);
  return p;
}

// Every hostile query on Table's Name column with every hostile value, read
// through Link: each must give the value's answer. An error is a failure
// unless Accepted(value, message) knows it as the back end's own refusal
// (an error, never another statement). With Client, the text the link would
// write for Dialect is also run by the back end's own client and must give
// the same answer.
inline void ExpectHostileValuesRead(
    TILLink& Link, const std::string& Table, const std::string& Name, THostileDialect Queries,
    const TSqlDialect& Dialect, const std::function<TRows(const std::string& Text)>& Client = nullptr,
    const std::function<bool(const std::string& Value, const std::string& Error)>& Accepted = nullptr) {
  for (const std::string& sql : HostileQueries(Table, Name, Queries))
    for (const std::string& value : HostileValues()) {
      SCOPED_TRACE(sql + " with " + value);
      auto params = HostileParams(value);
      try {
        EXPECT_EQ(Read(Link, sql, params.get()), HostileAnswer(value));
      } catch (const std::exception& e) {
        EXPECT_TRUE(Accepted && Accepted(value, e.what())) << e.what();
      }
      if (!Client) continue;
      const std::string text = TILLink::ApplyParams(sql, params.get(), Dialect);
      EXPECT_EQ(Client(text), HostileAnswer(value)) << text;
    }
}

}  // namespace zefa::testing
