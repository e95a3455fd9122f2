// The property rows as a widget: names and values painted from the rows,
// the inline edit over the current row's value, its buttons and value list,
// the split between the two columns.
#pragma once
#include <QWidget>

#include "designer/inspector/property_rows.h"

class QLineEdit;
class QPainter;
class QListWidget;
class QToolButton;

namespace zefa {

class TZefaPropertyInspector : public QWidget {
 public:
  explicit TZefaPropertyInspector(TZefaPropertyRows& Rows, QWidget* Parent = nullptr);
  ~TZefaPropertyInspector() override;

  // The split as set, kept within the panel's width as it is now.
  int SplitPos() const;
  void SetSplitPos(int Value);
  QLineEdit* InlineEdit() const { return edit_; }
  QToolButton* EditButton() const { return editButton_; }
  QToolButton* DropDownButton() const { return dropButton_; }
  QListWidget* ValueList() const { return list_; }
  // Applies a pending edit and closes the value list.
  void HideValueList();
  void RefocusAfterDialog();
  void ToggleValueList();

  // Changed values in bold (one selected component); optionally not for
  // the name, size and position.
  bool HighlightChanges = false;
  bool ExcludeNameSizePos = false;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void PaintValueCell(QPainter& P, TZefaPropertyEditor& Editor, const QRect& Cell, const std::string& Text);
  void RowsChanged();
  void PlaceEditor();
  bool EditKey(QKeyEvent* Key);
  void StepRows(int Delta);
  void ApplyListItem();

  TZefaPropertyRows& rows_;
  QLineEdit* edit_ = nullptr;
  QToolButton* editButton_ = nullptr;
  QToolButton* dropButton_ = nullptr;
  QListWidget* list_ = nullptr;
  // The split as set or dragged: a panel laid out wider later shows it,
  // though it did not fit the first width.
  int wantedSplit_ = 75;
  bool dragging_ = false;
  int dragX_ = 0;
  bool settingText_ = false;
  qint64 lastPress_ = 0;
};

}  // namespace zefa
