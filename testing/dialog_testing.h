// Helpers for tests of dialogs shown modally: the texts a user reads on a
// form, and answering the next modal dialog from a timer.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>

namespace zefa::testing {

// Every text a user reads on a form: labels (form-layout labels too),
// buttons, group titles and page names.
inline std::set<std::string> FormTexts(QWidget* d) {
  std::set<std::string> texts;
  for (QLabel* l : d->findChildren<QLabel*>()) texts.insert(l->text().toStdString());
  for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) texts.insert(b->text().toStdString());
  for (QGroupBox* g : d->findChildren<QGroupBox*>()) texts.insert(g->title().toStdString());
  for (QTabWidget* t : d->findChildren<QTabWidget*>())
    for (int i = 0; i < t->count(); ++i) texts.insert(t->tabText(i).toStdString());
  return texts;
}

inline void ExpectTexts(QWidget* d, std::initializer_list<const char*> want) {
  const std::set<std::string> texts = FormTexts(d);
  for (const char* w : want) EXPECT_TRUE(texts.count(w)) << w;
}

// Answers the next modal dialog: Fill, then the button named Button.
inline void AnswerDialog(std::function<void(QWidget*)> Fill, const char* Button) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, Fill, Button] {
    QWidget* d = QApplication::activeModalWidget();
    if (!d) return;
    timer->stop();
    timer->deleteLater();
    Fill(d);
    d->findChild<QPushButton*>(Button)->click();
  });
  timer->start(10);
}

}  // namespace zefa::testing
