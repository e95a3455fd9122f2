// The thin Qt form of the IBO link's dialog over its model (ibo_link.h).
// Shown only in a program with a widget application; anywhere else it
// counts as cancelled.
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "drivers/common/dialog_parts.h"
#include "drivers/ibo/ibo_link.h"

namespace zefa {

namespace {

// Copies the model into fresh widgets, runs the dialog and copies the answers back. The lambdas
// below capture locals by reference, which holds because exec() returns before this function does.
bool ShowInterbaseForm(TformILConfigInterbase& Form) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("formILConfigInterbase");
  dialog.setWindowTitle("Database Connection Parameters");
  auto* tabs = new QTabWidget;
  auto* connection = new QWidget;
  auto* form = new QFormLayout(connection);
  auto* cmboProtocol = new QComboBox;
  cmboProtocol->setObjectName("cmboProtocol");
  for (const auto& [text, code] : Form.cmboProtocolItems) cmboProtocol->addItem(Q(text), code);
  // The index counts positions in cmboProtocolItems, so the items must be added in the model's
  // order for it to select the same protocol.
  cmboProtocol->setCurrentIndex(Form.cmboProtocolIndex);
  auto* editServer = new QLineEdit(Q(Form.editServer));
  editServer->setObjectName("editServer");
  auto* lablServer = new QLabel("Server:");
  lablServer->setObjectName("lablServer");
  auto* editFile = new QLineEdit(Q(Form.editFile));
  editFile->setObjectName("editFile");
  auto* butnBrowseFile = new QPushButton("...");
  butnBrowseFile->setObjectName("butnBrowseFile");
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(editFile, 1);
  fileRow->addWidget(butnBrowseFile);
  form->addRow("Protocol:", cmboProtocol);
  form->addRow(lablServer, editServer);
  form->addRow("Database File:", fileRow);
  tabs->addTab(connection, "Connection");
  QLineEdit *editUsername = nullptr, *editPassword = nullptr;
  tabs->addTab(AuthenticationPage(Form.editUsername, Form.editPassword, editUsername, editPassword), "Authentication");
  tabs->setCurrentIndex(0);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(tabs);
  QDialogButtonBox* buttons = OkCancelButtons(dialog, "&Ok");
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  QPushButton* ok = buttons->findChild<QPushButton*>("butnOk");
  // The model's checks read only its own fields, so the widgets' state has to be copied here
  // before any of them is asked.
  auto pull = [&] {
    Form.cmboProtocolIndex = cmboProtocol->currentIndex();
    Form.editServer = S(editServer->text());
    Form.editFile = S(editFile->text());
    Form.editUsername = S(editUsername->text());
    Form.editPassword = S(editPassword->text());
  };
  auto update = [&] {
    pull();
    lablServer->setEnabled(Form.ServerEnabled());
    editServer->setEnabled(Form.ServerEnabled());
    butnBrowseFile->setEnabled(Form.BrowseEnabled());
    ok->setEnabled(Form.actnOkUpdate());
  };
  // Connected after the widgets were filled, so filling them runs no update; the direct call
  // before exec() sets the first enabled states.
  QObject::connect(cmboProtocol, &QComboBox::currentIndexChanged, update);
  QObject::connect(editServer, &QLineEdit::textChanged, update);
  QObject::connect(editFile, &QLineEdit::textChanged, update);
  // The file dialog starts from the model's path, hence the pull first. Putting the chosen path
  // into the edit emits textChanged, and that rechecks the Ok button.
  QObject::connect(butnBrowseFile, &QPushButton::clicked, [&] {
    pull();
    Form.butnBrowseFileClick();
    editFile->setText(Q(Form.editFile));
  });
  update();
  if (dialog.exec() != QDialog::Accepted) return false;
  // User name and password edits are not connected to update, so without this last pull what was
  // typed there after the last other change would be lost.
  pull();
  return true;
}

}  // namespace

#ifdef ZF_LINK_DIALOGS_LIBRARY
// The exported name must stay equal to the string ibo_form.cpp passes to ShowLibraryForm.
ZF_FORM_EXPORT(ZefaShowInterbaseForm, TformILConfigInterbase, ShowInterbaseForm)
#else
void InstallInterbaseForm() { TformILConfigInterbase::ShowModal = ShowInterbaseForm; }
#endif

}  // namespace zefa
