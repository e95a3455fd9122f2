/*
 * Joins the property inspector with a type label above, a description pane below and a context
 * menu of display options. The form owns the rows, listens to their changes behind the inspector's
 * own handler, and refreshes label and description from them. A single instance lives in FormSlot,
 * made on first demand. The tool window takes over its base widget for display, so that widget and
 * the form can have different parents, while the project editor updates the labels when the
 * selection changes.
 */
#include "designer/inspector/property_panel_form.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include "designer/core/main_form_model.h"
#include "designer/pages/property_panel.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/zefa_class.h"

namespace zefa {

namespace {

QString Q(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

// Returns the owning pointer by reference, so the functions below can look without creating, fill
// it or empty it.
std::unique_ptr<TPropertyPanelForm>& FormSlot() {
  static std::unique_ptr<TPropertyPanelForm> form;
  return form;
}

}  // namespace

TPropertyPanelForm::TPropertyPanelForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName("PropertyPanelForm");
  // Made before the inspector, which keeps a reference to these rows.
  rows_ = std::make_unique<TZefaPropertyRows>(PropertyPanel());
  PropertyScrollBoxBase = new QWidget(this);
  PropertyScrollBoxBase->setObjectName("PropertyScrollBoxBase");
  base_ = PropertyScrollBoxBase;
  auto* layout = new QVBoxLayout(PropertyScrollBoxBase);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  PropertyTypePanel = new QLabel(Q(Trans("None")), PropertyScrollBoxBase);
  PropertyTypePanel->setObjectName("PropertyTypePanel");
  PropertyTypePanel->setFixedHeight(18);
  PropertyTypePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  PropertyTypePanel->setIndent(6);
  PropertyTypePanel->setAutoFillBackground(true);
  PropertyTypePanel->setBackgroundRole(QPalette::Base);
  layout->addWidget(PropertyTypePanel);

  Splitter = new QSplitter(Qt::Vertical, PropertyScrollBoxBase);
  Splitter->setHandleWidth(2);
  layout->addWidget(Splitter, 1);
  PropertyScrollBox = new QScrollArea(Splitter);
  PropertyScrollBox->setObjectName("PropertyScrollBox");
  PropertyScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The inspector sets its own height from its rows; its width is matched to the viewport in
  // eventFilter.
  PropertyScrollBox->setWidgetResizable(false);
  inspector_ = new TZefaPropertyInspector(*rows_);
  // The scroll area becomes the inspector's parent and deletes it along with itself.
  PropertyScrollBox->setWidget(inspector_);
  viewport_ = PropertyScrollBox->viewport();
  liveInspector_ = inspector_;
  viewport_->installEventFilter(this);
  PropertyDesc = new QTextEdit(Splitter);
  PropertyDesc->setObjectName("PropertyDesc");
  PropertyDesc->setReadOnly(true);
  PropertyDesc->setAutoFillBackground(true);
  QPalette pal = PropertyDesc->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
  PropertyDesc->setPalette(pal);
  PropertyDesc->installEventFilter(this);
  Splitter->setStretchFactor(0, 1);

  // The stored settings reach the widgets here directly; later changes come through Toggled.
  const designer::TEditorSettings settings = designer::LoadEditorSettings();
  Splitter->setSizes({200, settings.PropertyDescHeight});
  PropertyDesc->setVisible(settings.ShowPropertyDesc);
  inspector_->HighlightChanges = settings.ShowChangedProps;
  inspector_->ExcludeNameSizePos = settings.ExcludeNSPProps;
  inspector_->SetSplitPos(settings.PropertyWidth);

  // The menu is made up of the actions added to this widget below.
  PropertyScrollBoxBase->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto add = [&](QAction*& Action, const char* Text, bool Checked) {
    Action = new QAction(Q(Trans(Text)), PropertyScrollBoxBase);
    Action->setCheckable(true);
    Action->setChecked(Checked);
    PropertyScrollBoxBase->addAction(Action);
    // Connected after setChecked, so that setting the initial state does not run Toggled and write
    // the settings back.
    connect(Action, &QAction::toggled, this, [this] { Toggled(); });
  };
  add(PropertyHintsMI, "Property &Hints", settings.ShowPropertyDesc);
  add(HighlightChangesMI, "Highlight &Changes", settings.ShowChangedProps);
  add(ExcludeNSPPropsMI, "&Exclude Name, Size and Pos Changes", settings.ExcludeNSPProps);

