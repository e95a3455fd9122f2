// A host process for tests: serves SQLite queries as data connections over
// the host library, with knobs that make it misbehave the ways real hosts do.
//
//   zefa_testhost --prefix P --conn Name=file.db:SELECT ... [--conn ...]
//     --design-time         the connections are design-time ones
//     --version N           protocol version in the listing (30002: no visibility)
//     --visibility N        visibility in the listing
//     --delay-ms N          wait before every answer
//     --never-answer        never answer commands 1 to 10
//     --never-ack           never acknowledge a connect
//     --ack-after-ms N      acknowledge a connect only after N ms
//     --error-every N       signal ZEFAERROR before every Nth answer
//     --crash-after N       exit after N answered commands, halfway into the next reply
//     --garbage             answer commands 1 to 10 with random bytes
//
// Prints READY once every named object exists; ends on SIGTERM.
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_objects.h"
#include "runtime/classes/object.h"
#include "runtime/classes/text_utils.h"
#include "runtime/data/host/data_host.h"
#include "runtime/data/host/host_connection.h"
#include "runtime/units.h"

using namespace zefa;

namespace {

volatile std::sig_atomic_t gStop = 0;
void OnTerm(int) { gStop = 1; }

TPKDataType TypeOfDecl(const char* Decl) {
  std::string d = Decl ? UpperCase(Decl) : "";
  if (d == "INT" || d == "INT32") return dtInteger;
  if (d.find("INT") != std::string::npos) return dtInt64;
  if (d == "BOOLEAN" || d == "BOOL") return dtBoolean;
  if (d == "REAL" || d == "FLOAT" || d == "DOUBLE") return dtFloat;
  if (d == "CURRENCY" || d == "MONEY") return dtCurrency;
  if (d == "DATETIME") return dtDateTime;
  if (d == "DATE") return dtDate;
  if (d == "TIME") return dtTime;
  if (d == "BLOB") return dtBlob;
  if (d == "MEMO") return dtMemo;
  return dtString;
}

// One SQLite query served as a connection; sorts become an ORDER BY.
class SqliteConnection : public TZefaTableConnection {
 public:
  SqliteConnection(const std::string& Name, const std::string& Db, const std::string& Sql)
      : TZefaTableConnection(nullptr), db_(Db), sql_(Sql) {
    SetName(Name);
    LocalFilter = true;
  }
  void beforeDestruction() override {
    Finish();
    if (conn_) sqlite3_close(conn_);
    TZefaTableConnection::beforeDestruction();
  }

