/*
 * Connects two properties to their editors in the property panel: the SQL of a data view, which
 * opens the query builder, and the link type of a database, which offers a list. Edit copies the
 * view's state into a request, lets the dialog change that copy, and writes it back only on
 * confirmation.
 */
#include "designer/program/sql_property_editors.h"

#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/translation.h"
#include "runtime/data/data_view.h"
#include "runtime/data/database.h"
#include "runtime/data/links/link_registration.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/zefa_errors.h"

namespace zefa::designer {

std::function<bool(TQueryBuilderRequest& Request)> ExecuteQueryBuilderProc;

ZF_DEFINE_CLASS(TZefaSQLPropertyEditor, TZefaPropertyEditor, "sql_property_editors")
ZF_DEFINE_CLASS(TZefaLinkTypePropertyEditor, TZefaStringPropertyEditor, "sql_property_editors")

std::string TZefaSQLPropertyEditor::GetValue() {
  // The statement itself is never shown in the panel.
  return GetStrValue(0).empty() ? std::string() : "(" + Trans("SQL") + ")";
}

// Works on the first selected instance and does nothing if that is not an SQL data view. A cancel
// returns before anything is written.
void TZefaSQLPropertyEditor::Edit() {
  auto* view = dynamic_cast<TZefaSQLDataView*>(GetInstance(0));
  if (!view) return;
  if (!ExecuteQueryBuilderProc) throw EZefaException(Trans("The query builder is not available."));
  TQueryBuilderRequest request;
  request.Component = view;
  request.Database = view->GetDatabase();
  request.SQLText = view->GetSQL();
  request.LayoutText = view->GetQueryStruct();
  for (int i = 0; i < view->GetParams()->Count(); ++i) request.ParamLines.push_back(view->GetParams()->Get(i));
  if (!ExecuteQueryBuilderProc(request)) return;
  SetStrValue(request.SQLText);
  view->SetQueryStruct(request.LayoutText);
  view->GetParams()->Clear();
  for (const std::string& line : request.ParamLines) view->GetParams()->Add(line);
  Modified();
  platform::UiServices& ui = platform::Services();
  // The current cursor is remembered and put back by the guard, even when CreateFields throws.
  const int16_t cursor = ui.GetScreenCursor();
  ui.SetScreenCursor(-11);  // busy
  TScopeGuard restore([&ui, cursor] { ui.SetScreenCursor(cursor); });
  // Runs after the SQL, layout and parameters are stored, so the fields are made from the new
  // statement.
  CreateFields(view, nullptr, nullptr, true);
}

void TZefaLinkTypePropertyEditor::GetValues(TStrings* Strings) {
  Strings->Clear();
  // Without a link registry the list stays empty.
  if (GILLinks) GILLinks->GetLinkNames(Strings);
}

void RegisterSQLPropertyEditors() {
  RegisterZefaPropertyEditor(TypeInfoString(), &TZefaSQLDataView::StaticClass(), "SQL",
                             TZefaSQLPropertyEditor::StaticClass());
  RegisterZefaPropertyEditor(TypeInfoString(), &TZefaDatabase::StaticClass(), "LinkType",
                             TZefaLinkTypePropertyEditor::StaticClass());
}

}  // namespace zefa::designer
