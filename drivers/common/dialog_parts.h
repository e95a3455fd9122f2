// What the drivers' connection dialogs share: text between the models and
// Qt, the "Authentication" page and the Ok/Cancel buttons.
#pragma once
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <cstring>
#include <exception>
#include <string>

namespace zefa {

inline QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// "&Username:" and "&Password:" (shown as "*"), the edits named for the models.
inline QWidget* AuthenticationPage(const std::string& Username, const std::string& Password, QLineEdit*& editUsername,
                                   QLineEdit*& editPassword) {
  auto* page = new QWidget;
  auto* layout = new QFormLayout(page);
  editUsername = new QLineEdit(Q(Username));
  editUsername->setObjectName("editUsername");
  editPassword = new QLineEdit(Q(Password));
  editPassword->setObjectName("editPassword");
  editPassword->setEchoMode(QLineEdit::Password);
  layout->addRow("&Username:", editUsername);
  layout->addRow("&Password:", editPassword);
  return page;
}

// butnOk (the default, closing with OK) and butnCancel (closing with Cancel,
// also on Escape).
inline QDialogButtonBox* OkCancelButtons(QDialog& Dialog, const char* OkText) {
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(OkText, QDialogButtonBox::AcceptRole);
  ok->setObjectName("butnOk");
  ok->setDefault(true);
  buttons->addButton("&Cancel", QDialogButtonBox::RejectRole)->setObjectName("butnCancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
  return buttons;
}

// Built into the dialogs library (drivers/common/form_library.h), a form
// is reached through an export of its own; built into a program, through
// the Install function that sets its model's ShowModal.
#ifdef ZF_LINK_DIALOGS_LIBRARY
#define ZF_FORM_EXPORT(Name, Model, Show)                                                              \
  extern "C" __attribute__((visibility("default"))) int Name(Model& Form, char* Error, size_t ErrorSize) { \
    return AnswerForm(Show, Form, Error, ErrorSize);                                                    \
  }

// Runs the form: 1 on OK, 0 on Cancel, -1 with the message in Error when
// it failed (no exception leaves the library).
template <class F>
int AnswerForm(bool (*Show)(F&), F& Form, char* Error, size_t ErrorSize) {
  const char* message = "The connection dialog failed.";
  try {
    return Show(Form) ? 1 : 0;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  if (Error && ErrorSize > 0) {
    std::strncpy(Error, message, ErrorSize - 1);
    Error[ErrorSize - 1] = 0;
  }
  return -1;
}
#endif

}  // namespace zefa
