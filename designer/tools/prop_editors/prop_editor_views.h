// Thin Qt views of the property editors' dialogs. Each dialog translates
// itself, keeps its bounds under the dialogs key by its form name, and edits
// only the working value it was given.
#pragma once
#include <QtWidgets/QDialog>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <cstdint>
#include <string>

#include "runtime/classes/owned.h"
#include "runtime/model/designer_support.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QCheckBox;
class QStackedWidget;
class QToolButton;

namespace zefa {

class TStrings;
class TDataTextModel;

class TPropEditorDialog : public QDialog, public IZefaToolWindow {
 public:
  TPropEditorDialog(const std::string& FormName, const std::string& Caption, TZefaFormBorderStyle Border);
  ~TPropEditorDialog() override;
  // Restores the bounds, then runs the dialog; true on OK.
  bool Run();

  std::string Name() const override { return name_; }
  TZefaFormBorderStyle BorderStyle() const override { return border_; }
  void SetPosition(TZefaFormPosition Value) override { position_ = Value; }
  int Left() const override { return x(); }
  int Top() const override { return y(); }
  int Width() const override { return width(); }
  int Height() const override { return height(); }
  void SetLeft(int Value) override { move(Value, y()); }
  void SetTop(int Value) override { move(x(), Value); }
  void SetWidth(int Value) override { resize(Value, height()); }
  void SetHeight(int Value) override { resize(width(), Value); }
  int ScreenWidth() const override;
  int ScreenHeight() const override;

 protected:
  // Translates the finished form and places it; called by each dialog once
  // its controls exist.
  void Prepare();
  // "&OK" and "&Cancel" in a row.
  QWidget* OkCancel();

 private:
  std::string name_;
  TZefaFormBorderStyle border_;
  TZefaFormPosition position_ = TZefaFormPosition::poScreenCenter;
};

class TAnchorDialog : public TPropEditorDialog {
 public:
  explicit TAnchorDialog(uint8_t Value);
  uint8_t Value() const;

 private:
  QButtonGroup* vert_;
  QButtonGroup* horz_;
  QStackedWidget* vertSample_;
  QStackedWidget* horzSample_;
};

class TMemoDialog : public TPropEditorDialog {
 public:
  explicit TMemoDialog(const std::string& Text);
  // The text as stored: what the person left untouched keeps its bytes,
  // tokens and code groups included.
  std::string Text() const;

 private:
  QPlainTextEdit* memo_;
  std::string stored_;
};

class TStringsDialog : public TPropEditorDialog {
 public:
  explicit TStringsDialog(const TStrings& Lines);
  void GetLines(TStrings& Lines) const;
  std::string Status() const;

 private:
  void UpdateStatus();
  QLabel* status_;
  QPlainTextEdit* memo_;
  std::string stored_;
};

class TReprintLocsDialog : public TPropEditorDialog {
 public:
  explicit TReprintLocsDialog(uint8_t Locs);
  uint8_t Locs() const;
  void SetAll(bool On);

 private:
  QCheckBox* boxes_[8];
};

class TDataTextDialog : public TPropEditorDialog {
 public:
  explicit TDataTextDialog(TDataTextModel& Model);
  std::string Text() const;

 private:
  void Insert(const std::string& Text);
  void RefillFields();
  TDataTextModel& model_;
  QLineEdit* text_;
  QComboBox* fieldCB_;
};

class TZefaBand;
class TZefaBandStyle;

class TBandStyleDialog : public TPropEditorDialog {
 public:
  // Style: the working style, changed by the check boxes.
  TBandStyleDialog(TZefaBand& Band, TZefaBandStyle& Style);
  // Redraws the band display from the working style.
  void Redraw();
  QLabel* Display() const { return image_; }
  QLabel* HeaderLabel() const { return header_; }
  QCheckBox* LocationBox(int Location) const { return locs_[Location]; }

 private:
  void BoxesChanged();
  TZefaBand& band_;
  TZefaBandStyle& style_;
  bool updating_ = false;
  QLabel* header_;
  QLabel* image_;
  QCheckBox* locs_[8] = {};
  QCheckBox* occs_[3] = {};
};

class TImageSelectorModel;
class TPageListModel;
class TImageSelectorDialog : public TPropEditorDialog {
 public:
  explicit TImageSelectorDialog(TImageSelectorModel& Model);
  void Refresh();

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  TImageSelectorModel& model_;
  QLabel* panel_;
  QPushButton* saveAs_;
};

class TPageListDialog : public TPropEditorDialog {
 public:
  explicit TPageListDialog(TPageListModel& Model);
  void Refresh();

 private:
  TPageListModel& model_;
  QListWidget* list_;
  QToolButton *up_, *down_, *delete_;
};

class TMailMergeModel;
class TDataMirrorModel;

// A list of entries with Add and Delete above the settings of the selected
// one. Model has Add, Delete, Selected, Texts and SettingsEnabled; the
// dialog shows the selected entry's settings in ShowEntry.
template <class Model>
class TEntryListDialog : public TPropEditorDialog {
 public:
  void Refresh() {
    TRestoreOnExit keep(updating_);
    updating_ = true;
    list_->clear();
    for (const std::string& t : model_.Texts()) list_->addItem(QString::fromStdString(t));
    list_->setCurrentRow(model_.Selected);
    const bool on = model_.SettingsEnabled();
    list_->setEnabled(on);
    delete_->setEnabled(on);
    settings_->setEnabled(on);
    ShowEntry();
  }

 protected:
  TEntryListDialog(const std::string& FormName, const std::string& Caption, Model& M)
      : TPropEditorDialog(FormName, Caption, TZefaFormBorderStyle::bsSizeToolWin), model_(M) {}
  // Once the widgets are made: Add makes an entry and puts the focus on
  // First, Delete removes the selected one, a row selects its entry.
  void WireList(QPushButton* Add, QWidget* First) {
    connect(Add, &QPushButton::clicked, this, [this, First] {
      model_.Add();
      Refresh();
      First->setFocus();
    });
    connect(delete_, &QPushButton::clicked, this, [this] { model_.Delete(), Refresh(); });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int Row) {
      if (updating_ || Row < 0) return;
      model_.Selected = Row;
      Refresh();
    });
  }
  virtual void ShowEntry() = 0;

  Model& model_;
  bool updating_ = false;
  QListWidget* list_ = nullptr;
  QWidget* settings_ = nullptr;
  QPushButton* delete_ = nullptr;
};

class TMailMergeDialog : public TEntryListDialog<TMailMergeModel> {
 public:
  explicit TMailMergeDialog(TMailMergeModel& Model);

 private:
  void Edited();
  void ShowEntry() override;
  QLineEdit *search_, *replace_;
  QCheckBox* case_;
};

class TDataMirrorDialog : public TEntryListDialog<TDataMirrorModel> {
 public:
  explicit TDataMirrorDialog(TDataMirrorModel& Model);

 private:
  void Edited();
  void ShowEntry() override;
  QLineEdit* value_;
  QComboBox* section_;
  QCheckBox* default_;
};

// Makes these dialogs the property editors' dialogs.
void InstallPropEditorDialogs();

}  // namespace zefa
