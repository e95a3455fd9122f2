/*
 * Builds the Project menu and links its entries to the project file commands and to import and
 * export. AddProjectMenu creates the entries once through Command, while the Reopen submenu is
 * refilled each time it opens. Entries look up the current project when they are clicked, so the
 * menu need not be rebuilt when another project is opened.
 */
#include "designer/program/program_menu.h"

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include "designer/core/designer_library.h"
#include "designer/core/designer_settings.h"
#include "designer/program/import_export.h"
#include "designer/program/project_files.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"

namespace zefa::designer {

namespace {

QAction* Command(QMenu* Menu, const char* Name, const char* Caption, const QKeySequence& Keys,
                 std::function<void()> Run) {
  QAction* a = Menu->addAction(QString::fromStdString(Trans(Caption)));
  a->setObjectName(Name);
  if (!Keys.isEmpty()) a->setShortcut(Keys);
  // The menu is the context object of the connection, so the handler is dropped together with the
  // menu. Run is moved into the lambda because it must outlast this call.
  QObject::connect(a, &QAction::triggered, Menu, [Run = std::move(Run)] { Guarded(Run); });
  return a;
}

}  // namespace

void FillReopenMenu(QMenu& Reopen) {
  // clear() also deletes the old actions that the menu owns, and their connections with them, so
  // repeated openings do not pile up entries.
  Reopen.clear();
  for (const TReopenEntry& e : ProjectFiles().ReopenEntries()) {
    QAction* a = Reopen.addAction(QString::fromStdString(e.Caption));
    // Copied for the lambda, since the entry itself is gone by the time the user clicks.
    const std::string name = e.FileName;
    QObject::connect(a, &QAction::triggered, &Reopen, [name] { Guarded([&] { ProjectFiles().OpenProject(name); }); });
  }
}

QMenu* AddProjectMenu(QMainWindow& Window) {
  auto* menu = new QMenu(QString::fromStdString(Trans("&Project")), &Window);
  menu->setObjectName("ProjectMenu");
  TProjectFiles& f = ProjectFiles();
  Command(menu, "actnProjectNew", "&New", QKeySequence::New, [&f] { f.NewProject(); });
  Command(menu, "actnProjectOpen", "&Open...", QKeySequence::Open, [&f] { f.OpenProject(""); });
  auto* reopen = menu->addMenu(QString::fromStdString(Trans("Reopen Proje&ct")));
  reopen->menuAction()->setObjectName("ProjectReopenMI");
  QObject::connect(reopen, &QMenu::aboutToShow, reopen, [reopen] { FillReopenMenu(*reopen); });
  // Checked when the parent menu opens: a disabled submenu cannot open, so its own aboutToShow
  // would come too late to enable it again.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [reopen] { reopen->setEnabled(!ReopenList.empty()); });
  menu->addSeparator();
  Command(menu, "actnProjectSave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), [&f] { f.SaveProject(); });
  Command(menu, "actnProjectSaveAs", "Save &As...", QKeySequence(), [&f] { f.SaveProjectAs(); });
  menu->addSeparator();
  Command(menu, "actnProjectImport", "&Import...", QKeySequence(), [&Window] {
    // Without a project the command does nothing; the test also guards the dereference.
    if (Library().Project) ImportCommand(*Library().Project, &Window);
  });
  Command(menu, "actnProjectExport", "&Export...", QKeySequence(), [&Window] {
    if (Library().Project) ExportCommand(*Library().Project, &Window);
  });
  menu->addSeparator();
  // Closes the window instead of quitting the application, so the window's close handling runs
  // first.
  Command(menu, "actnProjectExit", "E&xit", QKeySequence(Qt::ALT | Qt::Key_X), [&Window] { Window.close(); });
  QMenuBar* bar = Window.menuBar();
  const QList<QAction*> existing = bar->actions();
  // Inserting before the first action puts the menu in front; with an empty bar the null pointer
  // makes Qt append it.
  bar->insertMenu(existing.isEmpty() ? nullptr : existing.first(), menu);
  return menu;
}

}  // namespace zefa::designer
