/*
 * Builds the dialog shown while a command waits on a data connection and supplies it to the main
 * window through a factory. The dialog acts on nothing itself: its buttons only change two flags,
 * and whoever holds the parts reads those flags and fills in the texts and progress.
 */
#include "designer/tools/data_connection/data_connection_timeout.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include "designer/core/main_form.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/form_translation.h"

namespace zefa::designer {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TDataConErrorForm::TDataConErrorForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("TDataConErrorForm");
  setWindowTitle(Q(Trans("Data Connection Timeout")));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFont(QFont("Arial", font().pointSize()));
  auto* layout = new QGridLayout(this);
  MainLabel = new QLabel(this);
  MainLabel->setObjectName("MainLabel");
  MainLabel->setAlignment(Qt::AlignCenter);
  MainLabel->setWordWrap(true);
  MainLabel->setMinimumWidth(320);
  Label1 = new QLabel("Continuing to retry for:", this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  TimeLabel = new QLabel(this);
  TimeLabel->setObjectName("TimeLabel");
  TimePB = new QProgressBar(this);
  TimePB->setObjectName("TimePB");
  TimePB->setTextVisible(false);
  AbortButton = new QPushButton("&Abort", this);
  AbortButton->setObjectName("AbortButton");
  PauseButton = new QPushButton("&Pause", this);
  PauseButton->setObjectName("PauseButton");
  layout->addWidget(MainLabel, 0, 0, 1, 2);
  layout->addWidget(Label1, 1, 0);
  layout->addWidget(TimeLabel, 1, 1);
  layout->addWidget(TimePB, 2, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AbortButton);
  buttons->addWidget(PauseButton);
  buttons->addStretch();
  layout->addLayout(buttons, 3, 0, 1, 2);
  TranslateForm(*this);
  connect(AbortButton, &QPushButton::clicked, this, [this] { AbortButtonClick(); });
  connect(PauseButton, &QPushButton::clicked, this, [this] { PauseButtonClick(); });
  // Taken after TranslateForm, so that the fixed size allows for the translated captions.
  setFixedSize(sizeHint());
}

// Only records the wish: the dialog stays open, and nothing here sets the flag back.
void TDataConErrorForm::AbortButtonClick() { Aborted = true; }

void TDataConErrorForm::PauseButtonClick() {
  Paused = !Paused;
  // The caption names what the next click will do: the first click pauses and shows "&Resume", the
  // second shows "&Pause" again.
  PauseButton->setText(Q(Trans(Paused ? "&Resume" : "&Pause")));
}

// Has to run before the main window asks for a dialog; each call of the stored function makes a
// new form.
void InstallTimeoutDialog() {
  MakeTimeoutDialog = [](QWidget* Parent) {
    auto* form = new TDataConErrorForm(Parent);
    TTimeoutDialogParts parts;
    parts.Dialog = form;
    parts.Message = form->MainLabel;
    parts.Remaining = form->TimeLabel;
    parts.Progress = form->TimePB;
    // Both getters hold the bare form pointer and read the flag at the time of the call, so they
    // must not be called once the dialog has been deleted.
    parts.Aborted = [form] { return form->Aborted; };
    parts.Paused = [form] { return form->Paused; };
    return parts;
  };
}

}  // namespace zefa::designer
