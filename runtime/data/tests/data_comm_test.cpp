// The data communication system against real hosts: the test host program
// as a second process serving SQLite tables (rows compared with the sqlite3
// program's JSON output), misbehaving hosts, and a host object in this
// process, through the client, the direct data view and a report run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/named_objects.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/object_lists.h"
#include "runtime/classes/owned.h"
#include "runtime/data/connect_manager.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_system.h"
#include "runtime/data/data_view.h"
#include "runtime/data/direct_data_view.h"
#include "runtime/data/host/host_connection.h"
#include "runtime/data/testing/memory_data_view.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/base_report.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "testing/shell.h"

extern char** environ;

using namespace zefa;
namespace fs = std::filesystem;
namespace zp = zefa::platform;

namespace {

// ---- Fixture data -----------------------------------------------------------------------

const char* kSchema =
    "CREATE TABLE orders(id INTEGER, qty INT, name TEXT, price REAL, amount CURRENCY, paid BOOLEAN,"
    " at DATETIME, note MEMO, pic BLOB);"
    "INSERT INTO orders VALUES(1, 3, 'Ann', 1.5, 12.34, 1, 45000.25, 'first note', x'00ff10');"
    "INSERT INTO orders VALUES(2, -7, 'Bob \"the\" O''Neil', -2.25e10, 0, 0, 0.5, '', x'');"
    "INSERT INTO orders VALUES(3, NULL, 'Zoë ✓', NULL, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO orders VALUES(9223372036854775807, 2147483647, '', 3.14159265358979, -99.9999, 1, 100000,"
    " 'two' || char(10) || 'lines', x'0102');"
    "INSERT INTO orders VALUES(5, -7, 'Eve', 0.1, 1, 0, -1.25, 'x', x'ff');"
    "CREATE TABLE many(id INTEGER, grp TEXT, name TEXT);"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1500)"
    " INSERT INTO many SELECT i, 'g' || (i % 5), printf('row %05d ', 1500 - i) || substr(hex(zeroblob(60)), 1, 20 + i % 90)"
    " FROM c;"
    "CREATE TABLE big(id INTEGER, pic BLOB);"
    "INSERT INTO big VALUES(1, randomblob(204800));"
    "INSERT INTO big VALUES(2, x'01');";

using zefa::testing::Shell;

const std::string& Database() {
  static const std::string path = [] {
    const fs::path dir = fs::temp_directory_path() / ("zf-dcs-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string db = (dir / "orders.db").string();
    std::ofstream(dir / "schema.sql") << kSchema;
    Shell("sqlite3 '" + db + "' < '" + (dir / "schema.sql").string() + "'");
    return db;
  }();
  return path;
}

// The values of a query as the sqlite3 program prints them: one map per row.
// A small reader of that JSON (strings, numbers, null), enough for it.
using JsonRow = std::map<std::string, std::optional<std::string>>;
std::vector<JsonRow> SqliteJson(const std::string& Sql) {
  const std::string text = Shell("sqlite3 -json '" + Database() + "' \"" + Sql + "\"");
  std::vector<JsonRow> rows;
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  auto str = [&] {
    std::string s;
    ++i;  // "
    while (i < text.size() && text[i] != '"') {
      if (text[i] == '\\') {
        const char e = text[++i];
        if (e == 'n') s += '\n';
        else if (e == 't') s += '\t';
        else if (e == 'u') {
          const unsigned cp = std::stoul(text.substr(i + 1, 4), nullptr, 16);
          i += 4;
          if (cp < 0x80) s += static_cast<char>(cp);
          else if (cp < 0x800) s += static_cast<char>(0xC0 | (cp >> 6)), s += static_cast<char>(0x80 | (cp & 63));
          else
            s += static_cast<char>(0xE0 | (cp >> 12)), s += static_cast<char>(0x80 | ((cp >> 6) & 63)),
                s += static_cast<char>(0x80 | (cp & 63));
        } else s += e;
        ++i;
      } else {
        s += text[i++];
      }
    }
    ++i;
    return s;
  };
  skip();
  if (i >= text.size() || text[i] != '[') return rows;
  ++i;
  for (skip(); i < text.size() && text[i] == '{'; skip()) {
    ++i;
    JsonRow row;
    for (skip(); text[i] == '"'; skip()) {
      const std::string key = str();
      skip();
      ++i;  // :
      skip();
      if (text[i] == '"') row[key] = str();
      else if (text.compare(i, 4, "null") == 0) row[key] = std::nullopt, i += 4;
      else {
        const size_t end = text.find_first_of(",}", i);
        row[key] = text.substr(i, end - i);
        i = end;
      }
      skip();
      if (text[i] == ',') ++i;
    }
    ++i;  // }
    rows.push_back(row);
    skip();
    if (text[i] == ',') ++i;
  }
  return rows;
}

std::string Hex(const uint8_t* p, int32_t n) {
  static const char* h = "0123456789ABCDEF";
  std::string s;
  for (int32_t i = 0; i < n; ++i) s += h[p[i] >> 4], s += h[p[i] & 15];
  return s;
}

// A field's value as text comparable with the JSON's ("null" for null).
std::string Canon(TZefaDataField* F) {
  if (F->IsNull()) return "null";
  char buf[64];
  switch (F->DataType()) {
    case dtInteger: return std::to_string(F->AsInteger());
    case dtInt64: return std::to_string(F->AsInt64());
    case dtBoolean: return F->AsBoolean() ? "1" : "0";
    case dtFloat: std::snprintf(buf, sizeof buf, "%.12g", static_cast<double>(F->AsFloat())); return buf;
    case dtCurrency: return std::to_string(F->AsCurrency().Value);
    case dtDate: case dtTime: case dtDateTime: std::snprintf(buf, sizeof buf, "%.12g", F->AsDateTime()); return buf;
    case dtBlob: case dtMemo: case dtGraphic: return Hex(F->AsBlob(), F->DataSize());
    default: return F->AsString();
  }
}

std::string CanonJson(TPKDataType Type, const std::optional<std::string>& V) {
  if (!V) return "null";
  char buf[64];
  switch (Type) {
    case dtFloat: case dtDate: case dtTime: case dtDateTime:
      std::snprintf(buf, sizeof buf, "%.12g", std::stod(*V));
      return buf;
    case dtCurrency: return std::to_string(std::llround(std::stod(*V) * 10000));
    default: return *V;
  }
}

// hex() of null is empty: the blobs keep their nulls apart.
const char* kOrderColumns =
    "id, qty, name, price, amount, paid, at, CASE WHEN note IS NULL THEN NULL ELSE hex(note) END AS note,"
    " CASE WHEN pic IS NULL THEN NULL ELSE hex(pic) END AS pic";

// ---- The test host as a second process ------------------------------------------------------------

class HostProcess {
 public:
  ~HostProcess() { Stop(); }
  // Starts the host with Args and waits for its READY line.
  bool Start(const std::vector<std::string>& Args) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> all = {ZF_TESTHOST, "--prefix", zp::NamedObjectPrefix()};
    all.insert(all.end(), Args.begin(), Args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, ZF_TESTHOST, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      pid_ = 0;
      return false;
    }
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find("READY") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (poll(&p, 1, 200) > 0) {
        char c[64];
        const ssize_t n = read(out[0], c, sizeof c);
        if (n <= 0) break;
        line.append(c, static_cast<size_t>(n));
      }
    }
    close(out[0]);
    return line.find("READY") != std::string::npos;
  }
  // SIGTERM and reap; the exit status (-1 when it did not run).
  int Stop() {
    if (!pid_) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return status;
  }
  pid_t Pid() const { return pid_; }
  // Whether the host has ended by itself.
  bool Exited() {
    int status = 0;
    if (pid_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      return true;
    }
    return !pid_;
  }

 private:
  pid_t pid_ = 0;
};

