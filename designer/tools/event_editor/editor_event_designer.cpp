/*
 * Edits the script bodies of component events in one shared form whose panel is docked into a
 * designer tab. Property information tells which events a component can have; an event object that
 * exists counts as defined, and the others are offered for creation. A selection change or a click
 * first stores the memo into the current event, then moves component_ and event_, then refills the
 * memo, and that order keeps one event's text out of another. Compiling stores the memo too, and
 * on an error walks the project back to the failing event. Fills made by the code block the memo's
 * signal, so only typing marks the project changed.
 */
#include "designer/tools/event_editor/editor_event_designer.h"

#include <QtGui/QTextCharFormat>
#include <QtCore/QSignalBlocker>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "designer/pages/property_panel.h"
#include "designer/tools/toolbars/toolbar_project.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/forms/form_translation.h"
#include "runtime/forms/guard.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_component.h"
#include "runtime/model/zefa_event.h"
#include "script/compile_errors.h"
#include "script/compiler_registry.h"
#include "script/project_compile.h"

namespace zefa::designer {

namespace {

// Lives as long as the process's application, as the designer's forms do.
TSourceEditorForm* theForm = nullptr;

// An event property is one of class type, with a getter, whose declared class descends from
// TZefaEvent. ClassRef is tested before it is used, as it may be null.
bool IsEventProp(const TPropInfo* P) {
  return P->Kind() == tkClass && P->PropType->ClassRef && P->GetObj &&
         P->PropType->ClassRef->InheritsFrom(TZefaEvent::StaticClass());
}

// The component's events by property name, in declaration order.
std::vector<const TPropInfo*> EventProps(const TZefaComponent* C) {
  std::vector<const TPropInfo*> props;
  for (const TPropInfo* p : C->ClassType().Props())
    if (IsEventProp(p)) props.push_back(p);
  return props;
}

// Finds an event property by name without regard to case; null when the component has none.
const TPropInfo* EventProp(const TZefaComponent* C, const std::string& Name) {
  for (const TPropInfo* p : EventProps(C))
    if (SameText(p->Name, Name)) return p;
  return nullptr;
}

// Null means either no such property or an event not yet defined. A null P is accepted, so the
// result of EventProp can be passed straight in.
TZefaEvent* EventOf(const TZefaComponent* C, const TPropInfo* P) {
  return P ? dynamic_cast<TZefaEvent*>(P->GetObj(C)) : nullptr;
}

// Orders names without regard to case. Refresh sorts with it and AvailableCBClick finds its
// insertion point with it, so the two must agree for the list to stay sorted.
bool NameLess(const std::string& A, const std::string& B) { return UpperCase(A) < UpperCase(B); }

// Only the page's direct components, in their own order; a null page gives an empty list.
std::vector<TZefaComponent*> PageComponents(const TZefaComponent* Page) {
  std::vector<TZefaComponent*> out;
  if (!Page) return out;
  for (int i = 0; i < Page->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TZefaComponent*>(Page->Components(i))) out.push_back(c);
  return out;
}

void MarkChanged() {
  if (auto* pm = dynamic_cast<TZefaProjectManager*>(ProjectManager)) pm->SetDataChanged(true);
}

// The component whose event property holds Event, searched through every
// component the project owns, depth first.
TZefaComponent* OwnerOfEvent(TComponent* Root, const TZefaEvent* Event, const TPropInfo** Prop) {
  for (int i = 0; Root && i < Root->ComponentCount(); ++i) {
    // A child of another kind is skipped together with everything below it.
    auto* c = dynamic_cast<TZefaComponent*>(Root->Components(i));
    if (!c) continue;
    // The match is by object identity, not by name, and Prop is written only when the event is
    // found.
    for (const TPropInfo* p : EventProps(c))
      if (p->GetObj(c) == Event) {
        *Prop = p;
        return c;
      }
    if (TZefaComponent* found = OwnerOfEvent(c, Event, Prop)) return found;
  }
  return nullptr;
}

// Code points of Text, as the caret counts them.
std::vector<int> CodePointOffsets(const QString& Text) {
  std::vector<int> offsets;
  for (int i = 0; i < Text.size(); ++i) {
    offsets.push_back(i);
    if (Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) ++i;
  }
  // The end of the text is an entry too, so a caret after the last character is valid and the list
  // is never empty. A letter, a surrogate pair and a letter give 0, 1, 3, 4.
  offsets.push_back(static_cast<int>(Text.size()));
  return offsets;
}

}  // namespace

// Puts a CR before each LF that lacks one, so "a\nb" becomes "a\r\nb". Text already in CR LF form
// comes back unchanged, which lets SaveMemo pass a stored body through it as well.
std::string MemoToBody(const std::string& Memo) {
  std::string body;
  for (size_t i = 0; i < Memo.size(); ++i) {
    if (Memo[i] == '\n' && (i == 0 || Memo[i - 1] != '\r')) body += '\r';
    body += Memo[i];
  }
  return body;
}

// Drops a CR only when an LF follows it; a lone CR is kept.
std::string BodyToMemo(const std::string& Body) {
  std::string memo;
  for (size_t i = 0; i < Body.size(); ++i) {
    if (Body[i] == '\r' && i + 1 < Body.size() && Body[i + 1] == '\n') continue;
    memo += Body[i];
  }
  return memo;
}

TSourceEditorForm::TSourceEditorForm() {
  setObjectName("SourceEditorForm");
  resize(541, 479);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The whole editor hangs under this one panel, not under the form itself, so Dock and Undock can
  // move it by changing a single parent.
  SourceEditorPanel = new QWidget(this);
  SourceEditorPanel->setObjectName("SourceEditorPanel");
  SourceEditorPanel->setFont(QFont("Arial"));
  outer->addWidget(SourceEditorPanel);
  auto* panel = new QVBoxLayout(SourceEditorPanel);
  auto* vsplit = new QSplitter(Qt::Vertical, SourceEditorPanel);
  panel->addWidget(vsplit);

  auto* top = new QSplitter(Qt::Horizontal, vsplit);
  auto* lists = new QWidget(top);
  lists->setFixedWidth(185);
  auto* lv = new QVBoxLayout(lists);
  lv->setContentsMargins(2, 2, 2, 2);
  lv->addWidget(new QLabel("Available Events", lists));
  AvailableCB = new QComboBox(lists);
  AvailableCB->setObjectName("AvailableCB");
  AvailableCB->setToolTip("Available Events");
  lv->addWidget(AvailableCB);
  lv->addWidget(new QLabel("Defined Events", lists));
  DefinedLB = new QListWidget(lists);
  DefinedLB->setObjectName("DefinedLB");
  DefinedLB->setToolTip("Defined Events");
  lv->addWidget(DefinedLB, 1);
  EventDesc = new QTextEdit(top);
  EventDesc->setObjectName("EventDesc");
  EventDesc->setReadOnly(true);
  EventDesc->setStyleSheet("QTextEdit { background: #ffffe1; }");
  EventDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  EventDesc->document()->setDocumentMargin(5);
  EventDesc->setFocusPolicy(Qt::ClickFocus);
  top->setMinimumHeight(160);

  auto* bottom = new QWidget(vsplit);
  auto* bv = new QVBoxLayout(bottom);
  bv->setContentsMargins(0, 0, 0, 0);
  auto* tools = new QHBoxLayout;
  btnShowSelectedEvents = new QToolButton(bottom);
  btnShowSelectedEvents->setObjectName("btnShowSelectedEvents");
  btnShowSelectedEvents->setToolTip("Show Events for Selected");
  btnShowSelectedEvents->setText("S");
  btnShowSelectedEvents->setCheckable(true);
  btnShowSelectedEvents->setChecked(true);
  btnShowPageEvents = new QToolButton(bottom);
  btnShowPageEvents->setObjectName("btnShowPageEvents");
  btnShowPageEvents->setToolTip("Show All Events on Page");
  btnShowPageEvents->setText("P");
  btnShowPageEvents->setCheckable(true);
  auto* group = new QButtonGroup(this);
  // Checking one button unchecks the other, so the page button's state alone tells which of the
  // two views is on.
  group->setExclusive(true);
  group->addButton(btnShowSelectedEvents);
  group->addButton(btnShowPageEvents);
  butnCompile = new QPushButton("Compile", bottom);
  butnCompile->setObjectName("butnCompile");
  tools->addWidget(btnShowSelectedEvents);
  tools->addWidget(btnShowPageEvents);
  tools->addWidget(butnCompile);
  tools->addStretch(1);
  bv->addLayout(tools);
  SyntaxMemo = new QPlainTextEdit(bottom);
  SyntaxMemo->setObjectName("SyntaxMemo");
  QFont memoFont("Verdana");
  memoFont.setPixelSize(16);
  SyntaxMemo->setFont(memoFont);
  SyntaxMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  bv->addWidget(SyntaxMemo, 1);
  vsplit->setStretchFactor(1, 1);

  // activated and itemClicked come from the user only. Filling the combo therefore defines no
  // event, and code that sets the current row has to call DefinedLBClick itself.
  connect(AvailableCB, &QComboBox::activated, this, [this](int Index) {
    Guarded([&] { AvailableCBClick(AvailableCB->itemText(Index).toStdString()); });
  });
  connect(DefinedLB, &QListWidget::itemClicked, this, [this] { Guarded([&] { DefinedLBClick(); }); });
  connect(btnShowSelectedEvents, &QToolButton::clicked, this, [this] { Guarded([&] { ShowSelectedEvents(); }); });
  connect(btnShowPageEvents, &QToolButton::clicked, this, [this] { Guarded([&] { ShowPageEvents(); }); });
  connect(butnCompile, &QPushButton::clicked, this, [this] { Guarded([&] { Compile(); }); });
  // Only the user's edits reach here: the form's own fills block the signal.
  connect(SyntaxMemo, &QPlainTextEdit::textChanged, this, [this] { Guarded([&] { SaveMemo(); }); });
  TranslateForm(*this);
}

void TSourceEditorForm::SaveMemo() {
  if (!event_) return;
  const std::string text = MemoToBody(SyntaxMemo->toPlainText().toStdString());
  // Both sides are compared in CR LF form, so a body stored with bare line feeds does not mark the
  // project changed merely because it was shown.
  if (text == MemoToBody(event_->Body)) return;
  MarkChanged();
  event_->Body = text;
}

void TSourceEditorForm::StoreSource() {
  SaveMemo();
  // With no current event SaveMemo does nothing, so whatever the memo holds next cannot land in
  // the event just left.
  event_ = nullptr;
}

void TSourceEditorForm::ClearAll() {
  AvailableCB->clear();
  DefinedLB->clear();
  EventDesc->clear();
  // Without the blocker, clearing the memo would reach SaveMemo while event_ is still set and
  // empty that event's body.
  QSignalBlocker quiet(SyntaxMemo);
  SyntaxMemo->clear();
  event_ = nullptr;
}

// An empty list of defined events means there is nothing to edit or compile: the button goes grey
// and the memo read-only. Call it after every change to the list.
void TSourceEditorForm::UpdateCompileState() {
  butnCompile->setEnabled(DefinedLB->count() > 0);
  SyntaxMemo->setReadOnly(!butnCompile->isEnabled());
}

// Rebuilds the page from the first selected component. The memo is stored before component_
// changes, and nothing happens while there is no current designer.
void TSourceEditorForm::Refresh() {
  if (!CurrentDesigner) return;
  StoreSource();
  component_ = PropertyPanel().SelectionCount() > 0 ? PropertyPanel().Selection(0) : nullptr;
  ClearAll();
  if (component_) {
    AvailableCB->setEnabled(true);
    DefinedLB->setEnabled(true);
    std::vector<std::string> defined, available;
    // An event whose object exists goes to the defined list, the rest to the available one.
    for (const TPropInfo* p : EventProps(component_)) (EventOf(component_, p) ? defined : available).push_back(p->Name);
    std::sort(defined.begin(), defined.end(), NameLess);
    std::sort(available.begin(), available.end(), NameLess);
    for (const auto& n : available) AvailableCB->addItem(QString::fromStdString(n));
    // A combo box selects its first item when filled; -1 leaves it blank so that no event looks
    // chosen.
    AvailableCB->setCurrentIndex(-1);
    for (const auto& n : defined) DefinedLB->addItem(QString::fromStdString(n));
    AvailableCB->setEnabled(AvailableCB->count() > 0);
    if (DefinedLB->count() > 0) {
      DefinedLB->setCurrentRow(0);
      DefinedLBClick();
    } else {
      DefinedLB->setEnabled(false);
    }
  } else {
    AvailableCB->setEnabled(false);
    DefinedLB->setEnabled(false);
  }
  // In page view the lists just filled are replaced by those of the whole page, and ShowPageEvents
  // writes the description itself.
  if (btnShowPageEvents->isChecked())
    ShowPageEvents();
  else
    WriteDescription();
  UpdateCompileState();
}

void TSourceEditorForm::ShowSelectedEvents() {
  // setChecked does not emit clicked, so this does not call the method again.
  btnShowSelectedEvents->setChecked(true);
  AvailableCB->setEnabled(true);
  Refresh();
}

// Lists the defined events of every component on the first selected component's page, as
// "Component.Event". Names are sorted within a component, while the components keep the page's
// order. The available list stays empty and disabled, since adding an event needs one chosen
// component.
void TSourceEditorForm::ShowPageEvents() {
  btnShowPageEvents->setChecked(true);
  StoreSource();
  TZefaComponent* first = PropertyPanel().SelectionCount() > 0 ? PropertyPanel().Selection(0) : nullptr;
  page_ = first ? first->Page() : nullptr;
  ClearAll();
  AvailableCB->setEnabled(false);
  DefinedLB->setEnabled(true);
  for (TZefaComponent* c : PageComponents(page_)) {
    std::vector<std::string> names;
    for (const TPropInfo* p : EventProps(c))
      if (EventOf(c, p)) names.push_back(p->Name);
    std::sort(names.begin(), names.end(), NameLess);
    for (const auto& n : names) DefinedLB->addItem(QString::fromStdString(c->Name() + "." + n));
  }
  if (DefinedLB->count() > 0) {
    DefinedLB->setCurrentRow(0);
    DefinedLBClick();
  } else {
    DefinedLB->setEnabled(false);
    WriteDescription();
  }
  UpdateCompileState();
}

// Makes the current row the event being edited. In page view the entry names its component:
// "Label1.OnPrint" looks up Label1 on page_ and then its OnPrint. An entry without a dot belongs
// to component_ as Refresh left it. If either lookup fails, event_ is null and the memo is
// emptied.
void TSourceEditorForm::DefinedLBClick() {
  StoreSource();
  QListWidgetItem* item = DefinedLB->currentItem();
  if (!item) return;
  std::string entry = item->text().toStdString();
  const size_t dot = entry.find('.');
  if (dot != std::string::npos) {
    const std::string name = entry.substr(0, dot);
    component_ = nullptr;
    for (TZefaComponent* c : PageComponents(page_))
      if (SameText(c->Name(), name)) component_ = c;
    entry = entry.substr(dot + 1);
  }
  event_ = component_ ? EventOf(component_, EventProp(component_, entry)) : nullptr;
  WriteDescription();
  ShowBody();
  UpdateCompileState();
}

void TSourceEditorForm::ShowBody() {
  // Showing a body is not an edit, so SaveMemo must not run for it.
  QSignalBlocker quiet(SyntaxMemo);
  SyntaxMemo->setPlainText(event_ ? QString::fromStdString(BodyToMemo(event_->Body)) : QString());
}

// Defines an event on the current component and opens it for editing. The object is made from the
// property's declared class, attached through the property, and its name moves from the available
// list to the defined one.
void TSourceEditorForm::AvailableCBClick(const std::string& EventName) {
  StoreSource();
  if (!component_ || EventName.empty()) return;
  const TPropInfo* p = EventProp(component_, EventName);
  if (!p) return;
  TZefaEvent* e = EventOf(component_, p);
  if (!e) {
    // The class may have no bare constructor, or may make something that is not an event; either
    // way nothing is attached and the lists stay as they were.
    TObject* made = p->PropType->ClassRef->CreateBare ? p->PropType->ClassRef->CreateBare() : nullptr;
    e = dynamic_cast<TZefaEvent*>(made);
    if (!e) {
      if (made) made->free();
      return;
    }
    SetObjectProp(component_, *p, e);
    // Read back to see that the property really holds this object. If it does not, the object is
    // still ours to free and the event stays undefined.
    if (EventOf(component_, p) != e) {
      e->free();
      return;
    }
    if (auto* simple = dynamic_cast<TZefaSimpleEvent*>(e)) simple->Sender = component_;
  }
  DefinedLB->setEnabled(true);
  // Walks past the names that sort before the new one, so the list stays in order without sorting
  // it again.
  int at = 0;
  while (at < DefinedLB->count() && NameLess(DefinedLB->item(at)->text().toStdString(), p->Name)) ++at;
  DefinedLB->insertItem(at, QString::fromStdString(p->Name));
  DefinedLB->setCurrentRow(at);
  const int index = AvailableCB->findText(QString::fromStdString(p->Name));
  if (index >= 0) AvailableCB->removeItem(index);
  AvailableCB->setCurrentIndex(-1);
  AvailableCB->setEnabled(AvailableCB->count() > 0);
  event_ = e;
  // The memo has to show the new event's body before DefinedLBClick runs, because that call first
  // saves the memo into event_. Without this line the text of the event shown before would be
  // written into the new one.
  ShowBody();
  DefinedLBClick();
  // Marked here because a new event changes the project even while its body is empty.
  MarkChanged();
}

// Rewrites the description pane: a heading that fits the state (no component, no events, page
// entry or component event), then the parameters and the description when an event is current. It
// reads component_ and the current row, so both must be set before the call.
void TSourceEditorForm::WriteDescription() {
  EventDesc->clear();
  QTextCursor cursor(EventDesc->document());
  QTextCharFormat head;
  QFont headFont("Arial");
  headFont.setPointSize(14);
  headFont.setBold(true);
  headFont.setUnderline(true);
  head.setFont(headFont);
  head.setForeground(QColor(0, 0, 128));
  QTextCharFormat plain;
  QFont plainFont("Arial");
  plainFont.setPointSize(10);
  plain.setFont(plainFont);
  plain.setForeground(Qt::black);
  QTextCharFormat bold = plain;
  QFont boldFont = plainFont;
  boldFont.setBold(true);
  bold.setFont(boldFont);

  QListWidgetItem* item = DefinedLB->currentItem();
  std::string title;
  if (!component_)
    title = Trans("(No component selected)");
  else if (!item)
    title = component_->Name() + Trans(" (No events defined)");
  else if (btnShowPageEvents->isChecked())
    title = item->text().toStdString() + Trans(" event");
  else
    title = component_->Name() + " " + item->text().toStdString() + Trans(" event");
  cursor.insertText(QString::fromStdString(title), head);
  if (!component_ || !item) return;
  std::string entry = item->text().toStdString();
  // Page entries carry the component's name; the description is looked up by the event name alone.
  if (const size_t dot = entry.find('.'); dot != std::string::npos) entry = entry.substr(dot + 1);
  std::string text;
  if (GetPropDescProc) GetPropDescProc(&component_->ClassType(), entry, text);
  std::string description = text, parameters = Trans("none");
  // The text is split at its first bar, description before and parameters after, though they are
  // shown the other way round. "Runs once.|Sender" gives the parameters "Sender" and the
  // description "Runs once."; without a bar the parameters read "none".
  if (const size_t bar = text.find('|'); bar != std::string::npos) {
    description = text.substr(0, bar);
    parameters = text.substr(bar + 1);
  }
  cursor.insertBlock();
  cursor.setCharFormat(plain);
  cursor.insertBlock();
  cursor.insertText(QString::fromStdString(Trans("Parameters: ")), bold);
  cursor.insertText(QString::fromStdString(parameters), plain);
  cursor.insertBlock();
  cursor.insertBlock();
  cursor.insertText(QString::fromStdString(Trans("Description: ")), bold);
  cursor.insertText(QString::fromStdString(description), plain);
  cursor.insertBlock();
}

// Selects the row whose text matches, ignoring case, and loads its event. With no match the
// current row stays, so the caller has to check event_ afterwards.
void TSourceEditorForm::SelectDefined(const std::string& Entry) {
  for (int i = 0; i < DefinedLB->count(); ++i)
    if (SameText(DefinedLB->item(i)->text().toStdString(), Entry)) {
      DefinedLB->setCurrentRow(i);
      DefinedLBClick();
      return;
    }
}

void TSourceEditorForm::PlaceCaret(int Line, int Column) {
  QTextDocument* doc = SyntaxMemo->document();
  const int lines = doc->blockCount();
  const int line = std::clamp(Line, 0, std::max(0, lines - 1));
  QTextBlock block = doc->findBlockByNumber(line);
  const std::vector<int> offsets = CodePointOffsets(block.text());
  const int column = std::clamp(Column, 0, static_cast<int>(offsets.size()) - 1);
  int position = block.position() + offsets[static_cast<size_t>(column)];
  // A caret at the start of a line goes back to the end of the one before.
  if (column == 0 && position > 0) --position;
  QTextCursor c = SyntaxMemo->textCursor();
  c.setPosition(position);
  SyntaxMemo->setTextCursor(c);
}

void TSourceEditorForm::Compile() { CompileProject(true); }

namespace {

// Whether any component of the tree holds an event with script text.
bool HoldsEvents(TComponent* Root) {
  for (int i = 0; i < Root->ComponentCount(); ++i) {
    TComponent* c = Root->Components(i);
    if (auto* z = dynamic_cast<TZefaComponent*>(c))
      for (const TPropInfo* p : EventProps(z))
        if (auto* e = dynamic_cast<TZefaEvent*>(p->GetObj(z)); e && !e->Body.empty()) return true;
    // Unlike OwnerOfEvent, this also goes down into children that are not TZefaComponent.
    if (HoldsEvents(c)) return true;
  }
  return false;
}

}  // namespace

bool TSourceEditorForm::CompileProject(bool Announce) {
  // The compiler reads the event bodies, so the memo must be stored first. This also forgets the
  // current event.
  StoreSource();
  auto* pm = dynamic_cast<TZefaProjectManager*>(ProjectManager);
  if (!pm) return true;
  // Without a compiler (a build without the script engine), or without a
  // single script, there is nothing to compile: the report runs as it is.
  if (!Announce && (!CreateCompiler("Delphi") || !HoldsEvents(pm))) return true;
  try {
    CompileScriptProject(pm);
  } catch (const EZefaCompiler& e) {
    if (TZefaEvent* failed = ErrorEvent) {
      const TPropInfo* prop = nullptr;
      // Finding the event changes nothing of the project.
      if (TZefaComponent* owner = OwnerOfEvent(pm, failed, &prop)) {
        // Selecting the owner first makes Refresh list its events, or those of its page, so that
        // the failing one can be found in the list.
        PropertyPanel().ClearSelection();
        PropertyPanel().Select(owner);
        Refresh();
        // The entry has to be spelled as the current view lists it, with the component's name in
        // page view.
        SelectDefined(btnShowPageEvents->isChecked() ? owner->Name() + "." + prop->Name : prop->Name);
        if (event_ == failed) PlaceCaret(ErrorLine - failed->FirstLine, ErrorColumn - 3);
      }
    }
    // The tab comes forward before the message, so the error's place is visible behind it; the
    // focus is set once the message is closed.
    ShowOnItsTab();
    platform::Services().MessageBox(platform::MsgKind::Error, e.what(), platform::mbOK, platform::mrOk);
    SyntaxMemo->setFocus();
    return false;
  }
  if (!Announce) return true;
  // Loads the current row again, because StoreSource forgot its event at the start.
  DefinedLBClick();
  SyntaxMemo->setFocus();
  platform::Services().MessageBox(platform::MsgKind::Information, Trans("Compile finished."), platform::mbOK,
                                  platform::mrOk);
  return true;
}

void TSourceEditorForm::ShowOnItsTab() {
  // Docked, the panel sits in a tab sheet of the designer's tab widget.
  for (QWidget* w = SourceEditorPanel; w && w->parentWidget(); w = w->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget())) {
      // QTabWidget keeps its pages in an inner stacked widget, so a page's grandparent is the tab
      // widget. indexOf confirms that w is a page of it; if no ancestor is one, nothing changes.
      if (tabs->indexOf(w) >= 0) {
        tabs->setCurrentWidget(w);
        return;
      }
    }
}

