/*
 * Starts the designer program, from the single-instance check to the end of the event loop.
 * RunDesignerProgram first settles whether it may run at all, then queues the program's
 * registrations, shows a splash window and has CreateProgramDesigner build the designer. The other
 * functions fill hooks, global function objects through which the property editor, toolbar and
 * main window reach this program's commands. Tear-down relies on the reverse order of the local
 * variables, so their order of declaration matters.
 */
#include "designer/program/program_start.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstdlib>

#include "designer/core/designer_library.h"
#include "designer/core/main_form.h"
#include "designer/inspector/property_panel_form.h"
#include "designer/pages/page_designer_form.h"
#include "designer/core/designer_settings.h"
#include "designer/program/instance_guard.h"
#include "designer/program/package_list.h"
#include "designer/program/connection_list.h"
#include "designer/program/import_export.h"
#include "designer/tools/data_connection/data_connection_form.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/data_system.h"
#include "designer/program/sql_property_editors.h"
#include "designer/tools/query_builder/query_builder_dialog.h"
#include "designer/tools/query_builder/query_builder_wexo.h"
#include "designer/tools/event_editor/editor_event_designer.h"
#include "designer/tools/toolbars/toolbar_project.h"
#include "runtime/data/database.h"
#include "designer/program/project_files.h"
#include "designer/program/splash_form.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/forms/preview_form.h"
#include "runtime/model/zefa_class.h"
#include "runtime/output/render/pdf_document.h"

namespace zefa::designer {

namespace {

// A second start asks for the front: the window comes back from the task
// bar (a maximised one stays maximised), and an open modal dialog stays on
// top of it.
void BringToFront() {
  TMainForm* form = Library().MainForm.get();
  // The socket is already listening before the main form is created, so a message can arrive while
  // there is no window yet.
  if (!form) return;
  form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
  form->show();
  form->raise();
  form->activateWindow();
  // Raised after the main form, which would otherwise cover the dialog that blocks its input.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != form) {
    modal->raise();
    modal->activateWindow();
  }
}


}  // namespace

namespace {

// The SQL property editor's dialog: the query builder on the view's
// database. The dialog goes before the engine, whatever happens.
bool ExecuteQueryBuilder(TQueryBuilderRequest& Request) {
  auto engine = MakeOwned<TOQBEngineWexo>(nullptr);
  engine->SetDatabase(Request.Database);
  auto dialog = MakeOwned<TOQBuilderDialog>(nullptr);
  dialog->SetOQBEngine(engine.get());
  dialog->Component = Request.Component;
  dialog->SQLText = Request.SQLText;
  dialog->LayoutText = Request.LayoutText;
  for (const std::string& line : Request.ParamLines) dialog->ParamLines.Add(line);
  // A cancelled dialog leaves the request untouched; the results are copied back only after this
  // point.
  if (!dialog->Execute()) return false;
  Request.SQLText = dialog->SQLText;
  Request.LayoutText = dialog->LayoutText;
  // The dialog's lines replace the old ones. It was given those at the start, so adding without
  // clearing would double them.
  Request.ParamLines.clear();
  for (int i = 0; i < dialog->ParamLines.Count(); ++i) Request.ParamLines.push_back(dialog->ParamLines.Get(i));
  return true;
}

// The project toolbar's file entries run the program's file commands.
void FillProjectFileCommands() {
  // The lambdas fetch the project and the window on each call, so they can be set before either
  // exists. Import and export do nothing while no project is open.
  TProjectFileCommands& c = ProjectFileCommands;
  c.New = [] { ProjectFiles().NewProject(); };
  c.Open = [] { ProjectFiles().OpenProject(""); };
  c.Save = [] { ProjectFiles().SaveProject(); };
  c.SaveAs = [] { ProjectFiles().SaveProjectAs(); };
  c.Import = [] {
    if (Library().Project) ImportCommand(*Library().Project, Library().MainForm.get());
  };
  c.Export = [] {
    if (Library().Project) ExportCommand(*Library().Project, Library().MainForm.get());
  };
  c.ReopenEntries = [] {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const TReopenEntry& e : ProjectFiles().ReopenEntries()) entries.emplace_back(e.Caption, e.FileName);
    return entries;
  };
  c.Reopen = [](const std::string& FileName) { ProjectFiles().OpenProject(FileName); };
  // The "Data Connections" dialog lists design-time connections too.
  ConnectionListProc = [](TStringList& List, bool Runtime, bool Design, bool Warn) {
    // Without a data system the caller's list stays as it was. Otherwise the connections are
    // refreshed first, so that both lists read below are current.
    if (!ZefaDataSystem) return;
    ZefaDataSystem->UpdateConnections();
    FillConnectionList(List, ZefaDataSystem->RuntimeConnections, ZefaDataSystem->DesignConnections, Runtime, Design,
                       Warn);
  };
}

}  // namespace