// Message boxes, recorded and answered.
struct RecordingServices : zp::UiServices {
  std::vector<std::string>* texts;
  int answer;
  RecordingServices(std::vector<std::string>* T, int A) : texts(T), answer(A) {}
  int MessageBox(zp::MsgKind, const std::string& text, zp::MsgButtons, int) override {
    texts->push_back(text);
    return answer;
  }
};

// ---- A host object in this process -----------------------------------------------------------

// Serves a fixed table: rows of typed values, the blob column last.
class MemoryHost : public TZefaTableConnection {
 public:
  explicit MemoryHost(const std::string& Name, int32_t BlobSize = 3) : TZefaTableConnection(nullptr) {
    SetName(Name);
    LocalFilter = true;
    for (int i = 0; i < 4; ++i) rows_.push_back(i);
    blob_.assign(static_cast<size_t>(BlobSize), 0);
    for (size_t i = 0; i < blob_.size(); ++i) blob_[i] = static_cast<uint8_t>(i * 7);
  }
  bool DescendingSort = false;
  void DoOpen() override { at_ = 0; }
  void DoFirst() override { at_ = 0; }
  void DoNext() override {
    if (at_ < rows_.size()) ++at_;
  }
  bool DoEOF() override { return at_ >= rows_.size(); }
  void DoSetSort() override {
    const std::string s = ReadString();
    DescendingSort = s == "n";
    std::sort(rows_.begin(), rows_.end(), [this](int a, int b) { return DescendingSort ? a > b : a < b; });
  }
  void DoGetCols() override {
    AddColumn("n", dtInteger);
    AddColumn("name", dtString);
    AddColumn("pic", dtBlob);
  }
  void DoGetRow() override {
    const int r = rows_[at_];
    AddInteger(r);
    AddString(r == 2 ? "same" : r == 3 ? "same" : "row" + std::to_string(r));
    if (r == 0) AddBlob(blob_.data(), static_cast<int32_t>(blob_.size()));
    else AddNull();
  }

 private:
  std::vector<int> rows_;
  size_t at_ = 0;
  std::vector<uint8_t> blob_;
};

// ---- The fixture -------------------------------------------------------------------------------

class DataCommTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    zp::SetNamedObjectPrefix("zt" + std::to_string(getpid()) + "_" + std::to_string(n++) + "_");
    savedDelays_ = EventDelays;
    savedWarn_ = LargeTimeouts;
    previous_ = zp::InstallServices(std::make_unique<RecordingServices>(&boxes, zp::mrCancel));
    ZefaDataSystem = Create<TZefaDataSystem>();  // loads the time-outs from the settings
    EventDelays.fill(30);
    CallRegisters("ZFCL");
  }
  void TearDown() override {
    for (auto& h : hosts) h->Stop();
    hosts.clear();
    if (ZefaDataSystem) ZefaDataSystem->free();
    ZefaDataSystem = nullptr;
    zp::InstallServices(std::move(previous_));
    zp::RemoveNamedObjects();
    zp::SetNamedObjectPrefix("");
    EventDelays = savedDelays_;
    LargeTimeouts = savedWarn_;
    DeveloperZefa = false;
  }
  HostProcess& Host(const std::vector<std::string>& Args) {
    hosts.push_back(std::make_unique<HostProcess>());
    EXPECT_TRUE(hosts.back()->Start(Args));
    return *hosts.back();
  }
  HostProcess& OrdersHost(std::vector<std::string> Extra = {}, const std::string& Name = "Orders") {
    std::vector<std::string> args = {"--conn", Name + "=" + Database() + ":SELECT * FROM orders"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    return Host(args);
  }
  // A direct view of Connection with its field components made from the
  // host's columns.
  TOwned<TZefaDataView> View(const std::string& Connection) {
    auto v = MakeOwned<TZefaDataView>(nullptr);
    v->SetName("V");
    v->SetConnectionName(Connection);
    CreateFields(v.get(), nullptr, nullptr, true);
    return v;
  }
  static TZefaDataField* Field(TZefaBaseDataView* V, const std::string& Name) { return V->FieldByName(Name); }
  // Every row of the view, as Canon texts per column.
  static std::vector<std::map<std::string, std::string>> Rows(TZefaBaseDataView* V) {
    std::vector<std::map<std::string, std::string>> rows;
    V->First();
    for (int guard = 0; !V->Eof() && guard < 1000; ++guard) {
      std::map<std::string, std::string> row;
      for (int i = 0; i < V->ChildCount(); ++i)
        if (auto* f = dynamic_cast<TZefaDataField*>(V->Child(i))) row[f->GetFieldName()] = Canon(f);
      rows.push_back(row);
      V->Next();
    }
    return rows;
  }
  static std::vector<std::map<std::string, std::string>> Expected(TZefaBaseDataView* V, const std::string& Sql) {
    std::vector<std::map<std::string, std::string>> rows;
    for (const JsonRow& j : SqliteJson(Sql)) {
      std::map<std::string, std::string> row;
      for (int i = 0; i < V->ChildCount(); ++i)
        if (auto* f = dynamic_cast<TZefaDataField*>(V->Child(i))) {
          auto it = j.find(StripBracketsOf(f->GetFieldName()));
          row[f->GetFieldName()] = it == j.end() ? "missing" : CanonJson(f->DataType(), it->second);
        }
      rows.push_back(row);
    }
    return rows;
  }
  static std::string StripBracketsOf(std::string S) {
    if (S.size() >= 2 && S.front() == '[' && S.back() == ']') S = S.substr(1, S.size() - 2);
    return S;
  }

  std::vector<std::unique_ptr<HostProcess>> hosts;
  std::vector<std::string> boxes;

 private:
  std::array<uint16_t, 14> savedDelays_{}, savedWarn_{};
  std::unique_ptr<zp::UiServices> previous_;
};

// ---- Rows across processes ---------------------------------------------------------------------------

TEST_F(DataCommTest, CrossProcessRowsEqualTheSqliteOutput) {
  OrdersHost();
  auto v = View("Orders");
  ASSERT_EQ(v->ChildCount(), 9);
  // Every column type: field components were made from the host's columns.
  const std::map<std::string, TPKDataType> types = {{"id", dtInt64},    {"qty", dtInteger},  {"name", dtString},
                                                    {"price", dtFloat}, {"amount", dtCurrency}, {"paid", dtBoolean},
                                                    {"at", dtDateTime}, {"note", dtMemo},    {"pic", dtBlob}};
  for (const auto& [name, type] : types) {
    TZefaDataField* f = Field(v.get(), name);
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(f->DataType(), type) << name;
  }
  const auto rows = Rows(v.get());
  EXPECT_EQ(rows, Expected(v.get(), std::string("SELECT ") + kOrderColumns + " FROM orders"));
  EXPECT_EQ(rows.size(), 5u);
  EXPECT_TRUE(boxes.empty());

  // The design-time column listing carries every tag.
  auto list = MakeOwned<TStringList>();
  TScopeGuard clear([&] { ClearStringList(list.get()); });
  v->GetFields(list.get());
  ASSERT_EQ(list->Count(), 9);
  auto* info = dynamic_cast<TZefaDataFieldInfo*>(list->GetObject(2));
  EXPECT_EQ(info->FieldName, "name");
  EXPECT_EQ(info->DataType, dtString);
  EXPECT_EQ(info->Width, 10);
  EXPECT_EQ(info->FullName, "Full name");
  EXPECT_EQ(info->Description, "Column 2");
  EXPECT_EQ(ZefaDataSystem->ControlCount, 0);
}

