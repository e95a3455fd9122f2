// Runs a form's handler so that no exception leaves a Qt event handler: an
// error is shown in a message box (through the services) instead, and the
// silent abort stays silent.
#pragma once
#include <exception>
#include <string>

#include "platform/services.h"
#include "runtime/classes/exceptions.h"

namespace zefa {

template <class F>
void Guarded(F&& Handler) {
  try {
    Handler();
  } catch (const EAbort&) {
    // A cancelled job says nothing.
  } catch (const std::exception& e) {
    platform::Services().MessageBox(platform::MsgKind::Error, e.what(), platform::mbOK, platform::mrOk);
  } catch (...) {
    platform::Services().MessageBox(platform::MsgKind::Error, "Unknown error", platform::mbOK, platform::mrOk);
  }
}

}  // namespace zefa
