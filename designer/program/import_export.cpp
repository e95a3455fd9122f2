/*
 * Moves project items out to and in from .zef files through two modal dialogs. On export, the
 * constructor fills three check lists from the project, the check marks alone hold the selection,
 * and ExportChecked reads them once the dialog is accepted and passes the items to the project
 * manager. On import, the manager calls a conflict handler for a name that is taken, and the
 * handler reaches its dialog through the global ImportDialog. Handler and pointer are therefore
 * set before ImportProject runs, and scope guards clear both when it returns or throws.
 */
#include "designer/program/import_export.h"

#include <QtGui/QFont>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "designer/program/project_files.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/form_translation.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa::designer {

namespace {

QLabel* Heading(const char* Text, QWidget* Parent) {
  auto* label = new QLabel(Text, Parent);
  QFont f("Arial");
  f.setPixelSize(16);
  f.setBold(true);
  label->setFont(f);
  return label;
}

QPushButton* Button(const char* Name, const char* Text, QWidget* Parent) {
  auto* b = new QPushButton(Text, Parent);
  b->setObjectName(Name);
  return b;
}

}  // namespace

// ---- Export --------------------------------------------------------------

TExportDialog::TExportDialog(TZefaProjectManager& Project, QWidget* Parent)
    : QDialog(Parent, Qt::Tool), project_(Project) {
  setObjectName("ExportDialog");
  setWindowTitle("Report Export");
  setFont(QFont("Arial"));
  resize(492, 373);
  auto* root = new QVBoxLayout(this);
  auto* caption = Heading("Report Export", this);
  caption->setObjectName("CaptionPanel");
  root->addWidget(caption);
  auto* columns = new QHBoxLayout;
  root->addLayout(columns, 1);
  struct Column {
    const char *Panel, *Header, *Title, *List, *All, *None;
  } const cols[] = {{"Panel1", "Panel4", "Reports", "ReportsCLB", "AllBtn", "NoneBtn"},
                    {"Panel2", "Panel5", "Global Pages", "GlobalPagesCLB", "BitBtn5", "BitBtn6"},
                    {"Panel3", "Panel6", "Data Objects", "DataViewCLB", "BitBtn7", "BitBtn8"}};
  // The tag is the position in cols, in lists_ and in the argument of List and CheckAll, so a new
  // column must keep the same place in all of them and in the fill calls below. The button lambdas
  // copy the tag because the loop variable is gone when they run.
  for (int tag = 0; tag < 3; ++tag) {
    const Column& c = cols[tag];
    auto* panel = new QFrame(this);
    panel->setObjectName(c.Panel);
    auto* v = new QVBoxLayout(panel);
    auto* header = new QLabel(c.Title, panel);
    header->setObjectName(c.Header);
    header->setAlignment(Qt::AlignCenter);
    auto* list = new QListWidget(panel);
    list->setObjectName(c.List);
    auto* all = Button(c.All, "All", panel);
    auto* none = Button(c.None, "None", panel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(all);
    buttons->addWidget(none);
    v->addWidget(header);
    v->addWidget(list, 1);
    v->addLayout(buttons);
    columns->addWidget(panel, 1);
    lists_.push_back(list);
    connect(all, &QPushButton::clicked, this, [this, tag] { CheckAll(tag, true); });
    connect(none, &QPushButton::clicked, this, [this, tag] { CheckAll(tag, false); });
    // This signal already fires while the lists are being filled, as each new line gets its state
    // and data, and UpdateOk then touches OkBtn. The button must therefore exist before the fill
    // calls.
    connect(list, &QListWidget::itemChanged, this, [this] { UpdateOk(); });
  }
  auto* btnPanel = new QHBoxLayout;
  btnPanel->addStretch(1);
  OkBtn = Button("OkBtn", "OK", this);
  OkBtn->setDefault(true);
  OkBtn->setEnabled(false);
  CancelBtn = Button("BitBtn1", "Cancel", this);
  btnPanel->addWidget(OkBtn);
  btnPanel->addWidget(CancelBtn);
  root->addLayout(btnPanel);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  // Works on each of the three item containers, whose element types differ; only Name() and the
  // conversion to TZefaProjectItem are needed. An empty container leaves its list as it is.
  auto fill = [](QListWidget* List, const auto& Items) {
    if (Items.empty()) return;
    List->clear();
    for (auto* item : Items) {
      auto* line = new QListWidgetItem(QString::fromStdString(item->Name()), List);
      line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
      // Qt draws a check box only for a line that has a check state, so Unchecked is set
      // explicitly.
      line->setCheckState(Qt::Unchecked);
      // The pointer is first converted to TZefaProjectItem because Checked casts the void pointer
      // back to exactly that type; storing the derived pointer directly could give a wrong
      // address. The list does not own the item, so the project must keep it alive while the
      // dialog is used.
      line->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(static_cast<TZefaProjectItem*>(item))));
    }
  };
  fill(lists_[0], Project.Reports);
  fill(lists_[1], Project.GlobalPages);
  fill(lists_[2], Project.DataObjects);
  TranslateForm(*this);
}

// Each line that changes also reaches UpdateOk through itemChanged: "All" on three unchecked lines
// runs it three times there and once more at the end.
void TExportDialog::CheckAll(int Tag, bool Checked) {
  QListWidget* list = List(Tag);
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
  UpdateOk();
}

// Works out the answer afresh from the check marks, so there is no separate count to keep in step
// with them.
void TExportDialog::UpdateOk() { OkBtn->setEnabled(!Checked().empty()); }

