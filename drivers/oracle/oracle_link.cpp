/*
 * Runs a database link over a PostgreSQL session, with connection details looked up by alias in a
 * text file. DriverUnits creates the logon lock and registers the link class together with its
 * dialog class. The dialog model yields an alias, a user name and a password; Connect passes these
 * to a session, whose LogOn resolves the alias. Data sets and table lists then run on that
 * session, so they need a successful Connect first.
 */
#include "drivers/oracle/oracle_link.h"

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"
#include "runtime/data/links/link_registration.h"

namespace zefa {

namespace {

// Null until StartOracleUnit runs and again after StopOracleUnit; LogOn takes null to mean that
// the driver is not initialised.
std::mutex* gLogonLock = nullptr;

// Being noreturn, it lets the int32_t methods below consist of this call alone, without a return
// value.
[[noreturn]] void Undefined() { throw EDatabaseError("undefined"); }

// Doubles each single quote, so O'Brien becomes 'O''Brien'.
std::string Literal(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace

// XDG_CONFIG_HOME counts only when it is an absolute path; if it is unset, empty or relative,
// .config under HOME is used.
std::string OracleAliasFile() {
  const char* config = getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && *config == '/') base = config;
  else {
    const char* home = getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/zefa4/oracle_aliases.conf";
}

// Reads the file afresh on each call, so edits show up at the next lookup. A file that can't be
// opened gives an empty list. Duplicate names are kept in file order.
std::vector<std::pair<std::string, std::string>> OracleAliases() {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(OracleAliasFile());
  std::string line;
  // Lines that are empty, comments or without "=" name no alias.
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    // Only the first "=" splits the line: "sales = host=db1 port=5433" gives the name "sales" and
    // the value "host=db1 port=5433".
    const size_t eq = t.find('=');
    if (t.empty() || t[0] == '#' || eq == std::string::npos) continue;
    const std::string name = Trim(t.substr(0, eq));
    if (!name.empty()) out.emplace_back(name, Trim(t.substr(eq + 1)));
  }
  return out;
}

// The first matching entry wins when a name occurs twice.
std::string OracleConninfo(const std::string& Alias) {
  for (const auto& [name, info] : OracleAliases())
    if (SameText(name, Trim(Alias))) return info;
  throw EAccessError("The database alias \"" + Alias + "\" is not defined in " + OracleAliasFile() + ".");
}

void TOracleSession::LogOn() {
  if (!gLogonLock) throw Exception("The Oracle driver is not initialised.");
  // Held until LogOn returns, so logons in different threads run one after another.
  std::lock_guard<std::mutex> guard(*gLogonLock);
  pq_.Connect(OracleConninfo(LogonDatabase), LogonUsername, LogonPassword, Trim(LogonDatabase));
  // Closes the new connection if creating the view throws; Dismiss cancels this once the view
  // exists.
  TScopeGuard failed([this] { pq_.Close(); });
  // A temporary view lasts only as long as its session, so each logon creates it again. ListTables
  // depends on its column names and on the upper-cased owner.
  pq_.Execute(
      "create temporary view all_tables as select upper(tableowner::text) as owner, tablename::text as table_name "
      "from pg_catalog.pg_tables where schemaname not in ('pg_catalog', 'information_schema')");
  failed.Dismiss();
}

void TILLink_Oracle::beforeDestruction() {
  SetActive(false);
  TILLink::beforeDestruction();
}

// The old session goes first and session_ is set only after LogOn succeeds, so a failed logon
// leaves the link disconnected.
void TILLink_Oracle::Connect() {
  Disconnect();
  auto session = std::make_unique<TOracleSession>();
  session->LogonUsername = Username;
  session->LogonPassword = Password;
  session->LogonDatabase = Datasource;
  session->LogOn();
  session_ = std::move(session);
}

void TILLink_Oracle::Disconnect() { session_.reset(); }

TILDataSet* TILLink_Oracle::CreateDataSet(const std::string& SQL, bool DoOpen, TStrings* Params) {
  if (!session_) throw EAccessError("The link is not connected.");
  // Values of whole literals compared with something go apart from the
  // text, unless the text has "$1"-style placeholders of its own.
  bool ownPlaceholders = false;
  // Looks for a "$" directly followed by a digit. In "a$b = $2" the first "$" is passed over and
  // the second one counts. Quoting is not considered, so "$1" inside a literal counts too.
  for (size_t i = SQL.find('$'); i != std::string::npos && !ownPlaceholders; i = SQL.find('$', i + 1))
    ownPlaceholders = i + 1 < SQL.size() && SQL[i + 1] >= '0' && SQL[i + 1] <= '9';
  // Held by ds until release(), so an exception from Open doesn't leak the data set.
  TOwned<TPqDataSet> ds(new TPqDataSet(
      session_->Pq(), SubstituteParams(SQL, ParamValues(Params), session_->Pq().Dialect(),
                                       ownPlaceholders ? TPlaceholder::None : TPlaceholder::Dollar)));
  if (DoOpen) ds->Open();
  return ds.release();
}

// The view stores owners in upper case, so the user name is raised to match: scott finds tables
// owned by SCOTT. Names are added as stored; GetTableList quotes them afterwards.
void TILLink_Oracle::ListTables(TStrings* List) {
  TOwned<TILDataSet> ds(CreateDataSet(
      "select table_name from all_tables where owner = " + Literal(UpperCase(Username)), true, nullptr));
  for (ds->First(); !ds->Eof(); ds->Next()) List->Add(ds->Field(0)->AsString());
}

void TILLink_Oracle::GetTableList(TStrings* List) {
  ListTables(List);
  QuoteNames(List);
}

int32_t TILLink_Oracle::ExecSQL(const std::string&, int32_t) { Undefined(); }
void TILLink_Oracle::GetViewList(TStrings*) { Undefined(); }
void TILLink_Oracle::GetStoredProcList(TStrings*) { Undefined(); }
int32_t TILLink_Oracle::Generator(const std::string&, int32_t) { Undefined(); }
void TILLink_Oracle::StartTransaction() { Undefined(); }
void TILLink_Oracle::Commit() { Undefined(); }
void TILLink_Oracle::Rollback() { Undefined(); }

const TILLinkClass& TILLink_Oracle::Class() {
  static const TILLinkClass c{"TILLink_Oracle",
                              [](TComponent* Owner) -> TILLink* { return Create<TILLink_Oracle>(Owner); }};
  return c;
}

bool (*TformILConfigOracle::ShowModal)(TformILConfigOracle& Form) = nullptr;

void TformILConfigOracle::FormCreate() {
  cboxDatabaseItems.clear();
  for (const auto& alias : OracleAliases()) cboxDatabaseItems.push_back(alias.first);
}

bool TformILConfigOracle::actnOkUpdate() const { return !Trim(cboxDatabaseText).empty(); }

// Searches cboxDatabaseItems, so FormCreate has to run first. A Datasource that matches no alias
// leaves index -1 and empty text, for which actnOkUpdate returns false.
void TformILConfigOracle::Load(const std::string& Datasource, const std::string& Username,
                               const std::string& Password) {
  cboxDatabaseIndex = -1;
  cboxDatabaseText.clear();
  for (size_t i = 0; i < cboxDatabaseItems.size(); ++i)
    if (SameText(cboxDatabaseItems[i], Datasource)) {
      cboxDatabaseIndex = static_cast<int>(i);
      cboxDatabaseText = cboxDatabaseItems[i];
      break;
    }
  editUsername = Username;
  editPassword = Password;
}

void TformILConfigOracle::Store(std::string& Datasource, std::string& Options, std::string& Username,
                                std::string& Password) const {
  Datasource = Trim(cboxDatabaseText);
  Options.clear();
  Username = editUsername;
  Password = editPassword;
}

// When the form is missing or cancelled, the caller's four strings stay as they were, because
// Store is the only step that writes them.
bool TformILConfigOracle::Execute(std::string& Datasource, std::string& Options, std::string& Username,
                                  std::string& Password) {
  TformILConfigOracle form;
  form.FormCreate();
  form.Load(Datasource, Username, Password);
  if (!ShowModal || !ShowModal(form)) return false;
  form.Store(Datasource, Options, Username, Password);
  return true;
}

const TILConfigClass& TformILConfigOracle::Class() {
  static const TILConfigClass c{"TformILConfigOracle", &TformILConfigOracle::Execute};
  return c;
}

// A repeated call keeps the existing mutex, which another thread may be holding.
void StartOracleUnit() {
  if (!gLogonLock) gLogonLock = new std::mutex;
}

void DriverUnits() {
  InstallOracleForm();
  StartOracleUnit();
  TILLinkRegistration::RegisterLink("Oracle", &TILLink_Oracle::Class(), &TformILConfigOracle::Class());
}

namespace {
// Runs when the library is unloaded or the program exits.
__attribute__((destructor)) void StopOracleUnit() {
  delete gLogonLock;
  gLogonLock = nullptr;
}
}  // namespace

}  // namespace zefa
