/*
 * Puts Qt windows over the two wizard models and installs the runners that open them. A common
 * frame supplies the header, the page stack and the buttons, and each dialog adds its pages in
 * step order, because the model's step number is used as the page index. User actions change the
 * model and Show then refills the widgets from it; the updating_ flag keeps signals raised by the
 * refill from being taken for user input. When Next yields a report the dialog accepts, and the
 * runner selects the report's first page in the property panel.
 */
#include "designer/tools/wizards/wizard_views.h"

#include <QtGui/QFont>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include "designer/pages/property_panel.h"
#include "designer/tools/wizards/wizard_master_detail.h"
#include "designer/tools/wizards/wizard_menu.h"
#include "designer/tools/wizards/wizard_simple_table.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/translation.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_view.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_report.h"

namespace zefa {

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

QFont SampleFont(const TWizardFont& F) {
  QFont f(Q(F.Name));
  f.setPointSize(F.Size);
  f.setBold(F.Style & fsBold);
  f.setItalic(F.Style & fsItalic);
  f.setUnderline(F.Style & fsUnderline);
  f.setStrikeOut(F.Style & fsStrikeOut);
  return f;
}

// Edits the wizard's font in place and redraws its sample. The colour goes into the wizard font
// alone, since a QFont carries none.
void ChangeFont(TWizardFont& F, QLabel* Sample) {
  platform::FontDialogRequest r;
  r.Name = F.Name;
  r.Size = F.Size;
  r.Bold = F.Style & fsBold;
  r.Italic = F.Style & fsItalic;
  r.Underline = F.Style & fsUnderline;
  r.StrikeOut = F.Style & fsStrikeOut;
  r.Color = static_cast<uint32_t>(F.Color);
  // Cancelling leaves both the font and its sample as they were.
  if (!platform::Services().FontDialog(r)) return;
  F.Name = r.Name;
  F.Size = r.Size;
  F.Style = static_cast<TFontStyles>((r.Bold ? fsBold : 0) | (r.Italic ? fsItalic : 0) |
                                     (r.Underline ? fsUnderline : 0) | (r.StrikeOut ? fsStrikeOut : 0));
  F.Color = static_cast<TColor>(r.Color);
  Sample->setFont(SampleFont(F));
}

std::vector<std::string> ViewNames(const std::vector<TZefaBaseDataView*>& Views) {
  std::vector<std::string> names;
  for (TZefaBaseDataView* v : Views) names.push_back(v->Name());
  return names;
}

// Clearing the list and setting the row both emit currentRowChanged, so callers raise updating_
// first. A Selected of -1 leaves no row current.
void FillNames(QListWidget* List, const std::vector<std::string>& Names, int Selected) {
  List->clear();
  for (const std::string& n : Names) List->addItem(Q(n));
  List->setCurrentRow(Selected);
}

}  // namespace

// ---- Frame -----------------------------------------------------------------------------

