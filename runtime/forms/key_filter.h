// Drops the characters a predicate refuses before an edit sees them; the
// forms' key filters (digits only, the selection's characters, the
// preview's characters) are such predicates.
#pragma once
#include <QtCore/QObject>
#include <functional>

class QKeyEvent;

namespace zefa {

class TKeyFilter : public QObject {
 public:
  // Accept answers whether the character (Backspace is 8, Enter 13, Esc 27)
  // may pass; Handle, when set, may consume it first (true: consumed).
  TKeyFilter(QObject* Parent, std::function<bool(char32_t)> Accept, std::function<bool(char32_t)> Handle = {})
      : QObject(Parent), FAccept(std::move(Accept)), FHandle(std::move(Handle)) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::function<bool(char32_t)> FAccept;
  std::function<bool(char32_t)> FHandle;
};

// The character a key event types, as FormKeyPress sees it (0 for none).
char32_t KeyChar(const QKeyEvent& Event);

}  // namespace zefa
