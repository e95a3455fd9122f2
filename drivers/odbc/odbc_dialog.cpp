// The thin Qt form of the "ODBC Connection Parameters" dialog over its model
// (odbc_link.h). It is shown only in a program with a widget application;
// anywhere else the dialog counts as cancelled.
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "drivers/odbc/odbc_link.h"

namespace zefa {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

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
  auto* authentication = new QWidget;
  auto* authLayout = new QFormLayout(authentication);
  auto* editUsername = new QLineEdit(Q(Form.editUsername));
  editUsername->setObjectName("editUsername");
  auto* editPassword = new QLineEdit(Q(Form.editPassword));
  editPassword->setObjectName("editPassword");
  editPassword->setEchoMode(QLineEdit::Password);
  authLayout->addRow("&Username:", editUsername);
  authLayout->addRow("&Password:", editPassword);
  tabs->addTab(authentication, "Authentication");
  tabs->setCurrentIndex(0);
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
  ok->setObjectName("butnOk");
  ok->setDefault(true);
  buttons->addButton("&Cancel", QDialogButtonBox::RejectRole)->setObjectName("butnCancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  Form.cbDataSourceText = S(cbDataSource->currentText());
  Form.memoParams = S(memoParams->toPlainText());
  Form.editUsername = S(editUsername->text());
  Form.editPassword = S(editPassword->text());
  return true;
}

}  // namespace

void InstallOdbcForm() { TformILConfigODBC::ShowModal = ShowOdbcForm; }

}  // namespace zefa
