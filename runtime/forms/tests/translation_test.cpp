// With a translation installed, every caption, hint and list item of the
// three forms comes out translated, however deeply the control sits; the
// window titles do not.
#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include "forms_fixture.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/preview_form.h"
#include "runtime/forms/setup_form.h"
#include "runtime/forms/status_form.h"

namespace zefa {
namespace {

using namespace zefa::testing;

std::string Marked(const std::string& s) { return s.empty() ? s : "{" + s + "}"; }

class MarkingTranslation {
 public:
  MarkingTranslation() : previous_(TransHook) { TransHook = Marked; }
  ~MarkingTranslation() { TransHook = previous_; }

 private:
  TTransFunc previous_;
};

// Every text the form shows as a caption, hint or list item that is not
// translated, named by its object.
std::vector<std::string> Untranslated(QWidget& form) {
  std::vector<std::string> bad;
  auto check = [&](QObject* o, const QString& text, const char* what) {
    if (!text.isEmpty() && !text.startsWith('{'))
      bad.push_back(o->objectName().toStdString() + " " + what + ": " + text.toStdString());
  };
  for (QObject* o : form.findChildren<QObject*>()) {
    // Qt's helpers, and the printer's own name, are no texts of the form.
    if (o->objectName().startsWith("qt_") || o->objectName() == "PrinterLabel") continue;
    if (auto* t = qobject_cast<QToolButton*>(o); t && t->defaultAction()) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(o)) check(o, b->text(), "caption");
    if (auto* l = qobject_cast<QLabel*>(o)) check(o, l->text(), "caption");
    if (auto* g = qobject_cast<QGroupBox*>(o)) check(o, g->title(), "caption");
    if (auto* m = qobject_cast<QMenu*>(o)) check(o, m->title(), "caption");
    if (auto* c = qobject_cast<QComboBox*>(o))
      for (int i = 0; i < c->count(); ++i) check(o, c->itemText(i), "item");
    if (auto* w = qobject_cast<QWidget*>(o)) check(o, w->toolTip(), "hint");
    if (auto* a = qobject_cast<QAction*>(o); a && !a->isSeparator() && !a->menu()) {
      check(o, a->text(), "caption");
      check(o, a->toolTip(), "hint");
    }
  }
  return bad;
}

TEST(FormTranslation, EveryCaptionHintAndItemOfTheThreeForms) {
  FakePrinters printers({"Office"});
  MarkingTranslation marking;
  PlainJob job;

  TPKSetupForm* setup = Create<TPKSetupForm>(nullptr);
  setup->ReportSystem = &job;
  setup->FormShow();
  EXPECT_EQ(Untranslated(*setup->Dialog()), std::vector<std::string>{});
  EXPECT_EQ(setup->Dialog()->findChild<QComboBox*>("cboxFormat")->itemText(0), "{Zefa Snapshot File (QDR)}");
  EXPECT_EQ(setup->Dialog()->windowTitle(), "Output Options");
  setup->free();

  TPKStatusForm* status = Create<TPKStatusForm>(nullptr);
  EXPECT_EQ(Untranslated(*status->Dialog()), std::vector<std::string>{});
  EXPECT_EQ(status->Dialog()->windowTitle(), "Report Status");
  status->free();

  TPKPreviewForm* preview = Create<TPKPreviewForm>(nullptr);
  const auto bad = Untranslated(*preview->Window());
  EXPECT_EQ(bad, std::vector<std::string>{});
  EXPECT_EQ(preview->Action("actnPage_GotoPage")->text(), "{&Go to Page #}");
  EXPECT_EQ(preview->Window()->windowTitle(), "Report Preview");
  preview->free();
}

}  // namespace
}  // namespace zefa
