// The project manager and its file: exact header bytes, byte-identical
// round trips, older versions, item kinds, import renaming, damaged images
// that leave the open project alone, safe saving, and the library modules.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/module_manager.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/zefa_module.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/output_enums.h"

using namespace zefa;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Save(TZefaProjectManager& pm, uint8_t method = 2) {
  TOwned<TMemoryStream> s(Create<TMemoryStream>());
  TOwned<TStreamHelper> h(Create<TStreamHelper>(s.get()));
  h->CompressMethod = method;
  pm.SaveToStreamHelper(h.get());
  return s->Bytes();
}

void Load(TZefaProjectManager& pm, const Bytes& b) {
  TOwned<TMemoryStream> s(Create<TMemoryStream>());
  s->WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
  s->SetPosition(0);
  pm.LoadFromStream(*s);
}

TOwned<TZefaProjectManager> NewProjectFile() {
  // Component classes become known to the reader through the register
  // procedures, as in a host application.
  static const bool registered = (CallRegisters("ZFCL"), true);
  (void)registered;
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  pm->SetName("ZefaProject");
  return pm;
}

TZefaText* AddText(TZefaComponent* parent, const std::string& name, double left, double top, const std::string& text) {
  auto* t = Create<TZefaText>(parent->HasRole(zrPage) ? static_cast<TComponent*>(parent) : parent->Owner());
  t->SetParent(parent);
  t->SetName(name);
  t->SetLeft(left);
  t->SetTop(top);
  t->SetText(text);
  return t;
}

// A project with a data view, a global page holding a font master, and two
// reports whose texts refer across pages.
TOwned<TZefaProjectManager> SampleProject() {
  auto pm = NewProjectFile();
  auto* dv = pm->NewDataObject(TZefaDataView::StaticClass());
  EXPECT_EQ(dv->Name(), "DataView1");
  TZefaPage* global = pm->NewGlobalPage();
  auto* master = Create<TZefaFontMaster>(global);
  master->SetParent(global);
  master->SetName("Master");
  master->GetFont()->SetSize(14);
  TZefaReport* r1 = pm->NewReport();
  TZefaPage* p1 = dynamic_cast<TZefaPage*>(r1->Child(0));
  TZefaPage* p2 = r1->NewPage();
  p1->SetGotoPage(p2);
  TZefaText* t = AddText(p1, "Title", 1, 1, "Hello \"world\"");
  t->SetFontMirror(master);
  AddText(p2, "Body", 0.5, 2.25, "Second");
  auto* pn = Create<TZefaPageNumInit>(p2);
  pn->SetParent(p2);
  pn->SetName("Restart");
  pn->SetInitDataView(dynamic_cast<TZefaBaseDataView*>(dv));
  TOwned<TZefaComponentList> list(Create<TZefaComponentList>());
  list->Items = {p2, p1};
  r1->SetPageList(list.get());
  r1->SetMaxPages(7);
  r1->ActivePageName = p2->Name();
  pm->NewReport();
  pm->SetParam("Who", "a \"quoted\" value");
  pm->SetParam("Empty", "x");
  pm->StoreParams = true;
  pm->GetCategories()->Add("Sales");
  pm->SetUnitsFactor(25.4);
  return pm;
}

}  // namespace

TEST(ProjectFile, HeaderBytesAndByteIdenticalRoundTrip) {
  auto pm = SampleProject();
  for (uint8_t method : {0, 2}) {
    const Bytes first = Save(*pm, method);
    ASSERT_GE(first.size(), 10u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 10), (Bytes{0x5A, 0x45, 0x46, 0x1A, 0x45, 0x9C, 0, 0, 0, 0}));
    auto copy = NewProjectFile();
    Load(*copy, first);
    copy->StoreParams = true;  // a flag of the save, not of the project
    EXPECT_EQ(Save(*copy, method), first) << int(method);

    // What the copy holds, not only its bytes.
    ASSERT_EQ(copy->Reports.size(), 2u);
    ASSERT_EQ(copy->GlobalPages.size(), 1u);
    ASSERT_EQ(copy->DataObjects.size(), 1u);
    EXPECT_TRUE(dynamic_cast<TZefaDataView*>(copy->DataObjects[0]));
    TZefaReport* r1 = copy->Reports[0];
    EXPECT_EQ(copy->ActiveReport, copy->Reports[1]);  // the last one made was active
    EXPECT_EQ(r1->ActivePageName, "Page2");
    ASSERT_TRUE(r1->GetPageList());
    ASSERT_EQ(r1->GetPageList()->Items.size(), 2u);
    EXPECT_EQ(r1->GetPageList()->Items[0]->Name(), "Page2");
    // Report2 is active, so "Page1." would name its page: look in Report1's.
    auto* title = dynamic_cast<TZefaText*>(copy->FindZefaComponent("Title", r1->Child(0)));
    ASSERT_TRUE(title);
    ASSERT_TRUE(title->GetFontMirror());
    EXPECT_EQ(title->GetFontMirror()->Owner(), copy->GlobalPages[0]);
    EXPECT_EQ(title->GetText(), "Hello \"world\"");
    // Its two pages; the global page was made before the report, which
    // therefore never loaded it.
    EXPECT_EQ(r1->GetLoadedCount(), 2);
    EXPECT_EQ(copy->GetParam("Who"), "a \"quoted\" value");
    EXPECT_EQ(copy->GetUnits(), unMM);
    EXPECT_TRUE(copy->Saved);
    EXPECT_FALSE(copy->DataChanged);
  }
}

