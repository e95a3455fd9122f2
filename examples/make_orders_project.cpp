// Makes the "Orders by country" project through the object model and saves
// it as a project file: a direct data view "Orders" on the connection
// "Orders" (id, customer, country, amount, rows ordered by country and id) and one report on A4 portrait with
// 10 mm margins in 9 pt sans: a page header on every page (title, "Page N",
// column captions), a group header and a footer with the sum of amount per
// country, one 4.5 mm line per order and the grand total after the last
// group.
//
//   make_orders_project OUTPUT.zef [--sql DSN] [--keep-body-together]
//
// With --sql the rows come from an SQL data view "Orders" over a database
// "OrdersDB" that links through ODBC to the data source DSN; the report and
// its field names are the same, so both projects print the same pages.
// --keep-body-together keeps each country's rows on one page where they fit.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "examples/project_maker.h"
#include "runtime/data/data_field.h"
#include "runtime/data/database.h"
#include "runtime/model/bands.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/data_band.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/base_report.h"

using namespace zefa;

namespace {

constexpr double kMM = 1 / 25.4;
constexpr int kCurrentPage = 11;  // macro number of the current page
constexpr double kLine = 4.5 * kMM;
constexpr double kWidth = (210 - 20) * kMM;

struct Column {
  const char* Field;
  const char* Caption;
  double Left, Width;
  TPrintJustify Justify;
};
const char* const kOrdersQuery = "SELECT id, customer, country, amount FROM orders ORDER BY country, id";

const Column kColumns[] = {{"id", "Id", 0, 0.8, pjRight},
                           {"customer", "Customer", 1.0, 2.2, pjLeft},
                           {"country", "Country", 3.3, 2.0, pjLeft},
                           {"amount", "Amount", 5.4, 1.5, pjRight}};

template <class T>
T* Add(TZefaComponent* Parent, TComponent* Owner, const std::string& Name, double Left, double Top, double Width) {
  auto* t = Create<T>(Owner);
  t->SetParent(Parent);
  t->SetName(Name);
  t->SetLeft(Left);
  t->SetTop(Top);
  t->SetWidth(Width);
  t->GetOwnFont()->SetSize(9);
  return t;
}

TZefaBand* Band(TZefaRegion* Region, const std::string& Name, double Height, TBandPrintLoc Loc,
                TZefaDataBand* Controller) {
  auto* b = Create<TZefaBand>(Region->Owner());
  b->SetParent(Region);
  b->SetName(Name);
  b->SetHeight(Height);
  b->SetControllerBand(Controller);
  b->GetBandStyle()->SetPrintLoc(SetBit(Loc));
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dsn = nullptr;
  bool keepTogether = false, usage = argc < 2;
  for (int i = 2; i < argc && !usage; ++i) {
    const std::string a = argv[i];
    if (a == "--sql" && i + 1 < argc && !dsn) dsn = argv[++i];
    else if (a == "--keep-body-together") keepTogether = true;
    else usage = true;
  }
  if (usage) {
    std::fprintf(stderr, "usage: %s OUTPUT.zef [--sql DSN] [--keep-body-together]\n", argv[0]);
    return 2;
  }
  const bool sql = dsn != nullptr;
  return examples::MakeProject(argc, argv, argv[1], [&](TZefaProjectManager& Project) {
    TZefaProjectManager* pm = &Project;
    TZefaBaseDataView* view = nullptr;
    if (sql) {
      auto* db = static_cast<TZefaDatabase*>(pm->NewDataObject(TZefaDatabase::StaticClass()));
      db->SetName("OrdersDB");
      db->SetLinkType("ODBC");
      db->GetAuthDesign()->SetDatasource(dsn);
      db->GetAuthRun()->SetDatasource(dsn);
      auto* sqlView = static_cast<TZefaSQLDataView*>(pm->NewDataObject(TZefaSQLDataView::StaticClass()));
      sqlView->SetDatabase(db);
      sqlView->SetSQL(kOrdersQuery);
      view = sqlView;
    } else {
      auto* direct = static_cast<TZefaDataView*>(pm->NewDataObject(TZefaDataView::StaticClass()));
      direct->SetConnectionName("Orders");
      view = direct;
    }
    view->SetName("Orders");
    // The fields have the types the data's servers report: the ODBC driver
    // for SQLite serves INTEGER as 32-bit, a host serving the SQLite file
    // directly as 64-bit; TEXT columns are strings either way.
    const TPKDataType text = dtString;
    const TPKDataType id = sql ? dtInteger : dtInt64;
    const std::pair<const char*, TPKDataType> fields[] = {
        {"id", id}, {"customer", text}, {"country", text}, {"amount", dtFloat}};
    for (auto [name, type] : fields) {
      auto* f = static_cast<TZefaDataField*>(DataFieldClasses[type]()->CreateWithOwner(view));
      f->SetParent(view);
      f->SetName(std::string("Orders") + name);
      f->SetFieldName(name);
      if (auto* formatted = dynamic_cast<TZefaFormattedField*>(f); formatted && type == dtFloat)
        formatted->SetDisplayFormat("0.00");
    }

    TZefaReport* report = pm->NewReport();
    report->SetFullName("Orders by country");
    auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
    page->SetPaperSize(static_cast<TZefaPaperSize>(9));  // A4
    page->SetOrientation(poPortrait);
    report->SetFirstPage(page);

    auto* region = Create<TZefaRegion>(page);
    region->SetParent(page);
    region->SetName("Body");
    region->SetLeft(10 * kMM);
    region->SetTop(10 * kMM);
    region->SetWidth(kWidth);
    region->SetHeight((297 - 20) * kMM);

    auto* rows = Create<TZefaDataBand>(page);
    rows->SetParent(region);
    rows->SetName("Rows");
    rows->SetDataView(view);
    rows->SetKeepBodyTogether(keepTogether);

    TZefaBand* header = Band(region, "PageHeader", 3 * kLine, plBodyHeader, rows);
    header->GetBandStyle()->SetPrintOcc(SetBit(poFirst) | SetBit(poNewPage));
    auto* title = Add<TZefaText>(header, page, "Title", 0, 0, 4);
    title->SetText("Orders by country");
    auto* pageNo = Add<TZefaText>(header, page, "PageNo", kWidth - 2, 0, 2);
    pageNo->SetText("Page " + MacroToken(kCurrentPage));
    pageNo->SetFontJustify(pjRight);
    for (const Column& c : kColumns) {
      auto* caption = Add<TZefaText>(header, page, std::string("Caption") + c.Caption, c.Left, 1.5 * kLine, c.Width);
      caption->SetText(c.Caption);
      caption->SetFontJustify(c.Justify);
    }

    TZefaBand* groupHeader = Band(region, "CountryHeader", kLine, plGroupHeader, rows);
    groupHeader->SetGroupDataView(view);
    groupHeader->SetGroupKey("country");
    // A country's header goes to the next page unless its first two rows
    // fit under it.
    groupHeader->SetMinHeightLeft(3 * kLine);
    auto* country = Add<TZefaDataText>(groupHeader, page, "CountryName", 0, 0, 5);
    country->SetDataView(view);
    country->SetDataField("'Country: ' + country");

    // The data band prints once per row itself: the row's texts are its own.
    rows->SetHeight(kLine);
    for (const Column& c : kColumns) {
      auto* t = Add<TZefaDataText>(rows, page, std::string("Row") + c.Caption, c.Left, 0, c.Width);
      t->SetDataView(view);
      t->SetDataField(c.Field);
      t->SetFontJustify(c.Justify);
    }

    TZefaBand* groupFooter = Band(region, "CountryFooter", 1.5 * kLine, plGroupFooter, rows);
    groupFooter->SetGroupDataView(view);
    groupFooter->SetGroupKey("country");
    auto* label = Add<TZefaDataText>(groupFooter, page, "CountryTotalLabel", 3.3, 0, 2);
    label->SetDataView(view);
    label->SetDataField("'Total ' + country");
    auto* sum = Add<TZefaCalcText>(groupFooter, page, "CountryTotal", 5.4, 0, 1.5);
    sum->SetDataView(view);
    sum->SetDataField("amount");
    sum->SetController(rows);
    sum->SetDisplayFormat("0.00");
    sum->SetFontJustify(pjRight);

    TZefaBand* footer = Band(region, "GrandTotal", 2 * kLine, plBodyFooter, rows);
    auto* totalLabel = Add<TZefaText>(footer, page, "GrandTotalLabel", 3.3, 0.5 * kLine, 2);
    totalLabel->SetText("Grand total");
    auto* total = Add<TZefaCalcText>(footer, page, "GrandTotalSum", 5.4, 0.5 * kLine, 1.5);
    total->SetDataView(view);
    total->SetDataField("amount");
    total->SetController(rows);
    total->SetDisplayFormat("0.00");
    total->SetFontJustify(pjRight);

  });
}
