// The seven entry points. Each catches everything: the host gets the failure
// value and the user the message, shown through the services.
#include "designer/core/zefa_dll.h"

#include <exception>

#include "designer/core/designer_library.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"

namespace {

using namespace zefa::designer;

// Runs Body and turns whatever it throws into Failure. A refused library answers Failure before
// Body is entered. The handlers are tried in order: EAbort comes first and ends the call without a
// message, then errors with a text, then everything else.
template <class R, class F>
R Export(R Failure, F&& Body) {
  if (Library().Refused) return Failure;
  try {
    return Body();
  } catch (const zefa::EAbort&) {
  } catch (const std::exception& e) {
    zefa::platform::Services().MessageBox(zefa::platform::MsgKind::Error, e.what(), zefa::platform::mbOK,
                                          zefa::platform::mrOk);
  } catch (...) {
    zefa::platform::Services().MessageBox(zefa::platform::MsgKind::Error, "Unknown error", zefa::platform::mbOK,
                                          zefa::platform::mrOk);
  }
  return Failure;
}

}  // namespace

extern "C" {

void ZefaCreate(void* Reserved, uintptr_t AppHandle) {
  // Export needs a value to return, so the void entry points pass a 0 that is dropped.
  Export(0, [&] {
    ZefaCreateImpl(Reserved, AppHandle);
    return 0;
  });
}

void DesignerCreate(intptr_t HostContext, TDesignerSaveProc SaveProc, TDesignerSaveProc SaveAsProc) {
  Export(0, [&] {
    DesignerCreateImpl(HostContext, SaveProc, SaveAsProc);
    return 0;
  });
}

void DesignerLoad(const void* Buffer, int32_t Size) {
  Export(0, [&] {
    DesignerLoadImpl(Buffer, Size);
    return 0;
  });
}

int32_t DesignerShow(void) {
  return Export<int32_t>(0, [] { return DesignerShowImpl(); });
}

// Null out-pointers are replaced by locals, so the body can write through both without testing.
// The results are cleared before the call and again after a false answer, since a body that throws
// midway may already have set one of them.
bool DesignerSave(void** Buffer, int32_t* Size) {
  void* scratchBuffer = nullptr;
  int32_t scratchSize = 0;
  void** b = Buffer ? Buffer : &scratchBuffer;
  int32_t* s = Size ? Size : &scratchSize;
  *b = nullptr;
  *s = 0;
  bool ok = Export(false, [&] { return DesignerSaveImpl(b, s); });
  if (!ok) {
    *b = nullptr;
    *s = 0;
  }
  return ok;
}

void DesignerFree(void) {
  Export(0, [] {
    DesignerFreeImpl();
    return 0;
  });
}

void ZefaFree(void) {
  Export(0, [] {
    ZefaFreeImpl();
    return 0;
  });
}

}  // extern "C"
