/*
 * Keeps a report's pages in step with the project around it: which are loaded, which comes first,
 * and how they are saved and restored. The report owns its child pages, while the loaded list only
 * borrows pointers and may also hold global pages from elsewhere. Loading works in two stages:
 * LoadFromStreamHelper creates the pages and stores names, and ResolveLoadedPages later turns
 * those names into pointers through the project. Notification and Changing then drop or replace
 * pointers when a page is destroyed or exchanged.
 */
#include "runtime/model/zefa_report.h"

#include <algorithm>
#include <unordered_set>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/names.h"
#include "runtime/model/property_stream.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/output/output_enums.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaReport, TZefaProjectItem, "zefa_report")

namespace {
constexpr int32_t kActivePageNameVersion = 30004;
}

TZefaReport::TZefaReport(TComponent* AOwner) : TZefaProjectItem(AOwner) {}

void TZefaReport::beforeDestruction() {
  TZefaProjectItem::beforeDestruction();
  // Clearing this list frees no page, as its pointers are borrowed; the page list object below is
  // the report's own.
  loadedPages_.clear();
  FreeAndNil(pageList_);
}

IZefaReportProject* TZefaReport::ReportProject() const { return dynamic_cast<IZefaReportProject*>(ProjectComponent()); }

void TZefaReport::SetPageList(TZefaComponentList* Value) {
  // The report's own list must be caught here: if it were empty, the next test would free it under
  // the caller.
  if (Value == pageList_) return;
  if (!Value || Value->Items.empty()) {
    FreeAndNil(pageList_);
    return;
  }
  if (!pageList_) pageList_ = Create<TZefaComponentList>();
  pageList_->Items = Value->Items;
}

TZefaPage* TZefaReport::GetLoaded(int Index) const {
  if (Index < 0 || Index >= GetLoadedCount()) return nullptr;
  return loadedPages_[static_cast<size_t>(Index)];
}

// Page must not be null and should not be listed yet, as neither is checked. The free notification
// matters for pages the report does not own: without it their destruction would leave a dangling
// pointer in the list.
void TZefaReport::LoadPage(TZefaPage* Page) {
  loadedPages_.push_back(Page);
  Page->FreeNotification(this);
  Page->Open();
  if (SaveEnvOnly)
    if (IZefaReportProject* project = ReportProject()) project->ReportChanged();
}

// Closes the page and forgets it, but does not free it.
void TZefaReport::UnloadPage(TZefaPage* Page) {
  if (!Page) return;
  Page->Close();
  std::erase(loadedPages_, Page);
  if (SaveEnvOnly)
    if (IZefaReportProject* project = ReportProject()) project->ReportChanged();
}

TZefaPage* TZefaReport::NewPage() {
  auto* page = Create<TZefaPage>(this);
  page->SetParent(this);
  TZefaComponent* namer = ProjectComponent();
  // The page already has its parent here, and the name is made unique within this report. A report
  // outside a project falls back on the global helper.
  page->SetName(namer ? namer->UniqueName("Page", this, false) : ZefaUniqueName("Page", this, false));
  LoadPage(page);
  if (IZefaReportProject* project = ReportProject()) project->ReportChanged();
  return page;
}

void TZefaReport::ResolveLoadedPages() {
  std::vector<std::string> names;
  // The swap empties the pending names at once, so a second call adds no page twice. Names that
  // resolve to no page are dropped silently.
  names.swap(pendingLoaded_);
  auto* resolver = dynamic_cast<IZefaReferenceResolver*>(ProjectComponent());
  if (!resolver) return;
  for (const std::string& n : names)
    if (auto* page = dynamic_cast<TZefaPage*>(resolver->FindZefaComponent(n, this))) {
      loadedPages_.push_back(page);
      page->FreeNotification(this);
    }
}

void TZefaReport::Notification(TComponent* AComponent, TOperation Operation) {
  TZefaProjectItem::Notification(AComponent, Operation);
  // Only a page that is going away: an own page that merely changes owner
  // is announced the same way.
  if (Operation != opRemove || !AComponent || !AComponent->HasState(csDestroying)) return;
  auto* page = dynamic_cast<TZefaPage*>(AComponent);
  if (!page) return;
  std::erase(loadedPages_, page);
  if (firstPage_ == page) firstPage_ = nullptr;
  if (pageList_) std::erase(pageList_->Items, static_cast<TZefaComponent*>(page));
}

