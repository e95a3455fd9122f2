#include "runtime/data/database.h"

#include <condition_variable>
#include <exception>
#include <system_error>
#include <utility>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/link_registration.h"
#include "runtime/model/support_units.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaDBAuth, TPersistent, "database")
ZF_DEFINE_CLASS(TZefaDatabase, TZefaDataObject, "database")

namespace {

// What a link is made with: the link type and the design-time settings.
struct TLinkSettings {
  std::string Type, Datasource, Username, Password, Options;
  bool operator==(const TLinkSettings&) const = default;
};

TLinkSettings SettingsOf(const std::string& Type, const TZefaDBAuth& Auth) {
  return {Type, Auth.GetDatasource(), Auth.GetUsername(), Auth.GetPassword(), Auth.GetOptions()};
}

TILLink* MakeLink(const TLinkSettings& Settings) {
  TOwned<TILLink> link(TILLink::CreateLink(Settings.Type, nullptr));
  link->Datasource = Settings.Datasource;
  link->Username = Settings.Username;
  link->Password = Settings.Password;
  link->Options = Settings.Options;
  link->Open();
  return link.release();
}

}  // namespace

// One link connected ahead of its use (TZefaDatabase::PrepareLinks).
struct TPreparedLink {
  TLinkSettings Settings;
  std::thread::id For;  // the thread that may take it
  std::mutex Lock;
  std::condition_variable Finished;
  // Under Lock.
  bool Done = false;
  bool Skipped = false;  // the link type connects only where it is used
  TILLink* Link = nullptr;
  std::exception_ptr Error;
  TZefaDatabase* Database = nullptr;  // null once the database is gone
};

void TZefaDBAuth::Setup(const std::string& Datasource, const std::string& Options, const std::string& Password,
                        const std::string& Username) {
  datasource_ = Datasource;
  options_ = Options;
  password_ = Password;
  username_ = Username;
}

void TZefaDBAuth::AssignTo(TPersistent* Dest) {
  if (auto* d = dynamic_cast<TZefaDBAuth*>(Dest)) {
    d->Setup(datasource_, options_, password_, username_);
    return;
  }
  TPersistent::AssignTo(Dest);
}

TZefaDatabase::TZefaDatabase(TComponent* AOwner)
    : TZefaDataObject(AOwner), authDesign_(Create<TZefaDBAuth>()), authRun_(Create<TZefaDBAuth>()) {}

void TZefaDatabase::beforeDestruction() {
  // The views told of the end (free notifications) close their queries and
  // give their links back while the list still exists.
  TZefaDataObject::beforeDestruction();
  std::vector<TLinkInfo> left;
  std::shared_ptr<TPreparedLink> prepared;
  {
    std::lock_guard<std::mutex> g(lock_);
    left.swap(inUse_);
    prepared.swap(prepared_);
  }
  // A link still being prepared is freed by its preparation.
  if (prepared) {
    std::lock_guard<std::mutex> g(prepared->Lock);
    prepared->Database = nullptr;
  }
  for (TLinkInfo& info : left) info.Link->free();
  FreeAndNil(authDesign_);
  FreeAndNil(authRun_);
}

void TZefaDatabase::SetAuthDesign(TZefaDBAuth* Value) {
  if (Value && Value != authDesign_) authDesign_->Assign(Value);
}

void TZefaDatabase::SetAuthRun(TZefaDBAuth* Value) {
  if (Value && Value != authRun_) authRun_->Assign(Value);
}

TILLink* TZefaDatabase::CreateLink() { return MakeLink(SettingsOf(linkType_, *authDesign_)); }

TILLink* TZefaDatabase::TakePrepared(const std::shared_ptr<TPreparedLink>& Prepared) {
  std::unique_lock<std::mutex> g(Prepared->Lock);
  Prepared->Finished.wait(g, [&] { return Prepared->Done; });
  TILLink* link = std::exchange(Prepared->Link, nullptr);
  std::exception_ptr error = std::exchange(Prepared->Error, nullptr);
  const bool usable = !Prepared->Skipped && Prepared->Settings == SettingsOf(linkType_, *authDesign_);
  g.unlock();
  if (!usable) {
    if (link) link->free();
    return nullptr;
  }
  // Here the registry would have been asked first: what loading its drivers
  // had to report is reported now.
  TILLinkRegistration::EnsureLinks();
  if (error) std::rethrow_exception(error);
  return link;
}

