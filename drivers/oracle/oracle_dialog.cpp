// The thin Qt form of the Oracle link's dialog over its model
// (oracle_link.h). Shown only in a program with a widget application;
// anywhere else it counts as cancelled.
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "drivers/common/dialog_parts.h"
#include "drivers/oracle/oracle_link.h"

namespace zefa {

namespace {

// Shows the connection dialog modally and carries values between its widgets and Form. With no
// QApplication instance it returns false before making a widget. The model fills the widgets
// first, then edits to the database box are pulled back so that actnOkUpdate can switch the Ok
// button. Form may therefore change even when the dialog is cancelled, and only a true result
// marks its values as accepted.
bool ShowOracleForm(TformILConfigOracle& Form) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QDialog dialog(QApplication::activeWindow(), Qt::Tool);
  dialog.setObjectName("formILConfigOracle");
  dialog.setWindowTitle("Database Connection Parameters");
  auto* tabs = new QTabWidget;
  auto* connection = new QWidget;
  auto* connectionLayout = new QVBoxLayout(connection);
  connectionLayout->addWidget(new QLabel("Database Name"));
  auto* cboxDatabase = new QComboBox;
  cboxDatabase->setObjectName("cboxDatabase");
  cboxDatabase->setEditable(true);
  for (const std::string& item : Form.cboxDatabaseItems) cboxDatabase->addItem(Q(item));
  // A combo box selects the first item added to it while it is empty, so an index of -1 has to be
  // set after the items to clear that choice.
  cboxDatabase->setCurrentIndex(Form.cboxDatabaseIndex);
  cboxDatabase->setEditText(Q(Form.cboxDatabaseText));
  connectionLayout->addWidget(cboxDatabase);
  tabs->addTab(connection, "Connection");
  QLineEdit *editUsername = nullptr, *editPassword = nullptr;
  tabs->addTab(AuthenticationPage(Form.editUsername, Form.editPassword, editUsername, editPassword), "Authentication");
  tabs->setCurrentIndex(0);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(tabs);
  QDialogButtonBox* buttons = OkCancelButtons(dialog, "&Ok");
  layout->addWidget(buttons);
  QPushButton* ok = buttons->findChild<QPushButton*>("butnOk");
  // Captures the widget pointers by reference, so it may only run while this function is active;
  // exec() blocks here, which keeps that true.
  auto pull = [&] {
    Form.cboxDatabaseText = S(cboxDatabase->currentText());
    Form.editUsername = S(editUsername->text());
    Form.editPassword = S(editPassword->text());
  };
  QObject::connect(cboxDatabase, &QComboBox::editTextChanged, [&] {
    pull();
    ok->setEnabled(Form.actnOkUpdate());
  });
  // The text was set before the signal was connected, so the button's first state has to be worked
  // out by hand.
  pull();
  ok->setEnabled(Form.actnOkUpdate());
  if (dialog.exec() != QDialog::Accepted) return false;
  // Typing a user name or password triggers no pull, so this last one collects them.
  pull();
  return true;
}

}  // namespace

#ifdef ZF_LINK_DIALOGS_LIBRARY
ZF_FORM_EXPORT(ZefaShowOracleForm, TformILConfigOracle, ShowOracleForm)
#else
void InstallOracleForm() { TformILConfigOracle::ShowModal = ShowOracleForm; }
#endif

}  // namespace zefa
