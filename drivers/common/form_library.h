// The drivers' connection dialogs are Qt Widgets forms. They live in a
// library of their own beside the drivers (the dialogs library, built from
// every driver's *_dialog.cpp), so that a driver links no widgets: it loads
// that library when one of its dialogs is first shown, and a process that
// only reads data never loads Qt Widgets.
//
// A form export of the dialogs library is
//   extern "C" int <Name>(<model>& Form, char* Error, size_t ErrorSize)
// answering 1 for OK, 0 for Cancel and -1 with the message in Error when
// the form failed. The models' operations that a form calls back are
// virtual, so the form reaches the driver's own code through the object.
#pragma once
#include <cstddef>

#include "runtime/classes/exceptions.h"

namespace zefa {

// The dialogs library's file name, looked for in the driver's own folder.
const char* LinkDialogsLibraryName();

// A widget application runs on this thread: only then is a form shown; any
// other caller gets the answer of a cancelled dialog.
bool LinkDialogsCanShow();

// The address of the dialogs library's export Name; the first call loads
// the library for the rest of the process. Exception when it cannot be
// loaded or lacks the export.
void* LinkDialogsExport(const char* Name);

enum TFormAnswer { faCancel = 0, faOk = 1, faError = -1 };

// Shows the form of the export Name over Form and answers whether it closed
// with OK. Exception when the dialogs library is missing or the form
// failed.
template <class F>
bool ShowLibraryForm(const char* Name, F& Form) {
  if (!LinkDialogsCanShow()) return false;
  using TShow = int (*)(F & Form, char* Error, size_t ErrorSize);
  auto show = reinterpret_cast<TShow>(LinkDialogsExport(Name));
  char error[512] = "";
  const int answer = show(Form, error, sizeof error);
  if (answer == faError) throw Exception(error[0] ? error : "The connection dialog failed.");
  return answer == faOk;
}

}  // namespace zefa
