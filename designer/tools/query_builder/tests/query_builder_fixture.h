// The query builder tests' fixture: a fake engine with the fixture's
// tables, the fixture loaded into an in-process SQLite database and, when a
// server runs (ZF_PG_HOST, ZF_PG_PORT), into a PostgreSQL database of the
// test's own, and ways to run a query on either and read its rows.
#pragma once
#include <dlfcn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "designer/tools/query_builder/tests/query_builder_fake_engine.h"
#include "platform/services.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/link_registration.h"
#include "testing/shell.h"

namespace zefa::designer::qbtest {

using zefa::testing::Shell;

inline std::string FixtureSql() {
  return std::string(ZF_SOURCE_DIR) + "/designer/tools/query_builder/tests/data/query_builder_fixture.sql";
}

using TRows = std::vector<std::vector<std::string>>;

// The fixture in an in-memory SQLite database.
class TSqliteFixture {
 public:
  TSqliteFixture() {
    sqlite3_open(":memory:", &db_);
    std::ifstream in(FixtureSql());
    std::stringstream ss;
    ss << in.rdbuf();
    char* err = nullptr;
    if (sqlite3_exec(db_, ss.str().c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string e = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(e);
    }
  }
  ~TSqliteFixture() { sqlite3_close(db_); }
  // Empty when it prepares; else SQLite's message.
  std::string Prepare(const std::string& Sql) const {
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(db_, Sql.c_str(), -1, &st, nullptr);
    std::string msg = rc == SQLITE_OK ? "" : sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return msg;
  }
  TRows Rows(const std::string& Sql) const {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, Sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_) + std::string(": ") + Sql);
    TRows rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> r;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* t = sqlite3_column_text(st, i);
        r.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
      }
      rows.push_back(r);
    }
    sqlite3_finalize(st);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The fixture in a PostgreSQL database of this process, when a server runs.
class TPgFixture {
 public:
  TPgFixture() {
    const char* host = getenv("ZF_PG_HOST");
    const char* port = getenv("ZF_PG_PORT");
    if (!host || !port || !*host || !*port) return;
    host_ = host;
    port_ = port;
    db_ = "zf_qb_" + std::to_string(getpid());
    Shell(Psql("postgres") + " -c 'drop database if exists " + db_ + "' -c 'create database " + db_ + "' 2>&1");
    Shell(Psql(db_) + " -f '" + FixtureSql() + "' 2>&1");
    ok_ = Shell(Psql(db_) + " -c 'select count(*) from orders'") == "5\n";
  }
  ~TPgFixture() {
    if (!db_.empty()) Shell(Psql("postgres") + " -c 'drop database if exists " + db_ + "' 2>&1");
  }
  bool Ok() const { return ok_; }
  const std::string& Host() const { return host_; }
  const std::string& Port() const { return port_; }
  const std::string& Db() const { return db_; }
  std::string Psql(const std::string& db) const {
    return "psql -X -q -v ON_ERROR_STOP=1 -h '" + host_ + "' -p " + port_ + " -U postgres -d " + db + " -At";
  }
  // Rows, or one row holding "ERROR" and the message.
  TRows Rows(const std::string& Sql) const {
    const std::string file = "/tmp/zf_qb_" + std::to_string(getpid()) + ".sql";
    std::ofstream(file) << Sql << ";\n";
    const std::string out = Shell(Psql(db_) + " -F \"$(printf '\\037')\" -R \"$(printf '\\036')\" -P null='<null>' -f '" +
                                  file + "' 2>&1");
    std::remove(file.c_str());
    TRows rows;
    if (out.find("ERROR") != std::string::npos) return {{"ERROR", out}};
    std::string text = !out.empty() && out.back() == '\n' ? out.substr(0, out.size() - 1) : out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
      if (i == text.size() || text[i] == '\x1e') {
        std::string r = text.substr(start, i - start);
        start = i + 1;
        if (r.empty()) continue;
        std::vector<std::string> f;
        std::size_t s = 0;
        for (std::size_t k = 0; k <= r.size(); ++k)
          if (k == r.size() || r[k] == '\x1f') {
            f.push_back(r.substr(s, k - s));
            s = k + 1;
          }
        rows.push_back(f);
      }
    return rows;
  }

 private:
  std::string host_, port_, db_;
  bool ok_ = false;
};

inline TSqliteFixture& Sqlite() {
  static TSqliteFixture f;
  return f;
}
inline TPgFixture& Pg() {
  static TPgFixture f;
  return f;
}

// The driver manager pointed at ini files of the test's own: "zf_qb_sqlite"
// on a file made from the fixture, "zf_qb_pg" on the PostgreSQL fixture
// when a server runs; the ODBC driver loaded as a host loads it.
struct TOdbcFixture {
  std::string Dir, SqliteDb;
  TOdbcFixture() {
    char tmpl[] = "/tmp/zf-qb-odbc-XXXXXX";
    Dir = mkdtemp(tmpl);
    SqliteDb = Dir + "/fixture.db";
    Shell("sqlite3 '" + SqliteDb + "' < '" + FixtureSql() + "'");
    std::ofstream(Dir + "/odbcinst.ini") << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                         << "[PostgreSQL]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so\n";
    std::ofstream ini(Dir + "/odbc.ini");
    ini << "[zf_qb_sqlite]\nDriver=SQLite3\nDatabase=" << SqliteDb << "\n";
    if (Pg().Ok())
      ini << "[zf_qb_pg]\nDriver=PostgreSQL\nServername=" << Pg().Host() << "\nPort=" << Pg().Port()
          << "\nDatabase=" << Pg().Db() << "\nUsername=postgres\nUseDeclareFetch=1\n";
    ini.close();
    // Kept mapped, so the leak checker can still name the drivers' blocks.
    for (const char* lib : {"psqlodbca.so", "libsqlite3odbc.so"})
      dlopen((std::string("/usr/lib/x86_64-linux-gnu/odbc/") + lib).c_str(), RTLD_NOW | RTLD_NODELETE);
    for (const char* lib : {"libodbc.so.2", "libodbcinst.so.2"}) dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    setenv("ODBCSYSINI", Dir.c_str(), 1);
    setenv("ODBCINI", (Dir + "/odbc.ini").c_str(), 1);
    TILLinkRegistration::LoadLink(ZF_ODBC_DRIVER);
  }
  ~TOdbcFixture() { Shell("rm -rf '" + Dir + "'"); }
};

inline TOdbcFixture& Odbc() {
  static TOdbcFixture f;
  return f;
}

// Message boxes recorded instead of shown; each answers OK.
struct TRecordingServices : platform::UiServices {
  std::vector<std::string>* Log;
  explicit TRecordingServices(std::vector<std::string>* L) : Log(L) {}
  int MessageBox(platform::MsgKind, const std::string& text, platform::MsgButtons, int) override {
    Log->push_back(text);
    return platform::mrOk;
  }
};

// Installs recording services for a scope.
class TServicesScope {
 public:
  TServicesScope() : prev_(platform::InstallServices(std::make_unique<TRecordingServices>(&Messages))) {}
  ~TServicesScope() { platform::InstallServices(std::move(prev_)); }
  std::vector<std::string> Messages;

 private:
  std::unique_ptr<platform::UiServices> prev_;
};

}  // namespace zefa::designer::qbtest