void TZefaReport::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaProjectItem::Changing(Old, New);
  // A new component is announced with Old null: nothing refers to it yet.
  if (!Old) return;
  // The cast gives null when the replacement is missing or is no page, which clears the reference.
  if (firstPage_ == Old) firstPage_ = dynamic_cast<TZefaPage*>(New);
  if (static_cast<TZefaComponent*>(securityControl_) == Old)
    securityControl_ = dynamic_cast<TZefaBaseSecurity*>(New);
  if (pageList_) {
    auto* page = dynamic_cast<TZefaPage*>(New);
    auto& items = pageList_->Items;
    // Runs backwards so that erasing an entry does not shift the ones still to be visited.
    for (size_t i = items.size(); i-- > 0;)
      if (items[i] == Old) {
        if (page)
          items[i] = page;
        else
          items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      }
  }
  if (!New || !dynamic_cast<TZefaPage*>(New)) {
    std::erase(loadedPages_, Old);
  } else {
    // The replacement takes the same position, keeping the order of the loaded pages, and has to
    // be registered for notification in its own right.
    for (auto& p : loadedPages_)
      if (p == Old) {
        p = static_cast<TZefaPage*>(New);
        p->FreeNotification(this);
      }
  }
}

// Page names go out ahead of the report's record and the page contents, so that loading can create
// every page before it reads either.
void TZefaReport::SaveToStreamHelper(TStreamHelper* Helper) {
  Helper->WriteString(ActivePageName);
  std::vector<TZefaPage*> pages;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* p = dynamic_cast<TZefaPage*>(Child(i))) pages.push_back(p);
  Helper->WriteIndex(static_cast<int64_t>(pages.size()));
  for (TZefaPage* p : pages) {
    Helper->WriteByte(0);
    Helper->WriteString(p->Name());
  }
  Helper->WriteIndex(static_cast<int64_t>(loadedPages_.size()));
  for (TZefaPage* p : loadedPages_) Helper->WriteString(p->Name());
  MakeOwned<TZefaWriter>(Helper)->WriteComponent(this, false);
  for (TZefaPage* p : pages) {
    Helper->StartWriteBlock();
    p->SaveToStreamHelper(Helper);
    Helper->FinishWriteBlock();
  }
}

void TZefaReport::LoadFromStreamHelper(TStreamHelper* Helper) {
  IZefaReportProject* project = ReportProject();
  // A report read outside a project is taken to be in the current format.
  const int32_t version = project ? project->ReportFileVersion() : kProjectFileVersion;
  // Older files start with the page count; reading a string there would put everything after it
  // out of step.
  if (version >= kActivePageNameVersion) ActivePageName = Helper->ReadString();
  const int32_t pageCount = Helper->ReadIndex();
  std::vector<TZefaPage*> pages;
  for (int32_t i = 0; i < pageCount; ++i) {
    if (Helper->ReadByte() != 0) throw EReadError(Trans("A page of the report is damaged"));
    auto* page = Create<TZefaPage>(this);
    page->SetParent(this);
    // File order is kept because the content blocks further on follow the same order and carry no
    // page name outside the block.
    pages.push_back(page);
    page->SetName(Helper->ReadString());
  }
  const int32_t loadedCount = Helper->ReadIndex();
  pendingLoaded_.clear();
  for (int32_t i = 0; i < loadedCount; ++i) pendingLoaded_.push_back(Helper->ReadString());
  // The report's own pages are always loaded.
  std::unordered_set<std::u32string> listed;
  for (const std::string& n : pendingLoaded_) listed.insert(SameStrKey(n));
  // Only names not yet listed are added. With "Page1" stored as loaded and own pages "Page1" and
  // "Page2", just "Page2" is appended.
  for (TZefaPage* p : pages)
    if (listed.insert(SameStrKey(p->Name())).second) pendingLoaded_.push_back(p->Name());
  {
    auto reader = MakeOwned<TZefaReader>(Helper);
    auto* item = dynamic_cast<TZefaProjectItem*>(ProjectComponent());
    reader->MasterProject = item ? item->MasterProject() : nullptr;
    reader->ReadIntoComponent(this);
  }
  for (TZefaPage* p : pages) {
    Helper->StartReadBlock();
    p->LoadFromStreamHelper(Helper);
    Helper->FinishReadBlock();
  }
}

// Own pages are reached as children; global pages are not children, so they are taken from the
// loaded list. The project is told even when the report was already open, since references may
// have been read in the meantime.
void TZefaReport::Open() {
  if (!Active()) {
    TZefaProjectItem::Open();
    for (int i = 0; i < ChildCount(); ++i)
      if (auto* p = dynamic_cast<TZefaPage*>(Child(i))) p->Open();
    for (TZefaPage* p : loadedPages_)
      if (p->IsGlobal()) p->Open();
  }
  if (IZefaReportProject* project = ReportProject()) project->ReportOpened();
}

void TZefaReport::Close() {
  if (!Active()) return;
  TZefaProjectItem::Close();
  // Global pages in the loaded list are closed too, not just the report's own.
  for (TZefaPage* p : loadedPages_) p->Close();
}

void TZefaReport::Compile() {
  // The report's module is compiled before those of its pages.
  TZefaProjectItem::Compile();
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* item = dynamic_cast<TZefaProjectItem*>(Child(i))) item->Compile();
}

}  // namespace zefa
