/*
 * Builds the output options dialog and keeps its widgets and a TSetupFormModel in step. The dialog
 * has two pages, one for the destination and one for the print range, and RangeMode picks the one
 * shown. What the user does goes from a widget's signal into the model, and Refresh then writes
 * the model's whole state back to the widgets, so rules about enabled and visible controls stay in
 * the model. The widgets are built once, while the model is made anew at each showing, from the
 * job, mode and printer set beforehand.
 */
#include "runtime/forms/setup_form.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "platform/services.h"
#include "runtime/forms/form_translation.h"
#include "runtime/forms/guard.h"
#include "runtime/forms/key_filter.h"

namespace zefa {

namespace {
QString Q(const std::string& S) { return QString::fromStdString(S); }
// Returns the widget with its own type, so that creating, naming and storing it fit in one
// statement. The object name is what findChild looks for.
template <class W>
W* Named(W* Widget, const char* Name) {
  Widget->setObjectName(QLatin1String(Name));
  return Widget;
}
}  // namespace

// Plain pointers to widgets that Qt owns through their parents. They are valid from
// afterConstruction until the dialog is deleted.
class TPKSetupForm::TView {
 public:
  QPushButton *bbtnOK, *CancelBB, *SetupBB;
  QGroupBox *GroupBox1, *GroupBox2, *DestGB, *RangeGB;
  QLabel *PrinterLabel, *CopiesLabel, *Label1, *FromLabel, *ToLabel, *SelectionLabel;
  QLineEdit *CopiesED, *editFileName, *FromED, *ToED, *SelectionED;
  QCheckBox *CollateCK, *DuplexCK;
  QStackedWidget* PageControl1;
  QWidget *TabSheet1, *TabSheet2;
  QRadioButton *PrinterRB, *PreviewRB, *FileRB, *AllRB, *SelectionRB, *PagesRB;
  QToolButton* FileNameSB;
  QComboBox* cboxFormat;
};

TPKSetupForm::TPKSetupForm(TComponent* AOwner) : TComponent(AOwner) {}

// Builds the widgets and connects them while there is no model yet. SetCaption and ShowModal use
// the dialog made here, so they need this to have run.
void TPKSetupForm::afterConstruction() {
  TComponent::afterConstruction();
  // The dialog has no Qt parent that would delete it; beforeDestruction does that.
  FDialog = new QDialog(nullptr, Qt::Dialog);
  FDialog->setObjectName(QStringLiteral("PKSetupForm"));
  FDialog->setWindowTitle(QStringLiteral("Output Options"));
  QFont f(QStringLiteral("Arial"));
  FDialog->setFont(f);
  FView = std::make_unique<TView>();
  TView& v = *FView;
  QDialog* d = FDialog;

  v.GroupBox1 = Named(new QGroupBox(QStringLiteral("Selected Printer"), d), "GroupBox1");
  v.PrinterLabel = Named(new QLabel(QStringLiteral("(none)"), v.GroupBox1), "PrinterLabel");
  (new QVBoxLayout(v.GroupBox1))->addWidget(v.PrinterLabel);

  v.PageControl1 = Named(new QStackedWidget(d), "PageControl1");
  v.TabSheet1 = Named(new QWidget(v.PageControl1), "TabSheet1");
  v.TabSheet2 = Named(new QWidget(v.PageControl1), "TabSheet2");
  v.PageControl1->addWidget(v.TabSheet1);
  v.PageControl1->addWidget(v.TabSheet2);

  v.DestGB = Named(new QGroupBox(QStringLiteral("Report Destination"), v.TabSheet1), "DestGB");
  v.PrinterRB = Named(new QRadioButton(QStringLiteral("&Printer"), v.DestGB), "PrinterRB");
  v.PreviewRB = Named(new QRadioButton(QStringLiteral("Pre&view"), v.DestGB), "PreviewRB");
  v.FileRB = Named(new QRadioButton(QStringLiteral("&File"), v.DestGB), "FileRB");
  v.editFileName = Named(new QLineEdit(v.DestGB), "editFileName");
  v.FileNameSB = Named(new QToolButton(v.DestGB), "FileNameSB");
  v.FileNameSB->setText(QStringLiteral("..."));
  v.Label1 = Named(new QLabel(QStringLiteral("Format:"), v.DestGB), "Label1");
  v.cboxFormat = Named(new QComboBox(v.DestGB), "cboxFormat");
  {
    auto* g = new QGridLayout(v.DestGB);
    g->addWidget(v.PrinterRB, 0, 0, 1, 3);
    g->addWidget(v.PreviewRB, 1, 0, 1, 3);
    g->addWidget(v.FileRB, 2, 0);
    g->addWidget(v.editFileName, 2, 1);
    g->addWidget(v.FileNameSB, 2, 2);
    g->addWidget(v.Label1, 3, 0);
    g->addWidget(v.cboxFormat, 3, 1, 1, 2);
    (new QVBoxLayout(v.TabSheet1))->addWidget(v.DestGB);
  }

  v.RangeGB = Named(new QGroupBox(QStringLiteral("Print Range"), v.TabSheet2), "RangeGB");
  v.AllRB = Named(new QRadioButton(QStringLiteral("All"), v.RangeGB), "AllRB");
  v.SelectionRB = Named(new QRadioButton(QStringLiteral("Selection"), v.RangeGB), "SelectionRB");
  v.PagesRB = Named(new QRadioButton(QStringLiteral("Pages"), v.RangeGB), "PagesRB");
  v.AllRB->setChecked(true);
  v.FromLabel = Named(new QLabel(QStringLiteral("From"), v.RangeGB), "FromLabel");
  v.FromED = Named(new QLineEdit(v.RangeGB), "FromED");
  v.ToLabel = Named(new QLabel(QStringLiteral("to"), v.RangeGB), "ToLabel");
  v.ToED = Named(new QLineEdit(v.RangeGB), "ToED");
  v.SelectionLabel = Named(new QLabel(QStringLiteral("Selection"), v.RangeGB), "SelectionLabel");
  v.SelectionED = Named(new QLineEdit(v.RangeGB), "SelectionED");
  {
    auto* g = new QGridLayout(v.RangeGB);
    g->addWidget(v.AllRB, 0, 0, 1, 4);
    g->addWidget(v.SelectionRB, 1, 0, 1, 4);
    g->addWidget(v.PagesRB, 2, 0, 1, 4);
    // The selection and the from/to controls share one place.
    g->addWidget(v.FromLabel, 3, 0);
    g->addWidget(v.FromED, 3, 1);
    g->addWidget(v.ToLabel, 3, 2);
    g->addWidget(v.ToED, 3, 3);
    g->addWidget(v.SelectionLabel, 3, 0);
    g->addWidget(v.SelectionED, 3, 1, 1, 3);
    (new QVBoxLayout(v.TabSheet2))->addWidget(v.RangeGB);
  }

  v.GroupBox2 = Named(new QGroupBox(QStringLiteral("Options"), d), "GroupBox2");
  v.CopiesLabel = Named(new QLabel(QStringLiteral("&Copies"), v.GroupBox2), "CopiesLabel");
  v.CopiesED = Named(new QLineEdit(v.GroupBox2), "CopiesED");
  // Makes Alt+C on the label move the focus to the edit, as a label takes no focus itself.
  v.CopiesLabel->setBuddy(v.CopiesED);
  v.CollateCK = Named(new QCheckBox(QStringLiteral("C&ollate"), v.GroupBox2), "CollateCK");
  v.DuplexCK = Named(new QCheckBox(QStringLiteral("&Duplex"), v.GroupBox2), "DuplexCK");
  {
    auto* g = new QGridLayout(v.GroupBox2);
    g->addWidget(v.CopiesLabel, 0, 0);
    g->addWidget(v.CopiesED, 0, 1);
    g->addWidget(v.CollateCK, 1, 0, 1, 2);
    g->addWidget(v.DuplexCK, 2, 0, 1, 2);
  }

  v.bbtnOK = Named(new QPushButton(QStringLiteral("   OK   "), d), "bbtnOK");
  v.bbtnOK->setDefault(true);
  v.CancelBB = Named(new QPushButton(QStringLiteral("Cancel"), d), "CancelBB");
  v.SetupBB = Named(new QPushButton(QStringLiteral("&Setup"), d), "SetupBB");
  {
    auto* top = new QVBoxLayout(d);
    top->addWidget(v.GroupBox1);
    auto* mid = new QHBoxLayout;
    mid->addWidget(v.PageControl1, 3);
    mid->addWidget(v.GroupBox2, 2);
    top->addLayout(mid);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(v.SetupBB);
    buttons->addStretch();
    buttons->addWidget(v.bbtnOK);
    buttons->addWidget(v.CancelBB);
    top->addLayout(buttons);
  }
  // The larger of hint and minimum counts for width and height separately: a hint of 260 by 300
  // gives 295 by 300.
  d->resize(d->sizeHint().expandedTo(QSize(295, 242)));

  // FormCreate: translated, the from/to controls hidden, no page shown,
  // the selection and file controls disabled.
  TranslateForm(*d);
  for (QWidget* w : {static_cast<QWidget*>(v.FromLabel), static_cast<QWidget*>(v.FromED),
                     static_cast<QWidget*>(v.ToLabel), static_cast<QWidget*>(v.ToED)})
    w->hide();
  // Stays hidden until FormShow knows which page to show.
  v.PageControl1->hide();

  // The page numbers from and to are filtered by the same rule as the copies; the selection has a
  // rule of its own.
  auto digits = [](char32_t c) { return TSetupFormModel::AcceptsChar(TSetupFormModel::eCopies, c); };
  for (QLineEdit* e : {v.CopiesED, v.FromED, v.ToED}) e->installEventFilter(new TKeyFilter(e, digits));
  v.SelectionED->installEventFilter(new TKeyFilter(
      v.SelectionED, [](char32_t c) { return TSetupFormModel::AcceptsChar(TSetupFormModel::eSelection, c); }));

  // Wraps a handler for connect: the signal's arguments are swallowed, the handler changes the
  // model, and Refresh shows the result. Signals are ignored while widgets are being filled from
  // the model, which would otherwise write half-updated widget values back into it, and also
  // before FormShow has made a model.
  auto act = [this](auto f) {
    return [this, f](auto&&...) {
      if (FRefreshing || !FModel) return;
      Guarded(f);
      Refresh();
    };
  };
  QObject::connect(v.PrinterRB, &QRadioButton::clicked, d, act([this] { FModel->ChooseDestination(TSetupFormModel::dPrinter); }));
  QObject::connect(v.PreviewRB, &QRadioButton::clicked, d, act([this] { FModel->ChooseDestination(TSetupFormModel::dPreview); }));
  QObject::connect(v.FileRB, &QRadioButton::clicked, d, act([this] { FModel->ChooseDestination(TSetupFormModel::dFile); }));
  QObject::connect(v.AllRB, &QRadioButton::clicked, d, act([this] { FModel->ChooseRange(TSetupFormModel::rAll); }));
  QObject::connect(v.SelectionRB, &QRadioButton::clicked, d, act([this] { FModel->ChooseRange(TSetupFormModel::rSelection); }));
  QObject::connect(v.PagesRB, &QRadioButton::clicked, d, act([this] { FModel->ChooseRange(TSetupFormModel::rPages); }));
  // The text is read from the widget when the signal arrives, so the model follows every
  // keystroke.
  QObject::connect(v.editFileName, &QLineEdit::textChanged, d,
                   act([this] { FModel->SetFileName(FView->editFileName->text().toStdString()); }));
  QObject::connect(v.cboxFormat, &QComboBox::currentIndexChanged, d,
                   act([this] { FModel->ChooseFormat(FView->cboxFormat->currentIndex()); }));
  QObject::connect(v.FileNameSB, &QToolButton::clicked, d, act([this] { FModel->Browse(); }));
  QObject::connect(v.SetupBB, &QPushButton::clicked, d, act([this] { FModel->PrinterSetup(); }));
  QObject::connect(v.CopiesED, &QLineEdit::textChanged, d,
                   act([this] { FModel->Copies = FView->CopiesED->text().toStdString(); }));
  QObject::connect(v.FromED, &QLineEdit::textChanged, d, act([this] { FModel->From = FView->FromED->text().toStdString(); }));
  QObject::connect(v.ToED, &QLineEdit::textChanged, d, act([this] { FModel->To = FView->ToED->text().toStdString(); }));
  QObject::connect(v.SelectionED, &QLineEdit::textChanged, d,
                   act([this] { FModel->Selection = FView->SelectionED->text().toStdString(); }));
  // Unlike clicked, toggled is also sent when Refresh calls setChecked, so this handler relies on
  // the FRefreshing test in act.
  QObject::connect(v.CollateCK, &QCheckBox::toggled, d, act([this] { FModel->Collate = FView->CollateCK->isChecked(); }));
  QObject::connect(v.DuplexCK, &QCheckBox::toggled, d, act([this] { FModel->Duplex = FView->DuplexCK->isChecked(); }));
  // Connected without act, because OKClick may close the dialog and changes no widget that needs a
  // Refresh.
  QObject::connect(v.bbtnOK, &QPushButton::clicked, d, [this] { Guarded([this] { OKClick(); }); });
  // Nothing is accepted on this way out: ShowModal returns false, and the setup handler of the
  // report system then marks the job as aborted.
  QObject::connect(v.CancelBB, &QPushButton::clicked, d, &QDialog::reject);
}

// Deleting the dialog deletes its child widgets as well, which leaves the pointers in FView
// dangling; FView is dropped right after, before the base class goes on.
void TPKSetupForm::beforeDestruction() {
  delete FDialog;
  FDialog = nullptr;
  FView.reset();
  TComponent::beforeDestruction();
}

void TPKSetupForm::SetCaption(const std::string& Caption) { FDialog->setWindowTitle(Q(Caption)); }

// ReportSystem, RangeMode and FilePrinter have to be set before this, since the model takes them
// here. A new model each time means that entries of an earlier showing are not carried over by the
// form.
void TPKSetupForm::FormShow() {
  FModel = std::make_unique<TSetupFormModel>(ReportSystem, RangeMode, FilePrinter);
  FModel->Show();
  // Clearing the combo box and adding its first entry both change the current index. Without the
  // flag those signals would reach ChooseFormat with -1 and then 0 and replace the format the
  // model had chosen.
  FRefreshing = true;
  TView& v = *FView;
  v.cboxFormat->clear();
  // Entries are added in the model's order, so a combo box index and FormatIndex mean the same
  // format.
  for (const auto& s : FModel->Formats) v.cboxFormat->addItem(Q(s));
  v.PageControl1->setCurrentWidget(RangeMode ? v.TabSheet2 : v.TabSheet1);
  v.PageControl1->show();
  FRefreshing = false;
  Refresh();
}

// Puts the model's state into the widgets.
void TPKSetupForm::Refresh() {
  if (!FModel) return;
  // A plain flag and not a counter: it is false when Refresh returns, whatever it was before.
  FRefreshing = true;
  const TSetupFormModel& m = *FModel;
  TView& v = *FView;
  // Writes only a text that differs, because setText moves the cursor to the end. After typing 2
  // between the digits of "15" the model already holds "125", so the edit is left alone and the
  // cursor stays behind the 2.
  auto setText = [](QLineEdit* e, const std::string& s) {
    if (e->text().toStdString() != s) e->setText(Q(s));
  };
  v.PrinterLabel->setText(Q(m.PrinterLabel));
  v.PrinterRB->setEnabled(m.PrinterEnabled);
  v.PreviewRB->setEnabled(m.PreviewEnabled);
  v.FileRB->setEnabled(m.FileEnabled);
  // Checking one button unchecks its neighbours in the group. In range mode the destination page
  // is not shown and its buttons are left as they are.
  if (!m.RangeMode) {
    QRadioButton* dest = m.Dest == TSetupFormModel::dPrinter ? v.PrinterRB
                         : m.Dest == TSetupFormModel::dFile  ? v.FileRB
                                                             : v.PreviewRB;
    dest->setChecked(true);
  }
  setText(v.editFileName, m.FileName);
  v.editFileName->setEnabled(m.FileControlsEnabled);
  v.FileNameSB->setEnabled(m.FileControlsEnabled);
  v.cboxFormat->setEnabled(m.FileControlsEnabled);
  // An index outside the list, such as -1, leaves the current entry standing instead of clearing
  // the box.
  if (m.FormatIndex >= 0 && m.FormatIndex < v.cboxFormat->count()) v.cboxFormat->setCurrentIndex(m.FormatIndex);
  v.bbtnOK->setEnabled(m.OKEnabled);
  setText(v.CopiesED, m.Copies);
  v.CopiesED->setEnabled(m.CopiesEnabled);
  v.CopiesLabel->setEnabled(m.CopiesLabelEnabled);
  v.CollateCK->setChecked(m.Collate);
  v.CollateCK->setEnabled(m.CollateEnabled);
  v.DuplexCK->setChecked(m.Duplex);
  v.DuplexCK->setEnabled(m.DuplexEnabled);
  v.SetupBB->setEnabled(m.SetupEnabled);
  if (m.RangeMode) {
    (m.Range == TSetupFormModel::rAll ? v.AllRB : m.Range == TSetupFormModel::rSelection ? v.SelectionRB : v.PagesRB)
        ->setChecked(true);
    setText(v.FromED, m.From);
    setText(v.ToED, m.To);
    setText(v.SelectionED, m.Selection);
    v.SelectionLabel->setVisible(m.SelectionVisible);
    v.SelectionED->setVisible(m.SelectionVisible);
    v.SelectionLabel->setEnabled(m.SelectionEnabled);
    v.SelectionED->setEnabled(m.SelectionEnabled);
    for (QWidget* w : {static_cast<QWidget*>(v.FromLabel), static_cast<QWidget*>(v.FromED),
                       static_cast<QWidget*>(v.ToLabel), static_cast<QWidget*>(v.ToED)}) {
      w->setVisible(m.PagesVisible);
      w->setEnabled(m.PagesEnabled);
    }
  }
  FRefreshing = false;
}

// Accept decides whether the entries can be used. When it refuses, its text is shown and the
// dialog stays open with the entries intact; it closes as accepted only after Accept has
// succeeded.
void TPKSetupForm::OKClick() {
  if (!FModel) return;
  std::string error;
  if (!FModel->Accept(error)) {
    platform::Services().MessageBox(platform::MsgKind::Error, error, platform::mbOK, platform::mrOk);
    return;
  }
  FDialog->accept();
}

// Fills the widgets first and then blocks until the dialog closes. Cancel, Escape and the window's
// close button all give false.
bool TPKSetupForm::ShowModal() {
  FormShow();
  return FDialog->exec() == QDialog::Accepted;
}

}  // namespace zefa
