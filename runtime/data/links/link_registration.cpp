/*
 * Holds a module's list of link types and fills it in two ways: code in the module registers a
 * type directly, or a driver library is loaded and its entry point fills in a fresh item. Lookups,
 * counts and listings first run a postponed folder load, so drivers arrive with the first
 * question. Items make links and, when their type came from a loaded library, watch them, because
 * the library is released only once no watched link is left. One recursive lock is shared by the
 * list, the watches, the postponed folder and the held failure reports.
 */
#include "runtime/data/links/link_registration.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/dynamic_library.h"
#include "runtime/classes/component.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

TILLinkRegistration* GILLinks = nullptr;
void* GILAppHandle = nullptr;

namespace {

// The driver folder whose loading waits for the first question to the
// registry.
struct TDeferredFolder {
  // Kept apart from Folder, so that an empty folder name can be deferred too.
  bool Pending = false;
  std::string Folder;
  void (*Report)(const std::string& Message, const std::string& Error) = nullptr;
};

TDeferredFolder& Deferred() {
  static TDeferredFolder deferred;
  return deferred;
}

// The registry, its items' link watches and the deferred folder are used
// from more than one thread (a link connected ahead of its use, runs on
// threads of their own). Recursive: loading a driver asks the registry again.
std::recursive_mutex& RegistryLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Driver failures kept by threads that hold their reports (THoldReports),
// with where they go.
struct THeldReport {
  void (*Report)(const std::string& Message, const std::string& Error);
  std::string Message, Error;
};
std::vector<THeldReport>& HeldReports() {
  static std::vector<THeldReport> held;
  return held;
}
// A count rather than a flag: with two nested holders on a thread, the end of the inner one leaves
// 1 and reports are still held.
thread_local int tHoldingReports = 0;
// The Report callback has no context argument, so LoadDeferredFolder leaves the real destination
// here for HoldReport to store with each failure.
thread_local void (*tHeldFor)(const std::string& Message, const std::string& Error) = nullptr;

void HoldReport(const std::string& Message, const std::string& Error) {
  HeldReports().push_back({tHeldFor, Message, Error});
}

}  // namespace

// Follows the links made through an item, so that their library stays
// loaded while any of them lives.
class TILLinkRegistrationItem::TLinkWatch : public TComponent {
 public:
  TLinkWatch() : TComponent(nullptr) {}
  std::vector<TComponent*> Links;
  void Watch(TComponent* Link) {
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    Links.push_back(Link);
    Link->FreeNotification(this);
  }
  // Must run before the watch is freed, or the surviving links would still notify a destroyed
  // component.
  void Forget() {
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    for (TComponent* l : Links) l->RemoveFreeNotification(this);
    Links.clear();
  }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    if (Operation == opRemove) std::erase(Links, AComponent);
  }
};

TILLinkRegistrationItem::~TILLinkRegistrationItem() {
  if (watch_) {
    watch_->Forget();
    watch_->free();
  }
}

// Only links of an item with a library handle are watched; a type registered inside the module has
// no library to keep loaded.
TILLink* TILLinkRegistrationItem::NewLink(TComponent* Owner) {
  if (!LinkClass || !LinkClass->Create) throw Exception("\"" + LinkName + "\" has no link class.");
  TILLink* link = LinkClass->Create(Owner);
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  if (LibHandle) {
    if (!watch_) watch_ = Create<TLinkWatch>();
    watch_->Watch(link);
  }
  return link;
}

// Counts watched links only, so it answers 0 for an item without a library even while links made
// through it exist.
int TILLinkRegistrationItem::LiveLinks() const {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  return watch_ ? static_cast<int>(watch_->Links.size()) : 0;
}

void TILLinkRegistrationItem::AssignItemTo(TILLinkRegistrationItem* Dest) {
  if (!Dest || !SameText(Dest->ItemClassName(), "TILLinkRegistrationItem"))
    throw EConvertError(std::string("Cannot assign a TILLinkRegistrationItem to a ") +
                        (Dest ? Dest->ItemClassName() : "nil"));
  Dest->ConfigClass = ConfigClass;
  Dest->LibHandle = LibHandle;
  Dest->LinkClass = LinkClass;
  Dest->LinkName = LinkName;
  Dest->ConnectsOnAnyThread = ConnectsOnAnyThread;
}

void TILLinkRegistrationItem::AssignTo(TPersistent* Dest) {
  throw EConvertError("Cannot assign a TILLinkRegistrationItem to another class");
}

void TILLinkRegistrationItem::ReleaseLibrary() {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  void* h = LibHandle;
  if (!h || LiveLinks() > 0) return;
  // Cleared before the unload, so a failing unload raises its error once and a later call finds
  // nothing to release.
  LibHandle = nullptr;
  platform::UnloadLibrary(h);
}

// An item whose links still live keeps its library loaded; deleting the item then detaches its
// watch from those links.
TILLinkRegistration::~TILLinkRegistration() {
  for (TILLinkRegistrationItem* item : items_) {
    try {
      item->ReleaseLibrary();
    } catch (const std::exception&) {
      // The process is ending the registry; a library that will not unload
      // simply stays.
    }
    delete item;
  }
}

TILLinkRegistration* TILLinkRegistration::EnsureLinks() {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  // The global is set before the folder loads, because each LoadLink comes back here and must find
  // this registry instead of making another.
  if (!GILLinks) GILLinks = new TILLinkRegistration;
  LoadDeferredFolder();
  return GILLinks;
}

