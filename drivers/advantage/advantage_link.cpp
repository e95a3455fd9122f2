/*
 * Presents a folder of table files as a database by way of an in-memory SQLite session. The link
 * builds a connection from its data source and options and passes statements to the session, which
 * calls back to find the file behind a table name: a .dbf file is declared through the DBF module,
 * an .adt file is attached. Data sets report opening and closing, so that attached files in use
 * are not dropped to make room. Connections are found by name in a process-wide registry, which
 * StartAdvantageUnit must create first. The dialog model converts between its fields and the
 * link's settings.
 */
#include "drivers/advantage/advantage_link.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "drivers/access/connection_string.h"
#include "drivers/access/dbf_table.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/data/links/link_registration.h"

namespace zefa {

namespace {

// The naming lock guards the counter and the registry of connections.
struct TNaming {
  std::mutex lock;
  // Only ever goes up, so a name is not given out twice.
  int counter = 0;
  // The pointers are not owned; each connection removes its own entry when it is destroyed.
  std::map<std::string, TAdsConnection*> connections;
};

TNaming* gNaming = nullptr;

TNaming& Naming() {
  if (!gNaming) throw Exception("The Advantage driver is not initialised.");
  return *gNaming;
}

// Equals SQLite's default limit on attached databases, so a larger value would make attach fail.
constexpr int kMaxAttached = 10;

// Doubles the quote character inside the text: O'Brien with ' becomes 'O''Brien'.
std::string Quote(const std::string& s, char q) {
  std::string out(1, q);
  for (char c : s) {
    if (c == q) out += q;
    out += c;
  }
  return out + q;
}

class TAdsQuery : public TSqliteDataSet {
 public:
  // Keeps the connection's name and not a reference, because the data set may outlive it. Find
  // then returns null and there is no hold to give back.
  TAdsQuery(TAdsConnection& Connection, TSqlStatement Statement, std::string Pasted)
      : TSqliteDataSet(Connection.Session(), std::move(Statement), std::move(Pasted)), name_(Connection.Name()) {
    OnState = [this](TSqliteDataSet& ds, bool opened) {
      if (TAdsConnection* c = TAdsConnection::Find(name_)) c->Hold(ds.Schemas(), opened ? 1 : -1);
    };
  }
  // The closing has to happen here: OnState reads name_, which is already gone when the base
  // destructor runs.
  ~TAdsQuery() override { CloseOnDestroy(); }