TILLink* TZefaDatabase::GetLink() {
  const std::thread::id me = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = inUse_.rbegin(); it != inUse_.rend(); ++it)
      if (it->ThreadId == me) {
        ++it->UseCount;
        return it->Link;
      }
  }
  std::shared_ptr<TPreparedLink> prepared;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (prepared_ && prepared_->For == me) prepared.swap(prepared_);
  }
  // Connecting may take long: not under the lock. Only this thread adds
  // an entry for itself.
  TILLink* link = prepared ? TakePrepared(prepared) : nullptr;
  if (!link) link = CreateLink();
  std::lock_guard<std::mutex> g(lock_);
  inUse_.push_back(TLinkInfo{link, me, 1});
  return link;
}

void TZefaDatabase::ReleaseLink(TILLink* Link) {
  TILLink* done = nullptr;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = inUse_.begin(); it != inUse_.end(); ++it)
      if (it->Link == Link) {
        if (--it->UseCount > 0) return;
        done = it->Link;
        inUse_.erase(it);
        break;
      }
  }
  // No idle pool exists in this system: a link no longer used is freed.
  if (done) done->free();
}

int32_t TZefaDatabase::UseCount() const {
  const std::thread::id me = std::this_thread::get_id();
  std::lock_guard<std::mutex> g(lock_);
  for (auto it = inUse_.rbegin(); it != inUse_.rend(); ++it)
    if (it->ThreadId == me) return it->UseCount;
  return 0;
}

// The thread of a PrepareLinks and the links it made; ending it waits for
// the thread and frees what was not taken.
class TLinkPreparation {
 public:
  std::vector<std::shared_ptr<TPreparedLink>> Links;
  std::thread Thread;