// Made at the first call, with no parent to delete it, so FreeSourceEditorForm has to. It needs a
// running QApplication, as any widget does.
TSourceEditorForm& SourceEditorForm() {
  if (!theForm) theForm = new TSourceEditorForm();
  return *theForm;
}

void FreeSourceEditorForm() {
  delete theForm;
  // Cleared so that a second call does no harm and a later SourceEditorForm makes a new form.
  theForm = nullptr;
}

ZF_DEFINE_CLASS(TZefaEventDesigner, TZefaProjectDesigner, "editor_event_designer")

void TZefaEventDesigner::GetTitle(std::string& Title) { Title = Trans("Event Editor"); }
void TZefaEventDesigner::SelectionChanged() { SourceEditorForm().Refresh(); }
void TZefaEventDesigner::Enter() { SourceEditorForm().Refresh(); }
// Leaving the page writes the memo into its event; entering it again fills everything anew through
// Refresh.
void TZefaEventDesigner::Exit() { SourceEditorForm().StoreSource(); }

void TZefaEventDesigner::Dock(TZefaWidget TabSheet) {
  auto* sheet = static_cast<QWidget*>(TabSheet);
  QWidget* panel = SourceEditorForm().SourceEditorPanel;
  panel->setParent(sheet);
  // The sheet gets a layout only if it has none, so docking into it again reuses the one already
  // there.
  if (!sheet->layout()) {
    auto* l = new QVBoxLayout(sheet);
    l->setContentsMargins(0, 0, 0, 0);
  }
  sheet->layout()->addWidget(panel);
  // Qt hides a widget when its parent changes, so it has to be shown again.
  panel->show();
}

// Gives the panel back to the form. A widget is deleted with its parent, so a panel left in the
// tab sheet would go when the sheet does.
void TZefaEventDesigner::Undock() {
  TSourceEditorForm& f = SourceEditorForm();
  f.SourceEditorPanel->setParent(&f);
  f.layout()->addWidget(f.SourceEditorPanel);
}

void RegisterEventEditor() {
  SourceEditorForm();
  // Lets a report run compile the scripts first: no message on success, false when a script fails.
  // The form is looked up at each call instead of being captured, so the hook holds no pointer to
  // a freed one.
  CompileBeforeExecuteProc = [] { return SourceEditorForm().CompileProject(false); };
  RegisterZefaProjectDesigner(TZefaEventDesigner::StaticClass());
}

}  // namespace zefa::designer
