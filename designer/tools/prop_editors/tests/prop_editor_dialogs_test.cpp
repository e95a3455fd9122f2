// The data text builder's lists and insertions, the data editors over a
// project's views, and the Qt dialogs driven offscreen (each also written to
// a picture in the test folder for a person to look at).
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "designer/core/editor_registries.h"
#include "designer/pages/tests/page_fixture.h"
#include "designer/tools/prop_editors/prop_editor_band_display.h"
#include "designer/tools/prop_editors/prop_editor_data_text.h"
#include "platform/recording_canvas.h"
#include "designer/tools/prop_editors/prop_editor_dialogs.h"
#include "designer/tools/prop_editors/prop_editor_family.h"
#include "designer/tools/prop_editors/prop_editor_views.h"
#include "platform/services.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/data_field.h"
#include "runtime/data/direct_data_view.h"
#include "runtime/model/bands.h"
#include "runtime/model/data_band.h"
#include "runtime/model/text_components.h"

namespace zefa {
namespace {

struct MessageLog : platform::UiServices {
  std::vector<std::string>* log;
  explicit MessageLog(std::vector<std::string>* l) : log(l) {}
  int MessageBox(platform::MsgKind, const std::string& text, platform::MsgButtons, int def) override {
    log->push_back(text);
    return def;
  }
};

struct DataTextTest : ::testing::Test {
  TZefaHookScope hooks;
  std::vector<std::string> messages;
  std::unique_ptr<platform::UiServices> previous;
  std::unique_ptr<testing::PageFixture> fx;
  TZefaDataView* cust = nullptr;
  TZefaDataView* orders = nullptr;

  void SetUp() override {
    previous = platform::InstallServices(std::make_unique<MessageLog>(&messages));
    fx = std::make_unique<testing::PageFixture>();
    cust = View("Cust", {{"CustName", "Customer Name"}, {"<Order No>", "Order No"}, {"CustNo", "CustNo"}});
    orders = View("Orders", {{"OrderNo", "OrderNo"}});
  }
  void TearDown() override {
    fx.reset();
    platform::InstallServices(std::move(previous));
  }
  TZefaDataView* View(const std::string& Name, std::vector<std::pair<std::string, std::string>> Fields) {
    auto* v = dynamic_cast<TZefaDataView*>(fx->project->NewDataObject(TZefaDataView::StaticClass()));
    v->SetName(Name);
    for (auto& [name, full] : Fields) {
      auto* f = Create<TZefaStringField>(v);
      f->SetParent(v);
      f->SetFieldName(name);
      f->SetFullName(full);
    }
    return v;
  }
  static void SetParams(TZefaProjectItem* Item, const char* Text) {
    TOwned<TStringList> l(Create<TStringList>());
    l->SetText(Text);
    Item->SetParameters(l.get());
  }
};

TEST_F(DataTextTest, FieldEntriesAndInsertions) {
  auto* text = fx->Add(fx->page, 1, 1);
  TDataTextModel m(text, cust);
  EXPECT_EQ(m.DefaultCaption(), "Default:     (Cust)");
  EXPECT_EQ(m.FieldEntries(), (std::vector<std::string>{"Customer Name (CustName)", "<Order No>", "CustNo"}));
  EXPECT_EQ(m.FieldInsertion(0), "CustName");
  m.ChooseView(0);  // "Selected" with the first view, Cust
  EXPECT_FALSE(m.DefaultChosen());
  EXPECT_EQ(m.FieldInsertion(0), "Cust.CustName");
  EXPECT_EQ(m.FieldInsertion(1), "Cust.<Order No>");
  m.ChooseView(1);
  EXPECT_EQ(m.FieldEntries(), (std::vector<std::string>{"OrderNo"}));
  EXPECT_EQ(m.FieldInsertion(5), "");
  EXPECT_EQ(TDataTextModel::ParamInsertion("Start Date"), "Param.<Start Date>");
  EXPECT_EQ(TDataTextModel::ParamInsertion("StartDate"), "Param.StartDate");
  EXPECT_EQ(TDataTextModel::PIVarInsertion("Total_1"), "PIVar.Total_1");
  EXPECT_EQ(TDataTextModel::VariableInsertion(kReportVariables[13]), "Report.PortName");

  // Without a default view (mail merge) the view name always comes first.
  TDataTextModel none(text, nullptr);
  EXPECT_FALSE(none.HasDefault());
  none.ChooseDefault(true);
  EXPECT_FALSE(none.DefaultChosen());
  EXPECT_EQ(none.FieldInsertion(0), "Cust.CustName");

  // Insertions replace the selection and leave the caret after them.
  m.SetText("A B");
  EXPECT_EQ(m.Caret(), 3);
  m.Insert(" + ");
  m.Select(0, 1);
  m.Insert("Report.TotalPages");
  EXPECT_EQ(m.Text(), "Report.TotalPages B + ");
  m.Select(100, 5);  // beyond the text: the caret goes to the end
  m.Insert(" & ");
  EXPECT_EQ(m.Text(), "Report.TotalPages B +  & ");
}

TEST_F(DataTextTest, ParametersOfProjectReportPageAndGlobalPages) {
  TZefaPage* global = fx->project->NewGlobalPage();
  SetParams(fx->project.get(), "Proj\n");
  SetParams(fx->report, "Rep\n");
  SetParams(fx->page, "Pg\n");
  SetParams(global, "Glob\n");
  auto* onPage = fx->Add(fx->page, 1, 1);
  EXPECT_EQ(TDataTextModel(onPage, nullptr).Params(), (std::vector<std::string>{"Proj", "Rep", "Pg", "Glob"}));
  auto* onGlobal = Create<TZefaText>(global);
  onGlobal->SetParent(global);
  // Its own page is also a global page: offered twice, and no report's.
  EXPECT_EQ(TDataTextModel(onGlobal, nullptr).Params(), (std::vector<std::string>{"Proj", "Glob", "Glob"}));
}

TEST_F(DataTextTest, DataEditorsListFieldsAndTakeNamesWithoutCase) {
  auto* band = Create<TZefaDataBand>(fx->page);
  band->SetParent(fx->page);
  band->SetDataView(cust);
  auto listFor = [&](const char* Prop) {
    TOwned<TZefaDataFieldPropertyEditor> e(Create<TZefaDataFieldPropertyEditor>());
    e->AddInst(band, band->ClassType().FindProp(Prop));
    TOwned<TStringList> l(Create<TStringList>());
    e->GetValues(l.get());
    return l->Count();
  };
  // No "DetailDataView" property: the band's DataView serves.
  EXPECT_EQ(listFor("DetailKey"), 3);

  TOwned<TZefaDataViewPropertyEditor> e(Create<TZefaDataViewPropertyEditor>());
  e->AddInst(band, band->ClassType().FindProp("DataView"));
  e->SetValue("ORDERS");
  EXPECT_EQ(band->GetDataView(), orders);
  e->SetValue("NoView");
  EXPECT_EQ(band->GetDataView(), orders);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "\"NoView\" is not a valid entry.");
}

// ---- Qt dialogs -----------------------------------------------------------------------

void Shoot(QWidget& W, const char* Name) {
  W.show();
  QApplication::processEvents();
  W.grab().save(QDir::current().filePath(QString("prop_editor_%1.png").arg(Name)));
}

// Runs Act once the modal dialog is up.
template <class F>
void WhenShown(F Act) {
  QTimer::singleShot(0, [Act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<TPropEditorDialog*>(w); d && d->isVisible()) return Act(*d);
  });
}

