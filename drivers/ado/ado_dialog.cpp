// The thin Qt forms of the ADO link's dialogs over their models
// (ado_link.h). Shown only in a program with a widget application; anywhere
// else they count as cancelled.
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "drivers/ado/ado_link.h"
#include "drivers/common/dialog_parts.h"

namespace zefa {

namespace {

bool ShowPropertiesForm(TformConnectionProperties& Form) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QDialog dialog(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow());
  dialog.setObjectName("formConnectionProperties");
  dialog.setWindowTitle("Data Link Properties");
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  auto* editProvider = new QLineEdit(Q(Form.Provider));
  editProvider->setObjectName("editProvider");
  form->addRow("&Provider:", editProvider);
  layout->addLayout(form);
  auto* grid = new QTableWidget(static_cast<int>(Form.Grid.size()) + 1, 2);
  grid->setObjectName("gridProperties");
  grid->setHorizontalHeaderLabels({"Name", "Value"});
  grid->horizontalHeader()->setStretchLastSection(true);
  for (int r = 0; r < static_cast<int>(Form.Grid.size()); ++r) {
    grid->setItem(r, 0, new QTableWidgetItem(Q(Form.Grid[static_cast<size_t>(r)].first)));
    grid->setItem(r, 1, new QTableWidgetItem(Q(Form.Grid[static_cast<size_t>(r)].second)));
  }
  // A row is always free for a new entry.
  QObject::connect(grid, &QTableWidget::cellChanged, [grid](int row, int) {
    if (row == grid->rowCount() - 1) grid->insertRow(grid->rowCount());
  });
  layout->addWidget(grid);
  layout->addWidget(OkCancelButtons(dialog, "&Ok"));
  if (dialog.exec() != QDialog::Accepted) return false;
  Form.Provider = S(editProvider->text());
  Form.Grid.clear();
  for (int r = 0; r < grid->rowCount(); ++r) {
    const QTableWidgetItem* k = grid->item(r, 0);
    const QTableWidgetItem* v = grid->item(r, 1);
    if (k && !k->text().trimmed().isEmpty()) Form.Grid.emplace_back(S(k->text()), v ? S(v->text()) : std::string());
  }
  return true;
}

bool ShowAdoForm(TformILConfigADO& Form) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("formILConfigADO");
  dialog.setWindowTitle("Database Connection Parameters");
  auto* tabs = new QTabWidget;
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  auto* radoDataLinkFile = new QRadioButton("Use Data &Link File");
  radoDataLinkFile->setObjectName("radoDataLinkFile");
  auto* cmboDataLinkFile = new QComboBox;
  cmboDataLinkFile->setObjectName("cmboDataLinkFile");
  cmboDataLinkFile->setEditable(true);
  for (const std::string& item : Form.cmboDataLinkFileItems) cmboDataLinkFile->addItem(Q(item));
  cmboDataLinkFile->setEditText(Q(Form.cmboDataLinkFileText));
  auto* butnBrowse = new QPushButton("...");
  butnBrowse->setObjectName("butnBrowseDataLinkFile");
  auto* radoConnectionString = new QRadioButton("Use &Connection String");
  radoConnectionString->setObjectName("radoConnectionString");
  auto* editConnectionString = new QLineEdit(Q(Form.editConnectionString));
  editConnectionString->setObjectName("editConnectionString");
  auto* butnBuild = new QPushButton("...");
  butnBuild->setObjectName("butnBuildConnectionString");
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(cmboDataLinkFile, 1);
  fileRow->addWidget(butnBrowse);
  auto* stringRow = new QHBoxLayout;
  stringRow->addWidget(editConnectionString, 1);
  stringRow->addWidget(butnBuild);
  pageLayout->addWidget(radoDataLinkFile);
  pageLayout->addLayout(fileRow);
  pageLayout->addWidget(radoConnectionString);
  pageLayout->addLayout(stringRow);
  tabs->addTab(page, "Connection");
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(tabs);
  QDialogButtonBox* buttons = OkCancelButtons(dialog, "&Ok");
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  QPushButton* ok = buttons->findChild<QPushButton*>("butnOk");
  (Form.radoDataLinkFile ? radoDataLinkFile : radoConnectionString)->setChecked(true);

  // The model is the state; the controls show it.
  auto pull = [&] {
    Form.radoDataLinkFile = radoDataLinkFile->isChecked();
    Form.cmboDataLinkFileText = S(cmboDataLinkFile->currentText());
    Form.editConnectionString = S(editConnectionString->text());
  };
  auto update = [&] {
    pull();
    cmboDataLinkFile->setEnabled(Form.ComboEnabled());
    butnBrowse->setEnabled(Form.ComboEnabled());
    editConnectionString->setEnabled(Form.ConnectionStringEnabled());
    butnBuild->setEnabled(Form.ConnectionStringEnabled());
    ok->setEnabled(Form.actnOkUpdate());
  };
  QObject::connect(radoDataLinkFile, &QRadioButton::toggled, update);
  QObject::connect(cmboDataLinkFile, &QComboBox::editTextChanged, update);
  QObject::connect(editConnectionString, &QLineEdit::textChanged, update);
  QObject::connect(butnBrowse, &QPushButton::clicked, [&] {
    pull();
    Form.butnBrowseDataLinkFileClick();
    cmboDataLinkFile->setEditText(Q(Form.cmboDataLinkFileText));
  });
  QObject::connect(butnBuild, &QPushButton::clicked, [&] {
    pull();
    Form.butnBuildConnectionStringClick();
    editConnectionString->setText(Q(Form.editConnectionString));
  });
  update();
  if (dialog.exec() != QDialog::Accepted) return false;
  pull();
  return true;
}

}  // namespace

#ifdef ZF_LINK_DIALOGS_LIBRARY
ZF_FORM_EXPORT(ZefaShowAdoForm, TformILConfigADO, ShowAdoForm)
ZF_FORM_EXPORT(ZefaShowAdoPropertiesForm, TformConnectionProperties, ShowPropertiesForm)
#else
void InstallAdoForms() {
  TformILConfigADO::ShowModal = ShowAdoForm;
  TformConnectionProperties::ShowModal = ShowPropertiesForm;
}
#endif

}  // namespace zefa