void QueueProgramRegisters() {
  // The initialiser of a static local runs once, so a second call of this function registers
  // nothing twice.
  static const bool queued = [] {
    FillProjectFileCommands();
    ExecuteQueryBuilderProc = ExecuteQueryBuilder;
    RegisterProc("IDE", RegisterProgramProjectEditor);
    RegisterProc("ZFCL", RegisterSQLPropertyEditors);
    return true;
  }();
  (void)queued;
}

void ConnectProgramWindow(TMainForm& Form) {
  Form.OnClosing = [] { ProjectFiles().RecordActiveProject(); };
}

// The preview and package hooks are set before DesignerCreateImpl, so they are in place for
// whatever it starts. The main form is dereferenced after that call, which must have created it by
// then.
void CreateProgramDesigner() {
  CreateRuntimeObjects();
  ProjectFiles().PreviewFile = [](const std::string& FileName) { TPKPreviewForm::PreviewFile(FileName); };
  LoadPackageListProc = LoadPackageList;
  DesignerCreateImpl(0, nullptr, nullptr);
  ConnectProgramWindow(*Library().MainForm);
}

int RunDesignerProgram() {
  ProgramBuild = true;
  // Declared first and so destroyed last: the lock is held until the designer has been freed, and
  // a new start cannot become first while this one is still closing down.
  TInstanceGuard guard;
  switch (guard.Acquire()) {
    case TInstanceGuard::TResult::Running:
      // The running designer comes to the front; this start shows nothing.
      guard.SendRaise(2000);
      return 0;
    case TInstanceGuard::TResult::Unguarded:
      std::fprintf(stderr, "Zefa: no single-instance lock (%s); starting without it.\n", guard.Error().c_str());
      break;
    case TInstanceGuard::TResult::First:
      // Messages are handled only while events are processed, in processEvents below and later in
      // exec().
      guard.Listen(BringToFront);
      break;
  }

  ZefaStartImpl(0);
  QueueProgramRegisters();
  auto splash = std::make_unique<TSplashForm>();
  splash->show();
  // The event loop is not running yet, so this call gives the splash window its chance to be drawn
  // before the long set-up.
  QApplication::processEvents();

  // Set up before the designer is created, so an exception on the way is cleaned up too. On a
  // normal end it runs after exec() has returned and before the guard gives up the lock.
  TScopeGuard freeAll([] {
    ZefaFreeImpl();
    FreeSourceEditorForm();
  });
  CreateProgramDesigner();
  TMainForm& form = *Library().MainForm;
  splash.reset();
  form.show();
  // With this variable set to any non-empty text, a zero timer closes the window as soon as the
  // event loop runs, so the complete start and shutdown are still carried out.
  if (const char* quit = std::getenv("ZF_QUIT_AFTER_START"); quit && *quit)
    QTimer::singleShot(0, &form, [&form] { form.close(); });
  QApplication::exec();
  return 0;
}

}  // namespace zefa::designer