void TILLinkRegistration::FreeLinks() {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  Deferred() = TDeferredFolder();
  HeldReports().clear();
  TILLinkRegistration* r = GILLinks;
  // Nulled before the delete, so code that looks at the global while items are destroyed does not
  // reach a half-destroyed registry.
  GILLinks = nullptr;
  delete r;
}

// The earliest item wins when two loaded drivers carry the same name, as LoadLink does not clear
// older names. The comparison ignores case.
TILLinkRegistrationItem* TILLinkRegistration::FindLink(const std::string& Name, bool RaiseIfMissing) {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  LoadDeferredFolder();
  for (TILLinkRegistrationItem* item : items_)
    if (SameText(item->LinkName, Name)) return item;
  if (RaiseIfMissing) throw Exception("\"" + Name + "\" not found.");
  return nullptr;
}

// The registry owns the new item, whose name stays empty until the caller fills it in.
TILLinkRegistrationItem* TILLinkRegistration::AddLink() {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  items_.push_back(new TILLinkRegistrationItem);
  return items_.back();
}

void TILLinkRegistration::GetLinkNames(TStrings* Strings) {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  LoadDeferredFolder();
  for (TILLinkRegistrationItem* item : items_) Strings->Add(item->LinkName);
}

int TILLinkRegistration::Count() const {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  LoadDeferredFolder();
  return static_cast<int>(items_.size());
}

void TILLinkRegistration::Remove(TILLinkRegistrationItem* Item) {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  std::erase(items_, Item);
  delete Item;
}

void TILLinkRegistration::RegisterLink(const std::string& Name, const TILLinkClass* LinkClass,
                                       const TILConfigClass* ConfigClass, bool ConnectsOnAnyThread) {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  TILLinkRegistration* links = EnsureLinks();
  // The old item is only made unfindable, not deleted, so pointers to it and the indexes of other
  // items stay valid.
  if (TILLinkRegistrationItem* old = links->FindLink(Name, false)) old->LinkName.clear();
  TILLinkRegistrationItem* item = links->AddLink();
  item->LinkName = Name;
  item->LinkClass = LinkClass;
  item->ConfigClass = ConfigClass ? ConfigClass : &TformILConfigDefault::Class();
  item->LibHandle = nullptr;
  item->ConnectsOnAnyThread = ConnectsOnAnyThread;
}

void TILLinkRegistration::LoadLink(const std::string& FileName) {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  TILLinkRegistration* links = EnsureLinks();
  void* handle = platform::LoadLibrary(FileName);
  // Whatever fails from here leaves neither the library nor an item behind:
  // an item with an empty name would be found by the empty default link
  // type of a database.
  TScopeGuard unload([handle] {
    try {
      platform::UnloadLibrary(handle);
    } catch (const std::exception&) {
    }
  });
  auto init = reinterpret_cast<TILInitProc>(platform::FindExport(handle, "Init"));
  TILLinkRegistrationItem* item = links->AddLink();
  // Guards run in reverse order of declaration: on failure the item goes first, while the library
  // its class pointers lead into is still loaded.
  TScopeGuard remove([links, item] { links->Remove(item); });
  char error[1024] = {};
  if (init(GILAppHandle, item, error, sizeof error) != 0) {
    // Ends the text even if a driver filled all 1024 bytes; at most 1023 characters are then read.
    error[sizeof error - 1] = 0;
    throw Exception(error[0] ? std::string(error) : std::string("Init failed."));
  }
  // Set after Init, because copying the driver's registered item also copies its LibHandle, which
  // RegisterLink left null.
  item->LibHandle = handle;
  remove.Dismiss();
  unload.Dismiss();
}

void TILLinkRegistration::LoadLinkFolder(const std::string& Folder,
                                         void (*Report)(const std::string& Message, const std::string& Error)) {
  std::string base = Folder;
  if (!base.empty() && base.back() != '/') base += '/';
  for (const std::string& name : platform::FilesWithExtension(Folder, ".ZFD")) {
    try {
      LoadLink(base + name);
    } catch (const std::exception& e) {
      if (Report) Report(Trans("Could not load Wexo Link:") + name, e.what());
    }
  }
}

// Creates the registry itself instead of calling EnsureLinks, which would load a folder already
// waiting. A second call before the first question replaces the earlier folder, which is then not
// loaded.
void TILLinkRegistration::DeferLinkFolder(const std::string& Folder,
                                          void (*Report)(const std::string& Message, const std::string& Error)) {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  if (!GILLinks) GILLinks = new TILLinkRegistration;
  Deferred() = TDeferredFolder{true, Folder, Report};
}

void TILLinkRegistration::LoadDeferredFolder() {
  std::lock_guard<std::recursive_mutex> lock(RegistryLock());
  if (!tHoldingReports && !HeldReports().empty()) {
    std::vector<THeldReport> held;
    // Emptied before reporting, so a callback that asks the registry again does not deliver the
    // same failures twice.
    held.swap(HeldReports());
    for (const THeldReport& r : held)
      if (r.Report) r.Report(r.Message, r.Error);
  }
  TDeferredFolder& d = Deferred();
  if (!d.Pending) return;
  // Taken before loading: the loads ask the registry again.
  const TDeferredFolder folder = d;
  // With Pending cleared, the nested calls from LoadLink return early instead of starting the same
  // folder again without end.
  d = TDeferredFolder();
  if (tHoldingReports && folder.Report) {
    tHeldFor = folder.Report;
    LoadLinkFolder(folder.Folder, HoldReport);
  } else {
    LoadLinkFolder(folder.Folder, folder.Report);
  }
}

TILLinkRegistration::THoldReports::THoldReports() { ++tHoldingReports; }
TILLinkRegistration::THoldReports::~THoldReports() { --tHoldingReports; }

}  // namespace zefa
