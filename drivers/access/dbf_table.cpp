/*
 * Lets SQLite query a DBF file as a table through a set of virtual table callbacks. Connect opens
 * the file and declares one column per field, in the reader's order, so a column number is also a
 * field number. A scan starts in Filter and goes on through Next, both of which use Seek to pass
 * over deleted records, until Eof reports the end. The callbacks that read the file turn
 * exceptions into SQLite errors, since none may pass through SQLite's C code.
 */
#include "drivers/access/dbf_table.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>

#include "drivers/access/dbf_reader.h"
#include "drivers/access/row_data_set.h"

namespace zefa {

namespace {

// SQLite is given the address of base and hands it back to the callbacks, which cast it to the
// whole struct, so base must stay the first member. The same holds for the cursor.
struct TDbfVtab {
  sqlite3_vtab base{};
  std::unique_ptr<TDbfReader> reader;
};

struct TDbfCursor {
  sqlite3_vtab_cursor base{};
  uint32_t row = 0;
  bool eof = true;
};

// SQLite passes module arguments as written, quotes included. 'it''s.dbf' becomes it's.dbf; the
// test against the size keeps the closing quote from being taken for half of a doubled one.
std::string Unquote(const char* arg) {
  std::string s = arg;
  if (s.size() >= 2 && (s[0] == '\'' || s[0] == '"') && s.back() == s[0]) {
    const char q = s[0];
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      out += s[i];
      if (s[i] == q && i + 2 < s.size() && s[i + 1] == q) ++i;
    }
    return out;
  }
  return s;
}

std::string QuoteIdent(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

int Connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  // The first three arguments are the module, database and table names, so the path is the fourth.
  if (argc < 4) {
    *err = sqlite3_mprintf("dbf: the table needs the file's path");
    return SQLITE_ERROR;
  }
  auto vtab = std::make_unique<TDbfVtab>();
  std::string schema = "create table x(";
  try {
    vtab->reader = TDbfReader::OpenFile(Unquote(argv[3]));
    const auto& fields = vtab->reader->Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) schema += ", ";
      schema += QuoteIdent(fields[i].Name) + " " + TDbfReader::SqlType(fields[i]);
    }
  } catch (const std::exception& e) {
    *err = sqlite3_mprintf("%s", e.what());
    return SQLITE_ERROR;
  }
  schema += ")";
  const int rc = sqlite3_declare_vtab(db, schema.c_str());
  if (rc != SQLITE_OK) {
    *err = sqlite3_mprintf("dbf: %s", sqlite3_errmsg(db));
    return rc;
  }
  *out = &vtab.release()->base;
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* v) {
  delete reinterpret_cast<TDbfVtab*>(v);
  return SQLITE_OK;
}

int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  // No constraint is claimed, so SQLite tests the conditions itself on a full scan and Filter can
  // ignore its arguments.
  info->estimatedCost = 1e6;
  return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  *out = &(new TDbfCursor)->base;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* c) {
  delete reinterpret_cast<TDbfCursor*>(c);
  return SQLITE_OK;
}

TDbfReader& ReaderOf(sqlite3_vtab_cursor* c) { return *reinterpret_cast<TDbfVtab*>(c->pVtab)->reader; }

int Fail(sqlite3_vtab_cursor* c, const std::exception& e) {
  // SQLite frees this message itself, so it must come from its own allocator; an earlier one is
  // released first.
  sqlite3_free(c->pVtab->zErrMsg);
  c->pVtab->zErrMsg = sqlite3_mprintf("%s", e.what());
  return SQLITE_ERROR;
}

// Moves to the first record from cur->row on that is not deleted.
int Seek(sqlite3_vtab_cursor* c) {
  auto* cur = reinterpret_cast<TDbfCursor*>(c);
  TDbfReader& r = ReaderOf(c);
  try {
    while (cur->row < r.RecordCount() && !r.ReadRecord(cur->row)) ++cur->row;
  } catch (const std::exception& e) {
    return Fail(c, e);
  }
  // If the remaining records are all deleted, row has reached the count and the scan ends. With
  // records 0 and 1 deleted, a scan starts at row 2.
  cur->eof = cur->row >= r.RecordCount();
  return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* c, int, const char*, int, sqlite3_value**) {
  // SQLite may filter the same cursor again, for instance in the inner loop of a join, so the scan
  // restarts here.
  reinterpret_cast<TDbfCursor*>(c)->row = 0;
  return Seek(c);
}

int Next(sqlite3_vtab_cursor* c) {
  ++reinterpret_cast<TDbfCursor*>(c)->row;
  return Seek(c);
}

int Eof(sqlite3_vtab_cursor* c) { return reinterpret_cast<TDbfCursor*>(c)->eof; }

int Column(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i) {
  try {
    TDbfValue v = ReaderOf(c).Value(static_cast<size_t>(i));
    switch (v.Kind) {
      case TDbfValue::Null: sqlite3_result_null(ctx); break;
      case TDbfValue::Integer: sqlite3_result_int64(ctx, v.I); break;
      case TDbfValue::Float: sqlite3_result_double(ctx, v.F); break;
      case TDbfValue::Text:
        // SQLite has to take its own copy, because v is gone when this block ends.
        sqlite3_result_text64(ctx, v.S.data(), v.S.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      case TDbfValue::Bytes: sqlite3_result_blob64(ctx, v.S.data(), v.S.size(), SQLITE_TRANSIENT); break;
    }
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
  return SQLITE_OK;
}

// The rowid is the record's 1-based place in the file, so deleted records leave gaps.
int Rowid(sqlite3_vtab_cursor* c, sqlite3_int64* out) {
  *out = reinterpret_cast<TDbfCursor*>(c)->row + 1;
  return SQLITE_OK;
}

// SQLite keeps the pointer it is given, so the module is static. Creating and connecting are the
// same because the table stores nothing of its own, and without xUpdate it is read-only.
const sqlite3_module& Module() {
  static const sqlite3_module m = [] {
    sqlite3_module mod{};
    mod.xCreate = Connect;
    mod.xConnect = Connect;
    mod.xBestIndex = BestIndex;
    mod.xDisconnect = Disconnect;
    mod.xDestroy = Disconnect;
    mod.xOpen = Open;
    mod.xClose = Close;
    mod.xFilter = Filter;
    mod.xNext = Next;
    mod.xEof = Eof;
    mod.xColumn = Column;
    mod.xRowid = Rowid;
    return mod;
  }();
  return m;
}

}  // namespace

void RegisterDbfModule(sqlite3* Db) {
  if (sqlite3_create_module(Db, "dbf", &Module(), nullptr) != SQLITE_OK) throw EAccessError(sqlite3_errmsg(Db));
}

// Quotes in the path are doubled here and undone by Unquote when Connect runs. The temp schema
// keeps the table out of the main database file and ends with the connection.
std::string DbfTableSql(const std::string& Table, const std::string& Path) {
  std::string path = "'";
  for (char c : Path) {
    if (c == '\'') path += '\'';
    path += c;
  }
  return "create virtual table temp." + QuoteIdent(Table) + " using dbf(" + path + "')";
}

}  // namespace zefa
