/*
 * Lets FormTrans translate a live Qt window. TranslateForm wraps the window in an adapter whose
 * constructor walks the object tree once and makes a small wrapper for each object worth
 * translating; FormTrans then works on the texts through these wrappers. The getters and setters
 * find the object's kind by a chain of casts, so a new kind of widget must be added to the Has,
 * get and set methods alike.
 */
#include "runtime/forms/form_translation.h"

#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>
#include <memory>

#include "runtime/classes/translation.h"


namespace zefa {

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }
std::string S(const QString& Q) { return Q.toStdString(); }

// One QObject of the form as FormTrans sees it.
class TQtTranslatable : public ITranslatable {
 public:
  explicit TQtTranslatable(QObject* O) : FObject(O) {}

  bool HasFont() const override { return qobject_cast<QWidget*>(FObject) != nullptr; }
  void SetFontCharset(uint8_t) override {}  // Qt fonts are Unicode: no character set to choose

  // An action that opens a menu is left out: its text is the menu's title, which the QMenu entry
  // already offers, and it would otherwise be translated a second time.
  bool HasCaption() const override {
    return qobject_cast<QAbstractButton*>(FObject) || qobject_cast<QLabel*>(FObject) ||
           qobject_cast<QGroupBox*>(FObject) || qobject_cast<QMenu*>(FObject) ||
           (qobject_cast<QAction*>(FObject) && !qobject_cast<QAction*>(FObject)->menu());
  }
  std::string Caption() const override {
    if (auto* b = qobject_cast<QAbstractButton*>(FObject)) return S(b->text());
    if (auto* l = qobject_cast<QLabel*>(FObject)) return S(l->text());
    if (auto* g = qobject_cast<QGroupBox*>(FObject)) return S(g->title());
    if (auto* m = qobject_cast<QMenu*>(FObject)) return S(m->title());
    if (auto* a = qobject_cast<QAction*>(FObject)) return S(a->text());
    return {};
  }
  void SetCaption(const std::string& V) override {
    if (auto* b = qobject_cast<QAbstractButton*>(FObject)) b->setText(Q(V));
    else if (auto* l = qobject_cast<QLabel*>(FObject)) l->setText(Q(V));
    else if (auto* g = qobject_cast<QGroupBox*>(FObject)) g->setTitle(Q(V));
    else if (auto* m = qobject_cast<QMenu*>(FObject)) m->setTitle(Q(V));
    else if (auto* a = qobject_cast<QAction*>(FObject)) a->setText(Q(V));
  }

  bool HasHint() const override { return qobject_cast<QWidget*>(FObject) || qobject_cast<QAction*>(FObject); }
  std::string Hint() const override {
    if (auto* w = qobject_cast<QWidget*>(FObject)) return S(w->toolTip());
    if (auto* a = qobject_cast<QAction*>(FObject)) return S(a->statusTip());
    return {};
  }
  void SetHint(const std::string& V) override {
    if (auto* w = qobject_cast<QWidget*>(FObject)) {
      w->setToolTip(Q(V));
    } else if (auto* a = qobject_cast<QAction*>(FObject)) {
      // Hint reads only the status tip of an action, so its tool tip is replaced by the same text;
      // the two cannot differ after a translation.
      a->setStatusTip(Q(V));
      a->setToolTip(Q(V));
    }
  }

  bool HasItems() const override { return qobject_cast<QComboBox*>(FObject) != nullptr; }
  std::vector<std::string> Items() const override {
    std::vector<std::string> r;
    if (auto* c = qobject_cast<QComboBox*>(FObject))
      for (int i = 0; i < c->count(); ++i) r.push_back(S(c->itemText(i)));
    return r;
  }
  // Texts are replaced in place, so the number of items, their data and the current choice stay as
  // they were. With 3 items and 2 texts the third item keeps its own.
  void SetItems(const std::vector<std::string>& V) override {
    if (auto* c = qobject_cast<QComboBox*>(FObject))
      for (int i = 0; i < c->count() && i < static_cast<int>(V.size()); ++i) c->setItemText(i, Q(V[i]));
  }

 private:
  QObject* FObject;
};

class TQtTranslatableForm : public ITranslatableForm {
 public:
  explicit TQtTranslatableForm(QWidget& Form) {
    // Every object below the form, in creation order per parent. A tool
    // button that shows an action takes its texts from the action, so it is
    // left to the action; Qt's own helper widgets ("qt_...") are not the form's.
    const auto all = Form.findChildren<QObject*>(QString(), Qt::FindChildrenRecursively);
    for (QObject* o : all) {
      if (o->objectName().startsWith(QLatin1String("qt_"))) continue;
      if (auto* b = qobject_cast<QToolButton*>(o); b && b->defaultAction()) continue;
      // Layouts, event filters and other plain objects have no text to translate.
      if (!qobject_cast<QWidget*>(o) && !qobject_cast<QAction*>(o)) continue;
      if (auto* a = qobject_cast<QAction*>(o); a && a->isSeparator()) continue;
      FItems.push_back(std::make_unique<TQtTranslatable>(o));
    }
  }
  void SetFontCharset(uint8_t) override {}
  // The pointers are borrowed from FItems and end with this adapter.
  std::vector<ITranslatable*> Components() override {
    std::vector<ITranslatable*> r;
    for (auto& i : FItems) r.push_back(i.get());
    return r;
  }

 private:
  std::vector<std::unique_ptr<TQtTranslatable>> FItems;
};

}  // namespace

// The adapter lives for this call only, and the form must have its widgets and texts by then: what
// is added later stays untranslated.
void TranslateForm(QWidget& Form) {
  TQtTranslatableForm f(Form);
  FormTrans(f);
}

}  // namespace zefa
