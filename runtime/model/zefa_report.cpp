#include "runtime/model/zefa_report.h"

#include <algorithm>
#include <memory>

#include "runtime/classes/exceptions.h"
#include "runtime/model/data_object_stubs.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/property_stream.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/zefa_utils.h"
#include "runtime/output/definitions.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaReport, TZefaProjectItem, "zefa_report")

namespace {
constexpr int32_t kActivePageNameVersion = 30004;
}

TZefaReport::TZefaReport(TComponent* AOwner) : TZefaProjectItem(AOwner) {}

void TZefaReport::beforeDestruction() {
  TZefaProjectItem::beforeDestruction();
  loadedPages_.clear();
  FreeAndNil(pageList_);
}

TZefaProjectManager* TZefaReport::ProjectManager() const {
  return dynamic_cast<TZefaProjectManager*>(ProjectComponent());
}

void TZefaReport::SetPageList(TZefaComponentList* Value) {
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

void TZefaReport::LoadPage(TZefaPage* Page) {
  loadedPages_.push_back(Page);
  Page->Open();
  if (SaveEnvOnly)
    if (auto* pm = ProjectManager()) pm->SetDataChanged(true);
}

void TZefaReport::UnloadPage(TZefaPage* Page) {
  if (!Page) return;
  Page->Close();
  std::erase(loadedPages_, Page);
  if (SaveEnvOnly)
    if (auto* pm = ProjectManager()) pm->SetDataChanged(true);
}

TZefaPage* TZefaReport::NewPage() {
  auto* page = Create<TZefaPage>(this);
  page->SetParent(this);
  auto* pm = ProjectManager();
  page->SetName(pm ? pm->UniqueName("Page", this, false) : ZefaUniqueName("Page", this, false));
  LoadPage(page);
  if (pm) pm->SetDataChanged(true);
  return page;
}

void TZefaReport::ResolveLoadedPages() {
  std::vector<std::string> names;
  names.swap(pendingLoaded_);
  auto* pm = ProjectManager();
  if (!pm) return;
  for (const std::string& n : names)
    if (auto* page = dynamic_cast<TZefaPage*>(pm->FindZefaComponent(n, this))) loadedPages_.push_back(page);
}

void TZefaReport::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaProjectItem::Changing(Old, New);
  // A new component is announced with Old null: nothing refers to it yet.
  if (!Old) return;
  if (firstPage_ == Old) firstPage_ = dynamic_cast<TZefaPage*>(New);
  if (static_cast<TZefaComponent*>(securityControl_) == Old)
    securityControl_ = dynamic_cast<TZefaBaseSecurity*>(New);
  if (pageList_) {
    auto* page = dynamic_cast<TZefaPage*>(New);
    auto& items = pageList_->Items;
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
    for (auto& p : loadedPages_)
      if (p == Old) p = static_cast<TZefaPage*>(New);
  }
}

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
  {
    std::unique_ptr<TZefaWriter, void (*)(TZefaWriter*)> w(Create<TZefaWriter>(Helper),
                                                          [](TZefaWriter* p) { p->free(); });
    w->WriteComponent(this, false);
  }
  for (TZefaPage* p : pages) {
    Helper->StartWriteBlock();
    p->SaveToStreamHelper(Helper);
    Helper->FinishWriteBlock();
  }
}

void TZefaReport::LoadFromStreamHelper(TStreamHelper* Helper) {
  auto* pm = ProjectManager();
  const int32_t version = pm ? pm->FileVersion : kProjectFileVersion;
  if (version >= kActivePageNameVersion) ActivePageName = Helper->ReadString();
  const int32_t pageCount = Helper->ReadIndex();
  std::vector<TZefaPage*> pages;
  for (int32_t i = 0; i < pageCount; ++i) {
    if (Helper->ReadByte() != 0) throw EClassNotFound(Trans("TZefaProjectItem class not found"));
    auto* page = Create<TZefaPage>(this);
    page->SetParent(this);
    pages.push_back(page);
    page->SetName(Helper->ReadString());
  }
  const int32_t loadedCount = Helper->ReadIndex();
  pendingLoaded_.clear();
  for (int32_t i = 0; i < loadedCount; ++i) pendingLoaded_.push_back(Helper->ReadString());
  // The report's own pages are always loaded.
  for (TZefaPage* p : pages) {
    bool listed = false;
    for (const std::string& n : pendingLoaded_)
      if (SameStr(n, p->Name())) listed = true;
    if (!listed) pendingLoaded_.push_back(p->Name());
  }
  {
    std::unique_ptr<TZefaReader, void (*)(TZefaReader*)> r(Create<TZefaReader>(Helper),
                                                          [](TZefaReader* p) { p->free(); });
    r->MasterProject = pm ? pm->MasterProject() : nullptr;
    r->ReadIntoComponent(this);
  }
  for (TZefaPage* p : pages) {
    Helper->StartReadBlock();
    p->LoadFromStreamHelper(Helper);
    Helper->FinishReadBlock();
  }
}

void TZefaReport::Open() {
  if (!Active()) {
    TZefaProjectItem::Open();
    for (int i = 0; i < ChildCount(); ++i)
      if (auto* p = dynamic_cast<TZefaPage*>(Child(i))) p->Open();
    for (TZefaPage* p : loadedPages_)
      if (p->IsGlobal()) p->Open();
  }
  if (auto* pm = ProjectManager()) pm->FreeForwardRefs();
}

void TZefaReport::Close() {
  if (!Active()) return;
  TZefaProjectItem::Close();
  for (TZefaPage* p : loadedPages_) p->Close();
}

void TZefaReport::Compile() {
  TZefaProjectItem::Compile();
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* item = dynamic_cast<TZefaProjectItem*>(Child(i))) item->Compile();
}

void TZefaReport::Execute(TObject*) { ZefaError(Trans("Report execution is not available")); }

void TZefaReport::Run(TObject*) { ZefaError(Trans("Report execution is not available")); }

}  // namespace zefa
