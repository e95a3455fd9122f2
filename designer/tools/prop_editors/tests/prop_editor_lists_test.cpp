// The picture selector and the page list: working copies, what OK writes,
// and a picture that fails to load keeping the one held.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <cstdlib>

#include "designer/pages/tests/page_fixture.h"
#include "designer/tools/prop_editors/prop_editor_dialogs.h"
#include "designer/tools/prop_editors/prop_editor_family.h"
#include "designer/tools/prop_editors/prop_editor_lists.h"
#include "designer/tools/prop_editors/prop_editor_views.h"
#include "platform/file_io.h"
#include "platform/services.h"
#include "runtime/classes/streams.h"
#include "runtime/model/image_components.h"

namespace zefa {
namespace {

// Runs the property editors without a user. Each test points a PropEditorDialogs() hook at a
// lambda, or queues answers for the file dialogs, then calls Edit() and checks what reached the
// components. A hook works on a working copy, and its return value plays the closing button: true
// is OK, false is Cancel. ListsTest swaps the platform services and the hooks for the length of
// one test and puts both back afterwards.
const std::string kData = ZF_TEST_DATA;

// Reads the whole file into memory. An empty file gives an empty vector, and the read is skipped
// because data() of an empty vector may be null.
std::vector<uint8_t> FileBytes(const std::string& Name) {
  TOwned<TFileStream> s(Create<TFileStream>(Name, static_cast<uint16_t>(fmOpenRead)));
  std::vector<uint8_t> b(static_cast<size_t>(s->Size()));
  if (!b.empty()) s->ReadBuffer(b.data(), static_cast<int64_t>(b.size()));
  return b;
}

// Stands in for the user: a message box is logged and answered with its default button, so nothing
// blocks. The log belongs to the fixture and must outlive this object.
struct Scripted : platform::UiServices {
  std::vector<std::string>* log;
  std::vector<std::string> files;  // answers of the file dialogs, in order
  explicit Scripted(std::vector<std::string>* l) : log(l) {}
  int MessageBox(platform::MsgKind, const std::string& text, platform::MsgButtons, int def) override {
    log->push_back(text);
    return def;
  }
  // Each call uses up one queued path. An empty queue acts as a cancelled dialog, so queue the
  // answer before the action that asks for it.
  bool FileDialog(platform::FileDialogRequest& r) override {
    if (files.empty()) return false;
    r.FileName = files.front();
    files.erase(files.begin());
    return true;
  }
};

struct ListsTest : ::testing::Test {
  TZefaHookScope hooks;
  std::vector<std::string> messages;
  // Not owned: the installed services hold the object, so this pointer is good only until TearDown
  // puts the previous ones back.
  Scripted* services = nullptr;
  std::unique_ptr<platform::UiServices> previous;
  std::unique_ptr<testing::PageFixture> fx;
  // Copied when the fixture is constructed, before a test changes a hook. The hooks capture locals
  // of the test by reference, so they must not stay installed after it ends.
  TPropEditorDialogs saved = PropEditorDialogs();
  void SetUp() override {
    auto s = std::make_unique<Scripted>(&messages);
    services = s.get();
    previous = platform::InstallServices(std::move(s));
    fx = std::make_unique<testing::PageFixture>();
  }
  // Undoes SetUp in reverse: the page fixture is destroyed while the scripted services are still
  // installed.
  void TearDown() override {
    PropEditorDialogs() = saved;
    fx.reset();
    platform::InstallServices(std::move(previous));
  }
  // Looks the property up in each object's own class and adds every object to one editor, as a
  // multiple selection would.
  template <class E>
  TOwned<E> Editor(const char* Prop, std::initializer_list<TObject*> Insts) {
    TOwned<E> e(Create<E>());
    for (TObject* o : Insts) e->AddInst(o, o->ClassType().FindProp(Prop));
    return e;
  }
};

TEST_F(ListsTest, PictureSelectorOpensClearsAndKeepsOnFailure) {
  auto* a = fx->Add<TZefaBitmap>(fx->page, 1, 1);
  auto* b = fx->Add<TZefaBitmap>(fx->page, 1, 3);
  auto e = Editor<TZefaGraphicPropertyEditor>("Image", {a, b});
  EXPECT_EQ(e->GetValue(), "");

  // Open then Cancel: nothing changes.
  std::function<bool(TImageSelectorModel&)> act;
  // Installed once; act is captured by reference, so assigning a new act changes what the next
  // Edit() does.
  PropEditorDialogs().Picture = [&](TZefaComponent* Image, TPersistentGraphic& P) {
    TImageSelectorModel m(*dynamic_cast<TZefaGraphicImage*>(Image), P);
    return act(m);
  };
  act = [&](TImageSelectorModel& m) {
    EXPECT_EQ(m.Caption(), "Bitmap Selector");
    EXPECT_EQ(m.OpenTitle(), "Open Bitmap");
    EXPECT_EQ(m.SaveTitle(), "Save As Bitmap");
    EXPECT_EQ(m.Filter(), "Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*");
    EXPECT_EQ(m.PanelText(), "(None)");
    EXPECT_TRUE(m.Open(kData + "/red.bmp"));
    return false;
  };
  e->Edit();
  EXPECT_EQ(e->GetValue(), "");
  // Open then OK: every image gets the picture.
  act = [&](TImageSelectorModel& m) { return m.Open(kData + "/red.bmp"); };
  e->Edit();
  EXPECT_EQ(e->GetValue(), "(Bitmap)");
  EXPECT_EQ(b->GetImage()->Graphic().Width(), 8);
  // A broken file and a missing one: the error shows, the picture held stays.
  act = [&](TImageSelectorModel& m) {
    EXPECT_FALSE(m.Open(kData + "/broken.bmp"));
    EXPECT_FALSE(m.Open(kData + "/no-such-file.bmp"));
    EXPECT_TRUE(m.HoldsPicture());
    // Answers OK although both loads failed, so the width of 8 checked below shows that the held
    // picture survived and was written back.
    return true;
  };
  // Drops earlier messages, so the count of 2 is one for each failed Open.
  messages.clear();
  e->Edit();
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(a->GetImage()->Graphic().Width(), 8);
  // Save As writes the picture; Clear then OK removes it from every image.
  const std::string saved = platform::TempDirectory() + "/prop_editor_saved.bmp";
  // The order matters: the picture is saved while it is still held, and after Clear the second
  // SaveAs has nothing to write and returns false.
  act = [&](TImageSelectorModel& m) {
    EXPECT_TRUE(m.SaveAs(saved));
    m.Clear();
    EXPECT_FALSE(m.SaveAs(saved + ".none"));
    return true;
  };
  e->Edit();
  EXPECT_EQ(e->GetValue(), "");
  EXPECT_TRUE(b->GetImage()->Graphic().SaveToBytes().empty());
  EXPECT_FALSE(FileBytes(saved).empty());
  platform::DeleteFile(saved);
}

TEST_F(ListsTest, MetafileBytesStayThroughTheSelector) {
  auto* m = fx->Add<TZefaMetaFile>(fx->page, 1, 1);
  const std::vector<uint8_t> bytes = FileBytes(kData + "/sample.wmf");
  ASSERT_TRUE(m->GetImage()->Graphic().LoadFromBytes(bytes));
  auto e = Editor<TZefaGraphicPropertyEditor>("Image", {m});
  EXPECT_EQ(e->GetValue(), "(MetaFile)");
  const std::string saved = platform::TempDirectory() + "/prop_editor_saved.wmf";
  PropEditorDialogs().Picture = [&](TZefaComponent* Image, TPersistentGraphic& P) {
    TImageSelectorModel model(*dynamic_cast<TZefaGraphicImage*>(Image), P);
    EXPECT_EQ(model.Filter(), "MetaFile Files(*.emf;*.wmf)|*.emf;*.wmf|All Files (*.*)|*.*");
    EXPECT_TRUE(model.SaveAs(saved));
    return true;
  };
  e->Edit();
  // OK was pressed without opening anything, so equal bytes show that the trip through the working
  // copy does not re-encode the metafile.
  EXPECT_EQ(m->GetImage()->Graphic().SaveToBytes(), bytes);
  EXPECT_EQ(FileBytes(saved), bytes);
  platform::DeleteFile(saved);

  // FileLink of a metafile: its own filter and the picture dialog.
  auto link = Editor<TZefaFileLinkPropertyEditor>("FileLink", {m});
  std::string title, filter;
  link->GetDialogTexts(title, filter);
  EXPECT_EQ(title, "Open MetaFile");
  EXPECT_EQ(filter, "MetaFile Files(*.emf;*.wmf)|*.emf;*.wmf");
  EXPECT_TRUE(link->PictureDialog());
  // One answer for the one dialog that Edit() opens. SetValue further down takes typed text and
  // needs no answer.
  services->files = {"/tmp/picture.wmf"};
  link->Edit();
  EXPECT_EQ(m->GetFileLink(), "/tmp/picture.wmf");
  EXPECT_EQ(link->LastFileName, "/tmp/picture.wmf");
  link->SetValue("typed.wmf");
  EXPECT_EQ(m->GetFileLink(), "typed.wmf");
}

// The share of the panel's pixels that are not white, on the dialog as
// shown (offscreen).
double InkInPanel(TImageSelectorDialog& Dialog) {
  auto* panel = Dialog.findChild<QLabel*>("BgPanel");
  if (!panel) return -1;
  const QImage shot = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int64_t ink = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb p = shot.pixel(x, y);
      // A pixel counts as ink when any channel is below 200: pure red (255,0,0) counts through its
      // green, while a light grey of 240 does not.
      if (qRed(p) < 200 || qGreen(p) < 200 || qBlue(p) < 200) ++ink;
    }
  // A null image has no pixels, so the test also avoids dividing by zero. For example, 250 ink
  // pixels in a 100 by 50 panel give 0.05.
  return shot.isNull() ? -1 : static_cast<double>(ink) / (shot.width() * shot.height());
}

// Open... of a metafile shows its picture in the panel at once, and so does
// the selector opened again on the component that holds it; Clear shows
// "(None)" again.
TEST_F(ListsTest, SelectorShowsTheMetafileItHolds) {
  for (const std::string& file : {kData + "/logo.wmf", kData + "/logo.emf"}) {
    SCOPED_TRACE(file);
    auto* m = fx->Add<TZefaMetaFile>(fx->page, 1, 1);
    TPersistentGraphic held(m->CreateGraphic());
    TImageSelectorModel model(*m, held);
    {
      TImageSelectorDialog dialog(model);
      dialog.show();
      auto* panel = dialog.findChild<QLabel*>("BgPanel");
      ASSERT_NE(panel, nullptr);
      EXPECT_EQ(panel->text().toStdString(), "(None)");
      // The limit is above zero because the "(None)" text itself leaves a little ink.
      EXPECT_LT(InkInPanel(dialog), 0.01);
      // Queued before the click, since click() runs the button's handler before it returns.
      services->files = {file};
      for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "&Open...") b->click();
      EXPECT_TRUE(messages.empty());
      EXPECT_GT(InkInPanel(dialog), 0.05);
    }
    ASSERT_TRUE(model.HoldsPicture());
    // Stores the picture in the component and reads it back into a fresh graphic, so the second
    // dialog depends on what the component holds and not on the first model.
    m->SetImage(&held);
    TPersistentGraphic again(m->CreateGraphic());
    again.Assign(m->GetImage());
    TImageSelectorModel reopened(*m, again);
    TImageSelectorDialog dialog(reopened);
    dialog.show();
    // Screenshots are written only when the variable is set. The last three characters of the path
    // name them, so logo.wmf gives selector-wmf.png.
    if (const char* dir = std::getenv("ZF_SCREENSHOT_DIR"))
      dialog.grab().save(QString("%1/selector-%2.png").arg(dir).arg(QString::fromStdString(file.substr(file.size() - 3))));
    EXPECT_GT(InkInPanel(dialog), 0.05);
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
      if (b->text() == "&Clear") b->click();
    EXPECT_LT(InkInPanel(dialog), 0.01);
    EXPECT_EQ(dialog.findChild<QLabel*>("BgPanel")->text().toStdString(), "(None)");
  }
}