 private:
  std::string name_;
};

}  // namespace

TAdsConnection::TAdsConnection() {
  TNaming& n = Naming();
  std::lock_guard<std::mutex> guard(n.lock);
  name_ = "AdsConnection" + std::to_string(++n.counter);
  n.connections[name_] = this;
}

TAdsConnection::~TAdsConnection() {
  session_.Close();
  // Naming() would throw once the registry is gone, and a destructor must not, so the pointer is
  // tested directly.
  if (!gNaming) return;
  std::lock_guard<std::mutex> guard(gNaming->lock);
  gNaming->connections.erase(name_);
}

TAdsConnection* TAdsConnection::Find(const std::string& Name) {
  TNaming& n = Naming();
  std::lock_guard<std::mutex> guard(n.lock);
  const auto it = n.connections.find(Name);
  return it == n.connections.end() ? nullptr : it->second;
}

int TAdsConnection::LastNumber() {
  TNaming& n = Naming();
  std::lock_guard<std::mutex> guard(n.lock);
  return n.counter;
}

void TAdsConnection::Connect() {
  std::error_code ec;
  if (!std::filesystem::is_directory(ConnectPath, ec))
    throw EAccessError("The connection path \"" + ConnectPath + "\" is not a folder.");
  // The module needs the handle of an open session, so Open comes first.
  session_.Open(":memory:", true);
  RegisterDbfModule(session_.Handle());
  session_.Resolve = [this](const std::string& Table) { return Resolve(Table); };
}

std::string TAdsConnection::FileFor(const std::string& Table, const char* Ext) const {
  // The table's file, its name compared without case (tables are named in
  // SQL without regard to case).
  std::error_code ec;
  // A folder that cannot be opened gives no entries, and the empty result means no such table. If
  // two names differ only in case, the first one met is taken.
  for (const auto& entry : std::filesystem::directory_iterator(ConnectPath, ec)) {
    std::error_code typeError;
    if (!entry.is_regular_file(typeError)) continue;
    const std::string name = entry.path().filename().string();
    if (SameText(name, Table + Ext)) return entry.path().string();
  }
  return std::string();
}

// Returns true once the table can be used in SQL, false when the folder has no file for it. A name
// with a dot is not looked up.
bool TAdsConnection::Resolve(const std::string& Table) {
  if (Table.find('.') != std::string::npos) return false;
  if (TableType == ttAdsCDX) {
    const std::string file = FileFor(Table, ".dbf");
    if (file.empty()) return false;
    session_.Execute(DbfTableSql(Table, file));
    return true;
  }
  const std::string file = FileFor(Table, ".adt");
  if (file.empty()) return false;
  // With ten files attached one has to go first. The search starts at the least recently used and
  // passes over those that open data sets hold.
  if (static_cast<int>(lru_.size()) >= kMaxAttached) {
    // SQLite detaches nothing while a statement of the connection runs (an
    // open data set) or a transaction is open: then the file cannot come in.
    auto victim = lru_.begin();
    for (; victim != lru_.end(); ++victim) {
      if (holds_[*victim] > 0) continue;
      try {
        session_.Execute("detach database " + Quote(*victim, '"'));
        break;
      } catch (const EAccessError&) {
        // A refused detach moves on to the next candidate, but a lost session ends the search.
        if (!session_.Connected()) throw;
      }
    }
    if (victim == lru_.end())
      throw EAccessError("More than " + std::to_string(kMaxAttached) +
                         " ADT tables are in use at once; close a data set or end the transaction first.");
    // Must come before the erase from lru_, because *victim is the key and lives in that list.
    holds_.erase(*victim);
    lru_.erase(victim);
  }
  // The path is a string literal and the table name an identifier, hence the two kinds of quote:
  // attach database '/data/orders.adt' as "Orders". The name is listed only after this succeeds.
  session_.Execute("attach database " + Quote(file, '\'') + " as " + Quote(Table, '"'));
  lru_.push_back(Table);
  return true;
}

void TAdsConnection::Hold(const std::set<std::string>& Schemas, int Delta) {
  for (const std::string& s : Schemas) {
    const auto it = std::find_if(lru_.begin(), lru_.end(), [&](const std::string& a) { return SameText(a, s); });
    if (it == lru_.end()) continue;
    // Counts under the spelling in lru_, the key that Resolve looks up; the data set's spelling
    // may differ in case.
    holds_[*it] += Delta;
    // Most recently used last.
    lru_.splice(lru_.end(), lru_, it);
  }
}

void TILLink_Advantage::beforeDestruction() {
  SetActive(false);
  TILLink::beforeDestruction();
}

void TILLink_Advantage::Connect() {
  Disconnect();
  auto c = std::make_unique<TAdsConnection>();
  const std::string types = OptionValue(Options, "ServerTypes");
  if (types.find('L') != std::string::npos) c->ServerTypes |= stADS_LOCAL;
  if (types.find('R') != std::string::npos) c->ServerTypes |= stADS_REMOTE;
  if (types.find('A') != std::string::npos) c->ServerTypes |= stADS_AIS;
  // Whatever is not DBF counts as ADT, a missing option included.
  tableType_ = SameText(OptionValue(Options, "DatabaseType"), "DBF") ? ttAdsCDX : ttAdsADT;
  c->TableType = tableType_;
  c->ConnectPath = Datasource;
  c->Connect();
  // Stored only after Connect has succeeded, so a failure leaves the link without a connection.
  connection_ = std::move(c);
}

void TILLink_Advantage::Disconnect() { connection_.reset(); }

TAdsConnection& TILLink_Advantage::Connected() {
  if (!connection_ || !connection_->IsConnected()) throw Exception("No connection to Advantage server.");
  return *connection_;
}

int32_t TILLink_Advantage::ExecSQL(const std::string& SQL, int32_t ExpectedRows) {
  const int64_t rows = Connected().Session().Execute(SQL);
  // The statement has already run when the count is compared, so a mismatch does not undo it.
  if (ExpectedRows != -1 && rows != ExpectedRows) RaiseRowCountMismatch();
  return static_cast<int32_t>(rows);
}

// Adds to the list without clearing it. With type DBF, "orders.v2.dbf" is listed as "orders.v2";
// without a type, the files that have no dot in their names are listed.
void TILLink_Advantage::ListTables(TStrings* List) {
  const std::string type = OptionValue(Options, "DatabaseType");
  for (char c : type)
    if (!std::isalnum(static_cast<unsigned char>(c))) return;
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Datasource.empty() ? "." : Datasource, ec)) {
    std::error_code typeError;
    if (entry.is_directory(typeError)) continue;
    const std::string name = entry.path().filename().string();
    const size_t dot = name.rfind('.');
    if (type.empty() ? name.find('.') == std::string::npos
                     : dot != std::string::npos && SameText(name.substr(dot + 1), type))
      names.push_back(type.empty() ? name : name.substr(0, dot));
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) List->Add(n);
}

void TILLink_Advantage::GetTableList(TStrings* List) {
  ListTables(List);
  QuoteNames(List);
}

int32_t TILLink_Advantage::Generator(const std::string& Name, int32_t Increment) {
  TOwned<TILDataSet> ds(
      CreateDataSet("Select Gen_ID(" + Name + ", " + std::to_string(Increment) + ") from Dual", true, nullptr));
  return ds->Field(0)->AsInteger();
}

