// The thin Qt form of the "Database Connection Parameters" dialog over its
// model (runtime/data/links/link_config.h), carried by every driver for a
// link type registered without a dialog of its own. It is shown only in a
// program with a widget application; anywhere else the dialog counts as
// cancelled.
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "drivers/common/dialog_parts.h"
#include "runtime/data/links/link_config.h"

namespace zefa {

namespace {

bool ShowDefaultForm(TformILConfigDefault& Form) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("formILConfigDefault");
  dialog.setWindowTitle("Database Connection Parameters");
  auto* tabs = new QTabWidget;
  auto* connection = new QWidget;
  auto* connectionLayout = new QFormLayout(connection);
  auto* editDatasource = new QLineEdit(Q(Form.editDatasource));
  editDatasource->setObjectName("editDatasource");
  auto* memoOptions = new QPlainTextEdit(Q(Form.memoOptions));
  memoOptions->setObjectName("memoOptions");
  connectionLayout->addRow("&Datasource:", editDatasource);
  connectionLayout->addRow("&Options:", memoOptions);
  tabs->addTab(connection, "Connection");
  QLineEdit *editUsername = nullptr, *editPassword = nullptr;
  tabs->addTab(AuthenticationPage(Form.editUsername, Form.editPassword, editUsername, editPassword), "Authentication");
  tabs->setCurrentIndex(0);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(tabs);
  layout->addWidget(OkCancelButtons(dialog, "&Ok"));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  if (dialog.exec() != QDialog::Accepted) return false;
  Form.editDatasource = S(editDatasource->text());
  Form.memoOptions = S(memoOptions->toPlainText());
  Form.editUsername = S(editUsername->text());
  Form.editPassword = S(editPassword->text());
  return true;
}

}  // namespace

#ifdef ZF_LINK_DIALOGS_LIBRARY
ZF_FORM_EXPORT(ZefaShowDefaultForm, TformILConfigDefault, ShowDefaultForm)
#else
void InstallDefaultForm() { TformILConfigDefault::ShowModal = ShowDefaultForm; }
#endif

}  // namespace zefa