TEST_F(ListsTest, PageListAddsRepeatsMovesAndDeletes) {
  TZefaPage* g = fx->project->NewGlobalPage();
  g->SetName("Glob");
  fx->page->SetName("Main");
  TOwned<TZefaComponentList> work(Create<TZefaComponentList>());
  TPageListModel m(*fx->report, *work);
  EXPECT_EQ(m.ReportPages().size(), 1u);
  ASSERT_EQ(m.GlobalPages().size(), 1u);
  EXPECT_FALSE(m.DeleteEnabled());
  m.Add(fx->page);
  m.Add(g);
  // The same page may be listed more than once; the repeat becomes an entry of its own.
  m.Add(g);
  EXPECT_EQ(m.Entries(), (std::vector<std::string>{"Main", "Glob", "Glob"}));
  // Selects the first Glob. MoveUp swaps it with Main and the selection follows the entry from 1
  // to 0, where it can go no higher.
  m.Selected = 1;
  m.MoveUp();
  EXPECT_EQ(m.Entries(), (std::vector<std::string>{"Glob", "Main", "Glob"}));
  EXPECT_EQ(m.Selected, 0);
  EXPECT_FALSE(m.MoveUpEnabled());
  EXPECT_TRUE(m.MoveDownEnabled());
  // Deleting the last of three entries leaves indexes 0 and 1, so the selection drops to 1, the
  // new last entry, and cannot move down.
  m.Selected = 2;
  m.Delete();
  EXPECT_EQ(m.Selected, 1);
  EXPECT_FALSE(m.MoveDownEnabled());

  // Through the editor: Cancel keeps the report's list, OK replaces it.
  auto e = Editor<TZefaPageListPropertyEditor>("PageList", {fx->report});
  bool ok = false;
  PropEditorDialogs().PageList = [&](TZefaReport& R, TZefaComponentList& L) {
    TPageListModel model(R, L);
    model.Add(g);
    model.Add(g);
    return ok;
  };
  // Compared by address: Cancel must leave the very same list object in the report.
  TZefaComponentList* before = fx->report->GetPageList();
  e->Edit();
  EXPECT_EQ(fx->report->GetPageList(), before);
  ok = true;
  e->Edit();
  ASSERT_NE(fx->report->GetPageList(), nullptr);
  // The hook added two pages on each run, so 2 and not 4 shows that the cancelled additions were
  // thrown away.
  EXPECT_EQ(fx->report->GetPageList()->Items.size(), 2u);
  EXPECT_EQ(e->GetValue(), "(Page List)");
  {
    TPageListDialog d(m);
    d.show();
    // Lets pending layout and paint events run before the dialog is grabbed. The picture goes to
    // the current directory and stays there.
    QApplication::processEvents();
    d.grab().save(QDir::current().filePath("prop_editor_page_list.png"));
  }
}

}  // namespace
}  // namespace zefa