  void DoOpen() override { Query(); }
  void DoRestore() override { Finish(); }
  void DoFirst() override { Query(); }
  void DoNext() override {
    if (!eof_) Step();
  }
  bool DoEOF() override { return eof_; }
  void DoSetSort() override {
    sorts_.clear();
    for (;;) {
      const std::string s = ReadString();
      if (s.empty()) break;
      sorts_.push_back(s);
    }
  }
  void DoGetCols() override {
    if (!stmt_) Query();
    for (int i = 0; i < sqlite3_column_count(stmt_); ++i)
      AddColumn(sqlite3_column_name(stmt_, i), TypeOfDecl(sqlite3_column_decltype(stmt_, i)), 10,
                std::string("Full ") + sqlite3_column_name(stmt_, i), "Column " + std::to_string(i));
  }
  void DoGetRow() override {
    for (int i = 0; i < sqlite3_column_count(stmt_); ++i) {
      if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) {
        AddNull();
        continue;
      }
      switch (Fields[static_cast<size_t>(i)].DataType) {
        case dtInteger: AddInteger(sqlite3_column_int(stmt_, i)); break;
        case dtInt64: AddInt64(sqlite3_column_int64(stmt_, i)); break;
        case dtBoolean: AddBoolean(sqlite3_column_int(stmt_, i) != 0); break;
        case dtFloat: AddFloat(sqlite3_column_double(stmt_, i)); break;
        case dtCurrency: AddCurrency(std::llround(sqlite3_column_double(stmt_, i) * 10000)); break;
        case dtDate: case dtTime: case dtDateTime: AddDateTime(sqlite3_column_double(stmt_, i)); break;
        case dtBlob: case dtMemo: case dtGraphic: {
          const void* p = sqlite3_column_blob(stmt_, i);
          AddBlob(p, sqlite3_column_bytes(stmt_, i));
          break;
        }
        default: {
          const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
          AddString(std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, i))));
        }
      }
    }
  }

 private:
  std::string db_, sql_;
  sqlite3* conn_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool eof_ = true;
  std::vector<std::string> sorts_;

  void Finish() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    eof_ = true;
  }
  void Query() {
    Finish();
    if (!conn_ && sqlite3_open_v2(db_.c_str(), &conn_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
    std::string sql = sql_;
    if (!sorts_.empty()) {
      sql = "SELECT * FROM (" + sql_ + ") ORDER BY ";
      for (size_t i = 0; i < sorts_.size(); ++i) {
        std::string n;
        for (char c : sorts_[i])
          if (c != '[' && c != ']') n += c == '"' ? std::string("\"\"") : std::string(1, c);
        sql += (i ? ", \"" : "\"") + n + "\"";
      }
    }
    if (sqlite3_prepare_v2(conn_, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      stmt_ = nullptr;
      return;
    }
    Step();
  }
  void Step() { eof_ = sqlite3_step(stmt_) != SQLITE_ROW; }
};

struct Knobs {
  int DelayMs = 0, AckAfterMs = -1, ErrorEvery = 0, CrashAfter = -1;
  bool NeverAnswer = false, NeverAck = false, Garbage = false;
};

class TestHost : public TZefaDataHost {
 public:
  using TZefaDataHost::TZefaDataHost;
  Knobs K;

 protected:
  bool BeforeAnswer(Served& S, int32_t Command) override {
    if (Command == dcAcknowledge) {
      if (K.NeverAck) return false;
      if (K.AckAfterMs >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(K.AckAfterMs));
      return true;
    }
    if (K.DelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(K.DelayMs));
    if (K.NeverAnswer) return false;
    ++answered_;
    if (K.ErrorEvery > 0 && answered_ % K.ErrorEvery == 0) platform::SetEvent(ErrorEvent);
    if (K.CrashAfter >= 0 && answered_ > K.CrashAfter) {
      // Half a reply, then gone.
      std::memset(S.Connection->MainView + 8, 0xAB, 64);
      std::_Exit(3);
    }
    if (K.Garbage) {
      std::uniform_int_distribution<int> byte(0, 255);
      uint8_t* b = S.Connection->MainView;
      const int n = std::uniform_int_distribution<int>(8, 2048)(rng_);
      for (int i = 4; i < n; ++i) b[i] = static_cast<uint8_t>(byte(rng_));
      // Now and then an overflow number naming a block that may not exist.
      if (byte(rng_) < 32) b[4] = static_cast<uint8_t>(byte(rng_));
      else b[4] = 0;
      platform::SetEvent(CompletedEvent);
      return false;
    }
    return true;
  }

 private:
  int answered_ = 0;
  std::mt19937 rng_{12345};
};

}  // namespace

int main(int argc, char** argv) {
  std::string prefix;
  bool designTime = false;
  int32_t version = DataProtocolVersion;
  int visibility = 2;
  Knobs knobs;
  struct ConnArg {
    std::string Name, Db, Sql;
  };
  std::vector<ConnArg> conns;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zefa_testhost: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--prefix") prefix = next();
    else if (a == "--conn") {
      const std::string v = next();
      const size_t eq = v.find('='), colon = v.find(':', eq == std::string::npos ? 0 : eq);
      if (eq == std::string::npos || colon == std::string::npos) {
        std::fprintf(stderr, "zefa_testhost: --conn Name=file.db:SELECT ...\n");
        return 2;
      }
      conns.push_back({v.substr(0, eq), v.substr(eq + 1, colon - eq - 1), v.substr(colon + 1)});
    } else if (a == "--design-time") designTime = true;
    else if (a == "--version") version = std::atoi(next().c_str());
    else if (a == "--visibility") visibility = std::atoi(next().c_str());
    else if (a == "--delay-ms") knobs.DelayMs = std::atoi(next().c_str());
    else if (a == "--never-answer") knobs.NeverAnswer = true;
    else if (a == "--never-ack") knobs.NeverAck = true;
    else if (a == "--ack-after-ms") knobs.AckAfterMs = std::atoi(next().c_str());
    else if (a == "--error-every") knobs.ErrorEvery = std::atoi(next().c_str());
    else if (a == "--crash-after") knobs.CrashAfter = std::atoi(next().c_str());
    else if (a == "--garbage") knobs.Garbage = true;
    else {
      std::fprintf(stderr, "zefa_testhost: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (!prefix.empty()) platform::SetNamedObjectPrefix(prefix);
  std::signal(SIGTERM, OnTerm);
  std::signal(SIGINT, OnTerm);

  InitializeUnits();
  TestHost host(version, static_cast<uint8_t>(visibility));
  host.K = knobs;
  std::vector<SqliteConnection*> objects;
  for (const ConnArg& c : conns) {
    auto* o = Create<SqliteConnection>(c.Name, c.Db, c.Sql);
    objects.push_back(o);
    host.Add(o, !designTime);
  }
  if (!host.Start()) {
    std::fprintf(stderr, "zefa_testhost: the named objects could not be opened\n");
    return 1;
  }
  std::printf("READY\n");
  std::fflush(stdout);
  while (!gStop) host.ServeOnce(100);
  for (SqliteConnection* o : objects) o->free();
  FinalizeUnits();
  return 0;
}
