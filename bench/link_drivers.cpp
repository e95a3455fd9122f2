// Reading 1,000,000 rows of 10 mixed columns through the IBO, Oracle, ADO
// and Advantage links (CreateDataSet, First/Next, every field as text),
// each against its back end's own client exporting the same rows: ADO on
// SQLite and Advantage's ADT tables vs sqlite3 -csv, Advantage's DBF tables
// vs dbfdump, Oracle vs psql's \copy (when scripts/start-postgres.sh runs a
// server: ZF_PG_HOST, ZF_PG_PORT, PGPASSFILE) and IBO vs isql-fb (when
// scripts/start-firebird.sh runs one: ZF_FB_DIR, ZF_FB_PORT, ZF_FB_PASSWORD).
// Rows per second; the links' peak memory beside them.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_main.h"
#include "bench/process_memory.h"
#include "runtime/classes/owned.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/link_registration.h"

namespace {

using namespace zefa;

// Compares reading a million rows through the report links with exporting them by command-line
// clients. Setup must run first: it makes the temporary folder, fills the tables, notes which
// servers could be filled and loads the link drivers. Each benchmark then passes its connection
// and query to one of two drivers, which either walks a data set field by field in this process or
// times a shell command. Folder, server flags and Firebird login are shared through globals, read
// when a benchmark runs and not when it is registered.
constexpr int kRows = 1000000;
std::string gDir;
// These become true only when a server's table was created and filled; otherwise its two
// benchmarks report an error instead of running.
bool gPg = false, gFb = false;
std::string gFbDatabase, gFbPassword;

bool Shell(const std::string& cmd) {
  // A command counts as done only on exit status 0; a failure is printed and returned, and the
  // caller decides whether to go on.
  if (std::system(cmd.c_str()) == 0) return true;
  std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  return false;
}

// A dBase III table of the same rows, written directly (fast enough for a
// million records).
void WriteDbf(const std::string& file) {
  struct F {
    const char* name;
    char type;
    int len, dec;
  } fields[] = {{"I", 'N', 9, 0},  {"B", 'N', 15, 0},  {"D", 'N', 14, 4}, {"S", 'C', 20, 0}, {"M", 'C', 20, 0},
                {"DT", 'D', 8, 0}, {"I2", 'N', 4, 0},  {"S2", 'C', 12, 0}, {"D2", 'N', 14, 2}, {"L", 'L', 1, 0}};
  // A record starts with one deletion flag byte, so its size is 1 plus the field widths: 1 + 117 =
  // 118 bytes. The blank that begins each record below fills that byte.
  int recordSize = 1;
  for (const F& f : fields) recordSize += f.len;
  // A 32-byte file header, ten 32-byte field descriptors and the closing 0x0D make 353 bytes. The
  // 10 must follow the length of the field table.
  const int headerSize = 32 + 32 * 10 + 1;
  std::ofstream out(file, std::ios::binary);
  // After the type byte come year since 1900, month and day: 124, 1, 1 is 1 January 2024.
  unsigned char head[32] = {0x03, 124, 1, 1};
  // The format wants the record count low byte first; copying the int as it lies in memory gives
  // that on a little-endian machine.
  std::memcpy(head + 4, &kRows, 4);
  // Sizes are stored low byte first: 353 is 0x161, so byte 8 gets 0x61 and byte 9 gets 0x01.
  head[8] = headerSize & 0xff, head[9] = headerSize >> 8;
  head[10] = recordSize & 0xff, head[11] = recordSize >> 8;
  head[29] = 0x03;
  out.write(reinterpret_cast<char*>(head), 32);
  for (const F& f : fields) {
    char d[32] = {};
    // At most 10 characters are copied into the 11-byte name slot, so the zeroed array keeps the
    // name terminated.
    std::strncpy(d, f.name, 10);
    d[11] = f.type;
    d[16] = static_cast<char>(f.len);
    d[17] = static_cast<char>(f.dec);
    out.write(d, 32);
  }
  out.put('\x0D');
  std::string rec;
  char buf[64];
  for (int x = 1; x <= kRows; ++x) {
    // One blank put in, not assigned from a literal: GCC 12 warns falsely on
    // that at -O3 (-Wrestrict).
    rec.assign(1, ' ');
    // The widths must match the field table, since records have no separators. They are only
    // minimum widths, so a longer value would shift the fields after it; the largest product,
    // 1000000 * 1000003, has 13 digits and fits in 15. The cast makes the multiplication 64-bit,
    // as an int would overflow from x = 2148.
    std::snprintf(buf, sizeof buf, "%9d%15lld%14.4f", x, static_cast<long long>(x) * 1000003, x / 3.0);
    rec += buf;
    std::snprintf(buf, sizeof buf, "%-20s", ("name" + std::to_string(x)).c_str());
    rec += buf;
    std::snprintf(buf, sizeof buf, "%-20s", ("memo " + std::to_string(x)).c_str());
    rec += buf;
    rec += "20240101";
    std::snprintf(buf, sizeof buf, "%4d%-12s%14.2f", x % 100, ("city" + std::to_string(x % 50)).c_str(), x * 1.5);
    rec += buf;
    rec += x % 2 ? 'T' : 'F';
    out.write(rec.data(), static_cast<std::streamsize>(rec.size()));
  }
  out.put('\x1A');
}

// The row count is written out here and in the two server scripts below, so a change of kRows must
// be made in those too. The text holds single quotes and is therefore passed to the shell in
// double quotes.
const char* kSqliteRows =
    "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000) select x, x * 1000003, "
    "x / 3.0, 'name' || x, 'memo ' || x, '2024-01-01', x % 100, 'city' || (x % 50), x * 1.5, x % 2 from c";
const char* kCreate =
    "(i integer, b bigint, d double precision, s varchar(20), m varchar(20), dt date, i2 integer, s2 varchar(20), "
    "d2 double precision, l integer)";
// Clients receive this inside single quotes on a shell command line, so it must not contain any
// itself.
const char* kQuery = "select i, b, d, s, m, dt, i2, s2, d2, l from t";

void Setup() {
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/zf-bench-links-XXXXXX";
  gDir = mkdtemp(tmpl);
  // The million-row files go with the program.
  std::atexit([] { std::filesystem::remove_all(gDir); });
  std::filesystem::create_directories(gDir + "/ads");
  Shell("sqlite3 " + gDir + "/rows.db \"create table t " + kCreate + "; insert into t " + kSqliteRows + ";\"");
  // The ADT benchmarks read a copy of the SQLite file under the table name t, so both file-based
  // queries see identical rows.
  std::filesystem::copy_file(gDir + "/rows.db", gDir + "/ads/t.adt");
  WriteDbf(gDir + "/ads/d.dbf");
  // Set before the drivers are loaded; the alias file written below lies under this folder and
  // defines BENCH, the datasource the Oracle benchmark names.
  setenv("XDG_CONFIG_HOME", gDir.c_str(), 1);
  const char* host = getenv("ZF_PG_HOST");
  const char* port = getenv("ZF_PG_PORT");
  if (host && port) {
    // The process id keeps runs apart on a shared server; PsqlCopy builds the same name again, so
    // the two must stay alike.
    const std::string name = "zf_bench_links_" + std::to_string(getpid());
    const std::string psql = std::string("psql -X -q -h ") + host + " -p " + port + " -U postgres ";
    // The table is tried only if the database was created. The cast to bigint is needed because
    // integer times integer stays a 32-bit integer in PostgreSQL and would overflow from x = 2148.
    gPg = Shell(psql + "-d postgres -c 'create database " + name + "'") &&
          Shell(psql + "-d " + name + " -c \"create table t " + kCreate +
                "; insert into t select x, x::bigint * 1000003, x / 3.0, 'name' || x, 'memo ' || x, '2024-01-01', "
                "x % 100, 'city' || (x % 50), x * 1.5, x % 2 from generate_series(1, 1000000) x;\"");
    std::filesystem::create_directories(gDir + "/zefa4");
    std::ofstream(gDir + "/zefa4/oracle_aliases.conf")
        << "BENCH = host=" << host << " port=" << port << " dbname=" << name << " user=postgres\n";
  }
  const char* fbDir = getenv("ZF_FB_DIR");
  const char* fbPort = getenv("ZF_FB_PORT");
  const char* fbPassword = getenv("ZF_FB_PASSWORD");
  if (fbDir && fbPort && fbPassword) {
    gFbPassword = fbPassword;
    gFbDatabase = std::string("127.0.0.1/") + fbPort + ":" + fbDir + "/bench_" + std::to_string(getpid()) + ".fdb";
    // The block contains semicolons, so the script changes the terminator to ^ around it;
    // otherwise isql would cut it at the first one. The temporary stream closes with the
    // statement, before isql reads the file.
    std::ofstream(gDir + "/fb.sql")
        << "create database '" << gFbDatabase << "' user SYSDBA password '" << gFbPassword
        << "' default character set UTF8;\n"
        << "create table t (i integer, b bigint, d double precision, s varchar(20), m varchar(20), dt date, "
           "i2 integer, s2 varchar(20), d2 double precision, l boolean);\n"
        << "set term ^;\nexecute block as declare x integer = 1; begin while (x <= 1000000) do begin "
           "insert into t values (:x, :x * 1000003, :x / 3.0, 'name' || :x, 'memo ' || :x, '2024-01-01', "
           "mod(:x, 100), 'city' || mod(:x, 50), :x * 1.5, mod(:x, 2) = 1); x = x + 1; end end^\nset term ;^\n"
           "commit;\n";
    gFb = Shell("isql-fb -q -i " + gDir + "/fb.sql > /dev/null");
  }
  for (const char* d : {"WexoIBO", "WexoOracle", "WexoADO", "WexoAdvantage"})
    TILLinkRegistration::LoadLink(std::string(ZF_LINKS_DIR) + "/" + d + ".ZFD");
}

void ThroughLink(benchmark::State& state, const char* type, std::string datasource, const char* options,
                 const char* query, bool available) {
  if (!available) {
    state.SkipWithError("no server");
    return;
  }
  TOwned<TILLink> link(TILLink::CreateLink(type, nullptr));
  link->Datasource = datasource;
  link->Options = options;
  if (std::string(type) == "IBO") link->Username = "SYSDBA", link->Password = gFbPassword;
  link->Open();
  int64_t rows = 0;
  std::string value;
  // Taken after the link is open, so the reported growth covers the reading of the rows and not
  // the connecting.
  bench::ResetPeak();
  const long before = bench::PeakKiB();
  for (auto _ : state) {
    // The data set is created, read and released inside the timed loop, and goes before the link
    // it came from.
    TOwned<TILDataSet> ds(link->CreateDataSet(query, true, nullptr));
    for (ds->First(); !ds->Eof(); ds->Next()) {
      for (int i = 0; i < ds->FieldCount(); ++i) {
        value = ds->Field(i)->AsString();
        benchmark::DoNotOptimize(value);
      }
      ++rows;
    }
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["peak_growth_KiB"] = static_cast<double>(bench::PeakKiB() - before);
}

void ThroughClient(benchmark::State& state, std::string command, bool available) {
  if (!available) {
    state.SkipWithError("no server");
    return;
  }
  for (auto _ : state) {
    // The work happens in a child process, whose CPU time this process's timer does not see, so
    // wall time is measured and handed over by hand. It includes starting the shell and client.
    const auto start = std::chrono::steady_clock::now();
    Shell(command + " > /dev/null");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["rows"] =
      benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void AdoSqlite(benchmark::State& s) { ThroughLink(s, "ADO", "Provider=SQLite;Data Source=" + gDir + "/rows.db", "", kQuery, true); }
void Sqlite3Csv(benchmark::State& s) { ThroughClient(s, "sqlite3 -csv " + gDir + "/rows.db '" + kQuery + "'", true); }
void AdvantageAdt(benchmark::State& s) { ThroughLink(s, "Advantage", gDir + "/ads", "DatabaseType=ADT", kQuery, true); }
void Sqlite3CsvAdt(benchmark::State& s) { ThroughClient(s, "sqlite3 -csv " + gDir + "/ads/t.adt '" + kQuery + "'", true); }
void AdvantageDbf(benchmark::State& s) { ThroughLink(s, "Advantage", gDir + "/ads", "DatabaseType=DBF", "select * from d", true); }
void Dbfdump(benchmark::State& s) { ThroughClient(s, "dbfdump " + gDir + "/ads/d.dbf", true); }
void Oracle(benchmark::State& s) { ThroughLink(s, "Oracle", "BENCH", "", kQuery, gPg); }
void PsqlCopy(benchmark::State& s) {
  const char* host = getenv("ZF_PG_HOST");
  const char* port = getenv("ZF_PG_PORT");
  // The command is built even without a server, hence the empty strings: a null pointer must not
  // reach std::string. ThroughClient then skips it on gPg.
  ThroughClient(s,
                std::string("psql -X -q -h ") + (host ? host : "") + " -p " + (port ? port : "") +
                    " -U postgres -d zf_bench_links_" + std::to_string(getpid()) + " -c '\\copy (" + kQuery +
                    ") to stdout'",
                gPg);
}
void Ibo(benchmark::State& s) { ThroughLink(s, "IBO", gFbDatabase, "", kQuery, gFb); }
void IsqlFb(benchmark::State& s) {
  std::ofstream(gDir + "/q.sql") << kQuery << ";\n";
  ThroughClient(s, "isql-fb -q -user SYSDBA -password " + gFbPassword + " '" + gFbDatabase + "' -i " + gDir + "/q.sql",
                gFb);
}

BENCHMARK(AdoSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
// The client benchmarks need UseManualTime for SetIterationTime to count. One iteration already
// covers the million rows.
BENCHMARK(Sqlite3Csv)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(AdvantageAdt)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Sqlite3CsvAdt)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(AdvantageDbf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Dbfdump)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(Oracle)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PsqlCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(Ibo)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(IsqlFb)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return zefa::bench::Main(argc, argv, zefa::bench::App::None, Setup); }