TEST(ProjectFile, ItemOrderIsDataObjectsThenGlobalPagesThenReports) {
  auto pm = NewProjectFile();
  pm->NewReport();
  pm->NewGlobalPage();
  pm->NewDataObject(TZefaDataView::StaticClass());
  const Bytes b = Save(*pm, 0);
  std::string text(b.begin(), b.end());
  const size_t dv = text.find(std::string("\x06\x09" "DataView1\x0D" "TZefaDataView", 25));
  const size_t gp = text.find(std::string("\x03\x0BGlobalPage1", 13));
  const size_t rp = text.find(std::string("\x04\x07Report1", 9));
  ASSERT_NE(dv, std::string::npos);
  ASSERT_NE(gp, std::string::npos);
  ASSERT_NE(rp, std::string::npos);
  EXPECT_LT(dv, gp);
  EXPECT_LT(gp, rp);
}

namespace {

// A file put together item by item, with a chosen version and item kinds.
Bytes HandMade(int32_t version, uint8_t viewKind, uint8_t reportKind) {
  auto source = NewProjectFile();
  auto* dv = source->NewDataObject(TZefaDataView::StaticClass());
  TZefaReport* report = source->NewReport();
  report->ActivePageName = "Page1";
  TOwned<TMemoryStream> s(Create<TMemoryStream>());
  TOwned<TStreamHelper> h(Create<TStreamHelper>(s.get()));
  h->CompressMethod = 0;
  h->WriteBuf("ZEF\x1A", 4);
  h->WriteBuf(&version, 4);
  h->WriteByte(0);
  if (version > 40004) h->WriteIndex(0);
  h->WriteString("Report1");
  {
    TOwned<TZefaWriter> w(Create<TZefaWriter>(h.get()));
    w->WriteComponent(source.get(), false);
  }
  h->WriteByte(viewKind);
  h->WriteString("DataView1");
  if (viewKind == 6) h->WriteString("TZefaDataView");
  h->StartWriteBlock();
  dv->SaveToStreamHelper(h.get());
  h->FinishWriteBlock();
  h->WriteByte(reportKind);
  h->WriteString("Report1");
  // A report block of an old file starts without the active page name.
  TOwned<TMemoryStream> block(Create<TMemoryStream>());
  {
    TOwned<TStreamHelper> bh(Create<TStreamHelper>(block.get()));
    bh->CompressMethod = 0;
    report->SaveToStreamHelper(bh.get());
  }
  Bytes content = block->Bytes();
  if (version < 30004) content.erase(content.begin(), content.begin() + 6);  // index 5, "Page1"
  h->WriteByte(0);
  const int32_t n = static_cast<int32_t>(content.size());
  h->WriteBuf(&n, 4);
  h->WriteBuf(content.data(), n);
  return s->Bytes();
}

}  // namespace

TEST(ProjectFile, OlderVersionsAndItemKinds) {
  struct Case {
    int32_t version;
    uint8_t viewKind, reportKind;
    const char* activePage;
  } cases[] = {{40005, 6, 4, "Page1"}, {40004, 2, 4, "Page1"}, {30003, 2, 99, ""}, {30004, 6, 5, "Page1"}};
  for (const Case& c : cases) {
    auto pm = NewProjectFile();
    Load(*pm, HandMade(c.version, c.viewKind, c.reportKind));
    EXPECT_EQ(pm->FileVersion, c.version);
    ASSERT_EQ(pm->DataObjects.size(), 1u) << c.version;
    EXPECT_EQ(pm->DataObjects[0]->ClassType().Name(), "TZefaDataView");
    ASSERT_EQ(pm->Reports.size(), 1u) << c.version;
    EXPECT_EQ(pm->ActiveReport, pm->Reports[0]);
    EXPECT_EQ(pm->Reports[0]->ActivePageName, c.activePage);
    EXPECT_EQ(pm->Reports[0]->GetLoadedCount(), 1);
  }
}

TEST(ProjectFile, UnknownActiveReportNameActivatesTheFirst) {
  auto pm = SampleProject();
  pm->ActiveReportName = "NoSuchReport";
  auto copy = NewProjectFile();
  Load(*copy, Save(*pm));
  EXPECT_EQ(copy->ActiveReport, copy->Reports.front());
}

TEST(ProjectFile, DamagedImagesFailClearlyAndLeaveTheProjectAlone) {
  const Bytes good = Save(*SampleProject(), 0);
  auto open = SampleProject();
  open->FileName = "kept.zef";
  const Bytes before = Save(*open, 0);
  auto expectFails = [&](const Bytes& b, const std::string& text) {
    try {
      Load(*open, b);
      ADD_FAILURE() << "loaded a damaged image of " << b.size() << " bytes";
    } catch (const Exception& e) {
      if (!text.empty()) { EXPECT_EQ(e.Message(), text); }
    }
    EXPECT_EQ(Save(*open, 0), before);
  };
  Bytes b = good;
  b[0] = 'X';
  expectFails(b, "Invalid Project Format");
  b = good;
  b[8] = 1;
  expectFails(b, "Invalid Project Header Code");
  // Every truncation inside the fixed parts and a spread of them after.
  for (size_t n = 0; n < good.size(); n += n < 64 ? 1 : 97) expectFails(Bytes(good.begin(), good.begin() + n), "");
  // The data view's class name made into a class that is no data object.
  std::string s(good.begin(), good.end());
  const size_t at = s.find("TZefaDataView");
  ASSERT_NE(at, std::string::npos);
  b = good;
  const std::string other = "TZefaReport\0\0";
  std::copy(other.begin(), other.end(), b.begin() + static_cast<std::ptrdiff_t>(at - 1));
  b[at - 1] = 11;
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(at + 11), b.begin() + static_cast<std::ptrdiff_t>(at + 13));
  expectFails(b, "");
  EXPECT_EQ(open->FileName, "kept.zef");
}

