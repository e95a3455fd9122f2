#include "runtime/data/links/link_registration.h"

#include <algorithm>
#include <cstring>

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
  bool Pending = false;
  std::string Folder;
  void (*Report)(const std::string& Message, const std::string& Error) = nullptr;
};

TDeferredFolder& Deferred() {
  static TDeferredFolder deferred;
  return deferred;
}

}  // namespace

// Follows the links made through an item, so that their library stays
// loaded while any of them lives.
class TILLinkRegistrationItem::TLinkWatch : public TComponent {
 public:
  TLinkWatch() : TComponent(nullptr) {}
  std::vector<TComponent*> Links;
  void Watch(TComponent* Link) {
    Links.push_back(Link);
    Link->FreeNotification(this);
  }
  void Forget() {
    for (TComponent* l : Links) l->RemoveFreeNotification(this);
    Links.clear();
  }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove) std::erase(Links, AComponent);
  }
};

TILLinkRegistrationItem::~TILLinkRegistrationItem() {
  if (watch_) {
    watch_->Forget();
    watch_->free();
  }
}

TILLink* TILLinkRegistrationItem::NewLink(TComponent* Owner) {
  if (!LinkClass || !LinkClass->Create) throw Exception("\"" + LinkName + "\" has no link class.");
  TILLink* link = LinkClass->Create(Owner);
  if (LibHandle) {
    if (!watch_) watch_ = Create<TLinkWatch>();
    watch_->Watch(link);
  }
  return link;
}

int TILLinkRegistrationItem::LiveLinks() const { return watch_ ? static_cast<int>(watch_->Links.size()) : 0; }

void TILLinkRegistrationItem::AssignItemTo(TILLinkRegistrationItem* Dest) {
  if (!Dest || !SameText(Dest->ItemClassName(), "TILLinkRegistrationItem"))
    throw EConvertError(std::string("Cannot assign a TILLinkRegistrationItem to a ") +
                        (Dest ? Dest->ItemClassName() : "nil"));
  Dest->ConfigClass = ConfigClass;
  Dest->LibHandle = LibHandle;
  Dest->LinkClass = LinkClass;
  Dest->LinkName = LinkName;
}

void TILLinkRegistrationItem::AssignTo(TPersistent* Dest) {
  throw EConvertError("Cannot assign a TILLinkRegistrationItem to another class");
}

void TILLinkRegistrationItem::ReleaseLibrary() {
  void* h = LibHandle;
  if (!h || LiveLinks() > 0) return;
  LibHandle = nullptr;
  platform::UnloadLibrary(h);
}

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
  if (!GILLinks) GILLinks = new TILLinkRegistration;
  LoadDeferredFolder();
  return GILLinks;
}

void TILLinkRegistration::FreeLinks() {
  Deferred() = TDeferredFolder();
  TILLinkRegistration* r = GILLinks;
  GILLinks = nullptr;
  delete r;
}

TILLinkRegistrationItem* TILLinkRegistration::FindLink(const std::string& Name, bool RaiseIfMissing) {
  LoadDeferredFolder();
  for (TILLinkRegistrationItem* item : items_)
    if (SameText(item->LinkName, Name)) return item;
  if (RaiseIfMissing) throw Exception("\"" + Name + "\" not found.");
  return nullptr;
}

TILLinkRegistrationItem* TILLinkRegistration::AddLink() {
  items_.push_back(new TILLinkRegistrationItem);
  return items_.back();
}

void TILLinkRegistration::GetLinkNames(TStrings* Strings) {
  LoadDeferredFolder();
  for (TILLinkRegistrationItem* item : items_) Strings->Add(item->LinkName);
}

int TILLinkRegistration::Count() const {
  LoadDeferredFolder();
  return static_cast<int>(items_.size());
}

void TILLinkRegistration::Remove(TILLinkRegistrationItem* Item) {
  std::erase(items_, Item);
  delete Item;
}

void TILLinkRegistration::RegisterLink(const std::string& Name, const TILLinkClass* LinkClass,
                                       const TILConfigClass* ConfigClass) {
  TILLinkRegistration* links = EnsureLinks();
  if (TILLinkRegistrationItem* old = links->FindLink(Name, false)) old->LinkName.clear();
  TILLinkRegistrationItem* item = links->AddLink();
  item->LinkName = Name;
  item->LinkClass = LinkClass;
  item->ConfigClass = ConfigClass ? ConfigClass : &TformILConfigDefault::Class();
  item->LibHandle = nullptr;
}

void TILLinkRegistration::LoadLink(const std::string& FileName) {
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
  TScopeGuard remove([links, item] { links->Remove(item); });
  char error[1024] = {};
  if (init(GILAppHandle, item, error, sizeof error) != 0) {
    error[sizeof error - 1] = 0;
    throw Exception(error[0] ? std::string(error) : std::string("Init failed."));
  }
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

void TILLinkRegistration::DeferLinkFolder(const std::string& Folder,
                                          void (*Report)(const std::string& Message, const std::string& Error)) {
  if (!GILLinks) GILLinks = new TILLinkRegistration;
  Deferred() = TDeferredFolder{true, Folder, Report};
}

void TILLinkRegistration::LoadDeferredFolder() {
  TDeferredFolder& d = Deferred();
  if (!d.Pending) return;
  // Taken before loading: the loads ask the registry again.
  const TDeferredFolder folder = d;
  d = TDeferredFolder();
  LoadLinkFolder(folder.Folder, folder.Report);
}

}  // namespace zefa
