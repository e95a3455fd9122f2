// The preferences dialog's shortcut grid: its rows, the selected entry, and
// the keys captured into an entry or cleared from it.
#include "designer/inspector/preferences_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "designer/core/designer_library.h"
#include "designer/core/designer_parts.h"
#include "designer/core/editor_registries.h"
#include "designer/core/plugin_registries.h"
#include "designer/core/designer_settings.h"
#include "designer/core/packages.h"
#include "designer/core/package_reg.h"
#include "designer/inspector/preferences_model.h"
#include "designer/pages/property_panel.h"
#include "platform/program_info.h"
#include "platform/services.h"
#include "runtime/classes/format.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/paper_sizes.h"
#include "runtime/classes/text_conversions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/designer_support.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_define.h"

namespace zefa {

namespace {

QString Q(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

bool IsModifier(int Key) { return Key == Qt::Key_Shift || Key == Qt::Key_Control || Key == Qt::Key_Alt || Key == Qt::Key_Meta; }

// Meta yields NoModifier, as it has no place in a captured stroke.
Qt::KeyboardModifiers ModifierOf(int Key) {
  if (Key == Qt::Key_Shift) return Qt::ShiftModifier;
  if (Key == Qt::Key_Control) return Qt::ControlModifier;
  if (Key == Qt::Key_Alt) return Qt::AltModifier;
  return Qt::NoModifier;
}

// Until a real key arrives, vkTab stands in for it, so the grid can show what is held. Ctrl and
// Shift held together give vkTab | scShift | scCtrl.
TShortCut TabWith(Qt::KeyboardModifiers Mods) {
  TShortCut v = vkTab;
  if (Mods & Qt::ShiftModifier) v |= scShift;
  if (Mods & Qt::ControlModifier) v |= scCtrl;
  if (Mods & Qt::AltModifier) v |= scAlt;
  return v;
}

}  // namespace

// Grid row i shows table entry i, headings included. SelectedEntry and UpdateShortcutCell use the
// row number as the entry index, so the rows must not be sorted or filtered on their own.
void TPreferencesForm::FillShortcutGrid() {
  auto* grid = Control<QTableWidget>("ShortcutGrid");
  const auto& entries = DesignerShortCuts().Entries;
  // Stays true through the fill and the selection below, so that code testing it can tell these
  // changes from the user's.
  loading_ = true;
  grid->setRowCount(static_cast<int>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    auto* name = new QTableWidgetItem(Q(entries[i]->DisplayName));
    if (entries[i]->IsHeading()) {
      QFont bold = name->font();
      bold.setBold(true);
      name->setFont(bold);
      name->setBackground(palette().button());
    }
    grid->setItem(static_cast<int>(i), 0, name);
    UpdateShortcutCell(static_cast<int>(i));
  }
  // A heading can't take keys, so the selection starts on the first real entry.
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i]->IsHeading()) {
      grid->setCurrentCell(static_cast<int>(i), 0);
      break;
    }
  loading_ = false;
}

void TPreferencesForm::UpdateShortcutCell(int Entry) {
  auto* grid = Control<QTableWidget>("ShortcutGrid");
  const auto& entries = DesignerShortCuts().Entries;
  if (Entry < 0 || Entry >= static_cast<int>(entries.size())) return;
  auto* key = new QTableWidgetItem(Q(entries[Entry]->IsHeading() ? std::string() : entries[Entry]->GetText()));
  QFont bold = key->font();
  bold.setBold(true);
  key->setFont(bold);
  grid->setItem(Entry, 1, key);
}

// Gives -1 for no row and for a heading; callers must test for it before indexing the table.
int TPreferencesForm::SelectedEntry() const {
  auto* grid = Control<QTableWidget>("ShortcutGrid");
  const int row = grid->currentRow();
  const auto& entries = DesignerShortCuts().Entries;
  if (row < 0 || row >= static_cast<int>(entries.size()) || entries[row]->IsHeading()) return -1;
  return row;
}

// Starts a capture for one or two strokes. capture_ is 0 when idle, 1 while the first stroke is
// awaited and 2 while the second is; CaptureKey moves it on and FinishCapture puts it back to 0.
void TPreferencesForm::DefineKeys(int Count, bool ByAccelerator) {
  auto* button = Control<QPushButton>(Count == 1 ? "Shortcut1Btn" : "Shortcut2Btn");
  const int digit = Count == 1 ? Qt::Key_1 : Qt::Key_2;
  // A click has already flipped the button's check mark; this sets it back to match the capture
  // that is really running.
  auto keepState = [&] { button->setChecked(capture_ != 0 && twoKeys_ == (Count == 2)); };
  // The key of an earlier step is still down, so this call starts nothing.
  if (ignoreKey_ != 0) {
    keepState();
    return;
  }
  if (capture_ != 0) {
    // Only a click gets here during a capture (the keys are captured): it
    // stands for the button's own Alt key. No key is down to be ignored.
    keepState();
    // Clicking Shortcut1Btn during the first stroke records Alt+1. During the second stroke it
    // records a bare 1, because CaptureKey drops modifiers there.
    Guarded([&] { CaptureKey(digit, Qt::AltModifier, false, false); });
    return;
  }
  if (SelectedEntry() < 0) {
    keepState();
    return;
  }
  // Set before the capture begins, so the repeats of the digit still held down are not taken as
  // the first stroke.
  if (ByAccelerator) ignoreKey_ = digit;
  // Fixed for the whole capture: moving the grid selection meanwhile does not redirect the keys to
  // another entry.
  entry_ = SelectedEntry();
  twoKeys_ = Count == 2;
  capture_ = 1;
  capturePage_ = PreferencesPC->currentIndex();
  button->setChecked(true);
  // The old keys are dropped here, not at the end, so a refused capture leaves the entry empty
  // instead of bringing them back.
  DesignerShortCuts().Entries[entry_]->Clear();
  UpdateShortcutCell(entry_);
  designer::ShortCutsChanged = true;
}

