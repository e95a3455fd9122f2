// The thin Qt form of the "ODBC Connection Parameters" dialog over its model
// (odbc_link.h). It is shown only in a program with a widget application;
// anywhere else the dialog counts as cancelled.
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "drivers/common/dialog_parts.h"
#include "drivers/odbc/odbc_link.h"

namespace zefa {

namespace {

bool ShowOdbcForm(TformILConfigODBC& Form) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  // The host's handle (GILAppHandle) is a window id, not a widget of this
  // process: the dialog stands over whatever window is active.
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("formILConfigODBC");
  dialog.setWindowTitle("ODBC Connection Parameters");
  auto* tabs = new QTabWidget;
  auto* connection = new QWidget;
  auto* group = new QGroupBox;
  auto* groupLayout = new QFormLayout(group);
  auto* cbDataSource = new QComboBox;
  cbDataSource->setObjectName("cbDataSource");
  for (const std::string& name : Form.cbDataSourceItems) cbDataSource->addItem(Q(name));
  cbDataSource->setEditable(true);
  cbDataSource->setCurrentIndex(Form.cbDataSourceIndex);
  cbDataSource->setEditText(Q(Form.cbDataSourceText));
  auto* memoParams = new QPlainTextEdit(Q(Form.memoParams));
  memoParams->setObjectName("memoParams");
  memoParams->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  groupLayout->addRow("Datasource: ", cbDataSource);
  groupLayout->addRow("Attributes: ", memoParams);
  (new QVBoxLayout(connection))->addWidget(group);
  tabs->addTab(connection, "Connection");
  QLineEdit *editUsername = nullptr, *editPassword = nullptr;
  tabs->addTab(AuthenticationPage(Form.editUsername, Form.editPassword, editUsername, editPassword), "Authentication");
  tabs->setCurrentIndex(0);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(tabs);
  layout->addWidget(OkCancelButtons(dialog, "Ok"));
  if (dialog.exec() != QDialog::Accepted) return false;
  Form.cbDataSourceText = S(cbDataSource->currentText());
  Form.memoParams = S(memoParams->toPlainText());
  Form.editUsername = S(editUsername->text());
  Form.editPassword = S(editPassword->text());
  return true;
}

}  // namespace

#ifdef ZF_LINK_DIALOGS_LIBRARY
ZF_FORM_EXPORT(ZefaShowOdbcForm, TformILConfigODBC, ShowOdbcForm)
#else
void InstallOdbcForm() { TformILConfigODBC::ShowModal = ShowOdbcForm; }
#endif

}  // namespace zefa
