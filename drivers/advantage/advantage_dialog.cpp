// The thin Qt form of the Advantage link's dialog over its model
// (advantage_link.h). Shown only in a program with a widget application;
// anywhere else it counts as cancelled.
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "drivers/advantage/advantage_link.h"
#include "drivers/common/dialog_parts.h"

namespace zefa {

namespace {

// Fills the widgets from Form and returns true only on Ok. Form follows the edits while the dialog
// is open, so it may have changed after Cancel too; the caller has to ignore it when the result is
// false, as Execute does.
bool ShowAdvantageForm(TformILConfigAdvantage& Form) {
  // The cast gives null when there is no application object and when it is one without widgets.
  // Creating a QDialog would abort the program in both cases.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QDialog dialog(QApplication::activeWindow(), Qt::Tool);
  dialog.setObjectName("formILConfigAdvantage");
  dialog.setWindowTitle("Database Connection Parameters");
  // Created without a parent: the layouts and the tab widget hand these widgets to the dialog,
  // which deletes them when it leaves scope.
  auto* tabs = new QTabWidget;
  auto* database = new QWidget;
  auto* dbLayout = new QVBoxLayout(database);
  auto* pathRow = new QHBoxLayout;
  auto* editPath = new QLineEdit(Q(Form.editPath));
  editPath->setObjectName("editPath");
  auto* butnBrowseFile = new QPushButton("...");
  butnBrowseFile->setObjectName("butnBrowseFile");
  pathRow->addWidget(editPath, 1);
  pathRow->addWidget(butnBrowseFile);
  dbLayout->addWidget(new QLabel("Connection Path"));
  dbLayout->addLayout(pathRow);
  dbLayout->addWidget(new QLabel("Database Type"));
  auto* cmboType = new QComboBox;
  cmboType->setObjectName("cmboType");
  for (const std::string& t : Form.cmboTypeItems) cmboType->addItem(Q(t));
  // An index of -1 leaves the box without a selection, and Ok stays disabled until a type is
  // chosen.
  cmboType->setCurrentIndex(Form.cmboTypeIndex);
  dbLayout->addWidget(cmboType);
  auto* group = new QGroupBox("Server Types");
  auto* groupLayout = new QHBoxLayout(group);
  auto* ckbxLocal = new QCheckBox("Local");
  ckbxLocal->setObjectName("ckbxLocalServer");
  ckbxLocal->setChecked(Form.ckbxLocalServer);
  auto* ckbxRemote = new QCheckBox("Remote");
  ckbxRemote->setObjectName("ckbxRemoteServer");
  ckbxRemote->setChecked(Form.ckbxRemoteServer);
  auto* ckbxAIS = new QCheckBox("AIS");
  ckbxAIS->setObjectName("ckbxAISServer");
  ckbxAIS->setChecked(Form.ckbxAISServer);
  groupLayout->addWidget(ckbxLocal);
  groupLayout->addWidget(ckbxRemote);
  groupLayout->addWidget(ckbxAIS);
  dbLayout->addWidget(group);
  tabs->addTab(database, "Database");
  // Set by AuthenticationPage; pull reads through both, so it must not run before that call.
  QLineEdit *editUsername = nullptr, *editPassword = nullptr;
  QWidget* auth = AuthenticationPage(Form.editUsername, Form.editPassword, editUsername, editPassword);
  // Holds only as long as AuthenticationPage lays its page out with a QFormLayout.
  static_cast<QFormLayout*>(auth->layout())
      ->addRow(new QLabel("Authentication credentials are used for Advantage 6.0 only."));
  tabs->addTab(auth, "Authentication");
  tabs->setCurrentIndex(0);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(tabs);
  QDialogButtonBox* buttons = OkCancelButtons(dialog, "&Ok");
  layout->addWidget(buttons);
  // Found by its object name, so OkCancelButtons has to keep calling it butnOk.
  QPushButton* ok = buttons->findChild<QPushButton*>("butnOk");
  auto pull = [&] {
    Form.editPath = S(editPath->text());
    Form.cmboTypeIndex = cmboType->currentIndex();
    Form.ckbxLocalServer = ckbxLocal->isChecked();
    Form.ckbxRemoteServer = ckbxRemote->isChecked();
    Form.ckbxAISServer = ckbxAIS->isChecked();
    Form.editUsername = S(editUsername->text());
    Form.editPassword = S(editPassword->text());
  };
  // Pulls first, because actnOkUpdate looks at the model and not at the widgets.
  auto update = [&] {
    pull();
    ok->setEnabled(Form.actnOkUpdate());
  };
  // Only the path and the type decide whether Ok is enabled, so the other widgets are not
  // connected.
  QObject::connect(editPath, &QLineEdit::textChanged, update);
  QObject::connect(cmboType, &QComboBox::currentIndexChanged, update);
  QObject::connect(butnBrowseFile, &QPushButton::clicked, [&] {
    // Cancelling gives an empty string and keeps the path. Setting a new one fires textChanged,
    // which runs update.
    const QString folder = QFileDialog::getExistingDirectory(&dialog, "Select Connection Path", editPath->text());
    if (!folder.isEmpty()) editPath->setText(folder);
  });
  // The widgets were filled before the signals were connected, so the state of Ok has to be set
  // once by hand.
  update();
  if (dialog.exec() != QDialog::Accepted) return false;
  // Picks up check boxes and credentials changed since the last update.
  pull();
  return true;
}

}  // namespace

#ifdef ZF_LINK_DIALOGS_LIBRARY
ZF_FORM_EXPORT(ZefaShowAdvantageForm, TformILConfigAdvantage, ShowAdvantageForm)
#else
void InstallAdvantageForm() { TformILConfigAdvantage::ShowModal = ShowAdvantageForm; }
#endif

}  // namespace zefa