TEST_F(DataTextTest, DialogsEditTheirWorkingValues) {
  {
    TAnchorDialog d(83);
    EXPECT_EQ(d.Value(), 83);
    Shoot(d, "anchor");
  }
  {
    TOwned<TStringList> lines(Create<TStringList>());
    lines->SetText("one\ntwo\nthree\n");
    TStringsDialog d(*lines);
    EXPECT_EQ(d.Status(), "3 lines");
    d.findChild<QPlainTextEdit*>("Memo1")->appendPlainText("four");
    EXPECT_EQ(d.Status(), "4 lines");
    Shoot(d, "strings");
  }
  {
    TReprintLocsDialog d(0x11);
    EXPECT_EQ(d.Locs(), 0x11);
    Shoot(d, "reprint");
    d.SetAll(true);
    EXPECT_EQ(d.Locs(), 255);
    d.SetAll(false);
    EXPECT_EQ(d.Locs(), 0);
  }
  {
    TDataTextModel m(fx->Add(fx->page, 1, 1), cust);
    m.SetText("Cust.CustName");
    TDataTextDialog d(m);
    EXPECT_EQ(d.Text(), "Cust.CustName");
    Shoot(d, "data_text");
  }
  // Escape in the memo cancels; OK takes the text.
  InstallPropEditorDialogs();
  std::string text = "first";
  WhenShown([](TPropEditorDialog& d) {
    auto* memo = d.findChild<QPlainTextEdit*>("Memo1");
    memo->setPlainText("changed");
    QTest::keyClick(memo, Qt::Key_Escape);
  });
  EXPECT_FALSE(PropEditorDialogs().Memo(text));
  WhenShown([](TPropEditorDialog& d) {
    d.findChild<QPlainTextEdit*>("Memo1")->setPlainText("changed");
    d.findChild<QPushButton*>("OKBtn")->click();
  });
  EXPECT_TRUE(PropEditorDialogs().Memo(text));
  EXPECT_EQ(text, "changed");
  PropEditorDialogs() = TPropEditorDialogs{};
}

}  // namespace
}  // namespace zefa