namespace {

void ExpectProjectIs(TComponent* C, TZefaProjectManager* Project) {
  if (auto* z = dynamic_cast<TZefaComponent*>(C)) {
    EXPECT_EQ(z->ProjectComponent(), Project) << C->Name();
  }
  for (TComponent* owned : C->ComponentList()) ExpectProjectIs(owned, Project);
}

}  // namespace

// A load reads the image through once, whether it is first checked on a
// scratch project (a project that holds items) or read straight into an
// empty run copy, and both ways give the same project, announced alike.
TEST(ProjectFile, LoadReadsOnceAndAdoptsTheCheckedItems) {
  const Bytes image = Save(*SampleProject(), 2);
  auto load = [&](bool runCopy, std::vector<std::string>& announced) {
    TZefaHookScope hooks;
    AddComponentProc = [&announced](TZefaComponent* c) { announced.push_back(c->Name()); };
    auto pm = NewProjectFile();
    if (runCopy) {
      pm->RunCopy = true;
    } else {
      pm->NewReport();
      AddText(pm->Reports[0]->Child(0), "Old", 1, 1, "replaced");
    }
    announced.clear();
    const int64_t reads = ProjectFileReads();
    Load(*pm, image);
    EXPECT_EQ(ProjectFileReads() - reads, 1) << runCopy;
    return pm;
  };
  std::vector<std::string> direct, adopted;
  auto copy = load(true, direct);
  auto pm = load(false, adopted);
  EXPECT_EQ(adopted, direct);
  EXPECT_FALSE(direct.empty());
  copy->StoreParams = pm->StoreParams = true;
  EXPECT_EQ(Save(*pm, 2), image);
  EXPECT_EQ(Save(*copy, 2), image);
  ExpectProjectIs(pm.get(), pm.get());
  ASSERT_EQ(pm->Reports.size(), 2u);
  EXPECT_EQ(pm->ActiveReport, pm->Reports[1]);
  EXPECT_TRUE(pm->Reports[1]->Active());
  for (TZefaReport* r : pm->Reports) EXPECT_EQ(r->ProjectManager(), pm.get());
  EXPECT_EQ(pm->Reports[0]->GetLoaded(1)->Owner(), pm->Reports[0]);
  EXPECT_TRUE(pm->Saved);
  EXPECT_FALSE(pm->DataChanged);
  // Units follow the file; pages work out their sizes through the project.
  EXPECT_EQ(pm->GetUnits(), unMM);
}

TEST(ProjectFile, PageClassByteMustBeZero) {
  Bytes b = HandMade(40005, 6, 4);
  // The report block: ActivePageName "Page1", index 1, then the class byte.
  std::string s(b.begin(), b.end());
  const size_t at = s.rfind(std::string("\x05Page1\x01\x00\x05Page1", 14));
  ASSERT_NE(at, std::string::npos);
  b[at + 7] = 3;
  auto pm = NewProjectFile();
  try {
    Load(*pm, b);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "A page of the report is damaged");
  }
}