  // The inspector put its own handler here in its constructor. It is kept and called first, so the
  // widget has adapted to the new rows before label and description are refreshed.
  auto previousRows = rows_->OnRowsChanged;
  rows_->OnRowsChanged = [this, previousRows] {
    if (previousRows) previousRows();
    PanelModified();
  };
  // No change has been reported yet, so the first texts are filled in by hand.
  PanelModified();
}

// Deleting the base destroys the inspector, whose destructor still clears callbacks on the rows;
// freeing the rows first would leave it writing to released memory.
TPropertyPanelForm::~TPropertyPanelForm() {
  // The widget goes before the rows it draws.
  delete base_.data();
  rows_.reset();
}

// Shared by the three menu actions: it reads the state of each, whichever was toggled. Loading the
// settings first keeps the values this menu does not cover.
void TPropertyPanelForm::Toggled() {
  Guarded([&] {
    designer::TEditorSettings s = designer::LoadEditorSettings();
    s.ShowPropertyDesc = PropertyHintsMI->isChecked();
    s.ShowChangedProps = HighlightChangesMI->isChecked();
    s.ExcludeNSPProps = ExcludeNSPPropsMI->isChecked();
    designer::WriteEditorSettings(s);
    PropertyDesc->setVisible(s.ShowPropertyDesc);
    inspector_->HighlightChanges = s.ShowChangedProps;
    inspector_->ExcludeNameSizePos = s.ExcludeNSPProps;
    PropertyPanel().Modified(false);
    inspector_->update();
  });
}

void TPropertyPanelForm::PanelModified() {
  PropertyTypePanel->setText(Q(rows_->PropertyTypeStr()));
  ShowDescription();
}

std::string TPropertyPanelForm::DescriptionTitle() const {
  // There may be no editor, as with an empty selection; title and text are then empty.
  TZefaPropertyEditor* e = rows_->Editor(rows_->CurrentRow());
  // For a property called Left the English title reads "Left property".
  return e ? e->GetName() + " " + Trans("property") : std::string();
}

std::string TPropertyPanelForm::DescriptionText() const {
  TZefaPropertyEditor* e = rows_->Editor(rows_->CurrentRow());
  if (!e) return {};
  std::string text;
  // Descriptions come from an optional hook, asked with the class of the first selected object and
  // the property name. Without a hook the text stays empty and the title stands alone.
  if (GetPropDescProc) GetPropDescProc(&e->GetInstance(0)->ClassType(), e->GetName(), text);
  return text;
}

void TPropertyPanelForm::ShowDescription() {
  PropertyDesc->clear();
  // The pane has been cleared already, so no old description remains when there are no rows.
  if (rows_->RowCount() == 0) return;
  // Title and text are escaped because they are plain text: a "<" in a description would otherwise
  // be read as markup.
  const QString html = "<span style=\"font-family:Arial; font-size:10pt; font-weight:bold; "
                       "text-decoration:underline\">" +
                       Q(DescriptionTitle()).toHtmlEscaped() + "</span><br><span style=\"font-size:8pt\">" +
                       Q(DescriptionText()).toHtmlEscaped() + "</span>";
  PropertyDesc->setHtml(html);
}

bool TPropertyPanelForm::eventFilter(QObject* Watched, QEvent* Event) {
  // A scroll bar that appears or goes changes the viewport's width, and the inspector follows it,
  // which places its edit anew. The inspector is tested for null, since the viewport can still
  // send events when it is gone.
  if (Event->type() == QEvent::Resize && Watched == viewport_.data() && liveInspector_) {
    liveInspector_->setFixedWidth(static_cast<QWidget*>(Watched)->width());
  } else if (Watched == PropertyDesc && Event->type() == QEvent::FocusIn) {
    // The pane only explains; typing goes to the value.
    QTextCursor c = PropertyDesc->textCursor();
    c.clearSelection();
    PropertyDesc->setTextCursor(c);
    // Without a visible edit the focus stays in the pane.
    if (inspector_->InlineEdit()->isVisible()) inspector_->InlineEdit()->setFocus();
  }
  return QWidget::eventFilter(Watched, Event);
}

// Creates the form on first use, so callers that must not bring it into being use
// ExistingPropertyPanelForm, which may return null.
TPropertyPanelForm& PropertyPanelForm() {
  auto& form = FormSlot();
  if (!form) form = std::make_unique<TPropertyPanelForm>();
  return *form;
}

TPropertyPanelForm* ExistingPropertyPanelForm() { return FormSlot().get(); }

// Destroys the form and its widgets; references from PropertyPanelForm are invalid afterwards, and
// the next call there builds a new form.
void FreePropertyPanelForm() { FormSlot().reset(); }

ZF_DEFINE_CLASS(TPropertyPanelToolWindow, TZefaProjectToolWindow, "property_panel_form")

TPropertyPanelToolWindow::TPropertyPanelToolWindow() { Caption = Trans("Property Panel"); }

// Moves the form's base widget into the window given by the caller. The form still reaches its
// widgets by pointer, so label, rows and description go on working there.
void TPropertyPanelToolWindow::CreateControls(TZefaWidget Parent) {
  auto* parent = static_cast<QWidget*>(Parent);
  QWidget* base = PropertyPanelForm().PropertyScrollBoxBase;
  // Taken before the base is embedded, so the window starts at the panel's size.
  parent->resize(base->size());
  base->setParent(parent);
  // A window that already has a layout keeps it, as a widget can hold just one.
  if (!parent->layout()) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  parent->layout()->addWidget(base);
  // Changing a widget's parent hides it, so it must be shown again.
  base->show();
}

ZF_DEFINE_CLASS(TPropertyPanelProjectEditor, TZefaMasterProjectEditor, "property_panel_form")

void TPropertyPanelProjectEditor::AfterSelectionChange() {
  // A selection change does not create the panel; with no form there is nothing to update.
  TPropertyPanelForm* form = ExistingPropertyPanelForm();
  if (!form) return;
  form->PropertyTypePanel->setText(Q(form->Rows().PropertyTypeStr()));
  // With nothing selected, the description of the last property would be left standing.
  if (PropertyPanel().SelectionCount() == 0) form->PropertyDesc->clear();
}

// Makes both classes known to the designer, which can then create the tool window and report
// selection changes to the editor.
void RegisterPropertyPanel() {
  RegisterZefaProjectToolWindow(TPropertyPanelToolWindow::StaticClass());
  RegisterZefaProjectEditor(TPropertyPanelProjectEditor::StaticClass());
}

}  // namespace zefa