TEST_F(DataCommTest, AReplyLargerThanTheBlockComesThroughAnOverflowBlock) {
  for (const bool inProcess : {false, true}) {
    SCOPED_TRACE(inProcess ? "in process" : "other process");
    TOwned<MemoryHost> local;
    TOwned<TZefaDataView> v;
    if (inProcess) {
      // Blocks of every number left small by a host that died: replaced, not reused.
      for (int n = 1; n <= kMaxOverflowNumber; ++n)
        zp::CloseNamedObject(zp::CreateNamedMapping("ZEFABUFFERALT" + std::to_string(n), 16));
      local.reset(Create<MemoryHost>("Big", 200 * 1024));
      v = View("Big");
    } else {
      Host({"--conn", "Big=" + Database() + ":SELECT * FROM big"});
      v = View("Big");
    }
    v->First();
    ASSERT_FALSE(v->Eof());
    EXPECT_NE(ZefaDataSystem->AltNumber, 0);
    TZefaDataField* pic = Field(v.get(), "pic");
    ASSERT_EQ(pic->DataSize(), 200 * 1024);
    if (inProcess) {
      for (int32_t i : {0, 1, 100000, 204799}) EXPECT_EQ(pic->AsBlob()[i], static_cast<uint8_t>(i * 7));
    } else {
      const auto expected = SqliteJson("SELECT hex(pic) AS pic FROM big WHERE id = 1");
      ASSERT_EQ(expected.size(), 1u);
      EXPECT_EQ(Canon(pic), *expected[0].at("pic"));
    }
    // The next request and its reply use the main block again.
    v->Next();
    ASSERT_FALSE(v->Eof());
    EXPECT_EQ(ZefaDataSystem->AltNumber, 0);
    EXPECT_EQ(ZefaDataSystem->CurrentBlock, ZefaDataSystem->MainBlock);
    EXPECT_EQ(pic->DataSize(), inProcess ? 0 : 1);
    if (inProcess) {
      // A filter that passes the big row over to the end: the end comes in
      // the main block, not in the overflow block of the row passed over.
      auto filter = MakeOwned<TStringList>();
      for (const char* f : {"name", "=", "nobody", ""}) filter->Add(f);
      v->SetFilter(filter.get());
      v->First();
      EXPECT_TRUE(v->Eof());
      EXPECT_TRUE(boxes.empty()) << boxes.front();
    }
    v->AfterReport();
  }
}

TEST_F(DataCommTest, FiltersAndSortsReachTheHost) {
  OrdersHost();
  auto v = View("Orders");
  auto sort = MakeOwned<TStringList>();
  sort->Add("[name]");
  sort->Add("");
  v->SetSort(sort.get());
  EXPECT_EQ(Rows(v.get()), Expected(v.get(), std::string("SELECT ") + kOrderColumns + " FROM orders ORDER BY name"));

  // A typed value from a master view's field, and a text.
  auto master = MakeOwned<TZefaMemoryDataView>(nullptr);
  master->SetName("M");
  master->SetTable({{"qty", dtInteger}}, {{"-7"}});
  CreateMemoryFields(master.get());
  master->First();
  auto filter = MakeOwned<TStringList>();
  filter->Add("qty");
  filter->Add("=");
  filter->AddObject("-7", master->FieldByName("qty"));
  filter->Add("");
  v->SetFilter(filter.get());
  EXPECT_EQ(Rows(v.get()),
            Expected(v.get(), std::string("SELECT ") + kOrderColumns + " FROM orders WHERE qty = -7 ORDER BY name"));
  filter->Clear();
  for (const char* s : {"name", "=", "Ann", ""}) filter->Add(s);
  v->SetFilter(filter.get());
  EXPECT_EQ(Rows(v.get()).size(), 1u);
  // A column the host lacks, or a value of another type, is ignored.
  filter->Clear();
  filter->Add("nosuch");
  filter->Add("=");
  filter->AddObject("-7", master->FieldByName("qty"));
  filter->Add("name");
  filter->Add("=");
  filter->AddObject("-7", master->FieldByName("qty"));
  filter->Add("");
  v->SetFilter(filter.get());
  EXPECT_EQ(Rows(v.get()).size(), 5u);
  // A filter value too long for the block is refused, nothing is written past it.
  filter->Clear();
  for (const std::string& s : {std::string("name"), std::string("="), std::string(70000, 'x'), std::string()})
    filter->Add(s);
  v->SetFilter(filter.get());
  EXPECT_EQ(Rows(v.get()).size(), 5u);  // the last good filter: none
}

// ---- Rows in blocks ----------------------------------------------------------------------------------

// One step of a walk, Count times; after each, the id of the view's row (or
// "eof") is written down.
struct WalkStep {
  const char* Op;
  int Count = 1;
  const char* Arg = "";
};

std::vector<std::string> Walk(TZefaDataView* V, const std::vector<WalkStep>& Steps) {
  std::vector<std::string> seen;
  for (const WalkStep& s : Steps) {
    const std::string op = s.Op;
    for (int i = 0; i < s.Count; ++i) {
      if (op == "first") V->First();
      else if (op == "next") V->Next();
      else if (op == "current") V->GetCurrentRow();
      else if (op == "close") V->Close();
      else if (op == "filter" || op == "sort") {
        auto list = MakeOwned<TStringList>();
        if (op == "filter" && *s.Arg) {
          for (const char* x : {"grp", "="}) list->Add(x);
          list->Add(s.Arg);
        } else if (*s.Arg) {
          list->Add(s.Arg);
        }
        list->Add("");
        if (op == "filter") V->SetFilter(list.get());
        else V->SetSort(list.get());
      }
      TZefaDataField* id = V->FieldByName("id");
      seen.push_back(op + ":" + (V->Eof() ? "eof" : id ? id->AsString() : "?"));
    }
  }
  return seen;
}

TEST_F(DataCommTest, RowsInBlocksGiveWhatSingleRowsGive) {
  // The same rows from a host that serves blocks and from one that refuses
  // them as an older build does; about 400 rows fit a block.
  const std::string conn = "=" + Database() + ":SELECT * FROM many";
  Host({"--conn", "Blocks" + conn});
  Host({"--conn", "Single" + conn, "--no-row-blocks"});
  auto blocks = View("Blocks");
  auto single = View("Single");
  blocks->First();
  blocks->Next();
  EXPECT_GT(blocks->Connection()->Ahead.Pending(), 100);
  // Walks across blocks, the row asked for again while rows wait, filters
  // and sorts set in the middle of a walk (the host moves back to where the
  // client stands), a walk to the end, and a walk cut short by a close.
  const std::vector<WalkStep> steps = {
      {"first"},          {"next", 450},       {"current"},         {"next", 2},          {"filter", 1, "g3"},
      {"next", 5},        {"current"},         {"filter"},          {"next", 3},          {"sort", 1, "name"},
      {"next", 2},        {"first"},           {"next", 1600},      {"current"},          {"first"},
      {"next", 700},      {"close"},           {"current"},         {"next", 900},        {"filter", 1, "g1"},
      {"first"},          {"next", 400},       {"sort"},            {"filter"},           {"first"},
      {"next", 3},
  };
  const auto a = Walk(blocks.get(), steps);
  const auto b = Walk(single.get(), steps);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "step " << i;
  // The walks meant something: sorted rows, filtered rows and the end.
  EXPECT_EQ(a[1], "next:2");
  EXPECT_EQ(a[451], "current:451");
  EXPECT_EQ(a[454], "filter:453");
  EXPECT_EQ(a[455], "next:458");
  EXPECT_EQ(a[460], "current:478");
  EXPECT_EQ(a[468], "first:1500");
  EXPECT_NE(std::find(a.begin(), a.end(), "next:eof"), a.end());
  EXPECT_FALSE(blocks->Connection()->BlocksRefused);
  EXPECT_TRUE(blocks->Connection()->BlocksServed);
  EXPECT_TRUE(single->Connection()->BlocksRefused);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  blocks->AfterReport();
  single->AfterReport();
  EXPECT_EQ(ZefaDataSystem->ControlCount, 0);
}

