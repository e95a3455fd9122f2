// The main window's status: the active designer tab, the status bar's texts
// and data light, and the time-out dialog of a waiting data connection.
#include "designer/core/main_form.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QSignalBlocker>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>
#include <filesystem>
#include <QtGui/QCloseEvent>
#include <QtGui/QShowEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>

#include "designer/core/command_pictures.h"
#include "designer/core/designer_library.h"
#include "designer/core/designer_settings.h"
#include "designer/core/editor_registries.h"
#include "designer/core/palette_tabs.h"
#include "designer/core/plugin_registries.h"
#include "designer/core/toolbar_layout.h"
#include "designer/core/window_placement.h"
#include "platform/settings_store.h"
#include "runtime/model/designer_support.h"
#include "platform/help_service.h"
#include "platform/program_info.h"
#include "platform/services.h"
#include "runtime/model/zefa_define.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/tool_menu_events.h"
#include "runtime/model/event_broadcasters.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/designer_support.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"
#include "runtime/data/data_system.h"
#include "runtime/output/render/html_render.h"
#include "runtime/output/render/pdf_render.h"

namespace zefa::designer {

namespace {

// Finds the designer by comparing sheet pointers, without touching the sheet. Null comes back for
// no sheet and for a sheet that no registration owns, so callers must test the result.
TZefaProjectDesigner* DesignerOnSheet(const QWidget* Sheet) {
  if (!Sheet) return nullptr;
  for (const auto& d : ProjectDesignerRegs())
    if (d->TabSheet == Sheet) return d->Designer();
  return nullptr;
}

}  // namespace

void TMainForm::DesignerTabChanged(int Index) {
  QWidget* left = activeDesignerSheet_;
  QWidget* entered = designerControl_->widget(Index);
  // The new sheet is recorded before Exit and Enter run, so a repeated change to the same tab from
  // inside them stops at the comparison below.
  activeDesignerSheet_ = entered;
  if (left == entered) return;
  // The old designer is left before the new one is entered, so the two are not active together. A
  // sheet without a designer simply skips its half.
  if (TZefaProjectDesigner* d = DesignerOnSheet(left)) d->Exit();
  if (TZefaProjectDesigner* d = DesignerOnSheet(entered)) d->Enter();
  // The plug-ins are shown for the first tab and hidden for the others, whether or not the sheet
  // has a designer.
  ShowAllPlugIns(Index == 0);
}

// Selects the first tab whose text matches without regard to case. An empty or unknown name leaves
// the current tab as it is.
void TMainForm::ShowPageTab(const std::string& Name) {
  if (Name.empty()) return;
  const QString name = QString::fromStdString(Name);
  for (int i = 0; i < pageTabs_->count(); ++i)
    if (pageTabs_->tabText(i).compare(name, Qt::CaseInsensitive) == 0) {
      pageTabs_->setCurrentIndex(i);
      return;
    }
}

void TMainForm::SetStatusText(const std::string& Text) { messagePanel_->setText(QString::fromStdString(Text)); }

void TMainForm::UpdateDataLight() {
  dataLightPanel_->setPixmap(QPixmap::fromImage(MaskedImage(DataLightBitmap(dataLight_.DataLight))));
  // The light changes while the wait goes on.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Repaints only when the light's state changes, since UpdateDataLight also processes pending
// events and would be costly on every tick.
void TMainForm::WaitStatus(int Tick, int, int, const std::string&, bool First) {
  if (dataLight_.WaitStatus(Tick, First)) UpdateDataLight();
}

std::function<TTimeoutDialogParts(QWidget* Parent)> MakeTimeoutDialog;

// Called repeatedly during one wait: First builds the dialog, later ticks refresh it, and a Tick
// of 0 or -1 removes it. The result answers the waiting side: 0 with no request, 1 when the dialog
// reports an abort, 2 when it reports a pause.
uint8_t TMainForm::TimeoutStatus(int Tick, int Limit, int Command, const std::string& ConnectionName, bool First) {
  if (Tick == -1 || Tick == 0) {
    if (dataLight_.TimeoutStatus(Tick, First)) UpdateDataLight();
    delete timeoutDialog_;
    timeoutDialog_ = nullptr;
    // The parts point into the dialog just deleted, so they are cleared along with it.
    timeout_ = {};
    return 0;
  }
  if (First) {
    if (dataLight_.TimeoutStatus(Tick, First)) UpdateDataLight();
    // A new wait replaces a dialog still open from an earlier one, so at most one is held at a
    // time.
    delete timeoutDialog_;
    timeoutDialog_ = nullptr;
    timeout_ = {};
    if (MakeTimeoutDialog) {
      // The factory must fill Dialog, Message, Progress and Remaining, because all four are used
      // below without a test. Aborted and Paused may stay empty.
      timeout_ = MakeTimeoutDialog(this);
    } else {
      // A plain notice: never modal.
      auto* dialog = new QDialog(this);
      dialog->setObjectName("DataConnectionTimeout");
      dialog->setWindowTitle(QString::fromStdString(Trans("Data Connection Timeout")));
      auto* layout = new QVBoxLayout(dialog);
      // This notice sets neither Aborted nor Paused, so it offers no way to stop the wait.
      timeout_.Dialog = dialog;
      timeout_.Message = new QLabel(dialog);
      timeout_.Message->setObjectName("Message");
      timeout_.Message->setWordWrap(true);
      timeout_.Progress = new QProgressBar(dialog);
      timeout_.Progress->setObjectName("Progress");
      timeout_.Remaining = new QLabel(dialog);
      timeout_.Remaining->setObjectName("Remaining");
      layout->addWidget(timeout_.Message);
      layout->addWidget(timeout_.Progress);
      layout->addWidget(timeout_.Remaining);
    }
    timeout_.Message->setText(QString::fromStdString(TimeoutMessage(Command, ConnectionName)));
    // The bar runs down from the ticks left at the start. With Limit 300 and a first Tick of 100
    // the range is 0 to 200; at Tick 150 the bar stands at 150 and the label says 15 seconds.
    timeout_.Progress->setRange(0, std::max(0, Limit - Tick));
    timeoutDialog_ = timeout_.Dialog;
    timeoutDialog_->show();
  }
  // A tick that arrives while no dialog is open has nothing to refresh and lets the wait go on.
  if (!timeoutDialog_) return 0;
  const int left = Limit - Tick;
  // A new QProgressBar starts below its minimum, so the first pass also fills the label. Later, an
  // unchanged remainder skips the redraw.
  if (timeout_.Progress->value() != left) {
    // QProgressBar ignores values outside its range, so without the clamp a tick beyond Limit
    // would leave the bar at its last value instead of empty.
    timeout_.Progress->setValue(std::clamp(left, timeout_.Progress->minimum(), timeout_.Progress->maximum()));
    timeout_.Remaining->setText(QString::fromStdString(RemainingLabel(left)));
  }
  // Abort is asked first and wins when both are reported.
  if (timeout_.Aborted && timeout_.Aborted()) return 1;
  if (timeout_.Paused && timeout_.Paused()) return 2;
  return 0;
}

void TMainForm::ConnectionCount(int Change) {
  if (dataLight_.ConnectionChange(Change)) UpdateDataLight();
}

}  // namespace zefa::designer