namespace zefa {
namespace {

// A region with bands made through the object model.
struct BandFixture : DataTextTest {
  TZefaRegion* region = nullptr;
  void SetUp() override {
    DataTextTest::SetUp();
    region = fx->Add<TZefaRegion>(fx->page, 0.5, 0.5, 7, 9);
    region->SetName("Region1");
  }
  template <class B = TZefaBand>
  B* Band(const std::string& Name, TZefaIterateBand* Controller = nullptr, uint8_t Locs = 0) {
    auto* b = Create<B>(fx->page);
    b->SetParent(region);
    b->SetName(Name);
    b->SetControllerBand(Controller);
    b->GetBandStyle()->SetPrintLoc(Locs);
    return b;
  }
  static std::vector<std::string> Texts(const std::vector<TBandDisplayLine>& Lines) {
    std::vector<std::string> t;
    for (const auto& l : Lines) t.push_back(std::string(l.Indent, ' ') + l.Text + (l.Edited ? "*" : ""));
    return t;
  }
};

TEST_F(BandFixture, DisplayWalksHeadersRowsAndDetails) {
  auto* data = Band<TZefaDataBand>("Data");
  auto* title = Band("Title", data, 1 << plBodyHeader);
  Band("Header", data, 1 << plRowHeader);
  Band("Detail", data, 1 << plDetail);
  TOwned<TZefaBandStyle> work(Create<TZefaBandStyle>());
  work->Assign(title->GetBandStyle());
  TBandDisplay display(*region, *title, *work);
  EXPECT_EQ(display.Header(), "Band Display for Region1: Title");
  std::vector<std::string> expected{"Title (B)*"};
  for (int i = 0; i < 3; ++i)
    expected.insert(expected.end(), {"Header (R)", "Data (Master)", " Detail (D)"});
  EXPECT_EQ(Texts(display.Measure()), expected);

  // Unchecking the title's body header changes the display, not the band.
  work->SetPrintLoc(0);
  expected.erase(expected.begin());
  EXPECT_EQ(Texts(display.Measure()), expected);
  EXPECT_EQ(title->GetBandStyle()->GetPrintLoc(), 1 << plBodyHeader);
  EXPECT_EQ(region->PreviewBand, nullptr);

  RecordingCanvas canvas(96, 96);
  display.Draw(canvas);
  const auto texts = canvas.CallsOf(TCanvasOp::TextOut);
  ASSERT_EQ(texts.size(), expected.size());
  EXPECT_EQ(canvas.CallsOf(TCanvasOp::Polygon).size(), expected.size());
}

TEST_F(BandFixture, DisplayStopsAtTheLineLimitAndOnLoops) {
  auto* data = Band<TZefaDataBand>("Data");
  // Appended, not "literal" + string: GCC 12 warns falsely on that at -O3.
  for (int i = 0; i < 100; ++i) Band(std::string("D").append(std::to_string(i)), data, 1 << plDetail);
  TOwned<TZefaBandStyle> work(Create<TZefaBandStyle>());
  TBandDisplay display(*region, *data, *work);
  const auto lines = display.Measure();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kBandDisplayStop));
  EXPECT_EQ(lines.back().Text, " It's all pretty much the same from here.");

  // Bands that control themselves or each other (a damaged project) end.
  auto* a = Band<TZefaDataBand>("A");
  auto* b = Band<TZefaDataBand>("B", a, 1 << plDetail);
  a->SetControllerBand(b);
  auto* self = Band<TZefaDataBand>("Self");
  self->SetControllerBand(self);
  TBandDisplay loops(*region, *self, *work);
  EXPECT_LE(loops.Measure().size(), static_cast<size_t>(kBandDisplayStop));
  RecordingCanvas canvas(96, 96);
  loops.Draw(canvas);
}

TEST_F(BandFixture, BandStyleDialogEditsTheWorkingStyleOnly) {
  auto* data = Band<TZefaDataBand>("Data");
  auto* title = Band("Title", data, (1 << plBodyHeader) | (1 << plDetail));
  TOwned<TZefaBandStyle> work(Create<TZefaBandStyle>());
  work->Assign(title->GetBandStyle());
  TBandStyleDialog d(*title, *work);
  const int before = d.Display()->pixmap().height();
  EXPECT_EQ(d.HeaderLabel()->text().toStdString(), "Band Display for Region1: Title");
  Shoot(d, "band_style");
  d.LocationBox(plBodyHeader)->setChecked(false);
  EXPECT_EQ(work->GetPrintLoc(), 1 << plDetail);
  EXPECT_EQ(title->GetBandStyle()->GetPrintLoc(), (1 << plBodyHeader) | (1 << plDetail));
  EXPECT_EQ(d.Display()->pixmap().height(), before - kBandDisplayLineHeight);

  // Through the editor: OK copies the working style into every band.
  TOwned<TZefaBandStylePropertyEditor> e(Create<TZefaBandStylePropertyEditor>());
  e->AddInst(title, title->ClassType().FindProp("BandStyle"));
  bool ok = false;
  PropEditorDialogs().BandStyle = [&](TZefaBand&, TZefaBandStyle& S) {
    S.SetPrintLoc(1 << plRowFooter);
    return ok;
  };
  e->Edit();
  EXPECT_EQ(title->GetBandStyle()->GetPrintLoc(), (1 << plBodyHeader) | (1 << plDetail));
  ok = true;
  e->Edit();
  EXPECT_EQ(title->GetBandStyle()->GetPrintLoc(), 1 << plRowFooter);
  PropEditorDialogs() = TPropEditorDialogs{};
}

}  // namespace
}  // namespace zefa