TEST_F(DataCommTest, ABlockReplyThatCannotBeReadIsRefusedWhole) {
  // The reply as the host leaves it in the block: header, then the count
  // and the entries from offset 8.
  auto reply = [](int32_t Count, const std::vector<std::vector<uint8_t>>& Entries) {
    std::vector<uint8_t> b(12);
    std::memcpy(b.data() + 8, &Count, 4);
    for (const auto& e : Entries) b.insert(b.end(), e.begin(), e.end());
    const int32_t used = static_cast<int32_t>(b.size());
    std::memcpy(b.data(), &used, 4);
    return b;
  };
  const std::vector<uint8_t> row = {0, 4, 0, 0, 0, 'a', 'b', 'c', 'd'}, end = {1};
  const std::vector<uint8_t> tooLong = {0, 0x10, 0, 0x01, 0, 'a'};  // 65552 bytes said
  const struct {
    const char* Case;
    std::vector<uint8_t> Block;
    int Rows;  // -1: refused
  } cases[] = {
      {"rows and the end", reply(3, {row, row, end}), 3},
      {"rows only", reply(2, {row, row}), 2},
      {"no entries", reply(0, {}), -1},
      {"a negative count", reply(-5, {row}), -1},
      {"the end before a row", reply(2, {end, row}), -1},
      {"fewer entries than said", reply(3, {row}), -1},
      {"entries past the reply's length", [&] {
         auto b = reply(2, {row, row});
         b[0] -= 1;
         return b;
       }(), -1},
      {"a row past the block", reply(1, {tooLong}), -1},
  };
  TZefaDataSystem* ds = ZefaDataSystem;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    ds->StartData();
    // What a longer reply left behind must not be taken for entries.
    std::memset(ds->MainBlock, c.Rows < 0 ? 0 : 0xEE, kDataBlockSize);
    std::memcpy(ds->MainBlock, c.Block.data(), c.Block.size());
    ASSERT_TRUE(ds->ReadReplyHeader());
    TZefaRowsAhead rows;
    if (c.Rows < 0) {
      EXPECT_THROW(ds->ReadRowBlock(rows), EDataReply);
      continue;
    }
    ds->ReadRowBlock(rows);
    ASSERT_EQ(rows.Pending(), c.Rows);
    for (int i = 0; i < c.Rows; ++i) {
      const TZefaRowsAhead::Entry& e = rows.Take();
      EXPECT_EQ(e.End, i == 2);
      if (!e.End) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(rows.Data(e)), 4), "abcd");
      }
    }
  }
}

TEST_F(DataCommTest, AHostThatEndsStopsOrIsCutInABlockFailsTheNextAsForASingleRow) {
  // Open, columns and restore (the fields), open and columns (the view),
  // First: six answers; the seventh request is the first block.
  const struct {
    const char* Knob;
    TZefaDataFailure Failure;
    const char* Says;
    int NextTicks;  // the wait for Next, in tenths of a second
  } cases[] = {
      // A host that ends is seen at the wait's next look at it, a cut block at
      // once: a long wait keeps a slow machine from turning either into a
      // silence. Only the stopped host needs the short one.
      {"--crash-after", dfGone, "has ended", 300},
      {"--stop-after", dfSilent, "did not answer \"Next\" within 1 seconds; its process", 10},
      {"--cut-block", dfRefused, "cut short", 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Knob);
    // The cut comes with the second block: a refusal of the first is an
    // older host's, answered with single rows.
    HostProcess& h = Host({"--conn", "Many=" + Database() + ":SELECT * FROM many", c.Knob,
                           c.Failure == dfRefused ? "7" : "6"});
    EventDelays.fill(30);
    EventDelays[dcNext] = c.NextTicks;
    auto v = View("Many");
    v->First();
    ASSERT_FALSE(v->Eof());
    int nexts = 0;
    while (!v->Eof() && nexts < 2000) {
      v->Next();
      ++nexts;
    }
    EXPECT_EQ(ZefaDataSystem->LastFailure, c.Failure);
    EXPECT_NE(ZefaDataSystem->LastError.find(c.Says), std::string::npos) << ZefaDataSystem->LastError;
    EXPECT_EQ(v->Connection()->Ahead.Pending(), 0);
    EXPECT_LT(nexts, 1500);
    if (c.Failure == dfRefused) {
      EXPECT_GT(nexts, 1);
    }
    v->AfterReport();
    EXPECT_EQ(ZefaDataSystem->ControlCount, 0);
    kill(h.Pid(), SIGKILL);
    h.Stop();
  }
}

// ---- Listings, versions, duplicates --------------------------------------------------------------

TEST_F(DataCommTest, ListingsFollowVersionVisibilityAndDuplicates) {
  OrdersHost({}, "Shared");
  OrdersHost({}, "Shared");
  OrdersHost({"--version", "30002", "--visibility", "1"}, "Old");
  OrdersHost({"--visibility", "1"}, "Hidden");
  OrdersHost({"--design-time"}, "Design");
  for (const bool developer : {false, true}) {
    SCOPED_TRACE(developer ? "developer" : "user");
    DeveloperZefa = developer;
    ZefaDataSystem->UpdateConnections();
    EXPECT_EQ(ZefaDataSystem->ControlCount, 0);
    auto names = [](TStringList* l) {
      std::vector<std::string> r;
      for (int i = 0; i < l->Count(); ++i) r.push_back(l->Get(i));
      return r;
    };
    std::vector<std::string> runtime = {"Old", "Shared", "Shared"};
    if (developer) runtime = {"Hidden", "Old", "Shared", "Shared"};
    EXPECT_EQ(names(ZefaDataSystem->RuntimeConnections), runtime);
    EXPECT_EQ(names(ZefaDataSystem->DesignConnections), std::vector<std::string>{"Design"});
    EXPECT_FALSE(ZefaDataSystem->IsUniqueConnection("shared"));
    EXPECT_TRUE(ZefaDataSystem->IsUniqueConnection("Old"));
    EXPECT_TRUE(ZefaDataSystem->IsUniqueConnection("Nobody"));
  }
  // A view made from a listed connection has a field per column.
  auto pm = MakeOwned<TZefaProjectManager>(nullptr);
  auto* old = dynamic_cast<TZefaDataConnection*>(
      ZefaDataSystem->RuntimeConnections->GetObject(ZefaDataSystem->RuntimeConnections->IndexOf("Old")));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->Version, 30002);
  TZefaDataView* made = CreateDataView(pm.get(), old);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->GetConnectionName(), "Old");
  EXPECT_EQ(made->ChildCount(), 9);

  // A view of a duplicated name refuses to open.
  auto v = MakeOwned<TZefaDataView>(nullptr);
  v->SetConnectionName("Shared");
  v->Open();
  EXPECT_FALSE(v->Opened);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Error!  Duplicate data connections found with name \"Shared\".  Aborting report.");
}

TEST_F(DataCommTest, ADesignTimeHostAcknowledgingLateIsConnected) {
  EventDelays[dcAcknowledge] = 60;
  OrdersHost({"--design-time", "--ack-after-ms", "3000"}, "Late");
  auto rec = MakeOwned<TZefaDataConnection>();
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(ZefaDataSystem->Connect("Late", rec.get()));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2900));
  EXPECT_FALSE(rec->Runtime);
  EXPECT_EQ(rec->Version, DataProtocolVersion);
  ASSERT_TRUE(rec->DataEvent);
  EXPECT_TRUE(ZefaDataSystem->CallCommand(dcOpen, rec.get()));
  ZefaDataSystem->Disconnect(rec.get());
}

// ---- Hosts that fail --------------------------------------------------------------------------------

TEST_F(DataCommTest, ASilentHostFailsTheCommandAfterItsTicksWithoutADialog) {
  OrdersHost({"--never-answer"});
  auto rec = MakeOwned<TZefaDataConnection>();
  ASSERT_TRUE(ZefaDataSystem->Connect("Orders", rec.get()));
  EventDelays[dcFirst] = 20;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(ZefaDataSystem->CallCommand(dcFirst, rec.get()));
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::milliseconds(6000));
  EXPECT_TRUE(boxes.empty());
  // The host counts as broken: the abort path does not wait again (it
  // fails as a host that did not answer before, without sending).
  EXPECT_FALSE(ZefaDataSystem->CallCommand(dcRestore, rec.get()));
  EXPECT_NE(ZefaDataSystem->LastError.find("did not answer an earlier request"), std::string::npos)
      << ZefaDataSystem->LastError;
  ZefaDataSystem->Disconnect(rec.get());
}

