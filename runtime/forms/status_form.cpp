/*
 * Shows a report's progress in a small dialog whose single button means Cancel until WaitForOK
 * turns it into Ok. The widgets are made in afterConstruction, so captions and showing depend on
 * it having run. Button clicks and the dialog's reject both arrive at CancelButtonClick, where
 * FOkMode decides between aborting the running report and ending the wait.
 */
#include "runtime/forms/status_form.h"

#include <QtCore/QEventLoop>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "runtime/classes/translation.h"
#include "runtime/forms/form_job.h"
#include "runtime/forms/form_translation.h"
#include "runtime/forms/guard.h"
#include "runtime/output/base_report.h"

namespace zefa {

namespace {

// The report's status label over the form's QLabel; the label may go first.
class TQtStatusLabel : public TPKStatusLabel {
 public:
  TQtStatusLabel(TComponent* AOwner, QLabel* Label) : TPKStatusLabel(AOwner), FLabel(Label) {}
  std::string Caption() const override { return FLabel ? FLabel->text().toStdString() : std::string(); }
  void SetCaption(const std::string& Value) override {
    if (FLabel) FLabel->setText(QString::fromStdString(Value));
  }
  // Becomes null when the form is being destroyed; from then on Caption returns an empty string
  // and SetCaption does nothing.
  QLabel* FLabel;
};

// Esc and the window's close go through the button's handler, so that they
// cancel the report instead of hiding the form under it.
class TStatusDialog : public QDialog {
 public:
  std::function<void()> OnReject;
  // The base reject isn't called, so the dialog stays visible.
  void reject() override {
    if (OnReject) OnReject();
  }
};

}  // namespace

TPKStatusForm::TPKStatusForm(TComponent* AOwner) : TComponent(AOwner) {}

void TPKStatusForm::afterConstruction() {
  TComponent::afterConstruction();
  auto* d = new TStatusDialog;
  FDialog = d;
  d->setObjectName(QStringLiteral("PKStatusForm"));
  d->setWindowTitle(QStringLiteral("Report Status"));
  // CustomizeWindowHint drops the default title bar buttons, which leaves a title without a close
  // button.
  d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  d->setFont(QFont(QStringLiteral("Arial")));
  FLabel = new QLabel(d);
  FLabel->setObjectName(QStringLiteral("StatusLabel"));
  FLabel->setAlignment(Qt::AlignCenter);
  FLabel->setWordWrap(true);
  FLabel->setFixedSize(345, 49);
  FButton = new QPushButton(QStringLiteral("Cancel"), d);
  FButton->setObjectName(QStringLiteral("CancelButton"));
  FButton->setDefault(true);
  auto* l = new QVBoxLayout(d);
  l->addWidget(FLabel);
  l->addWidget(FButton, 0, Qt::AlignHCenter);
  d->resize(361, 113);
  TranslateForm(*d);
  d->OnReject = [this] { Guarded([this] { CancelButtonClick(); }); };
  // Naming the dialog as context ends the connection when it is deleted, so the captured form
  // pointer isn't used through it afterwards.
  QObject::connect(FButton, &QPushButton::clicked, d, [this] { Guarded([this] { CancelButtonClick(); }); });
  FStatusLabel = Create<TQtStatusLabel>(this, FLabel);
}

void TPKStatusForm::beforeDestruction() {
  if (FWait) FWait->quit();
  // Must precede the delete: the QLabel is a child of the dialog and dies with it, while the
  // status label component still points to it.
  static_cast<TQtStatusLabel*>(FStatusLabel)->FLabel = nullptr;
  delete FDialog;
  FDialog = nullptr;
  TComponent::beforeDestruction();
}

void TPKStatusForm::SetCaption(const std::string& Caption) { FDialog->setWindowTitle(QString::fromStdString(Caption)); }
void TPKStatusForm::SetButtonCaption(const std::string& Caption) { FButton->setText(QString::fromStdString(Caption)); }

void TPKStatusForm::Show() {
  FDialog->show();
  FDialog->raise();
}

// FOkMode is never reset, so after the first call the button no longer aborts a report.
void TPKStatusForm::WaitForOK() {
  FOkMode = true;
  FClosed = false;
  SetButtonCaption(Trans("Ok"));
  if (!FDialog->isVisible()) FDialog->show();
  QEventLoop loop;
  // The loop lives on the stack, so FWait is valid only during this call and is cleared once the
  // loop returns.
  FWait = &loop;
  if (!FClosed) loop.exec();
  FWait = nullptr;
}

void TPKStatusForm::CancelButtonClick() {
  if (FOkMode) {
    // Only records the press and stops the loop; the dialog isn't hidden here.
    FClosed = true;
    if (FWait) FWait->quit();
    return;
  }
  if (!ReportSystem) return;
  if (TBaseReport* report = ReportSystem->RunningReport()) report->Abort();
}

}  // namespace zefa
