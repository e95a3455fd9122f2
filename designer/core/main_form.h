// The designer's main window. Here the frame that the library's life cycle
// needs: the page tabs, the status bar and a modal run with a result.
#pragma once
#include <QtWidgets/QMainWindow>

class QEventLoop;
class QTabWidget;

namespace zefa::designer {

class TMainForm : public QMainWindow {
 public:
  TMainForm();
  ~TMainForm() override;

  // Shows the window over every other one and returns once it has closed:
  // the result set before closing, or 2 (cancel) when the user closed it.
  int ShowModal();
  int ModalResult = 0;

  QTabWidget* DesignerControl() const { return designerControl_; }

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  QTabWidget* designerControl_;
  QEventLoop* modalLoop_ = nullptr;
};

}  // namespace zefa::designer
