// A detail query per master row through the ODBC link over SQLite: 10,000
// customers, 100,000 orders spread over them, one query per customer with
// its number as the parameter, every row and field read as text. The same
// query once with the key compared as a column (bound and prepared once) and
// once written the other way round (the value pasted into the text, a new
// statement per customer). Queries per second.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_main.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/link_registration.h"

namespace {

using namespace zefa;

constexpr int kCustomers = 10000;
std::string gDir;

void Setup() {
  gDir = "/tmp/zf-bench-odbc-" + std::to_string(getpid());
  std::filesystem::create_directories(gDir);
  std::ofstream(gDir + "/make.sql")
      << "create table orders (orderno integer primary key, custno integer, item varchar(30));\n"
         "insert into orders with recursive o(x) as (select 1 union all select x + 1 from o where x < 100000)\n"
         "  select x, 1 + (x * 7919) % 10000, 'Item ' || x from o;\n"
         "create index orders_custno on orders(custno);\n";
  if (std::system(("sqlite3 " + gDir + "/shop.db < " + gDir + "/make.sql").c_str()) != 0)
    std::fprintf(stderr, "sqlite3 failed\n");
  std::ofstream(gDir + "/odbcinst.ini") << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n";
  std::ofstream(gDir + "/odbc.ini") << "[zf_bench]\nDriver=SQLite3\nDatabase=" << gDir << "/shop.db\nStepAPI=1\n";
  setenv("ODBCSYSINI", gDir.c_str(), 1);
  setenv("ODBCINI", (gDir + "/odbc.ini").c_str(), 1);
  TILLinkRegistration::LoadLink(std::string(ZF_LINKS_DIR) + "/WexoODBC.ZFD");
}

void DetailQueries(benchmark::State& state, const char* sql) {
  TOwned<TILLink> link(TILLink::CreateLink("ODBC", nullptr));
  link->Datasource = "zf_bench";
  link->Open();
  auto params = MakeOwned<TStringList>();
  std::string value;
  int64_t queries = 0, rows = 0;
  for (auto _ : state)
    for (int c = 1; c <= kCustomers; ++c) {
      params->SetText("custno=" + std::to_string(c));
      TOwned<TILDataSet> ds(link->CreateDataSet(sql, true, params.get()));
      for (; !ds->Eof(); ds->Next(), ++rows)
        for (int i = 0; i < ds->FieldCount(); ++i) {
          value = ds->Field(i)->AsString();
          benchmark::DoNotOptimize(value);
        }
      ++queries;
    }
  state.counters["queries"] = benchmark::Counter(static_cast<double>(queries), benchmark::Counter::kIsRate);
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void KeyBound(benchmark::State& s) {
  DetailQueries(s, "select orderno, custno, item from orders where custno = :custno order by orderno");
}
void KeyPasted(benchmark::State& s) {
  DetailQueries(s, "select orderno, custno, item from orders where :custno = custno order by orderno");
}

BENCHMARK(KeyBound)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyPasted)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int rc = zefa::bench::Main(argc, argv, zefa::bench::App::None, Setup);
  std::filesystem::remove_all(gDir);
  return rc;
}
