// Makes a project with two data views and drives one report wizard through
// its steps as a user would, then saves the project.
//
//   wizard_report_maker OUTPUT.zef DSN KIND
//
// simple, master-detail: SQL views "Customer" and "Orders" of the shop data
// over the ODBC data source DSN (every field, keys CustNo / CustNo).
// orders-simple, orders-master-detail (orders-pg-master-detail: the same
// over PostgreSQL): SQL views of the orders data, "Countries" (one row per
// country with its count of orders and their sum) and "Orders", their fields
// made from the columns the driver reports, keys country / country;
// orders-direct-master-detail: the same as direct views that a host serves
// under those names.
#include <QtGui/QGuiApplication>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "designer/tools/wizards/wizard_master_detail.h"
#include "designer/tools/wizards/wizard_simple_table.h"
#include "runtime/data/data_field.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/database.h"
#include "runtime/data/direct_data_view.h"
#include "runtime/data/links/link_registration.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"
#include "runtime/units.h"

using namespace zefa;

namespace {

struct FieldDef {
  const char* Name;
  TPKDataType Type;
  int Size;
};

void AddFields(TZefaBaseDataView* view, const char* Name, std::initializer_list<FieldDef> Fields) {
  for (const FieldDef& d : Fields) {
    auto* f = static_cast<TZefaDataField*>(DataFieldClasses[d.Type]()->CreateWithOwner(view));
    f->SetParent(view);
    f->SetName(std::string(Name) + d.Name);
    f->SetFieldName(d.Name);
    f->SetSize(d.Size);
  }
}

TZefaSQLDataView* AddView(TZefaProjectManager& Pm, TZefaDatabase* Db, const char* Name, const char* Sql) {
  auto* view = static_cast<TZefaSQLDataView*>(Pm.NewDataObject(TZefaSQLDataView::StaticClass()));
  view->SetDatabase(Db);
  view->SetSQL(Sql);
  view->SetName(Name);
  return view;
}

TZefaDataView* AddDirectView(TZefaProjectManager& Pm, const char* Name) {
  auto* view = static_cast<TZefaDataView*>(Pm.NewDataObject(TZefaDataView::StaticClass()));
  view->SetConnectionName(Name);
  view->SetName(Name);
  return view;
}

// The master/detail wizard over the first two views: master fields all,
// detail fields and keys as given, the rest of the defaults.
TZefaReport* MasterDetail(TZefaProjectManager& Pm, std::vector<bool> DetailFields, std::vector<bool> MasterKeys,
                          std::vector<bool> DetailKeys) {
  TMasterDetailWizard w(Pm);
  w.MasterIndex = 0;
  w.Next();
  w.DetailIndex = 0;
  w.Next();
  w.MasterFields.CheckAll(true);
  w.Next();
  w.Next();
  w.DetailFields.Checked = DetailFields;
  w.Next();
  w.Next();
  w.MasterKeys.Checked = MasterKeys;
  w.DetailKeys.Checked = DetailKeys;
  TZefaReport* report = nullptr;
  for (int i = 0; i < 4 && !report; ++i) report = w.Next();
  return report;
}

TZefaReport* SimpleTable(TZefaProjectManager& Pm) {
  TSimpleTableWizard w(Pm);
  w.ViewIndex = 0;
  w.Next();
  w.CheckAll(true);
  TZefaReport* report = nullptr;
  for (int i = 0; i < 4 && !report; ++i) report = w.Next();
  return report;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUTPUT.zef DSN KIND\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[3];
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  InitializeUnits();
  CallRegisters("ZFCL");
  int rc = 0;
  auto* pm = Create<TZefaProjectManager>(nullptr);
  try {
    pm->SetName("ZefaProject");
    TZefaReport* report = nullptr;
    const bool orders = kind.rfind("orders-", 0) == 0;
    // The SQL editor lists a view's columns through the driver.
    if (orders) TILLinkRegistration::LoadLink(ZF_ODBC_DRIVER);
    if (kind == "orders-direct-master-detail") {
      AddFields(AddDirectView(*pm, "Countries"), "Countries",
                {{"country", dtString, 20}, {"orders", dtInt64, 6}, {"total", dtFloat, 12}});
      AddFields(AddDirectView(*pm, "Orders"), "Orders",
                {{"id", dtInt64, 8}, {"customer", dtString, 14}, {"country", dtString, 20}, {"amount", dtFloat, 8}});
      report = MasterDetail(*pm, {true, true, false, true}, {true, false, false}, {false, false, true, false});
    } else {
      auto* db = static_cast<TZefaDatabase*>(pm->NewDataObject(TZefaDatabase::StaticClass()));
      db->SetName(orders ? "OrdersDB" : "ShopDB");
      db->SetLinkType("ODBC");
      db->GetAuthDesign()->SetDatasource(argv[2]);
      db->GetAuthRun()->SetDatasource(argv[2]);
      if (orders) {
        // The fields the SQL editor makes from the columns the driver reports.
        // The same over PostgreSQL: only the data source differs.
        const bool masterDetail = kind == "orders-master-detail" || kind == "orders-pg-master-detail";
        if (masterDetail)
          CreateFields(AddView(*pm, db, "Countries",
                               "select country, count(*) as orders, sum(amount) as total from orders group by country "
                               "order by country"),
                       nullptr, nullptr, true);
        CreateFields(AddView(*pm, db, "Orders", "select id, customer, country, amount from orders order by id"),
                     nullptr, nullptr, true);
        if (kind == "orders-simple") report = SimpleTable(*pm);
        else if (masterDetail)
          report = MasterDetail(*pm, {true, true, false, true}, {true, false, false}, {false, false, true, false});
      } else {
        AddFields(AddView(*pm, db, "Customer", "select custno, name, city from customer order by custno"), "Customer",
                  {{"custno", dtInteger, 8}, {"name", dtString, 30}, {"city", dtString, 20}});
        // The detail reads every order: the wizard's link selects the
        // master's.
        AddFields(AddView(*pm, db, "Orders", "select orderno, custno, item from orders order by orderno"), "Orders",
                  {{"orderno", dtInteger, 8}, {"custno", dtInteger, 8}, {"item", dtString, 30}});
        if (kind == "simple") report = SimpleTable(*pm);
        else if (kind == "master-detail")
          report = MasterDetail(*pm, {true, false, true}, {true, false, false}, {false, true, false});
      }
    }
    if (!report) throw std::runtime_error("the wizard made no report");
    pm->FileName = argv[1];
    pm->Save();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    rc = 1;
  }
  pm->free();
  FinalizeUnits();
  return rc;
}
