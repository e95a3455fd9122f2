#include "designer/core/main_form.h"

#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>

#include "runtime/forms/guard.h"

namespace zefa::designer {

TMainForm::TMainForm() : designerControl_(new QTabWidget(this)) {
  setObjectName("MainForm");
  designerControl_->setObjectName("DesignerControl");
  setCentralWidget(designerControl_);
  statusBar()->setObjectName("StatusBar");
  resize(800, 600);
}

TMainForm::~TMainForm() {
  if (modalLoop_) modalLoop_->quit();
}

int TMainForm::ShowModal() {
  ModalResult = 0;
  setWindowModality(Qt::ApplicationModal);
  show();
  QEventLoop loop;
  modalLoop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  modalLoop_ = nullptr;
  return ModalResult;
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  Guarded([&] {
    if (ModalResult == 0) ModalResult = 2;
    Event->accept();
    if (modalLoop_) modalLoop_->quit();
  });
}

}  // namespace zefa::designer
