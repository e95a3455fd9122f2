// The registry of link types of one module (the runtime library, or a driver
// library's private copy) and the loading of driver libraries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/classes/object.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/link_config.h"

namespace zefa {

class TComponent;
class TStrings;

class TILLinkRegistrationItem : public TPersistent {
 public:
  TILLinkRegistrationItem() = default;
  ~TILLinkRegistrationItem() override;

  const TILConfigClass* ConfigClass = nullptr;
  void* LibHandle = nullptr;
  const TILLinkClass* LinkClass = nullptr;
  std::string LinkName;
  // Whether a link of this type may connect on one thread and then be used
  // on another, its connect asking nothing of the user on the way (no
  // message box, no dialog). Copied from the driver with the other fields;
  // a driver that does not say so connects only where it is used.
  bool ConnectsOnAnyThread = false;

  // The class name AssignTo compares (items cross module boundaries, where
  // class records differ).
  virtual const char* ItemClassName() const { return "TILLinkRegistrationItem"; }

  // A new link of this type; the item counts it while it lives, so that
  // its library stays loaded.
  TILLink* NewLink(TComponent* Owner);
  int LiveLinks() const;

  // Copies the five fields into Dest when its class name is
  // "TILLinkRegistrationItem" (ignoring case); else the assignment error.
  void AssignItemTo(TILLinkRegistrationItem* Dest);
  // Items are assigned only to items (AssignItemTo).
  void AssignTo(TPersistent* Dest) override;
  // Unloads the item's library when no link made through it lives; a
  // failing unload raises the system's error.
  void ReleaseLibrary();

 private:
  class TLinkWatch;
  TLinkWatch* watch_ = nullptr;
};

class TILLinkRegistration {
 public:
  ~TILLinkRegistration();

  // The module's registry, made on first use; a deferred driver folder is
  // loaded first.
  static TILLinkRegistration* EnsureLinks();
  // Frees the module's registry and with it every item (unloading their
  // libraries); a deferred driver folder is forgotten.
  static void FreeLinks();

  // FindLink, GetLinkNames and Count load a deferred driver folder first.
  TILLinkRegistrationItem* FindLink(const std::string& Name, bool RaiseIfMissing);
  TILLinkRegistrationItem* AddLink();
  void GetLinkNames(TStrings* Strings);
  int Count() const;
  TILLinkRegistrationItem* Item(int Index) const { return items_[static_cast<size_t>(Index)]; }

  // Driver side: records the module's link type (a second registration of
  // the same name clears the first item's name).
  static void RegisterLink(const std::string& Name, const TILLinkClass* LinkClass, const TILConfigClass* ConfigClass,
                           bool ConnectsOnAnyThread = false);

  // While one lives on a thread, the failures of a deferred driver folder
  // that this thread loads are kept instead of reported; they are reported
  // at the next question to the registry from a thread that keeps none (a
  // link connected ahead of its use asks when it is taken), where loading
  // the folder would have reported them.
  class THoldReports {
   public:
    THoldReports();
    ~THoldReports();
    THoldReports(const THoldReports&) = delete;
    THoldReports& operator=(const THoldReports&) = delete;
  };

  // Host side: loads one driver library and takes over its link type. On
  // any failure nothing stays: the item is removed, the library unloaded,
  // and the error raised.
  static void LoadLink(const std::string& FileName);
  // Loads every "*.ZFD" file of Folder in file-name order; a failure is
  // reported through Report (the warning naming the file, and the error)
  // and the scan goes on.
  static void LoadLinkFolder(const std::string& Folder,
                             void (*Report)(const std::string& Message, const std::string& Error));
  // LoadLinkFolder, but not before the registry is first asked for its
  // link types (EnsureLinks, FindLink, GetLinkNames, Count): a program that
  // never opens a database loads no driver. The drivers, their order and the
  // reports are those of LoadLinkFolder at that moment. The registry itself
  // is made now, so GILLinks is set.
  static void DeferLinkFolder(const std::string& Folder,
                              void (*Report)(const std::string& Message, const std::string& Error));

 private:
  void Remove(TILLinkRegistrationItem* Item);
  static void LoadDeferredFolder();
  std::vector<TILLinkRegistrationItem*> items_;
};

// The module-wide registry (null until EnsureLinks).
extern TILLinkRegistration* GILLinks;

// The driver entry point. A driver's "Init" copies its one registered link
// type into Item; it returns 0, or 1 with the failure text in Error (at most
// ErrorSize bytes, ending in 0). No exception crosses it.
using TILInitProc = int (*)(void* AppHandle, TILLinkRegistrationItem* Item, char* Error, size_t ErrorSize);

// The application window handle the host gave (driver side; null in the
// host).
extern void* GILAppHandle;

}  // namespace zefa
