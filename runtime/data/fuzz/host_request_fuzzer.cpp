// A data host answering whatever a client writes into the shared block: the
// input is a run of requests (each a 16-bit length, then that many bytes put
// at offset 8, over what the block held before), answered one after the
// other by a host serving an SQLite table. Every request gets a reply or an
// error reply; the host never crashes, and an overflow reply has its block.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/named_objects.h"
#include "runtime/classes/owned.h"
#include "runtime/data/host/data_host.h"
#include "runtime/data/host/sqlite_connection.h"
#include "testing/fuzz_support.h"

namespace {

using namespace zefa;

struct Objects {
  TZefaSqliteConnection* Connection;
  TZefaDataHost* Host;
  Objects() {
    platform::SetNamedObjectPrefix("zfh" + std::to_string(getpid()) + "_");
    const std::string db = zefa::testing::FuzzTempFolder("zf-host-fuzz") + "/t.db";
    sqlite3* c = nullptr;
    sqlite3_open(db.c_str(), &c);
    sqlite3_exec(c,
                 "CREATE TABLE t(id INTEGER, n INT, s TEXT, f REAL, m CURRENCY, b BOOLEAN, d DATETIME, x BLOB);"
                 "INSERT INTO t VALUES(1, 2, 'a', 1.5, 2.25, 1, 45000.5, x'00ff');"
                 "INSERT INTO t VALUES(2, NULL, 'bb', NULL, NULL, 0, NULL, NULL);"
                 "INSERT INTO t VALUES(3, -1, '', -0.5, 0, 1, 1.0, randomblob(70000));",
                 nullptr, nullptr, nullptr);
    sqlite3_close(c);
    Connection = Create<TZefaSqliteConnection>("T", db, "SELECT * FROM t");
    Host = new TZefaDataHost;
    Host->Add(Connection, true);
    if (!Host->Start()) zefa::testing::FuzzFail("the host's named objects cannot be opened");
  }
  ~Objects() {
    delete Host;
    Connection->free();
    platform::RemoveNamedObjects();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  static Objects objects;
  TZefaHostConnection* c = objects.Connection;
  // Each input starts from a connection that has served nothing.
  c->Rewind();
  c->ColumnsSent = false;
  c->Fields.clear();
  c->WalkFromFirst = false;
  c->WalkSteps = 0;
  while (size >= 2) {
    size_t n = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8;
    data += 2;
    size -= 2;
    if (n > size) n = size;
    if (n > kDataBlockSize - 8) n = kDataBlockSize - 8;
    std::memcpy(c->MainView + 8, data, n);
    // The header as a client writes it.
    const int32_t header[2] = {static_cast<int32_t>(8 + n), 0};
    std::memcpy(c->MainView, header, 8);
    data += n;
    size -= n;
    objects.Host->Answer(objects.Host->Connections[0]);
    // A reply that went to an overflow block names it, and the block holds it.
    if (c->MainView[4] != 0 && (!c->AltView || c->Position > c->BlockSize))
      zefa::testing::FuzzFail("an overflow reply without its block");
  }
  return 0;
}