TEST_F(DataCommTest, AnErrorSignalCountsAsATickAndNeverEndsTheWait) {
  OrdersHost({"--error-every", "1", "--delay-ms", "20"});
  auto v = View("Orders");
  EXPECT_EQ(Rows(v.get()).size(), 5u);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DataCommTest, TheCallbacksTickAndMayGiveUp) {
  OrdersHost({"--never-answer"});
  auto rec = MakeOwned<TZefaDataConnection>();
  ASSERT_TRUE(ZefaDataSystem->Connect("Orders", rec.get()));
  LargeTimeouts[dcNext] = 2;
  std::vector<std::string> calls;
  ZefaDataSystem->OnProgress = [&](TObject*, int32_t Tick, int32_t Max, int Cmd, const std::string& Name, bool Flag,
                                   uint8_t& Action) {
    calls.push_back("P" + std::to_string(Tick) + "/" + std::to_string(Max) + (Flag ? "F" : "") + Name +
                    std::to_string(Cmd));
  };
  ZefaDataSystem->OnTimeoutWarning = [&](TObject*, int32_t Tick, int32_t, int, const std::string&, bool Flag,
                                         uint8_t& Action) {
    // Appended, not "literal" + string: GCC 12 warns falsely on that at -O3.
    calls.push_back(std::string("W").append(std::to_string(Tick)).append(Flag ? "F" : ""));
    if (Tick == 3) Action = 1;
  };
  EXPECT_FALSE(ZefaDataSystem->CallCommand(dcNext, rec.get()));
  EXPECT_EQ(calls, (std::vector<std::string>{"P1/30FOrders2", "P2/30Orders2", "W2F", "P3/30Orders2", "W3",
                                             "P-1/0Orders2", "W-1"}));
}

TEST_F(DataCommTest, AHostExitingMidReplyLeavesTheClientUsable) {
  HostProcess& dying = OrdersHost({"--crash-after", "2"});
  auto v = View("Orders");  // open, columns, restore: the host answers twice, then dies
  EventDelays.fill(10);
  v->First();
  EXPECT_TRUE(v->Eof());
  for (int i = 0; i < 100 && !dying.Exited(); ++i) usleep(20000);
  EXPECT_TRUE(dying.Exited());
  v->AfterReport();
  // Another host of that name serves the same client.
  OrdersHost();
  EventDelays.fill(30);
  EXPECT_EQ(Rows(v.get()).size(), 5u);
}

TEST_F(DataCommTest, RandomReplyBytesFailCommandsCleanly) {
  OrdersHost({"--garbage"});
  auto rec = MakeOwned<TZefaDataConnection>();
  ASSERT_TRUE(ZefaDataSystem->Connect("Orders", rec.get()));
  auto v = MakeOwned<TZefaDataView>(nullptr);
  v->SetConnectionName("Orders");
  v->Connection()->Assign(*rec);
  for (int i = 0; i < 200; ++i) {
    // Whatever comes back is read inside the block or refused.
    if (ZefaDataSystem->CallCommand(1 + i % 10, rec.get())) {
      try {
        ZefaDataSystem->ReadByte();
        ZefaDataSystem->ReadSpan(ZefaDataSystem->ReadInt32());
      } catch (const EDataReply&) {
      }
    }
  }
  // Through a view the damage is named before the report ends.
  for (int i = 0; i < 20; ++i) {
    v->AfterReport();
    v->Open();
    v->First();
    EXPECT_TRUE(v->Eof());
  }
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("Data connection \"Orders\": its host's reply cannot be read"), std::string::npos);
  ZefaDataSystem->Disconnect(rec.get());
}

// ---- In process --------------------------------------------------------------------------------------

TEST_F(DataCommTest, AHostObjectInThisProcessServesTheSameWay) {
  auto host = MakeOwned<MemoryHost>("Local");
  auto v = View("local");  // the in-process lookup ignores case
  ASSERT_EQ(v->ChildCount(), 3);
  EXPECT_EQ(v->Connection()->DataEvent, nullptr);
  auto rows = Rows(v.get());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["n"], "0");
  EXPECT_EQ(rows[0]["pic"], Hex(std::vector<uint8_t>{0, 7, 14}.data(), 3));
  EXPECT_EQ(rows[3]["name"], "same");
  EXPECT_EQ(rows[3]["pic"], "null");

  auto filter = MakeOwned<TStringList>();
  for (const char* s : {"name", "=", "same", ""}) filter->Add(s);
  v->SetFilter(filter.get());
  rows = Rows(v.get());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["n"], "2");
  filter->Clear();
  for (const char* s : {"name", "=", "nobody", ""}) filter->Add(s);
  v->SetFilter(filter.get());
  EXPECT_TRUE(Rows(v.get()).empty());

  auto sort = MakeOwned<TStringList>();
  sort->Add("n");
  sort->Add("");
  filter->Clear();
  filter->Add("");
  v->SetFilter(filter.get());
  v->SetSort(sort.get());
  EXPECT_EQ(Rows(v.get()).front()["n"], "3");
  // Acknowledge is never served in process.
  EXPECT_FALSE(ZefaDataSystem->CallCommand(dcAcknowledge, v->Connection()));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DataCommTest, AMismatchedFieldTypeReachesTheUser) {
  auto host = MakeOwned<MemoryHost>("Local");
  auto v = View("Local");
  auto* f = Field(v.get(), "name");
  v->Close();
  // The column is a string; the component now says integer.
  auto* wrong = Create<TZefaIntegerField>(v.get());
  wrong->SetParent(v.get());
  wrong->SetFieldName("name");
  f->free();
  v->AfterReport();
  try {
    v->Open();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Field V:name.  Datatype expected: dtInteger  Datatype found: dtString");
  }
}

// ---- Control -----------------------------------------------------------------------------------------