  void Connect() {
    // Driver failures are reported where they would be without the
    // preparation: when a link is taken, or at the next question.
    TILLinkRegistration::THoldReports hold;
    for (const std::shared_ptr<TPreparedLink>& p : Links) {
      TILLink* link = nullptr;
      std::exception_ptr error;
      bool skipped = false;
      try {
        const TILLinkRegistrationItem* item = TILLinkRegistration::EnsureLinks()->FindLink(p->Settings.Type, false);
        skipped = !item || !item->ConnectsOnAnyThread;
        if (!skipped) link = MakeLink(p->Settings);
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard<std::mutex> g(p->Lock);
      p->Link = link;
      p->Error = error;
      p->Skipped = skipped;
      p->Done = true;
      p->Finished.notify_all();
    }
  }

  ~TLinkPreparation() {
    if (Thread.joinable()) Thread.join();
    for (const std::shared_ptr<TPreparedLink>& p : Links) {
      TZefaDatabase* db;
      TILLink* link;
      {
        std::lock_guard<std::mutex> g(p->Lock);
        db = std::exchange(p->Database, nullptr);
        link = std::exchange(p->Link, nullptr);
      }
      if (db) db->DropPrepared(p);
      if (link) link->free();
    }
  }
};

void TZefaDatabase::DropPrepared(const std::shared_ptr<TPreparedLink>& Prepared) {
  std::lock_guard<std::mutex> g(lock_);
  if (prepared_ == Prepared) prepared_.reset();
}

std::shared_ptr<void> TZefaDatabase::PrepareLinks(const std::vector<TZefaDatabase*>& Databases) {
  auto preparation = std::make_shared<TLinkPreparation>();
  const std::thread::id me = std::this_thread::get_id();
  for (TZefaDatabase* db : Databases) {
    if (!db || db->UseCount() > 0) continue;
    auto p = std::make_shared<TPreparedLink>();
    p->Settings = SettingsOf(db->linkType_, *db->authDesign_);
    p->For = me;
    p->Database = db;
    std::lock_guard<std::mutex> g(db->lock_);
    // One preparation at a time per database (a nested run leaves the outer
    // one's).
    if (db->prepared_) continue;
    db->prepared_ = p;
    preparation->Links.push_back(std::move(p));
  }
  if (preparation->Links.empty()) return nullptr;
  TLinkPreparation* self = preparation.get();
  try {
    preparation->Thread = std::thread([self] { self->Connect(); });
  } catch (const std::system_error&) {
    // No thread to spare: the views connect where they are used, as before.
    return nullptr;
  }
  return preparation;
}

void DefineDatabaseProps() {
  auto& au = const_cast<TClassInfo&>(TZefaDBAuth::StaticClass());
  if (!au.OwnProps().empty()) return;
  au.AddProp(MakeProp<&TZefaDBAuth::GetDatasource, &TZefaDBAuth::SetDatasource>("Datasource", TypeInfoString()));
  au.AddProp(MakeProp<&TZefaDBAuth::GetOptions, &TZefaDBAuth::SetOptions>("Options", TypeInfoString()));
  au.AddProp(MakeProp<&TZefaDBAuth::GetPassword, &TZefaDBAuth::SetPassword>("Password", TypeInfoString()));
  au.AddProp(MakeProp<&TZefaDBAuth::GetUsername, &TZefaDBAuth::SetUsername>("Username", TypeInfoString()));
  auto& db = const_cast<TClassInfo&>(TZefaDatabase::StaticClass());
  db.AddProp(MakeProp<&TZefaDatabase::GetAuthDesign, &TZefaDatabase::SetAuthDesign>(
      "AuthDesign", TZefaDBAuth::StaticClass().TypeInfo()));
  db.AddProp(MakeProp<&TZefaDatabase::GetAuthRun, &TZefaDatabase::SetAuthRun>(
      "AuthRun", TZefaDBAuth::StaticClass().TypeInfo()));
  db.AddProp(MakeProp<&TZefaDatabase::GetLinkPoolSize, &TZefaDatabase::SetLinkPoolSize>("LinkPoolSize",
                                                                                        TypeInfoInteger()))
      .Default = 0;
  db.AddProp(MakeProp<&TZefaDatabase::GetLinkType, &TZefaDatabase::SetLinkType>("LinkType", TypeInfoString()));
  // A report run shares the designer's database (and its links) instead of
  // copying it.
  db.SetClassFunction<bool(const TClassInfo&)>("IsSharedWithMaster", [](const TClassInfo&) { return true; });
}

void DatabaseRegister() {
  const TClassInfo* db = &TZefaDatabase::StaticClass();
  RegisterZefaComponents("", {db});
  RegisterZefaDataObject("Database Connection", db);
  RegisterZefaProperties(db, "Datasource;DesignDatasource;LinkType;Options;Password;Username", "", "", "");
  SetPropDesc(db, "AuthDesign",
              Trans("Defines the parameters used to establish a database connection when designing reports."));
  SetPropDesc(db, "AuthRun",
              Trans("Defines the parameters used to establish a database connection when the reports are deployed "
                    "to an application or reporting server."));
  SetPropDesc(db, "LinkPoolSize",
              Trans("The initial size of the connection pool to create when running on the reporting server."));
  SetPropDesc(db, "LinkType", Trans("The type of database connection to create."));
}

void LoadWexoLinks(void (*Report)(const std::string& Message, const std::string& Error)) {
  TILLinkRegistration::LoadLinkFolder(ProgramFolder() + "WexoLinks", Report);
}

void DeferWexoLinks(void (*Report)(const std::string& Message, const std::string& Error)) {
  TILLinkRegistration::DeferLinkFolder(ProgramFolder() + "WexoLinks", Report);
}

void InitZFDatabaseUnit() {
  DefineDatabaseProps();
  DataControlProcs.PrepareLinks = [](const std::vector<TZefaProjectItem*>& DataObjects) {
    std::vector<TZefaDatabase*> databases;
    for (TZefaProjectItem* o : DataObjects)
      if (auto* view = dynamic_cast<TZefaSQLDataView*>(o)) databases.push_back(view->GetDatabase());
    return TZefaDatabase::PrepareLinks(databases);
  };
  RegisterProc("ZFCL", DatabaseRegister);
}

void FinalizeILRegisterUnit() { TILLinkRegistration::FreeLinks(); }

}  // namespace zefa
