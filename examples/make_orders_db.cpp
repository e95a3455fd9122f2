// Writes the "Orders by country" data into a new SQLite file:
//   make_orders_db N OUT.sqlite [SEED]
// orders(id, customer, country, amount), amounts in whole cents stored as
// REAL with two decimals, indexed on (country, id). A seed (default 42)
// always gives the same rows.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "orders_data.h"

namespace {

// Reads the message before closing, since its text belongs to the connection. Db may be null when
// opening ran out of memory, and sqlite3_close accepts that. Returns the program's exit code.
int Fail(sqlite3* Db, const char* What) {
  std::fprintf(stderr, "make_orders_db: %s: %s\n", What, Db ? sqlite3_errmsg(Db) : "out of memory");
  sqlite3_close(Db);
  return 1;
}

bool ParseNumber(const char* Text, long long Max, long long& Value) {
  char* end = nullptr;
  Value = std::strtoll(Text, &end, 10);
  // Refuses an empty text and trailing characters such as "12x". A number too large for strtoll
  // comes back as the largest long long and fails the Max test.
  return end != Text && *end == '\0' && Value >= 0 && Value <= Max;
}

}  // namespace

int main(int argc, char** argv) {
  long long count = 0, seed = 42;
  if (argc < 3 || argc > 4 || !ParseNumber(argv[1], 100000000, count) ||
      (argc == 4 && !ParseNumber(argv[3], 0xFFFFFFFFLL, seed))) {
    std::fprintf(stderr, "usage: make_orders_db N OUT.sqlite [SEED]\n");
    return 2;
  }
  // An old file would already hold the table and make the schema fail.
  std::remove(argv[2]);
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[2], &db) != SQLITE_OK) return Fail(db, "open");
  // The BEGIN at the end leaves one transaction open for the rows and the index, sparing a commit
  // per row.
  const char* schema =
      "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer TEXT NOT NULL, country TEXT NOT NULL,"
      " amount REAL NOT NULL); BEGIN;";
  if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(db, "schema");
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO orders VALUES (?,?,?,?)", -1, &insert, nullptr) != SQLITE_OK)
    return Fail(db, "prepare");
  bool ok = true;
  zefa::examples::GenerateOrders(count, static_cast<uint32_t>(seed), [&](const zefa::examples::TOrderRow& r) {
    // The generator is not told to stop, so rows after a failure are passed over.
    if (!ok) return;
    sqlite3_bind_int64(insert, 1, r.Id);
    sqlite3_bind_text(insert, 2, r.Customer.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, r.Country.c_str(), -1, SQLITE_STATIC);
    // 1999 cents are stored as 19.99.
    sqlite3_bind_double(insert, 4, static_cast<double>(r.Cents) / 100.0);
    ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
  });
  // Must come before the connection is closed, which SQLite refuses while a statement is open.
  sqlite3_finalize(insert);
  if (!ok) return Fail(db, "insert");
  if (sqlite3_exec(db, "CREATE INDEX orders_country ON orders(country, id); COMMIT;", nullptr, nullptr, nullptr) !=
      SQLITE_OK)
    return Fail(db, "index");
  sqlite3_close(db);
  return 0;
}