TEST_F(DataCommTest, ControlIsCountedAndNeverUnderflows) {
  auto otherGains = [] {
    const pid_t p = fork();
    if (p == 0) _exit(zp::WaitForAny({zp::CreateNamedMutex("ZEFACONTROLER")}, 200) == 0 ? 0 : 1);
    int status = 0;
    waitpid(p, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(ZefaDataSystem->GainControl());
  ASSERT_TRUE(ZefaDataSystem->GainControl());
  ZefaDataSystem->ReleaseControl();
  EXPECT_FALSE(otherGains());
  ZefaDataSystem->ReleaseControl();
  EXPECT_TRUE(otherGains());
  EXPECT_THROW(ZefaDataSystem->ReleaseControl(), EPrintwick);
  EXPECT_EQ(ZefaDataSystem->ControlCount, 0);
  // The next pair still lets the mutex go.
  ASSERT_TRUE(ZefaDataSystem->GainControl());
  ZefaDataSystem->ReleaseControl();
  EXPECT_TRUE(otherGains());
}

TEST_F(DataCommTest, SettingsKeepTheirDefaultsUnlessValid) {
  const fs::path file = fs::temp_directory_path() / ("zf-dcs-settings-" + std::to_string(getpid()));
  zp::SettingsStore store(file.string());
  const std::pair<const char*, int> cases[] = {{"20", 20}, {"0", 0}, {"65535", 65535}, {"65536", 600},
                                               {"-1", 600}, {"abc", 600}, {"", 600},     {" 5", 600}};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    store.WriteString(kDataConnectionKey, "TimeoutFirst", text);
    store.WriteString(kDataConnectionKey, "WarnAcknowledge", text);
    LoadDataConnectionSettings(store);
    EXPECT_EQ(EventDelays[dcFirst], expected);
    EXPECT_EQ(LargeTimeouts[dcAcknowledge], expected == 600 ? 50 : expected);
    EXPECT_EQ(EventDelays[dcNext], 600);
  }
  fs::remove(file);
}

// Records the data events that reach it; serves "Plugged" itself.
struct DataPlugIn : TZefaMasterProjectEditor, IZefaDataEvents {
  std::vector<std::string> log;
  TZefaHostConnection* serve = nullptr;
  void BeforeConnect(TZefaDataConnection* C) override {
    log.push_back("BeforeConnect");
    if (C->Name == "Plugged") C->Connection = serve;
  }
  void AfterDisconnect(TZefaDataConnection*) override { log.push_back("AfterDisconnect"); }
  void AfterConnect(TZefaDataConnection*) override { log.push_back("AfterConnect"); }
  void ControlGained(TZefaDataSystem*) override { log.push_back("ControlGained"); }
  void ControlReleased(TZefaDataSystem*) override { log.push_back("ControlReleased"); }
  void BeforeCommand(TZefaDataSystem*, TZefaCommandInfo* Info) override {
    log.push_back("BeforeCommand" + std::to_string(Info->Command));
    Info->Handled = Info->Command == dcEof;
  }
  void AfterCommand(TZefaDataSystem*, TZefaCommandInfo* Info) override {
    log.push_back("AfterCommand" + std::to_string(Info->Command));
  }
};

// A plug-in registered with the data event handler while the scope lasts.
struct PlugInScope {
  TZefaDataEventHandler* handler = Create<TZefaDataEventHandler>();
  DataPlugIn* plugIn = Create<DataPlugIn>();
  TZefaDataEventHandler* was = DataEventHandler;
  PlugInScope() {
    handler->AddRef();
    plugIn->AddRef();
    handler->AddEditor(plugIn);
    DataEventHandler = handler;
  }
  ~PlugInScope() {
    DataEventHandler = was;
    plugIn->Release();
    handler->Release();
  }
};

TEST_F(DataCommTest, DataEventsReachThePlugIns) {
  auto host = MakeOwned<MemoryHost>("Other");
  PlugInScope scope;
  DataPlugIn* plugIn = scope.plugIn;
  plugIn->serve = host.get();

  ASSERT_TRUE(ZefaDataSystem->GainControl());
  ASSERT_TRUE(ZefaDataSystem->GainControl());
  ZefaDataSystem->ReleaseControl();
  ZefaDataSystem->ReleaseControl();
  auto rec = MakeOwned<TZefaDataConnection>();
  ASSERT_TRUE(ZefaDataSystem->Connect("Plugged", rec.get()));
  EXPECT_EQ(rec->Connection, host.get());
  EXPECT_TRUE(ZefaDataSystem->CallCommand(dcEof, rec.get()));  // answered by the plug-in
  EXPECT_TRUE(ZefaDataSystem->CallCommand(dcOpen, rec.get()));  // served by the object
  ZefaDataSystem->Disconnect(rec.get());
  EXPECT_EQ(plugIn->log, (std::vector<std::string>{"ControlGained", "ControlReleased", "BeforeConnect", "AfterConnect",
                                                   "BeforeCommand3", "AfterCommand3", "BeforeCommand9",
                                                   "AfterCommand9", "AfterDisconnect"}));
}

TEST_F(DataCommTest, APlugInListeningToCommandsSeesANextPerRow) {
  Host({"--conn", "Many=" + Database() + ":SELECT * FROM many"});
  auto v = View("Many");
  TZefaDataField* id = Field(v.get(), "id");
  // Rows in blocks until a plug-in comes in the middle of the walk.
  v->First();
  v->Next();
  ASSERT_GT(v->Connection()->Ahead.Pending(), 0);
  PlugInScope scope;
  DataPlugIn* plugIn = scope.plugIn;
  // The rows waiting go back to the host; from here every row is a Next.
  v->Next();
  EXPECT_EQ(id->AsString(), "3");
  int rows = 1;
  while (!v->Eof()) {
    v->Next();
    rows += v->Eof() ? 0 : 1;
  }
  EXPECT_EQ(rows, 1500 - 2);
  ASSERT_GE(plugIn->log.size(), 4u);
  EXPECT_EQ(plugIn->log[0], "BeforeCommand13");
  EXPECT_EQ(plugIn->log[2], "BeforeCommand2");
  // One Next per row, and the one that found the end.
  EXPECT_EQ(std::count(plugIn->log.begin(), plugIn->log.end(), "BeforeCommand2"), rows + 1);
  EXPECT_EQ(std::count(plugIn->log.begin(), plugIn->log.end(), "BeforeCommand12"), 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  v->AfterReport();
}

// ---- Report runs --------------------------------------------------------------------------------------

// Prints every row of its view's "name" field into a log.
struct TDrainView : TZefaComponent {
  ZF_CLASS(TDrainView)
 public:
  using TZefaComponent::TZefaComponent;
  TZefaBaseDataView* view = nullptr;
  std::vector<std::string>* log = nullptr;
  int* controlSeen = nullptr;
  void Print(TBaseReport*) override {
    view->First();
    if (controlSeen && ZefaDataSystem) *controlSeen = ZefaDataSystem->ControlCount;
    for (int guard = 0; !view->Eof() && guard < 100; ++guard) {
      log->push_back(view->FieldByName("name")->AsString());
      view->Next();
    }
  }
};
ZF_DEFINE_CLASS(TDrainView, TZefaComponent, "data_comm_test")

struct ReportRun {
  TOwned<TZefaProjectManager> pm{Create<TZefaProjectManager>(nullptr)};
  TZefaReport* report = nullptr;
  TZefaDataView* view = nullptr;
  std::vector<std::string> log;
  int control = -1;
  explicit ReportRun(const std::string& Connection) {
    pm->SetName("P");
    report = pm->NewReport();
    view = dynamic_cast<TZefaDataView*>(pm->NewDataObject(TZefaDataView::StaticClass()));
    view->SetConnectionName(Connection);
    auto* f = Create<TZefaStringField>(view);
    f->SetParent(view);
    f->SetFieldName("name");
    auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
    auto* d = Create<TDrainView>(page);
    d->SetParent(page);
    d->view = view;
    d->log = &log;
    d->controlSeen = &control;
  }
  std::string error;
  // The status label of the run's engine, when set.
  TPKStatusLabel* label = nullptr;
  // Runs into a snapshot in memory; false when the run ended by an abort or
  // an error (its message in error).
  bool Run() {
    TOwned<TMemoryStream> stream(Create<TMemoryStream>());
    TOwned<TReportFiler> filer(Create<TReportFiler>(nullptr));
    filer->StreamMode = smUser;
    filer->SetStream(stream.get());
    if (label) filer->SetStatusLabel(label);
    try {
      report->Run(filer.get());
    } catch (const EAbort&) {
      return false;
    } catch (const EDataConnection& e) {
      error = e.what();
      return false;
    }
    return !filer->Aborted();
  }
};

// Holds the clients' controller in another process until killed.
struct ControllerHolder {
  pid_t pid = 0;
  ControllerHolder() {
    zp::NamedHandle ready = zp::CreateNamedEvent("HolderReady");
    pid = fork();
    if (pid == 0) {
      if (zp::WaitForAny({zp::CreateNamedMutex("ZEFACONTROLER")}, 5000) == 0) zp::SetEvent(zp::CreateNamedEvent("HolderReady"));
      pause();
      _exit(0);
    }
    EXPECT_EQ(zp::WaitForAny({ready}, 10000), 0);
    zp::CloseNamedObject(ready);
  }
  void Kill() {
    if (!pid) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
  }
  ~ControllerHolder() { Kill(); }
};

// A status label that records what the run shows, and can act on it.
struct TTestLabel : TPKStatusLabel {
  using TPKStatusLabel::TPKStatusLabel;
  std::string caption;
  std::function<void(const std::string&)> onCaption;
  std::string Caption() const override { return caption; }
  void SetCaption(const std::string& Value) override {
    caption = Value;
    if (onCaption) onCaption(Value);
  }
};

TEST_F(DataCommTest, OnlyRunsReadingAHostOfAnotherProcessWaitForTheController) {
  auto local = MakeOwned<MemoryHost>("Local");
  OrdersHost();
  // A wait well above what a run of four rows takes on a loaded machine.
  ZefaDataSystem->ControlWaitMs = 4000;
  {
    // Served in this process: no control taken, none waited for (a run that
    // asked for it would fail here, as the holder keeps it all along).
    ControllerHolder holder;
    ReportRun run("Local");
    EXPECT_TRUE(run.Run()) << run.error;
    EXPECT_EQ(run.log, (std::vector<std::string>{"row0", "row1", "same", "same"}));
    EXPECT_EQ(run.control, 0);
    // A host of another process: the run waits, then names the holder.
    ReportRun waiting("Orders");
    EXPECT_FALSE(waiting.Run());
    EXPECT_TRUE(waiting.log.empty());
    EXPECT_EQ(waiting.error.rfind("Another report is using the data connections (process " +
                                      std::to_string(holder.pid) + " holds them); gave up after ",
                                  0),
              0u)
        << waiting.error;
    EXPECT_EQ(ZefaDataSystem->ControlCount, 0);
    // Stopped, the holder is said to be.
    kill(holder.pid, SIGSTOP);
    ReportRun stopped("Orders");
    EXPECT_FALSE(stopped.Run());
    EXPECT_NE(stopped.error.find("process " + std::to_string(holder.pid) + " holds them and is stopped"),
              std::string::npos);
    // Killed while holding it: the next run takes it over and prints.
    holder.Kill();
    ReportRun again("Orders");
    EXPECT_TRUE(again.Run());
    EXPECT_EQ(again.log.size(), 5u);
    EXPECT_EQ(again.control, 1);  // held while the view is connected
    EXPECT_EQ(ZefaDataSystem->ControlCount, 0);
  }
  {
    // With a status form the run waits past the limit, saying so; here the
    // holder goes away while it waits, and the run prints.
    ControllerHolder holder;
    auto* label = Create<TTestLabel>(nullptr);
    TOwned<TTestLabel> ownLabel(label);
    int waits = 0;
    label->onCaption = [&](const std::string& Text) {
      if (Text.rfind("Waiting for another report", 0) == 0 && ++waits == 25) holder.Kill();
    };
    ReportRun run("Orders");
    run.label = label;
    EXPECT_TRUE(run.Run()) << run.error;
    EXPECT_GE(waits, 25);
    EXPECT_EQ(run.log.size(), 5u);
    // Cancel on the form ends the wait and the run, silently.
    ControllerHolder other;
    ReportRun cancelled("Orders");
    cancelled.label = label;
    label->onCaption = [&](const std::string& Text) {
      if (Text.rfind("Waiting for another report", 0) == 0)
        if (auto* pm = cancelled.pm.get(); pm && pm->BaseReport) pm->BaseReport->Abort();
    };
    EXPECT_FALSE(cancelled.Run());
    EXPECT_TRUE(cancelled.error.empty());
    EXPECT_EQ(ZefaDataSystem->ControlCount, 0);
  }
  {
    // A view that cannot open aborts the run; control is given back.
    ReportRun run("Nobody");
    EventDelays[dcAcknowledge] = 2;
    EXPECT_FALSE(run.Run());
    EXPECT_TRUE(run.log.empty());
    EXPECT_EQ(ZefaDataSystem->ControlCount, 0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Error!  Could not open data connection \"Nobody\".  Aborting report.");
  }
}

// ---- Hostile clients and damaged blocks ------------------------------------------------------------------

// Writes a raw request into the shared block and sends it: false with the
// data system's message when it failed.
bool RawRequest(TZefaDataConnection* Rec, const std::vector<int32_t>& Words) {
  ZefaDataSystem->StartData(Rec);
  for (int32_t w : Words) ZefaDataSystem->WriteInt32(w);
  return ZefaDataSystem->CallCommand(0, Rec);
}

TEST_F(DataCommTest, AHostAnswersRequestsItCannotServeWithAnError) {
  HostProcess& host = OrdersHost();
  auto rec = MakeOwned<TZefaDataConnection>();
  ASSERT_TRUE(ZefaDataSystem->Connect("Orders", rec.get()));
  EXPECT_EQ(rec->AppHandle, host.Pid());
  const auto t0 = std::chrono::steady_clock::now();
  // Rows before the columns, twenty of them; unknown commands; a filter
  // whose strings run past the block.
  std::vector<std::vector<int32_t>> requests = {{dcFirst}, {dcNext}, {12}, {dcSetFilter, 0x7fffffff}};
  for (int i = 0; i < 20; ++i) requests.push_back({dcGetRow});
  for (const auto& r : requests) {
    SCOPED_TRACE(r[0]);
    EXPECT_FALSE(RawRequest(rec.get(), r));
    EXPECT_EQ(ZefaDataSystem->LastFailure, dfRefused);
    EXPECT_NE(ZefaDataSystem->LastError.find("Data connection \"Orders\": its host refused the request ("),
              std::string::npos)
        << ZefaDataSystem->LastError;
  }
  EXPECT_NE(ZefaDataSystem->LastError.find("was asked for a row before its columns"), std::string::npos);
  // Answered at once, not after a time-out; and the host lives on.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_FALSE(host.Exited());
  ZefaDataSystem->Disconnect(rec.get());
  auto v = View("Orders");
  EXPECT_EQ(Rows(v.get()).size(), 5u);
}

TEST_F(DataCommTest, ABlockCutShortIsAnErrorOnBothSides) {
  HostProcess& host = OrdersHost({"--cut-block", "3"});
  auto v = View("Orders");  // open, columns, restore
  auto cut = [] {
    const int fd = shm_open(zp::SystemObjectName("ZEFABUFFER").c_str(), O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    close(fd);
  };
  // The host cut it while it wrote its fourth reply: the reply is refused.
  auto rec = MakeOwned<TZefaDataConnection>();
  ASSERT_TRUE(ZefaDataSystem->Connect("Orders", rec.get()));
  EXPECT_FALSE(ZefaDataSystem->CallCommand(dcOpen, rec.get()));
  EXPECT_NE(ZefaDataSystem->LastError.find("cut short by another process"), std::string::npos)
      << ZefaDataSystem->LastError;
  EXPECT_FALSE(host.Exited());
  // Cut by a third process before a request: the client refuses to use it,
  // grows it back, and the next exchange works.
  cut();
  EXPECT_FALSE(ZefaDataSystem->CallCommand(dcOpen, rec.get()));
  EXPECT_EQ(ZefaDataSystem->LastFailure, dfDamaged);
  EXPECT_TRUE(ZefaDataSystem->CallCommand(dcOpen, rec.get()));
  EXPECT_TRUE(ZefaDataSystem->CallCommand(dcGetCols, rec.get()));
  EXPECT_TRUE(ZefaDataSystem->CallCommand(dcFirst, rec.get()));
  // Cut while the reply is being read: zeros, then an error, no signal.
  cut();
  EXPECT_EQ(ZefaDataSystem->ReadByte(), 0);
  EXPECT_THROW(ZefaDataSystem->CheckBlock(), EDataReply);
  EXPECT_NO_THROW(ZefaDataSystem->CheckBlock());
  ZefaDataSystem->Disconnect(rec.get());
  EXPECT_EQ(Rows(v.get()).size(), 5u);
}

TEST_F(DataCommTest, AHostWhoseHubLockIsHeldForeverStillEndsOnSigterm) {
  HostProcess& host = OrdersHost();
  // A lock word naming a thread that lives and never lets go: this one.
  const std::string hub = "/" + zp::NamedObjectPrefix() + "hub";
  const int fd = shm_open(hub.c_str(), O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(p, MAP_FAILED);
  const int32_t self = static_cast<int32_t>(getpid());
  std::memcpy(static_cast<char*>(p) + 8, &self, 4);
  usleep(300000);  // the host is in its lock wait by now
  const auto t0 = std::chrono::steady_clock::now();
  const int status = host.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_TRUE(WIFEXITED(status));
  const int32_t none = 0;
  std::memcpy(static_cast<char*>(p) + 8, &none, 4);
  munmap(p, 4096);
}

// A lock word naming a live thread of another process that never lets go:
// a command fails at once (its request cannot reach the host) and a new
// client's connect fails too, each saying who holds the hub; never a wait
// of the lock's time-out per tick. The bound only guards against that wait.
TEST_F(DataCommTest, AForeignLiveHubLockFailsCommandsNamingItsHolder) {
  OrdersHost();
  auto rec = MakeOwned<TZefaDataConnection>();
  ASSERT_TRUE(ZefaDataSystem->Connect("Orders", rec.get())) << ZefaDataSystem->LastError;
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    pause();
    _exit(0);
  }
  const std::string hub = "/" + zp::NamedObjectPrefix() + "hub";
  const int fd = shm_open(hub.c_str(), O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(p, MAP_FAILED);
  const int32_t word = static_cast<int32_t>(holder);
  std::memcpy(static_cast<char*>(p) + 8, &word, 4);
  const std::string named = "held by process " + std::to_string(holder);
  EventDelays.fill(600);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(ZefaDataSystem->CallCommand(dcOpen, rec.get()));
  EXPECT_EQ(ZefaDataSystem->LastFailure, dfHubHeld);
  EXPECT_NE(ZefaDataSystem->LastError.find(named), std::string::npos) << ZefaDataSystem->LastError;
  ZefaDataSystem->Disconnect(rec.get());
  auto other = MakeOwned<TZefaDataConnection>();
  EXPECT_FALSE(ZefaDataSystem->Connect("Orders", other.get()));
  EXPECT_EQ(ZefaDataSystem->LastFailure, dfHubHeld);
  EXPECT_NE(ZefaDataSystem->LastError.find(named), std::string::npos) << ZefaDataSystem->LastError;
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(40));
  const int32_t none = 0;
  std::memcpy(static_cast<char*>(p) + 8, &none, 4);
  munmap(p, 4096);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// A stop request of the process (a host's SIGTERM) ends the wait for a host
// that does not answer, as stopped rather than timed out.
TEST_F(DataCommTest, AStopRequestEndsTheWaitForAStoppedHost) {
  HostProcess& host = OrdersHost();
  auto rec = MakeOwned<TZefaDataConnection>();
  ASSERT_TRUE(ZefaDataSystem->Connect("Orders", rec.get())) << ZefaDataSystem->LastError;
  kill(host.Pid(), SIGSTOP);
  EventDelays.fill(600);
  RequestJobAbort();
  EXPECT_FALSE(ZefaDataSystem->CallCommand(dcOpen, rec.get()));
  ClearJobAbortRequest();
  EXPECT_EQ(ZefaDataSystem->LastFailure, dfCancelled);
  EXPECT_EQ(ZefaDataSystem->LastError, "Data connection \"Orders\": the wait for its host was stopped.");
  kill(host.Pid(), SIGCONT);
  ZefaDataSystem->Disconnect(rec.get());
}

// ---- What a failure says -------------------------------------------------------------------------------

TEST_F(DataCommTest, AFailingHostIsNamedWithTheCause) {
  {
    // Killed while it should answer: noticed within seconds, not at the time-out.
    HostProcess& host = OrdersHost({"--never-answer"});
    auto rec = MakeOwned<TZefaDataConnection>();
    ASSERT_TRUE(ZefaDataSystem->Connect("Orders", rec.get()));
    EventDelays[dcFirst] = 600;
    const pid_t pid = host.Pid();
    kill(pid, SIGKILL);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(ZefaDataSystem->CallCommand(dcFirst, rec.get()));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(ZefaDataSystem->LastFailure, dfGone);
    EXPECT_EQ(ZefaDataSystem->LastError,
              "Data connection \"Orders\": its host (process " + std::to_string(pid) + ") has ended.");
    ZefaDataSystem->Disconnect(rec.get());
  }
  {
    // Stopped: it does not answer, and the message says it is stopped.
    // The new host may still be taking over what the killed one left, on a
    // loaded machine: its connection is tried for up to ten seconds.
    HostProcess& host = OrdersHost();
    auto rec = MakeOwned<TZefaDataConnection>();
    ASSERT_TRUE(ZefaDataSystem->Connect("Orders", rec.get())) << ZefaDataSystem->LastError;
    kill(host.Pid(), SIGSTOP);
    EventDelays[dcOpen] = 15;
    EXPECT_FALSE(ZefaDataSystem->CallCommand(dcOpen, rec.get()));
    EXPECT_EQ(ZefaDataSystem->LastError, "Data connection \"Orders\": its host did not answer \"Open\" within 2 seconds; its process " +
                                             std::to_string(host.Pid()) + " is stopped.");
    kill(host.Pid(), SIGCONT);
    ZefaDataSystem->Disconnect(rec.get());
    host.Stop();
  }
  {
    // In a report run the message ends the run.
    EventDelays.fill(30);
    HostProcess& host = OrdersHost({"--crash-after", "3"});
    ReportRun run("Orders");
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(run.error, "Data connection \"Orders\": its host (process " + std::to_string(host.Pid()) + ") has ended.");
    EXPECT_EQ(ZefaDataSystem->ControlCount, 0);
  }
}

TEST_F(DataCommTest, WithoutADataSystemViewsCannotOpenAndRunsGoOn) {
  ZefaDataSystem->free();
  ZefaDataSystem = nullptr;
  auto host = MakeOwned<MemoryHost>("Local");
  ReportRun run("Local");
  EXPECT_FALSE(run.Run());
  EXPECT_EQ(run.control, -1);  // no data system to count
  EXPECT_TRUE(run.log.empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Error!  Could not open data connection \"Local\".  Aborting report.");
}

TEST_F(DataCommTest, AReportOnAHostAnsweringRandomBytesEndsWithAMessage) {
  OrdersHost({"--garbage"});
  // Damage shows at the first reply that is read: some seeds need a few runs.
  bool damaged = false;
  for (int i = 0; i < 20 && !damaged; ++i) {
    ReportRun run("Orders");
    const bool printed = run.Run();
    EXPECT_EQ(ZefaDataSystem->ControlCount, 0);
    if (run.error.rfind("Data connection \"Orders\": its host's reply cannot be read", 0) == 0) {
      damaged = true;
      EXPECT_FALSE(printed);
    }
  }
  EXPECT_TRUE(damaged);
}

// ---- The block as another program reads it ----------------------------------------------------------

TEST_F(DataCommTest, ACapturedBlockDecodesWithAnIndependentReader) {
  auto host = MakeOwned<MemoryHost>("Local");
  auto rec = MakeOwned<TZefaDataConnection>();
  ASSERT_TRUE(ZefaDataSystem->Connect("Local", rec.get()));
  const fs::path dir = fs::temp_directory_path();
  auto capture = [&](int Command, const std::string& File) {
    ASSERT_TRUE(ZefaDataSystem->CallCommand(Command, rec.get()));
    std::ofstream(dir / File, std::ios::binary)
        .write(reinterpret_cast<const char*>(ZefaDataSystem->MainBlock), kDataBlockSize);
  };
  capture(dcOpen, "zf-dcs-open.bin");
  capture(dcGetCols, "zf-dcs-cols.bin");
  capture(dcFirst, "zf-dcs-row.bin");
  const std::string script = std::string(ZF_SOURCE_DIR) + "/runtime/data/tests/data/decode_block.py";
  EXPECT_EQ(Shell("python3 '" + script + "' cols '" + (dir / "zf-dcs-cols.bin").string() + "'"),
            "n dtInteger\nname dtString\npic dtBlob\n");
  EXPECT_EQ(Shell("python3 '" + script + "' row '" + (dir / "zf-dcs-row.bin").string() + "' i s b"),
            "0\nrow0\n00070e\n");
  ZefaDataSystem->Disconnect(rec.get());
}

}  // namespace
