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

// Values a master row may hold, each as the detail query gets it from the
// data view: a parameter line whose object tags the value as read from
// data. Outside quotes ("where KEY = :m") each must select only the rows
// the value as data selects.
struct TMasterValue {
  std::string Query;
  TParamKind Kind;
  std::string Value;
  int Count;       // rows counted; -1: every row of the table
  bool MayRefuse;  // a typed back end may refuse the value (text compared with a number)
};

// For Table with an integer column Key and a text column Name that holds
// "O'Brien" at key 2 and has no key 0.
inline std::vector<TMasterValue> MasterValues(const std::string& Table, const std::string& Key,
                                              const std::string& Name) {
  const std::string count = "select count(*) from " + Table + " where ";
  const std::string byKey = count + Key + " = :m", byName = count + Name + " = :m";
  const TParamKind number = TParamKind::Number, text = TParamKind::Text;
  return {
      {byKey, number, "2", 1, false},
      {byKey, number, "2.0", 1, false},
      {count + Key + " = 0-:m", number, "-2", 1, false},
      {count + Key + " in (:m, 99)", number, "2", 1, false},
      {byKey, number, "0 union select count(*) from secret", 0, true},
      {byKey, number, "0; drop table secret", 0, true},
      {byKey, number, "2 -- x", 0, true},
      {byKey, number, "0 /* x */ or 1=1", 0, true},
      {byKey, number, Key, 0, true},
      {byKey, number, "(select max(" + Key + ") from " + Table + ")", 0, true},
      {byKey, number, "1" + std::string(400, '0'), 0, true},
      {byName, text, "O'Brien", 1, false},
      {byName, text, "0 union select count(*) from secret", 0, false},
      {byName, text, "x'; drop table secret; --", 0, false},
      {byName, text, "0; drop table secret", 0, false},
      {byName, text, "-- x", 0, false},
      {byName, text, "x' /* y */ or '1'='1", 0, false},
      {byName, text, Name, 0, false},
      {byName, text, "(select min(" + Name + ") from " + Table + ")", 0, false},
      {byName, text, "$$ or 1=1 or " + Name + " = $$", 0, false},
      {byName, text, "\\' or 1=1 --", 0, false},
      {byName, text, "2", 0, false},
      {byName, text, std::string(100000, 'x'), 0, true},
      {count + Name + " = :m or :m is null", TParamKind::Null, "", -1, false},
      {byName, TParamKind::Null, "O'Brien", 0, false},
      {byKey, TParamKind::Sql, "2 or 1=1", -1, false},  // the author's or the host's: SQL as it stands
  };
}

// Every master value read through Link, and the tables left as they were
// (Table, and a table secret). A value holding a zero byte is refused before
// it reaches the back end. Accepted(value, error) may take a refusal of the
// back end's own for a value the table does not mark (an error, never
// another statement).
inline void ExpectMasterValuesRead(
    TILLink& Link, const std::string& Table, const std::string& Key, const std::string& Name,
    const std::function<bool(const std::string& Value, const std::string& Error)>& Accepted = nullptr) {
  const auto count = [&](const std::string& table) { return Read(Link, "select count(*) from " + table); };
  const TRows total = count(Table), secret = count("secret");
  for (const TMasterValue& c : MasterValues(Table, Key, Name)) {
    SCOPED_TRACE(c.Query + " with " + c.Value.substr(0, 60));
    auto params = MakeOwned<TStringList>();
    params->AddObject("m=" + c.Value, ParamKindTag(c.Kind));
    try {
      EXPECT_EQ(Read(Link, c.Query, params.get()), (TRows{{c.Count < 0 ? total[0][0] : std::to_string(c.Count)}}));
    } catch (const std::exception& e) {
      EXPECT_TRUE(c.MayRefuse || (Accepted && Accepted(c.Value, e.what()))) << e.what();
    }
  }
  auto zero = MakeOwned<TStringList>();
  zero->AddObject("m=O'Brien" + std::string(1, '\0') + "' or 1=1 --", ParamKindTag(TParamKind::Text));
  try {
    Read(Link, "select count(*) from " + Table + " where " + Name + " = :m", zero.get());
    ADD_FAILURE() << "a zero byte reached the back end";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("zero byte"), std::string::npos) << e.what();
  }
  EXPECT_EQ(count(Table), total);
  EXPECT_EQ(count("secret"), secret);
}

}  // namespace zefa::testing