TWizardDialog::TWizardDialog(const char* FormName, const char* Caption)
    : TPropEditorDialog(FormName, Caption, TZefaFormBorderStyle::bsToolWindow) {
  // Builds only the frame; the pages come from the derived dialogs' constructors, which call the
  // helpers below.
  auto* l = new QVBoxLayout(this);
  header_ = new QLabel(this);
  header_->setObjectName("HeaderPanel");
  QFont bold = header_->font();
  bold.setBold(true);
  header_->setFont(bold);
  header_->setWordWrap(true);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("NB");
  l->addWidget(header_);
  l->addWidget(pages_, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  back_ = new QPushButton("< &Back", this);
  back_->setObjectName("BackBtn");
  next_ = new QPushButton("&Next >", this);
  next_->setObjectName("NextGenBtn");
  // Enter presses Next from any field until StepShown takes this away on the last page.
  next_->setDefault(true);
  auto* cancel = new QPushButton("&Cancel", this);
  cancel->setObjectName("CancelBtn");
  cancel->setToolTip("Cancel The Report Wizard");
  row->addWidget(back_);
  row->addWidget(next_);
  row->addWidget(cancel);
  l->addLayout(row);
  // Back and Next go to the derived dialog, which knows its model. Cancel rejects directly, so the
  // model isn't asked and no report is made.
  connect(back_, &QPushButton::clicked, this, [this] { BackClicked(); });
  connect(next_, &QPushButton::clicked, this, [this] { NextClicked(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Show calls this last, when the page has been switched and its widgets enabled or disabled,
// because the search for a focus widget looks at both.
void TWizardDialog::StepShown() {
  // On the last page Next reads Generate: Enter in a text field there must
  // not make the report, only a click or the button's own keys do.
  const bool last = pages_->currentIndex() == pages_->count() - 1;
  next_->setDefault(!last);
  next_->setAutoDefault(!last);
  // Show also runs after each check or move within a page. Without this test every one of them
  // would throw the focus back to the page's first field.
  if (pages_->currentIndex() == shownPage_) return;
  shownPage_ = pages_->currentIndex();
  // A new page takes the keys in its first field (else its first button),
  // so a Space meant for a list never presses the Next (or Generate)
  // button clicked a moment ago.
  QWidget* page = pages_->currentWidget();
  if (!page) return;
  // The first pass leaves push buttons out and the second admits them, so a button gets the focus
  // only on a page with no other widget to take it. isVisibleTo is asked instead of isVisible
  // because the first call comes from the constructor, before the window is on screen.
  for (const bool buttons : {false, true})
    for (QWidget* w : page->findChildren<QWidget*>())
      if (w->isEnabled() && w->isVisibleTo(page) && (w->focusPolicy() & Qt::TabFocus) &&
          (buttons || !qobject_cast<QPushButton*>(w))) {
        w->setFocus();
        return;
      }
}

// Adds the page to the stack straight away, so the order of calls fixes the page's index. The list
// is handed back through the reference, usually into a member of the dialog.
QWidget* TWizardDialog::ListPage(QListWidget*& List) {
  auto* page = new QWidget(pages_);
  auto* l = new QVBoxLayout(page);
  List = new QListWidget(page);
  l->addWidget(List);
  pages_->addWidget(page);
  return page;
}

// A list page with two buttons that check or clear everything. They change the model through All
// and let Show redraw the list, so the items aren't touched one by one and itemChanged plays no
// part.
QWidget* TWizardDialog::CheckPage(QListWidget*& List, std::function<void(bool)> All) {
  QWidget* page = ListPage(List);
  auto* row = new QHBoxLayout;
  auto* all = new QPushButton("&All", page);
  all->setToolTip("Select All Fields");
  auto* none = new QPushButton("&None", page);
  none->setToolTip("Clear All Selected Items");
  row->addWidget(all);
  row->addWidget(none);
  row->addStretch();
  // The cast relies on ListPage having given the page a QVBoxLayout.
  static_cast<QVBoxLayout*>(page->layout())->addLayout(row);
  connect(all, &QPushButton::clicked, this, [this, All] { All(true), Show(); });
  connect(none, &QPushButton::clicked, this, [this, All] { All(false), Show(); });
  return page;
}

// The two buttons are handed back unconnected, as each dialog ties them to a different field
// order.
QWidget* TWizardDialog::ArrangePage(QListWidget*& List, QPushButton*& Up, QPushButton*& Down) {
  QWidget* page = ListPage(List);
  auto* row = new QHBoxLayout;
  Up = new QPushButton("Up", page);
  Up->setToolTip("Move the Selected Item Up One Position");
  Down = new QPushButton("Down", page);
  Down->setToolTip("Move The Selected Item Down One Position");
  row->addWidget(Up);
  row->addWidget(Down);
  row->addStretch();
  static_cast<QVBoxLayout*>(page->layout())->addLayout(row);
  return page;
}

// The three fonts are edited where they are, in the model. Only the title's sample is handed back,
// because Show writes the current report title into it.
QWidget* TWizardDialog::FontsPage(TWizardFont& Title, TWizardFont& Caption, TWizardFont& Body, QLabel*& TitleSample) {
  auto* page = new QWidget(pages_);
  auto* l = new QVBoxLayout(page);
  auto sample = [&](const char* Heading, const char* Text, TWizardFont& F) {
    auto* g = new QGroupBox(Heading, page);
    auto* gl = new QHBoxLayout(g);
    auto* label = new QLabel(Text, g);
    label->setFont(SampleFont(F));
    auto* change = new QPushButton("Change Font", g);
    gl->addWidget(label, 1);
    gl->addWidget(change);
    l->addWidget(g);
    // The handler keeps a reference to the font, so the model has to outlive the dialog; the label
    // is a local pointer and is captured by value.
    connect(change, &QPushButton::clicked, this, [&F, label] { ChangeFont(F, label); });
    return label;
  };
  TitleSample = sample("Title Font", "Report Title", Title);
  sample("Caption Font", "The Caption Font Will Look Like This", Caption);
  sample("Body Font", "The Printed Data Will Look Like This", Body);
  pages_->addWidget(page);
  return page;
}

// Checked must be as long as Offered, since rows are paired by index. Filling raises itemChanged
// for the list, so it belongs under updating_.
void TWizardDialog::FillChecks(QListWidget* List, const TWizardFieldChoice& Choice) {
  List->clear();
  for (size_t i = 0; i < Choice.Offered.size(); ++i) {
    auto* item = new QListWidgetItem(Q(Choice.Offered[i]->GetFullName()), List);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Choice.Checked[i] ? Qt::Checked : Qt::Unchecked);
  }
}

// Row i answers for Checked[i]. The loop ends at the shorter of the two, so a list not yet
// refilled can't write past the end.
void TWizardDialog::ReadChecks(QListWidget* List, std::vector<bool>& Checked) {
  for (int i = 0; i < List->count() && i < static_cast<int>(Checked.size()); ++i)
    Checked[static_cast<size_t>(i)] = List->item(i)->checkState() == Qt::Checked;
}

void TWizardDialog::FillArranged(QListWidget* List, const TWizardFieldChoice& Choice) {
  List->clear();
  for (TZefaDataField* f : Choice.Arranged) List->addItem(Q(f->GetFullName()));
  // An index of -1, as with nothing arranged, leaves no row selected.
  List->setCurrentRow(Choice.ArrangedIndex);
}

// ---- Simple table ----------------------------------------------------------------------

namespace {

// Both wizards use this page. Offset is null for the one without a detail indent, and the row is
// then left out.
QWidget* OptionsPage(QWidget* Parent, QStackedWidget* Pages, QLineEdit*& Title, QCheckBox*& Print,
                     QLineEdit* (&Margins)[4], QLineEdit** Offset) {
  auto* page = new QWidget(Parent);
  auto* l = new QVBoxLayout(page);
  auto* t = new QGroupBox("Report Title", page);
  auto* tl = new QVBoxLayout(t);
  Title = new QLineEdit(t);
  Title->setObjectName("RptTitleEdit");
  Print = new QCheckBox("Print Report Title", t);
  Print->setObjectName("ReportTitleCB");
  tl->addWidget(Title);
  tl->addWidget(Print);
  l->addWidget(t);
  auto* m = new QGroupBox("Report Margins", page);
  auto* ml = new QFormLayout(m);
  // This order, left, top, right, bottom, is repeated by the pointer tables that move the margins
  // to and from the models; a change here has to be made in all of them.
  const char* labels[4] = {"Left", "Top", "Right", "Bottom"};
  for (int i = 0; i < 4; ++i) {
    Margins[i] = new QLineEdit(m);
    ml->addRow(labels[i], Margins[i]);
  }
  l->addWidget(m);
  if (Offset) {
    auto* row = new QFormLayout;
    *Offset = new QLineEdit(page);
    (*Offset)->setObjectName("DetailOffsetEdit");
    row->addRow("Detail Indent", *Offset);
    l->addLayout(row);
  }
  Pages->addWidget(page);
  return page;
}

}  // namespace

TSimpleTableWizardDialog::TSimpleTableWizardDialog(TSimpleTableWizard& Model)
    : TWizardDialog("ZfWzSimpleForm", "Simple Table"), model_(Model) {
  // The pages for steps 0 to 4: the view, the fields, their order, the options and the fonts.
  ListPage(views_);
  CheckPage(fields_, [this](bool On) { model_.CheckAll(On); });
  ArrangePage(arranged_, up_, down_);
  OptionsPage(pages_, pages_, title_, printTitle_, margins_, nullptr);
  FontsPage(model_.TitleFont, model_.CaptionFont, model_.BodyFont, titleSample_);
  connect(views_, &QListWidget::currentRowChanged, this, [this](int Row) {
    // While Show refills the list, clearing it reports row -1; without the test that would replace
    // the chosen index.
    if (!updating_) model_.ViewIndex = Row;
  });
  connect(fields_, &QListWidget::itemChanged, this, [this] {
    if (updating_) return;
    // All checks are read again, whichever item changed, and Show then enables Next if at least
    // one is left.
    ReadChecks(fields_, model_.Checked);
    Show();
  });
  connect(arranged_, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (updating_) return;
    model_.ArrangedIndex = Row;
    // The new row decides whether Up and Down are possible, so the buttons have to be refreshed.
    Show();
  });
  connect(up_, &QPushButton::clicked, this, [this] { model_.MoveUp(), Show(); });
  connect(down_, &QPushButton::clicked, this, [this] { model_.MoveDown(), Show(); });
  Prepare();
  resize(372, 312);
  // Show touches widgets on every page, so it has to wait until all of them are built.
  Show();
}

// Brings the whole window in line with the model, pages out of sight included. Whatever the model
// doesn't hold yet is overwritten.
void TSimpleTableWizardDialog::Show() {
  // Made before the flag is raised, so that it holds the earlier value and puts it back on return.
  TRestoreOnExit keep(updating_);
  updating_ = true;
  const int step = model_.Step();
  pages_->setCurrentIndex(step);
  header_->setText(Q(model_.Header()));
  next_->setText(Q(model_.NextCaption()));
  next_->setToolTip(Q(model_.NextHint()));
  back_->setToolTip(Q(model_.BackHint()));
  back_->setEnabled(model_.BackEnabled());
  next_->setEnabled(model_.NextEnabled());
  FillNames(views_, ViewNames(model_.Views()), model_.ViewIndex);
  fields_->clear();
  for (size_t i = 0; i < model_.Offered().size(); ++i) {
    auto* item = new QListWidgetItem(Q(model_.Offered()[i]->GetFullName()), fields_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The check state comes from the model by row, so refilling the list loses no checks.
    item->setCheckState(model_.Checked[i] ? Qt::Checked : Qt::Unchecked);
  }
  arranged_->clear();
  for (TZefaDataField* f : model_.Arranged()) arranged_->addItem(Q(f->GetFullName()));
  arranged_->setCurrentRow(model_.ArrangedIndex);
  up_->setEnabled(model_.MoveUpEnabled());
  down_->setEnabled(model_.MoveDownEnabled());
  title_->setText(Q(model_.Title));
  printTitle_->setChecked(model_.PrintTitle);
  const std::string* margins[4] = {&model_.LeftMargin, &model_.TopMargin, &model_.RightMargin, &model_.BottomMargin};
  for (int i = 0; i < 4; ++i) margins_[i]->setText(Q(*margins[i]));
  titleSample_->setText(Q(model_.Title));
  StepShown();
}

// The typed options go into the model first: Next tests the margins there, and Show would
// otherwise write the old texts back. On the other steps the fields still hold what Show put in
// them, so storing them changes nothing.
void TSimpleTableWizardDialog::NextClicked() {
  model_.Title = title_->text().toStdString();
  model_.PrintTitle = printTitle_->isChecked();
  std::string* margins[4] = {&model_.LeftMargin, &model_.TopMargin, &model_.RightMargin, &model_.BottomMargin};
  for (int i = 0; i < 4; ++i) *margins[i] = margins_[i]->text().toStdString();
  // A report comes back only from the last step and closes the dialog. Null with a Message is a
  // refusal and the page stays; null without one usually means a new step, which Show brings up.
  if (model_.Next()) return accept();
  if (!model_.Message.empty())
    platform::Services().MessageBox(platform::MsgKind::Error, model_.Message, platform::mbOK, platform::mrOk);
  Show();
}

void TSimpleTableWizardDialog::BackClicked() {
  model_.Back();
  Show();
}

// ---- Master/detail ---------------------------------------------------------------------

TMasterDetailWizardDialog::TMasterDetailWizardDialog(TMasterDetailWizard& Model)
    : TWizardDialog("ZfWzMDForm", "Master/Detail Wizard"), model_(Model) {
  // Ten pages are added in this order: master view, detail view, master fields and their order,
  // detail fields and their order, keys, key order, options, fonts. They take the indexes 0 to 9
  // in the stack, which Show looks up by the model's step.
  ListPage(masters_);
  ListPage(details_);
  // Which view a field page lists, under its buttons.
  auto viewPanel = [](QWidget* Page, const char* Name) {
    auto* panel = new QLabel(Page);
    panel->setObjectName(Name);
    // Works only on pages from ListPage or CheckPage, whose layout is a QVBoxLayout; the label
    // ends up below the button row.
    static_cast<QVBoxLayout*>(Page->layout())->addWidget(panel);
    return panel;
  };
  masterFieldsPnl_ =
      viewPanel(CheckPage(masterFields_, [this](bool On) { model_.MasterFields.CheckAll(On); }), "MasterFieldsPnl");
  ArrangePage(masterArranged_, mUp_, mDown_);
  detailFieldsPnl_ =
      viewPanel(CheckPage(detailFields_, [this](bool On) { model_.DetailFields.CheckAll(On); }), "DetailFieldsPnl");
  ArrangePage(detailArranged_, dUp_, dDown_);
  {
    auto* page = new QWidget(pages_);
    auto* l = new QHBoxLayout(page);
    // Builds one half of the page; the master's and the detail's keys stand side by side so that
    // they can be compared while checking.
    auto side = [&](QListWidget*& List, QLabel*& Panel) {
      auto* col = new QVBoxLayout;
      List = new QListWidget(page);
      Panel = new QLabel(page);
      col->addWidget(List);
      col->addWidget(Panel);
      l->addLayout(col);
    };
    side(masterKeys_, masterKeyPanel_);
    side(detailKeys_, detailKeyPanel_);
    pages_->addWidget(page);
  }
  {
    auto* page = new QWidget(pages_);
    auto* l = new QHBoxLayout(page);
    // The same halves again, now with buttons to order each side's keys separately.
    auto side = [&](QListWidget*& List, QPushButton*& Up, QPushButton*& Down) {
      auto* col = new QVBoxLayout;
      List = new QListWidget(page);
      Up = new QPushButton("Up", page);
      Down = new QPushButton("Down", page);
      col->addWidget(List);
      col->addWidget(Up);
      col->addWidget(Down);
      l->addLayout(col);
    };
    side(masterKeyArranged_, mkUp_, mkDown_);
    side(detailKeyArranged_, dkUp_, dkDown_);
    pages_->addWidget(page);
  }
  // Passing the address of offset_ is what makes the indent row appear.
  OptionsPage(pages_, pages_, title_, printTitle_, margins_, &offset_);
  FontsPage(model_.TitleFont, model_.CaptionFont, model_.BodyFont, titleSample_);
  // One handler serves all four check lists, since Read takes in every list and needn't know which
  // one changed.
  for (QListWidget* l : {masterFields_, detailFields_, masterKeys_, detailKeys_})
    connect(l, &QListWidget::itemChanged, this, [this] {
      // Refilling the lists raises itemChanged as well; reading at that moment would store
      // half-filled lists.
      if (updating_) return;
      Read();
      Show();
    });
  // Ties one list and its two buttons to one field choice. C refers to a member of the model, so
  // the handlers can go on using it after this helper has returned; the widgets are needed only
  // while connecting.
  auto moves = [&](QListWidget* List, TWizardFieldChoice& C, QPushButton* Up, QPushButton* Down) {
    connect(List, &QListWidget::currentRowChanged, this, [this, &C](int Row) {
      if (updating_) return;
      // The row counts within the arranged fields, not the offered ones.
      C.ArrangedIndex = Row;
      Show();
    });
    connect(Up, &QPushButton::clicked, this, [this, &C] { C.MoveUp(), Show(); });
    connect(Down, &QPushButton::clicked, this, [this, &C] { C.MoveDown(), Show(); });
  };
  moves(masterArranged_, model_.MasterFields, mUp_, mDown_);
  moves(detailArranged_, model_.DetailFields, dUp_, dDown_);
  moves(masterKeyArranged_, model_.MasterKeys, mkUp_, mkDown_);
  moves(detailKeyArranged_, model_.DetailKeys, dkUp_, dkDown_);
  Prepare();
  Show();
}

// Copies the window into the model, the counterpart of Show. Pages out of sight are read too; they
// hold what the last Show wrote, so they give the model its own values back.
void TMasterDetailWizardDialog::Read() {
  // An empty list or one without a selection reports -1, and the model then keeps its index.
  if (masters_->currentRow() >= 0) model_.MasterIndex = masters_->currentRow();
  if (details_->currentRow() >= 0) model_.DetailIndex = details_->currentRow();
  ReadChecks(masterFields_, model_.MasterFields.Checked);
  ReadChecks(detailFields_, model_.DetailFields.Checked);
  ReadChecks(masterKeys_, model_.MasterKeys.Checked);
  ReadChecks(detailKeys_, model_.DetailKeys.Checked);
  model_.Title = title_->text().toStdString();
  model_.PrintTitle = printTitle_->isChecked();
  std::string* margins[4] = {&model_.LeftMargin, &model_.TopMargin, &model_.RightMargin, &model_.BottomMargin};
  for (int i = 0; i < 4; ++i) *margins[i] = margins_[i]->text().toStdString();
  model_.DetailOffset = offset_->text().toStdString();
}

void TMasterDetailWizardDialog::Show() {
  TRestoreOnExit keep(updating_);
  updating_ = true;
  pages_->setCurrentIndex(model_.Step());
  header_->setText(Q(model_.Header()));
  next_->setText(Q(model_.NextCaption()));
  next_->setToolTip(Q(model_.NextHint()));
  back_->setToolTip(Q(model_.BackHint()));
  back_->setEnabled(model_.BackEnabled());
  next_->setEnabled(model_.NextEnabled());
  FillNames(masters_, ViewNames(model_.Views()), model_.MasterIndex);
  // DetailIndex counts in the list without the master. With views A, B and C and B as master,
  // index 1 is C here, while in the full list it would be B.
  FillNames(details_, ViewNames(model_.DetailViews()), model_.DetailIndex);
  auto viewName = [](const std::vector<std::string>& Names, int Index) {
    // An index outside the list gives an empty name, so the panel shows only its prefix.
    return Index >= 0 && Index < static_cast<int>(Names.size()) ? Names[static_cast<size_t>(Index)] : std::string();
  };
  masterFieldsPnl_->setText(Q(Trans("DataView: ") + viewName(ViewNames(model_.Views()), model_.MasterIndex)));
  detailFieldsPnl_->setText(Q(Trans("DataView: ") + viewName(ViewNames(model_.DetailViews()), model_.DetailIndex)));
  FillChecks(masterFields_, model_.MasterFields);
  FillChecks(detailFields_, model_.DetailFields);
  FillChecks(masterKeys_, model_.MasterKeys);
  FillChecks(detailKeys_, model_.DetailKeys);
  FillArranged(masterArranged_, model_.MasterFields);
  FillArranged(detailArranged_, model_.DetailFields);
  FillArranged(masterKeyArranged_, model_.MasterKeys);
  FillArranged(detailKeyArranged_, model_.DetailKeys);
  const std::pair<QPushButton*, const TWizardFieldChoice*> moves[] = {
      {mUp_, &model_.MasterFields}, {dUp_, &model_.DetailFields}, {mkUp_, &model_.MasterKeys},
      {dkUp_, &model_.DetailKeys}};
  // The enabled state is worked out anew after each move, so a button goes grey as soon as its
  // field reaches the end of the list.
  for (auto [b, c] : moves) b->setEnabled(c->MoveUpEnabled());
  mDown_->setEnabled(model_.MasterFields.MoveDownEnabled());
  dDown_->setEnabled(model_.DetailFields.MoveDownEnabled());
  mkDown_->setEnabled(model_.MasterKeys.MoveDownEnabled());
  dkDown_->setEnabled(model_.DetailKeys.MoveDownEnabled());
  masterKeyPanel_->setText(Q(model_.MasterKeyPanel()));
  detailKeyPanel_->setText(Q(model_.DetailKeyPanel()));
  title_->setText(Q(model_.Title));
  printTitle_->setChecked(model_.PrintTitle);
  const std::string* margins[4] = {&model_.LeftMargin, &model_.TopMargin, &model_.RightMargin, &model_.BottomMargin};
  for (int i = 0; i < 4; ++i) margins_[i]->setText(Q(*margins[i]));
  offset_->setText(Q(model_.DetailOffset));
  titleSample_->setText(Q(model_.Title));
  StepShown();
}

void TMasterDetailWizardDialog::NextClicked() {
  // The two view lists have no handler of their own, so this is where a chosen master or detail
  // first reaches the model. It has to happen before Next acts on the choice.
  Read();
  if (model_.Next()) return accept();
  if (!model_.Message.empty())
    platform::Services().MessageBox(platform::MsgKind::Error, model_.Message, platform::mbOK, platform::mrOk);
  Show();
}

void TMasterDetailWizardDialog::BackClicked() {
  // Read comes first here too, or Show would replace freshly typed texts with the model's older
  // ones.
  Read();
  model_.Back();
  Show();
}

namespace {

// The panel shows what the wizard made, under the names the wizard gave it
// after the new report's page had opened: its first page, selected anew.
void SelectGenerated(TZefaProjectManager& Project, size_t ReportsBefore) {
  // A report was added only if the count has grown: with 2 before and 3 now, the last one is taken
  // as the new report.
  if (Project.Reports.size() <= ReportsBefore) return;
  TZefaReport* report = Project.Reports.back();
  // A report without children is selected itself, so there is something to show either way.
  TZefaComponent* shown = report->ChildCount() > 0 ? report->Child(0) : report;
  PropertyPanel().ClearSelection();
  PropertyPanel().Select(shown);
}

}  // namespace

// Sets both runners the tool menu calls; calling it again just replaces them. Until it has run, a
// menu click opens no wizard window.
void InstallWizardViews() {
  WizardRunners().SimpleTable = [](TZefaProjectManager& Project) {
    // Counted before the dialog runs, because Generate adds its report while the dialog is still
    // open.
    const size_t before = Project.Reports.size();
    // The model is declared before the dialog and so destroyed after it, as the dialog and its
    // handlers refer to it throughout.
    TSimpleTableWizard model(Project);
    TSimpleTableWizardDialog dlg(model);
    if (dlg.Run()) SelectGenerated(Project, before);
  };
  WizardRunners().MasterDetail = [](TZefaProjectManager& Project) {
    const size_t before = Project.Reports.size();
    TMasterDetailWizard model(Project);
    TMasterDetailWizardDialog dlg(model);
    // A cancelled dialog leaves the property panel's selection untouched.
    if (dlg.Run()) SelectGenerated(Project, before);
  };
}

}  // namespace zefa
