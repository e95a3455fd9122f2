// The Qt services: the class library's filter texts as Qt's name filters,
// and the message, input and file dialogs answering what the user chose.
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "forms_fixture.h"
#include "runtime/forms/qt_services.h"

namespace zefa {
namespace {

using namespace zefa::testing;

TEST(QtServices, FilterTextsBecomeNameFilters) {
  // Semicolons between patterns become spaces, and the pattern is appended only when the name does
  // not already carry it: "(QDR)" is not a pattern, so "(*.QDR)" is added. A last name without a
  // pattern, such as "Odd", is dropped.
  struct {
    const char* filter;
    QStringList want;
  } cases[] = {
      {"", {}},
      {"All Files|*.*", {"All Files (*.*)"}},
      {"Zefa Snapshot Files (*.qdr)|*.qdr|Pictures|*.png;*.jpg", {"Zefa Snapshot Files (*.qdr)", "Pictures (*.png *.jpg)"}},
      {"Zefa Snapshot File (QDR)|*.QDR", {"Zefa Snapshot File (QDR) (*.QDR)"}},
      {"Dangling name|*.a|Odd", {"Dangling name (*.a)"}},
      {"MetaFile Files(*.emf;*.wmf)|*.emf;*.wmf|All Files (*.*)|*.*", {"MetaFile Files(*.emf *.wmf)", "All Files (*.*)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(QtNameFilters(c.filter), c.want) << c.filter;
}

TEST(QtServices, MessageBoxTitlesSayWhatKindAndWhere) {
  const std::string program = QCoreApplication::applicationName().toStdString();
  // An empty context falls back to the application's name, and Confirmation reads "Confirm" in the
  // title.
  struct {
    platform::MsgKind kind;
    const char* context;
    std::string want;
  } cases[] = {
      {platform::MsgKind::Error, "Query Builder", "Error - Query Builder"},
      {platform::MsgKind::Warning, "Property Panel", "Warning - Property Panel"},
      {platform::MsgKind::Confirmation, "Preferences", "Confirm - Preferences"},
      {platform::MsgKind::Information, "", "Information - " + program},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageBoxTitle(c.kind, c.context), c.want) << c.context;
}

// Runs Act on the next modal dialog of type D as soon as it is up.
template <class D>
void OnModal(std::function<void(D*)> Act) {
  // Owned by the pollers' parent, so a timer whose dialog never appears ends with them.
  auto* t = new QTimer(&Pollers());
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, t, [t, Act] {
    // A modal window of another type is passed over and polling goes on.
    if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
      // Stopped before Act runs, so each call answers one dialog only. The timer is deleted later
      // because this is its own slot.
      t->stop();
      t->deleteLater();
      Act(d);
    }
  });
  t->start();
}

TEST(QtServices, DialogsAnswerTheUsersChoice) {
  InstalledUi guard;  // ends the pollers with the test
  QtUiServices qt;
  // Titled by what it is about: the kind of message and the window it came from.
  QWidget working;
  // The "&" marks a shortcut key and must not show up in the message box's title.
  working.setWindowTitle("&Preferences");
  working.show();
  QApplication::setActiveWindow(&working);
  QString title;
  // Registered first, because the MessageBox call blocks until it is answered. No differs from the
  // mrYes passed in, so merely returning that argument would fail.
  OnModal<QMessageBox>([&title](QMessageBox* b) {
    title = b->windowTitle();
    b->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(qt.MessageBox(platform::MsgKind::Confirmation, "Sure?", platform::mbYesNoCancel, platform::mrYes),
            platform::mrNo);
  EXPECT_EQ(title.toStdString(), "Confirm - Preferences");
  working.hide();

  OnModal<QInputDialog>([](QInputDialog* d) {
    d->setTextValue("7");
    d->accept();
  });
  std::string value = "1";
  EXPECT_TRUE(qt.InputQuery("Go to Page", "Enter page to move to:", value));
  EXPECT_EQ(value, "7");
  // After a cancel the caller's value must still be the "7" from the accepted query.
  OnModal<QInputDialog>([](QInputDialog* d) { d->reject(); });
  EXPECT_FALSE(qt.InputQuery("Go to Page", "Enter page to move to:", value));
  EXPECT_EQ(value, "7");

  TempDir dir;
  OnModal<QFileDialog>([&](QFileDialog* d) {
    // Qt's list counts from 0 and FilterIndex from 1, so entry 1, the PDF filter, comes back as 2.
    d->selectNameFilter(d->nameFilters().at(1));
    d->selectFile(QString::fromStdString(dir.File("out")));
    // QFileDialog declares accept() protected; through the base class it can be called and still
    // reaches the override.
    static_cast<QDialog*>(d)->accept();
  });
  platform::FileDialogRequest r;
  r.Save = true;
  r.Filter = "Zefa Snapshot Files (*.qdr)|*.qdr|Adobe Acrobat (PDF)|*.pdf";
  r.FilterIndex = 1;
  ASSERT_TRUE(qt.FileDialog(r));
  EXPECT_EQ(r.FilterIndex, 2);
  // Compares just the ending: the chosen name comes back as "out", with no ".pdf" added for the
  // selected filter.
  EXPECT_EQ(r.FileName.substr(r.FileName.size() - 4), "/out");
}

}  // namespace
}  // namespace zefa