// Items are found by their stored pointer and not by their text, so two lines with equal names
// stay distinct.
std::vector<TZefaProjectItem*> TExportDialog::Checked() const {
  std::vector<TZefaProjectItem*> items;
  for (QListWidget* list : lists_)
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->checkState() == Qt::Checked)
        items.push_back(static_cast<TZefaProjectItem*>(list->item(i)->data(Qt::UserRole).value<void*>()));
  return items;
}

// ExportFileName is both the name offered in the file dialog and the place where the chosen name
// is kept; it changes only when a file was chosen. The answer "*" stands for a cancelled file
// dialog.
bool TExportDialog::ExportChecked() {
  const std::string name = SaveFileDialog("zef", Trans("Zefa Project") + " (*.zef)|*.zef",
                                          Trans("Export Selected Items As"), ExportFileName);
  if (name == "*") return false;
  ExportFileName = name;
  project_.ExportProject(ExportFileName, Checked());
  return true;
}

bool ExportCommand(TZefaProjectManager& Project, QWidget* Parent) {
  // The dialog object outlives exec(), which only hides it, so its check marks can still be read
  // by ExportChecked.
  TExportDialog dialog(Project, Parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  return dialog.ExportChecked();
}

// ---- Import --------------------------------------------------------------

TImportProjectDialog* ImportDialog = nullptr;

std::function<int(TImportProjectDialog& Dialog)> RunImportDialog = [](TImportProjectDialog& Dialog) {
  return Dialog.exec();
};

TImportProjectDialog::TImportProjectDialog(QWidget* Parent) : QDialog(Parent) {
  setObjectName("ImportProjectDialog");
  setWindowTitle("Report Import");
  setFont(QFont("Arial"));
  resize(397, 312);
  auto* root = new QVBoxLayout(this);
  auto* title = Heading("Report Import", this);
  title->setObjectName("Panel1");
  root->addWidget(title);
  auto* middle = new QFrame(this);
  middle->setObjectName("Panel2");
  auto* mv = new QVBoxLayout(middle);
  CurrPanel = new QLabel("Current Item", middle);
  CurrPanel->setObjectName("CurrPanel");
  auto* bevel = new QFrame(middle);
  bevel->setObjectName("Bevel1");
  bevel->setFrameShape(QFrame::HLine);
  mv->addStretch(1);
  mv->addWidget(CurrPanel);
  mv->addWidget(bevel);
  mv->addStretch(1);
  root->addWidget(middle, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setObjectName("ButtonPanel");
  OkBtn = Button("OkBtn", "OK", this);
  OkBtn->setDefault(true);
  ReplaceAllBtn = Button("BitBtn2", "Replace All", this);
  IgnoreAllBtn = Button("BitBtn3", "Ignore All", this);
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(ReplaceAllBtn);
  buttons->addWidget(IgnoreAllBtn);
  root->addLayout(buttons);
  // done() closes the dialog and makes its argument the result of exec(). Esc ends in
  // QDialog::Rejected, which is 0 and so equals IgnoreAll; changing the enum values would break
  // that match.
  connect(OkBtn, &QPushButton::clicked, this, [this] { done(Ok); });
  connect(ReplaceAllBtn, &QPushButton::clicked, this, [this] { done(ReplaceAll); });
  connect(IgnoreAllBtn, &QPushButton::clicked, this, [this] { done(IgnoreAll); });
  TranslateForm(*this);
}

bool ImportCommand(TZefaProjectManager& Project, QWidget* Parent) {
  const std::string name = OpenFileDialog("zef", Trans("Zefa Project") + " (*.zef)|*.zef", Trans("Open Import File"), "");
  if (name == "*") return false;
  // What the user chose for the rest of this import: asked again, replace
  // every later conflict, or give them all free names.
  enum class TRest { Ask, Replace, FreeNames };
  // The handler below holds this variable by reference. That works because the handler is removed
  // before the variable goes out of scope.
  TRest rest = TRest::Ask;
  // Suppose items A, B and C conflict. Ok for A leaves rest at Ask, so B is asked too; Replace All
  // for B sets the manager's flag and rest; C then gets the flag set again without a dialog.
  Project.OnImportConflict = [&rest](TZefaProjectItem* Item, std::string& Name) {
    if (!ImportDialog) return;
    // The name stays: the import then replaces the item or finds a free
    // name, by the manager's replace flag.
    auto* owner = dynamic_cast<TZefaProjectManager*>(Item->Owner());
    if (rest == TRest::Replace) {
      if (owner) owner->ImportReplace = true;
      return;
    }
    if (rest == TRest::FreeNames) return;
    ImportDialog->CurrPanel->setText(QString::fromStdString(Trans(Format("Current Item: %s", {Name}))));
    switch (RunImportDialog(*ImportDialog)) {
      case TImportProjectDialog::Ok:
        break;
      case TImportProjectDialog::ReplaceAll:
        rest = TRest::Replace;
        if (owner) owner->ImportReplace = true;
        break;
      // Takes in IgnoreAll and any other result, so an unexpected code never leads to a
      // replacement.
      default:
        rest = TRest::FreeNames;
        break;
    }
  };
  TScopeGuard noHandler([&Project] { Project.OnImportConflict = nullptr; });
  auto dialog = std::make_unique<TImportProjectDialog>(Parent);
  ImportDialog = dialog.get();
  // Locals go in reverse order: the global pointer is cleared first, then the dialog is deleted,
  // then the handler is removed. ImportDialog thus never points to a deleted dialog.
  TScopeGuard noDialog([] { ImportDialog = nullptr; });
  // Thrown with the guards already in place, so a missing file leaves neither a handler nor a
  // dialog pointer behind.
  if (!ExistingFile(name)) throw EZefaException(Format(Trans("File not found: %s"), {name}));
  Project.ImportProject(name, false);
  return true;
}

}  // namespace zefa::designer
