// The thin Qt form of the "Database Connection Parameters" dialog over its
// model (runtime/data/links/link_config.h), carried by every driver for a
// link type registered without a dialog of its own. It is shown only in a
// program with a widget application; anywhere else the dialog counts as
// cancelled.
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "runtime/data/links/link_config.h"

namespace zefa {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

QLineEdit* Edit(const char* Name, const std::string& Text) {
  auto* edit = new QLineEdit(Q(Text));
  edit->setObjectName(Name);
  return edit;
}

bool ShowDefaultForm(TformILConfigDefault& Form) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("formILConfigDefault");
  dialog.setWindowTitle("Database Connection Parameters");
  auto* tabs = new QTabWidget;
  auto* connection = new QWidget;
  auto* connectionLayout = new QFormLayout(connection);
  QLineEdit* editDatasource = Edit("editDatasource", Form.editDatasource);
  auto* memoOptions = new QPlainTextEdit(Q(Form.memoOptions));
  memoOptions->setObjectName("memoOptions");
  connectionLayout->addRow("&Datasource:", editDatasource);
  connectionLayout->addRow("&Options:", memoOptions);
  tabs->addTab(connection, "Connection");
  auto* authentication = new QWidget;
  auto* authLayout = new QFormLayout(authentication);
  QLineEdit* editUsername = Edit("editUsername", Form.editUsername);
  QLineEdit* editPassword = Edit("editPassword", Form.editPassword);
  editPassword->setEchoMode(QLineEdit::Password);
  authLayout->addRow("&Username:", editUsername);
  authLayout->addRow("&Password:", editPassword);
  tabs->addTab(authentication, "Authentication");
  tabs->setCurrentIndex(0);
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton("&Ok", QDialogButtonBox::AcceptRole);
  ok->setObjectName("butnOk");
  ok->setDefault(true);
  buttons->addButton("&Cancel", QDialogButtonBox::RejectRole)->setObjectName("butnCancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  if (dialog.exec() != QDialog::Accepted) return false;
  Form.editDatasource = S(editDatasource->text());
  Form.memoOptions = S(memoOptions->toPlainText());
  Form.editUsername = S(editUsername->text());
  Form.editPassword = S(editPassword->text());
  return true;
}

}  // namespace

void InstallDefaultForm() { TformILConfigDefault::ShowModal = ShowDefaultForm; }

}  // namespace zefa