void TPreferencesForm::ClearShortCut() {
  // A running capture is ended first, even when the selected row is a heading and there is nothing
  // to clear.
  Control<QPushButton>("Shortcut1Btn")->setChecked(false);
  Control<QPushButton>("Shortcut2Btn")->setChecked(false);
  capture_ = 0;
  const int e = SelectedEntry();
  if (e < 0) return;
  TZefaShortCut& entry = *DesignerShortCuts().Entries[e];
  entry.Clear();
  // The action holds its shortcut apart from the entry, so the cleared keys must be handed on to
  // it.
  if (entry.Action) ApplyShortCut(entry, entry.Action);
  UpdateShortcutCell(e);
  designer::ShortCutsChanged = true;
}

bool TPreferencesForm::CaptureKey(int Key, Qt::KeyboardModifiers Mods, bool Release, bool Pressed) {
  TZefaShortCut& entry = *DesignerShortCuts().Entries[entry_];
  Mods &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
  if (Release) {
    if (Key == ignoreKey_) ignoreKey_ = 0;
    if (IsModifier(Key) && capture_ == 1) {
      // What is still held: the event's set less the released key's own.
      entry.First = TabWith(Mods & ~ModifierOf(Key));
      UpdateShortcutCell(entry_);
    }
    return true;
  }
  // Holding K sends repeats; without this test, the first repeat would be taken as the second
  // stroke.
  if (Key == ignoreKey_) return true;
  if (IsModifier(Key)) {
    if (capture_ == 1) {
      entry.First = TabWith(Mods);
      UpdateShortcutCell(entry_);
    }
    return true;
  }
  if (capture_ == 1) {
    entry.First = ShortCutFromQt(Key, static_cast<int>(Mods));
    UpdateShortcutCell(entry_);
    if (twoKeys_) {
      entry.Second = vkTab;
      capture_ = 2;
      // Done for a real press alone: a stroke made by a click has no release that would end the
      // ignoring.
      if (Pressed) ignoreKey_ = Key;
      UpdateShortcutCell(entry_);
      return true;
    }
  } else {
    // The low byte holds the key and the rest the modifiers, so Ctrl+C as a second stroke is
    // stored as plain C.
    entry.Second = static_cast<TShortCut>(ShortCutFromQt(Key, 0) & 0xFF);
  }
  if (Pressed) ignoreKey_ = Key;
  FinishCapture();
  return true;
}

// Ends the capture, then tests the strokes against the rest of the table. capture_ is reset before
// the message box opens, so the state is settled while the box runs its own event loop.
void TPreferencesForm::FinishCapture() {
  Control<QPushButton>("Shortcut1Btn")->setChecked(false);
  Control<QPushButton>("Shortcut2Btn")->setChecked(false);
  capture_ = 0;
  TZefaShortCut& entry = *DesignerShortCuts().Entries[entry_];
  const std::string refusal = CheckShortCut(DesignerShortCuts(), static_cast<size_t>(entry_), entry.First, entry.Second);
  if (!refusal.empty()) {
    entry.Clear();
    // The box takes the keyboard, so the release of the last key may not arrive here; waiting for
    // it would block the define buttons.
    ignoreKey_ = 0;
    platform::Services().MessageBox(platform::MsgKind::Warning, refusal, platform::mbOK, platform::mrOk);
  }
  // Reached after a refusal too, when it passes the emptied keys to the action.
  if (entry.Action) ApplyShortCut(entry, entry.Action);
  UpdateShortcutCell(entry_);
}

// Sorts events in three steps: accelerators of the define buttons start a capture, a lost window
// focus drops the ignored key, and key events go to CaptureKey while a capture runs. Events of
// other windows pass untouched.
bool TPreferencesForm::eventFilter(QObject* Watched, QEvent* Event) {
  auto* widget = qobject_cast<QWidget*>(Watched);
  if (!widget || widget->window() != this) return false;
  if (Event->type() == QEvent::Shortcut) {
    // A define button's accelerator starts the capture at once, with its
    // digit (still down) as the key to ignore; the button's own delayed
    // click would come after the digit was released.
    const QString name = Watched->objectName();
    const int count = name == "Shortcut1Btn" ? 1 : name == "Shortcut2Btn" ? 2 : 0;
    if (count == 0) return false;
    Guarded([&] { DefineKeys(count, true); });
    return true;
  }
  // A key released while another window had the keyboard never reaches us.
  if (Watched == this && Event->type() == QEvent::WindowDeactivate) ignoreKey_ = 0;
  if (capture_ == 0 && ignoreKey_ == 0) return false;
  switch (Event->type()) {
    // Accepting the override makes Qt send the combination as an ordinary KeyPress, which then
    // comes back through this filter.
    case QEvent::ShortcutOverride:
      // Mnemonics such as Alt+R are keys to capture, not commands.
      if (capture_ != 0) Event->accept();
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(Event);
      // A repeat can bring releases while the key is still down; these must not clear ignoreKey_.
      if (key->isAutoRepeat() && capture_ == 0) return false;
      bool handled = false;
      if (capture_ == 0) {
        // The capture is over but its last key was still down; its real release ends the ignoring,
        // and the event goes on to its widget.
        if (Event->type() == QEvent::KeyRelease && key->key() == ignoreKey_) ignoreKey_ = 0;
        return false;
      }
      Guarded([&] { handled = CaptureKey(key->key(), key->modifiers(), Event->type() == QEvent::KeyRelease); });
      return handled;
    }
    default:
      return false;
  }
}

}  // namespace zefa
