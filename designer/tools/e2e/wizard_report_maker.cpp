// Makes a project over an ODBC data source with two SQL views, "Customer"
// and "Orders", drives one report wizard through its steps as a user would
// (every field, keys CustNo / CustNo) and saves the project.
//
//   wizard_report_maker OUTPUT.zef DSN simple|master-detail
#include <QtGui/QGuiApplication>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "designer/tools/wizard_master_detail.h"
#include "designer/tools/wizard_simple_table.h"
#include "runtime/data/data_field.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/database.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"
#include "runtime/units.h"

using namespace zefa;

namespace {

// Builds a small project in memory, lets one report wizard add a report to it and saves the
// result. main makes the database object, AddView creates each SQL view with its fields, and the
// chosen wizard is driven by filling its public members between calls to Next. The units are
// initialized and registered before the project is made, and the project is freed before they are
// finalized.
struct FieldDef {
  const char* Name;
  TPKDataType Type;
  int Size;
};

void AddView(TZefaProjectManager& Pm, TZefaDatabase* Db, const char* Name, const char* Sql, const char* Params,
             std::initializer_list<FieldDef> Fields) {
  auto* view = static_cast<TZefaSQLDataView*>(Pm.NewDataObject(TZefaSQLDataView::StaticClass()));
  view->SetDatabase(Db);
  view->SetSQL(Sql);
  if (*Params) {
    TOwned<TStringList> params(Create<TStringList>());
    params->SetText(Params);
    view->SetParams(params.get());
  }
  view->SetName(Name);
  for (const FieldDef& d : Fields) {
    auto* f = static_cast<TZefaDataField*>(DataFieldClasses[d.Type]()->CreateWithOwner(view));
    f->SetParent(view);
    // Both views have a custno column, so the view's name goes in front to keep the component
    // names apart: Customercustno and Orderscustno. The field name stays the bare column.
    f->SetName(std::string(Name) + d.Name);
    f->SetFieldName(d.Name);
    f->SetSize(d.Size);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUTPUT.zef DSN simple|master-detail\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[3];
  // Qt picks its platform plugin when the application object is built, so this comes first; the
  // last 0 keeps a value the caller has already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  InitializeUnits();
  CallRegisters("ZFCL");
  int rc = 0;
  auto* pm = Create<TZefaProjectManager>(nullptr);
  try {
    pm->SetName("ZefaProject");
    auto* db = static_cast<TZefaDatabase*>(pm->NewDataObject(TZefaDatabase::StaticClass()));
    db->SetName("ShopDB");
    db->SetLinkType("ODBC");
    db->GetAuthDesign()->SetDatasource(argv[2]);
    db->GetAuthRun()->SetDatasource(argv[2]);
    AddView(*pm, db, "Customer", "select custno, name, city from customer order by custno", "",
            {{"custno", dtInteger, 8}, {"name", dtString, 30}, {"city", dtString, 20}});
    // A detail view over SQL reads the master's key through the filter
    // parameter the master/detail link sets.
    AddView(*pm, db, "Orders", "select orderno, custno, item from orders where custno = :custno order by orderno",
            "custno=Param.FilterParam1", {{"orderno", dtInteger, 8}, {"custno", dtInteger, 8}, {"item", dtString, 30}});
    TZefaReport* report = nullptr;
    if (kind == "simple") {
      TSimpleTableWizard w(*pm);
      w.ViewIndex = 0;
      w.Next();
      w.CheckAll(true);
      // Next answers null until the step that makes the report; the bound of four stops a wizard
      // that does not finish, and the check below then throws.
      for (int i = 0; i < 4 && !report; ++i) report = w.Next();
    } else {
      TMasterDetailWizard w(*pm);
      w.MasterIndex = 0;
      w.Next();
      w.DetailIndex = 0;
      w.Next();
      w.MasterFields.CheckAll(true);
      w.Next();
      w.Next();
      w.DetailFields.Checked = {true, false, true};  // orderno, item
      w.Next();
      w.Next();
      // The flags follow the order the fields were added in: custno is first in Customer and
      // second in Orders.
      w.MasterKeys.Checked = {true, false, false};
      w.DetailKeys.Checked = {false, true, false};
      for (int i = 0; i < 4 && !report; ++i) report = w.Next();
    }
    if (!report) throw std::runtime_error("the wizard made no report");
    pm->FileName = argv[1];
    pm->Save();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    rc = 1;
  }
  // Reached on both paths, since a caught error only sets rc to 1.
  pm->free();
  FinalizeUnits();
  return rc;
}