TEST(ProjectFile, ImportRenamesReplacesOrSkips) {
  auto source = NewProjectFile();
  source->NewReport();
  const fs::path file = fs::temp_directory_path() / ("import_" + std::to_string(getpid()) + ".zef");
  source->FileName = file.string();
  source->Save();

  auto pm = NewProjectFile();
  pm->NewReport();
  pm->SetAdminPassword("secret");
  pm->ImportProject(file.string(), false);
  pm->ImportProject(file.string(), false);
  std::vector<std::string> names;
  for (auto* r : pm->Reports) names.push_back(r->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Report1", "Report11", "Report12"}));
  // The renamed reports' references (written as "Report1.Page1") reach
  // their own pages.
  for (auto* r : pm->Reports) EXPECT_EQ(r->GetFirstPage(), r->Child(0)) << r->Name();
  EXPECT_EQ(pm->GetAdminPassword(), "secret");
  EXPECT_FALSE(pm->ImportMode);

  pm->ImportProject(file.string(), true);
  EXPECT_EQ(pm->Reports.size(), 3u);
  EXPECT_TRUE(pm->FindReport("Report1", false));

  pm->OnImportConflict = [](TZefaProjectItem*, std::string& name) { name.clear(); };
  pm->ImportProject(file.string(), false);
  EXPECT_EQ(pm->Reports.size(), 3u);
  fs::remove(file);
}

namespace {

// A file holding DataView1 and Report1, whose page carries the text
// "Imported": both names clash in the sample project.
fs::path ImportFile() {
  auto source = NewProjectFile();
  source->NewDataObject(TZefaDataView::StaticClass());
  TZefaReport* report = source->NewReport();
  AddText(report->Child(0), "Note", 1, 1, "Imported");
  const fs::path file = fs::temp_directory_path() / ("import_src_" + std::to_string(getpid()) + ".zef");
  source->FileName = file.string();
  source->Save();
  return file;
}

}  // namespace

TEST(ProjectFile, FailedImportLeavesTheProjectAsItWas) {
  const fs::path file = ImportFile();
  // DataView1 and a data view named Report1: replacing a project's only
  // report with it makes a new report first, and opening that one fails.
  const fs::path viewsFile = fs::temp_directory_path() / ("import_views_" + std::to_string(getpid()) + ".zef");
  {
    auto source = NewProjectFile();
    source->NewDataObject(TZefaDataView::StaticClass());
    source->NewDataObject(TZefaDataView::StaticClass())->SetName("Report1");
    source->FileName = viewsFile.string();
    source->Save();
  }
  struct Case {
    const char* what;
    // The handler's answer to the second conflict (Report1); null raises.
    const char* second;
    bool failingReplace;
  } cases[] = {
      {"handler raises on the second conflict", nullptr, false},
      {"replace cannot make the report that must remain", "", true},
  };
  for (const Case& c : cases) {
    TZefaHookScope hooks;
    bool armed = c.failingReplace;
    OpenProjectItemProc = [&armed](TZefaComponent* Item, bool Open) {
      auto* pm = dynamic_cast<TZefaProjectManager*>(Item->Owner());
      if (Open && armed && pm && pm->ImportMode) {
        armed = false;
        ZefaError("cannot open");
      }
    };
    TOwned<TZefaProjectManager> open;
    if (c.failingReplace) {
      open = NewProjectFile();
      open->NewDataObject(TZefaDataView::StaticClass());
      open->NewReport();
    } else {
      open = SampleProject();
      open->ActivateReport(open->Reports[0]);
    }
    const Bytes before = Save(*open, 0);
    const std::vector<TZefaReport*> reports = open->Reports;
    const std::vector<TZefaProjectItem*> objects = open->DataObjects;
    int asked = 0;
    if (!c.failingReplace)
      open->OnImportConflict = [&](TZefaProjectItem*, std::string& name) {
        if (++asked == 1) {
          name = "Renamed";
          return;
        }
        if (!c.second) ZefaError("no");
        name = c.second;
      };
    EXPECT_THROW(open->ImportProject((c.failingReplace ? viewsFile : file).string(), c.failingReplace), Exception)
        << c.what;
    EXPECT_EQ(Save(*open, 0), before) << c.what;
    EXPECT_EQ(open->Reports, reports) << c.what;
    EXPECT_EQ(open->DataObjects, objects) << c.what;
    EXPECT_EQ(open->ActiveReport, open->Reports[0]) << c.what;
    EXPECT_FALSE(open->ImportMode);
    EXPECT_EQ(asked, c.failingReplace ? 0 : 2) << c.what;  // once per conflict, not again
  }
  fs::remove(file);
  fs::remove(viewsFile);
}

TEST(ProjectFile, NameTheHandlerLeftTakenGoesByTheOtherRules) {
  const fs::path file = ImportFile();
  struct Case {
    const char* what;
    const char* answer;  // the handler's name for Report1; null leaves it
    bool replaceFromReport;  // the handler turns replacing on at Report1
    std::vector<std::string> reports;
  } cases[] = {
      {"a taken name becomes a free one", "Report2", false, {"Report1", "Report2", "Report21"}},
      {"an unchanged name becomes a free one", nullptr, false, {"Report1", "Report2", "Report11"}},
      {"replacing turned on replaces", nullptr, true, {"Report2", "Report1"}},
  };
  for (const Case& c : cases) {
    auto open = SampleProject();
    const size_t views = open->DataObjects.size();
    int asked = 0;
    open->OnImportConflict = [&](TZefaProjectItem* Item, std::string& name) {
      ++asked;
      if (name != "Report1") return;
      if (c.answer) name = c.answer;
      if (c.replaceFromReport) dynamic_cast<TZefaProjectManager*>(Item->Owner())->ImportReplace = true;
    };
    open->ImportProject(file.string(), false);
    std::vector<std::string> names;
    for (auto* r : open->Reports) names.push_back(r->Name());
    EXPECT_EQ(names, c.reports) << c.what;
    EXPECT_EQ(open->DataObjects.size(), views + 1) << c.what;  // DataView1 took a free name
    EXPECT_EQ(asked, 2) << c.what;
    EXPECT_FALSE(open->ImportReplace);
  }
  fs::remove(file);
}

TEST(ProjectFile, ImportAsksTheHandlerOnceAndKeepsTheOpenItems) {
  const fs::path file = ImportFile();
  auto open = SampleProject();
  const std::vector<TZefaReport*> reports = open->Reports;
  TZefaProjectItem* view = open->DataObjects[0];
  std::vector<std::string> asked;
  open->OnImportConflict = [&](TZefaProjectItem* item, std::string& name) {
    asked.push_back(item->Name());
    name = "Imported" + name;
  };
  open->ImportProject(file.string(), false);
  EXPECT_EQ(asked, (std::vector<std::string>{"DataView1", "Report1"}));
  ASSERT_EQ(open->DataObjects.size(), 2u);
  EXPECT_EQ(open->DataObjects[0], view);
  EXPECT_EQ(open->DataObjects[1]->Name(), "ImportedDataView1");
  ASSERT_EQ(open->Reports.size(), 3u);
  EXPECT_EQ(open->Reports[0], reports[0]);
  EXPECT_EQ(open->Reports[1], reports[1]);
  TZefaReport* imported = open->Reports[2];
  EXPECT_EQ(imported->Name(), "ImportedReport1");
  EXPECT_EQ(imported->GetFirstPage(), imported->Child(0));
  auto* note = dynamic_cast<TZefaText*>(imported->Child(0)->FindComponent("Note"));
  ASSERT_TRUE(note);
  EXPECT_EQ(note->GetText(), "Imported");
  EXPECT_TRUE(open->OnImportConflict);  // the caller's handler is back in place
  fs::remove(file);
}

TEST(ProjectFile, ReplacingTheOnlyReportLeavesNoStrayReport) {
  const fs::path file = ImportFile();
  auto pm = NewProjectFile();
  TZefaReport* old = pm->NewReport();
  AddText(old->Child(0), "Note", 1, 1, "Old");
  pm->ImportProject(file.string(), true);
  ASSERT_EQ(pm->Reports.size(), 1u);
  TZefaReport* report = pm->Reports[0];
  EXPECT_EQ(report->Name(), "Report1");
  EXPECT_EQ(pm->ActiveReport, report);
  EXPECT_EQ(report->GetFirstPage(), report->Child(0));
  auto* note = dynamic_cast<TZefaText*>(report->Child(0)->FindComponent("Note"));
  ASSERT_TRUE(note);
  EXPECT_EQ(note->GetText(), "Imported");
  ASSERT_EQ(pm->DataObjects.size(), 1u);
  auto copy = NewProjectFile();
  Load(*copy, Save(*pm));
  EXPECT_EQ(copy->Reports.size(), 1u);

  // Replaced by something else than a report, the only report still gives
  // way to a new one: a project always keeps a report.
  auto other = NewProjectFile();
  other->NewReport();
  TOwned<TMemoryStream> image(Create<TMemoryStream>());
  {
    auto source = NewProjectFile();
    source->NewDataObject(TZefaDataView::StaticClass())->SetName("Report1");
    source->SaveToStream(*image);
  }
  image->SetPosition(0);
  other->ImportMode = other->ImportReplace = true;
  other->LoadFromStream(*image);
  ASSERT_EQ(other->Reports.size(), 1u);
  EXPECT_EQ(other->Reports[0]->Name(), "Report2");
  EXPECT_EQ(other->ActiveReport, other->Reports[0]);
  ASSERT_EQ(other->DataObjects.size(), 1u);
  EXPECT_EQ(other->DataObjects[0]->Name(), "Report1");
  fs::remove(file);
}

TEST(ProjectManager, ItemsNamesUnitsAndParams) {
  auto pm = NewProjectFile();
  TZefaReport* only = pm->NewReport();
  pm->DeleteItem(only);
  ASSERT_EQ(pm->Reports.size(), 1u);
  EXPECT_EQ(pm->Reports[0]->Name(), "Report2");
  EXPECT_EQ(pm->ActiveReport, pm->Reports[0]);
  auto* page = dynamic_cast<TZefaPage*>(pm->ActiveReport->Child(0));
  // Marked, since the new page may well take the freed one's address.
  page->Tag = 77;
  pm->DeleteItem(page);
  ASSERT_EQ(pm->ActiveReport->ChildCount(), 1);
  EXPECT_NE(pm->ActiveReport->Child(0)->Tag, 77);

  EXPECT_EQ(pm->UniqueName("Text1|Text", pm.get(), true), "Text1");
  EXPECT_EQ(pm->UniqueName("Report2|Report", pm.get(), true), "Report1");
  EXPECT_EQ(pm->NewDataObject(TZefaDataView::StaticClass())->Name(), "DataView1");
  EXPECT_EQ(pm->NewDataObject(TZefaDataView::StaticClass())->Name(), "DataView2");
  EXPECT_THROW(pm->NewDataObject(TZefaReport::StaticClass()), Exception);

  pm->SetUnitsFactor(25.40005);
  EXPECT_EQ(pm->GetUnits(), unMM);
  pm->SetUnitsFactor(0);
  EXPECT_EQ(pm->GetUnitsFactor(), 25.40005);
  pm->SetUnits(unPoint);
  EXPECT_EQ(pm->GetUnitsFactor(), 72.0);

  pm->SetParam("A", "1");
  pm->SetParam("A", "");
  EXPECT_EQ(pm->GetParam("A"), "");
  EXPECT_EQ(pm->Params->Count(), 0);

  auto* r = pm->NewReport();
  pm->ActivateReport(pm->Reports[0]);
  pm->DeleteItem(pm->Reports[0]);
  EXPECT_EQ(pm->ActiveReport, r);
}

TEST(ProjectManager, FreedPagesLeaveTheReportsThatLoadedThem) {
  // Freed directly, without UnloadPage or DeleteItem: a report page and a
  // global page loaded by two reports leave every list that held them.
  auto pm = NewProjectFile();
  TZefaReport* r1 = pm->NewReport();
  TZefaReport* r2 = pm->NewReport();
  pm->ActivateReport(r1);
  TZefaPage* own = r1->NewPage();
  r1->SetFirstPage(own);
  TZefaPage* global = pm->NewGlobalPage();  // loaded into the active report
  r2->LoadPage(global);
  auto listed = [](TZefaReport* r, TZefaPage* p) {
    return std::count(r->LoadedPages().begin(), r->LoadedPages().end(), p);
  };
  ASSERT_EQ(listed(r1, own) + listed(r1, global) + listed(r2, global), 3);
  own->free();
  global->free();
  EXPECT_EQ(r1->LoadedPages(), std::vector<TZefaPage*>{dynamic_cast<TZefaPage*>(r1->Child(0))});
  EXPECT_EQ(r1->GetFirstPage(), nullptr);
  EXPECT_EQ(r2->LoadedPages(), std::vector<TZefaPage*>{dynamic_cast<TZefaPage*>(r2->Child(0))});
  EXPECT_TRUE(pm->GlobalPages.empty());
  r1->Close();
  r1->Open();
  // So does a report freed directly, the active one included.
  pm->ActivateReport(r2);
  r2->free();
  EXPECT_EQ(pm->ActiveReport, nullptr);
  EXPECT_EQ(std::count(pm->Reports.begin(), pm->Reports.end(), r2), 0);
}

namespace {

struct CountingBoxes : platform::UiServices {
  int* count;
  explicit CountingBoxes(int* c) : count(c) {}
  int MessageBox(platform::MsgKind, const std::string&, platform::MsgButtons, int d) override {
    ++*count;
    return d;
  }
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(ProjectFile, SaveReplacesSafelyAndKeepsModeAndLinks) {
  const fs::path dir = fs::temp_directory_path() / ("zefsave_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path target = dir / "real.zef", link = dir / "link.zef";
  auto pm = SampleProject();
  pm->FileName = target.string();
  pm->Save();
  const std::string first = ReadAll(target);
  ASSERT_FALSE(first.empty());
  chmod(target.c_str(), 0640);
  fs::create_symlink("real.zef", link);
  pm->FileName = link.string();
  pm->NewGlobalPage();
  pm->Save();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(ReadAll(target), first);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Without write bits the save is refused (also for root) and nothing changes.
  const std::string second = ReadAll(target);
  chmod(target.c_str(), 0444);
  int boxes = 0;
  auto old = platform::InstallServices(std::make_unique<CountingBoxes>(&boxes));
  pm->SetDataChanged(true);
  pm->SetDataChanged(true);
  EXPECT_EQ(boxes, 1);
  pm->ClearChanged();
  pm->SetDataChanged(true);
  EXPECT_EQ(boxes, 2);
  platform::InstallServices(std::move(old));
  EXPECT_THROW(pm->Save(), Exception);
  EXPECT_TRUE(pm->DataChanged);
  EXPECT_EQ(ReadAll(target), second);
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 2u);  // no temporary left behind
  fs::remove_all(dir);
}

// ---- Library modules ------------------------------------------------------------------

namespace {

// A module whose image is its name, one byte per character.
struct FakeModule : TZefaModule {
  std::vector<TZefaModule*> freed;
  void ResolveModuleRefs() override {}
  void SaveToStream(TStream& S) override { S.WriteBuffer(ModuleName.data(), static_cast<int64_t>(ModuleName.size())); }
  void Execute(int32_t) override {}
  void SetStringVar(const std::string&, const std::string&) override {}
  std::string GetStringVar(const std::string&) override { return {}; }
  void SetPointerVar(const std::string&, TObject*) override {}
  TObject* GetPointerVar(const std::string&) override { return nullptr; }
  void SetFloatVar(const std::string&, double) override {}
  double GetFloatVar(const std::string&) override { return 0; }
  void UsedModuleFreed(TZefaModule* M, TZefaModule*) override { freed.push_back(M); }
};

TZefaModule* ReadFake(TStream* S, TZefaComponent*, TZefaComponent*) {
  auto* m = Create<FakeModule>();
  const int64_t n = S->Size() - S->Position();
  m->ModuleName.resize(static_cast<size_t>(n));
  S->ReadBuffer(m->ModuleName.data(), n);
  return m;
}

}  // namespace

TEST(ModuleManager, FilesSectionReplacementAndNames) {
  TZefaHookScope hooks;
  CreateModuleProc = ReadFake;
  const fs::path dir = fs::temp_directory_path() / ("zfc_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const char* n : {"Basic", "Extra"}) std::ofstream(dir / (std::string(n) + ".ZFC")) << n;
  TZefaModuleManager::ModuleFolder = dir.string();

  auto pm = NewProjectFile();
  TZefaModuleManager& mm = *pm->ModuleManager();
  EXPECT_EQ(mm.LoadModule("Basic"), 0);
  EXPECT_EQ(mm.GetModule("BASIC"), mm.Modules(0));
  EXPECT_TRUE(mm.GetModule("Extra"));
  EXPECT_THROW(mm.GetModule("Missing"), EFOpenError);
  for (const char* bad : {"../Basic", "/etc/passwd", "a/b", "", "1abc"})
    EXPECT_THROW(mm.GetModule(bad), EZefaException) << bad;
  EXPECT_EQ(mm.Count(), 2);

  // The section: index 2, then name and block per module; reading replaces
  // a loaded module of the same name and keeps the list's length.
  const Bytes b = Save(*pm, 0);
  EXPECT_EQ(Bytes(b.begin() + 9, b.begin() + 30),
            (Bytes{2, 5, 'B', 'a', 's', 'i', 'c', 0, 5, 0, 0, 0, 'B', 'a', 's', 'i', 'c', 5, 'E', 'x', 't'}));
  auto other = NewProjectFile();
  TZefaModule* kept = other->ModuleManager()->GetModule("Basic");
  Load(*other, b);
  EXPECT_EQ(other->ModuleManager()->Count(), 2);
  EXPECT_NE(other->ModuleManager()->Modules(0), kept);

  mm.ModuleDestroyed(mm.Modules(0));
  EXPECT_EQ(static_cast<FakeModule*>(mm.Modules(1))->freed, std::vector<TZefaModule*>{mm.Modules(0)});

  // Without a script engine the images are passed over and nothing is listed.
  CreateModuleProc = nullptr;
  auto bare = NewProjectFile();
  Load(*bare, b);
  EXPECT_EQ(bare->ModuleManager()->Count(), 0);
  TZefaModuleManager::ModuleFolder.clear();
  fs::remove_all(dir);
}

TEST(ProjectFile, ExportItemsWritesTheReportAndWhatItReferences) {
  auto pm = NewProjectFile();
  auto* usedView = pm->NewDataObject(TZefaDataView::StaticClass());
  pm->NewDataObject(TZefaDataView::StaticClass());  // DataView2, unused
  TZefaPage* usedGlobal = pm->NewGlobalPage();
  auto* master = Create<TZefaFontMaster>(usedGlobal);
  master->SetParent(usedGlobal);
  master->SetName("Master");
  pm->NewGlobalPage();  // GlobalPage2, unused
  TZefaReport* r1 = pm->NewReport();
  pm->NewReport();  // Report2, not exported
  auto* page = dynamic_cast<TZefaPage*>(r1->Child(0));
  TZefaText* t = AddText(page, "Plain", 1, 1, "Readable without unpacking");
  t->SetFontMirror(master);
  auto* pn = Create<TZefaPageNumInit>(page);
  pn->SetParent(page);
  pn->SetName("Restart");
  pn->SetInitDataView(dynamic_cast<TZefaBaseDataView*>(usedView));
  pm->ClearChanged();

  TOwned<TMemoryStream> s(Create<TMemoryStream>());
  pm->ExportItems(r1, *s);
  EXPECT_FALSE(pm->ExportList);
  EXPECT_FALSE(pm->DataChanged);
  const Bytes image = s->Bytes();
  const std::string text(image.begin(), image.end());
  EXPECT_NE(text.find("Readable without unpacking"), std::string::npos);  // stored blocks

  auto copy = NewProjectFile();
  Load(*copy, image);
  ASSERT_EQ(copy->Reports.size(), 1u);
  ASSERT_EQ(copy->GlobalPages.size(), 1u);
  ASSERT_EQ(copy->DataObjects.size(), 1u);
  EXPECT_EQ(copy->Reports[0]->Name(), "Report1");
  EXPECT_EQ(copy->GlobalPages[0]->Name(), "GlobalPage1");
  EXPECT_EQ(copy->DataObjects[0]->Name(), "DataView1");
  auto* copiedText = dynamic_cast<TZefaText*>(copy->FindZefaComponent("Plain", copy->Reports[0]->Child(0)));
  ASSERT_TRUE(copiedText);
  ASSERT_TRUE(copiedText->GetFontMirror());
  EXPECT_EQ(copiedText->GetFontMirror()->Owner(), copy->GlobalPages[0]);
  auto* copiedRestart = dynamic_cast<TZefaPageNumInit*>(copy->Reports[0]->Child(0)->FindComponent("Restart"));
  ASSERT_TRUE(copiedRestart);
  EXPECT_EQ(static_cast<TComponent*>(static_cast<TZefaComponent*>(copiedRestart->GetInitDataView())),
            copy->DataObjects[0]);
}

namespace {

struct MessageTexts : platform::UiServices {
  std::vector<std::string>* texts;
  explicit MessageTexts(std::vector<std::string>* t) : texts(t) {}
  int MessageBox(platform::MsgKind, const std::string& text, platform::MsgButtons, int d) override {
    texts->push_back(text);
    return d;
  }
};

struct Messages {
  std::vector<std::string> texts;
  std::unique_ptr<platform::UiServices> previous{platform::InstallServices(std::make_unique<MessageTexts>(&texts))};
  ~Messages() { platform::InstallServices(std::move(previous)); }
};

}  // namespace

// A project holding one text of every length up to 10,000 characters,
// random and repetitive, saves and opens again with the text intact: some
// of these lengths end the compressed block right where the code width
// grows.
TEST(ProjectFile, EveryTextLengthReopens) {
  std::mt19937 rng(6);
  std::string random(10000, ' '), repetitive;
  for (char& c : random) c = static_cast<char>(' ' + rng() % 95);
  while (repetitive.size() < 10000) repetitive += "Invoice total for order " + std::to_string(rng() % 50) + ". ";
  auto pm = NewProjectFile();
  TZefaReport* report = pm->NewReport();
  TZefaText* text = AddText(report->Child(0), "Body", 1, 1, "");
  auto reopened = NewProjectFile();
  reopened->RunCopy = true;
  for (const std::string* whole : {&random, &repetitive}) {
    for (size_t n = 0; n <= 10000; ++n) {
      text->SetText(whole->substr(0, n));
      reopened->Unload();
      ASSERT_NO_THROW(Load(*reopened, Save(*pm))) << n << (whole == &random ? " random" : " repetitive");
      auto* back = dynamic_cast<TZefaText*>(reopened->FindZefaComponent("Body", reopened->Reports[0]->Child(0)));
      ASSERT_TRUE(back);
      ASSERT_EQ(back->GetText(), whole->substr(0, n));
    }
  }
}

// Reports, pages, the project manager and data objects never stand on a
// page: such a record in a page is left out with one warning, what else the
// page holds stays, and saving again no longer writes it.
TEST(ProjectFile, ProjectItemsOnAPageAreLeftOut) {
  const TClassInfo* kinds[] = {&TZefaReport::StaticClass(), &TZefaPage::StaticClass(),
                               &TZefaDataView::StaticClass(), &TZefaProjectManager::StaticClass()};
  for (const TClassInfo* kind : kinds) {
    SCOPED_TRACE(kind->Name());
    auto pm = NewProjectFile();
    TZefaPage* page = dynamic_cast<TZefaPage*>(pm->NewReport()->Child(0));
    AddText(page, "Before", 1, 1, "before");
    auto* stray = dynamic_cast<TZefaComponent*>(kind->Create(page));
    ASSERT_TRUE(stray);
    stray->SetParent(page);
    stray->SetName("Stray");
    AddText(page, "After", 1, 2, "after");
    const Bytes image = Save(*pm);

    Messages messages;
    auto back = NewProjectFile();
    Load(*back, image);
    ASSERT_EQ(back->Reports.size(), 1u);
    TZefaComponent* loadedPage = back->Reports[0]->Child(0);
    ASSERT_EQ(loadedPage->ChildCount(), 2);
    EXPECT_EQ(loadedPage->Child(0)->Name(), "Before");
    EXPECT_EQ(loadedPage->Child(1)->Name(), "After");
    EXPECT_FALSE(back->FindComponent("Stray"));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(kind->Name()), std::string::npos) << messages.texts[0];
    const std::string again = [&] {
      const Bytes b = Save(*back, 0);
      return std::string(b.begin(), b.end());
    }();
    EXPECT_EQ(again.find("Stray"), std::string::npos);
  }
}

// A file that opens but does not read says which file and that it is
// damaged, with the reader's own words after; an unknown class is reported
// once per load however many passes the load takes.
TEST(ProjectFile, LoadErrorsNameTheFile) {
  const fs::path dir = fs::temp_directory_path() / ("zf_load_errors_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const Bytes good = Save(*SampleProject(), 0);
  auto write = [&](const std::string& name, const Bytes& b) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                      static_cast<std::streamsize>(b.size()));
    return (dir / name).string();
  };
  struct Case {
    const char* what;
    Bytes bytes;
    std::string detail;
  };
  Bytes wrongKind = good;
  {
    const std::string s(good.begin(), good.end());
    const size_t at = s.find("TZefaDataView");
    const std::string other = "TZefaReport";
    std::copy(other.begin(), other.end(), wrongKind.begin() + static_cast<std::ptrdiff_t>(at));
    wrongKind[at - 1] = 11;
    wrongKind.erase(wrongKind.begin() + static_cast<std::ptrdiff_t>(at + 11),
                    wrongKind.begin() + static_cast<std::ptrdiff_t>(at + 13));
  }
  const Case cases[] = {
      {"cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
       "Stream read error."},
      {"wrong kind", wrongKind, "Class TZefaReport is not a data object."},
  };
  for (const Case& c : cases) {
    const std::string path = write("x.zef", c.bytes);
    for (bool import : {false, true}) {
      auto pm = NewProjectFile();
      try {
        if (import) {
          pm->ImportProject(path, false);
        } else {
          pm->FileName = path;
          pm->Load();
        }
        ADD_FAILURE() << c.what << ": loaded";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The file \"" + path + "\" is damaged or incomplete: " + c.detail) << c.what;
      }
    }
  }

  // The text's class renamed to one nobody registered, same length.
  std::string s(good.begin(), good.end());
  for (size_t at = s.find("TZefaText"); at != std::string::npos; at = s.find("TZefaText", at + 1))
    s.replace(at, 9, "TZefaQxyz");
  const std::string path = write("unknown.zef", Bytes(s.begin(), s.end()));
  for (bool import : {false, true}) {
    Messages messages;
    auto pm = NewProjectFile();
    pm->NewReport();
    if (import) {
      pm->ImportProject(path, false);
    } else {
      pm->FileName = path;
      pm->Load();
    }
    EXPECT_EQ(messages.texts.size(), 1u) << (import ? "import" : "load");
  }
  fs::remove_all(dir);
}

namespace {

// A dotted reference as the linear search over the active report's children
// resolves it: the first page with the name, without case, then the
// component of that name it owns.
TZefaComponent* LinearFind(TZefaProjectManager& pm, const std::string& pageName, const std::string& name) {
  if (!pm.ActiveReport) return nullptr;
  for (int i = 0; i < pm.ActiveReport->ChildCount(); ++i) {
    TZefaComponent* c = pm.ActiveReport->Child(i);
    if (c->HasRole(zrPage) && SameText(c->Name(), pageName))
      return dynamic_cast<TZefaComponent*>(c->FindComponent(name));
  }
  return nullptr;
}

TZefaText* AddText(TZefaPage* page, const std::string& name) {
  auto* t = Create<TZefaText>(page);
  t->SetParent(page);
  t->SetName(name);
  return t;
}

}  // namespace

// References to a page of the active report find what the linear search
// finds through adds, renames, removals, reordering, pages of the same name
// (one owned elsewhere), case variants and a change of the active report.
TEST(ProjectReferences, PageIndexAnswersAsTheLinearSearch) {
  auto pm = NewProjectFile();
  TZefaReport* r1 = pm->NewReport();
  TZefaPage* p1 = dynamic_cast<TZefaPage*>(r1->Child(0));
  TZefaPage* p2 = r1->NewPage();
  AddText(p1, "Title");
  AddText(p2, "Title");
  TZefaReport* r2 = pm->NewReport();
  AddText(dynamic_cast<TZefaPage*>(r2->Child(0)), "Title");
  // A page of the same name as p2, owned by no one, later in r1's children.
  TOwned<TZefaPage> twin(Create<TZefaPage>(nullptr));
  twin->SetParent(r1);
  twin->SetName(p2->Name());
  AddText(twin.get(), "Title");
  AddText(twin.get(), "Only");
  const std::vector<std::string> pages = {"Page1", "PAGE2", "page2", "Page3", "Renamed", "Nothing"};
  auto compare = [&](const std::string& step) {
    for (const std::string& page : pages)
      for (const char* name : {"Title", "Only"})
        EXPECT_EQ(pm->FindZefaComponent(page + "." + name, nullptr), LinearFind(*pm, page, name))
            << step << ": " << page << "." << name;
  };
  compare("two reports, r2 active");
  pm->ActivateReport(r1);
  compare("r1 active");
  ASSERT_EQ(pm->FindZefaComponent("page2.Title", nullptr), p2->FindComponent("Title"));
  r1->ChangeOrder(twin.get(), 1);
  compare("twin first");
  ASSERT_EQ(pm->FindZefaComponent("page2.Only", nullptr), twin->FindComponent("Only"));
  p2->SetName("Renamed");
  compare("p2 renamed");
  TZefaPage* p3 = r1->NewPage();
  AddText(p3, "Only");
  compare("page added");
  twin.reset();
  compare("twin freed");
  r1->UnloadPage(p3);
  p3->free();
  compare("page freed");
  pm->ActivateReport(r2);
  compare("r2 active again");
}