TILDataSet* TILLink_Advantage::CreateDataSet(const std::string& SQL, bool DoOpen, TStrings* Params) {
  // Queries find their connection by its name.
  TAdsConnection* c = TAdsConnection::Find(Connected().Name());
  if (!c) throw Exception("No connection to Advantage server.");
  const std::vector<TParamValue> params = ParamValues(Params);
  const TSqlDialect dialect = TSqlDialect::Sqlite();
  // The statement is prepared twice: with question marks for the values, and with the values
  // written into the text. The caller owns the result; if Open throws, ds frees it.
  TOwned<TAdsQuery> ds(new TAdsQuery(*c, SubstituteParams(SQL, params, dialect, TPlaceholder::Question),
                                     SubstituteParams(SQL, params, dialect).Text));
  if (DoOpen) ds->Open();
  return ds.release();
}

void TILLink_Advantage::StartTransaction() {
  // The session goes first: if SQLite refuses, the link's own transaction state stays as it was.
  // Commit and Rollback keep the same order.
  Connected().Session().StartTransaction();
  TILLink::StartTransaction();
}

void TILLink_Advantage::Commit() {
  Connected().Session().Commit();
  TILLink::Commit();
}

void TILLink_Advantage::Rollback() {
  Connected().Session().Rollback();
  TILLink::Rollback();
}

const TILLinkClass& TILLink_Advantage::Class() {
  static const TILLinkClass c{"TILLink_Advantage",
                              [](TComponent* Owner) -> TILLink* { return Create<TILLink_Advantage>(Owner); }};
  return c;
}

// The dialog.

bool (*TformILConfigAdvantage::ShowModal)(TformILConfigAdvantage& Form) = nullptr;

void TformILConfigAdvantage::FormCreate() {
  cmboTypeItems = {"DBF", "ADT"};
  // Gives ADT index 0 and DBF index 1, so an index is meaningful only after sorting.
  std::sort(cmboTypeItems.begin(), cmboTypeItems.end());
  cmboTypeIndex = -1;
}

bool TformILConfigAdvantage::actnOkUpdate() const { return !Trim(editPath).empty() && cmboTypeIndex >= 0; }

// Needs FormCreate first, as the type is looked up in cmboTypeItems. An unknown type gives -1,
// which disables Ok; empty options select the first type and all three servers.
void TformILConfigAdvantage::Load(const std::string& Datasource, const std::string& Options,
                                  const std::string& Username, const std::string& Password) {
  editPath = Datasource;
  if (!Options.empty()) {
    const std::string types = OptionValue(Options, "ServerTypes");
    ckbxLocalServer = types.find('L') != std::string::npos;
    ckbxRemoteServer = types.find('R') != std::string::npos;
    ckbxAISServer = types.find('A') != std::string::npos;
    const std::string type = OptionValue(Options, "DatabaseType");
    cmboTypeIndex = -1;
    for (size_t i = 0; i < cmboTypeItems.size(); ++i)
      if (SameText(cmboTypeItems[i], type)) cmboTypeIndex = static_cast<int>(i);
  } else {
    cmboTypeIndex = cmboTypeItems.empty() ? -1 : 0;
    ckbxLocalServer = ckbxRemoteServer = ckbxAISServer = true;
  }
  editUsername = Username;
  editPassword = Password;
}

// Writes the format that Connect and Load read: local and remote with DBF give
// "ServerTypes=LR,DatabaseType=DBF".
void TformILConfigAdvantage::Store(std::string& Datasource, std::string& Options, std::string& Username,
                                   std::string& Password) const {
  Datasource = Trim(editPath);
  Options = "ServerTypes=";
  if (ckbxLocalServer) Options += 'L';
  if (ckbxRemoteServer) Options += 'R';
  if (ckbxAISServer) Options += 'A';
  Options += ",DatabaseType=";
  if (cmboTypeIndex >= 0 && cmboTypeIndex < static_cast<int>(cmboTypeItems.size()))
    Options += cmboTypeItems[static_cast<size_t>(cmboTypeIndex)];
  Username = editUsername;
  Password = editPassword;
}

bool TformILConfigAdvantage::Execute(std::string& Datasource, std::string& Options, std::string& Username,
                                     std::string& Password) {
  TformILConfigAdvantage form;
  form.FormCreate();
  form.Load(Datasource, Options, Username, Password);
  // Without an installed form the dialog counts as cancelled, and the caller's strings stay as
  // they are.
  if (!ShowModal || !ShowModal(form)) return false;
  form.Store(Datasource, Options, Username, Password);
  return true;
}

const TILConfigClass& TformILConfigAdvantage::Class() {
  static const TILConfigClass c{"TformILConfigAdvantage", &TformILConfigAdvantage::Execute};
  return c;
}

void StartAdvantageUnit() {
  // A second call keeps the registry, with its counter and entries.
  if (!gNaming) gNaming = new TNaming;
}

void DriverUnits() {
  InstallAdvantageForm();
  TILLinkRegistration::RegisterLink("Advantage", &TILLink_Advantage::Class(), &TformILConfigAdvantage::Class());
  StartAdvantageUnit();
}

namespace {
// The naming lock lives as long as the library.
__attribute__((destructor)) void StopAdvantageUnit() {
  delete gNaming;
  gNaming = nullptr;
}
}  // namespace

}  // namespace zefa
