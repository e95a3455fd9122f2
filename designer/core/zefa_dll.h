// The designer library's entry points, called by a host application that
// loads libzefadll.so. The C calling convention; these seven and nothing else
// leave the library (zefadll.map). Their fixed numbers, kept for hosts that
// address them by ordinal on other platforms:
//   1 ZefaFree, 2 DesignerFree, 3 DesignerSave, 4 DesignerShow,
//   5 DesignerLoad, 6 DesignerCreate, 7 ZefaCreate.
//
// Order of calls: ZefaCreate, DesignerCreate, DesignerLoad (optional),
// DesignerShow, DesignerSave (any number of times), DesignerFree, ZefaFree.
// The whole cycle may run again in the same process.
//
// No export lets an error through: it shows the message through the
// services and returns (DesignerShow 0; DesignerSave false, null, 0).
#ifndef ZEFA_DESIGNER_ZEFA_DLL_H
#define ZEFA_DESIGNER_ZEFA_DLL_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Called with a project image, valid only during the call, and the host's
// context from DesignerCreate.
typedef void (*TDesignerSaveProc)(void* Buffer, int32_t Size, intptr_t HostContext);

// AppHandle: a native window id the designer's windows stand over, or 0.
void ZefaCreate(void* Reserved, uintptr_t AppHandle);
// Either callback may be null: its save command is then not offered.
void DesignerCreate(intptr_t HostContext, TDesignerSaveProc SaveProc, TDesignerSaveProc SaveAsProc);
// The host's bytes are only read, never written, and may be freed on return.
void DesignerLoad(const void* Buffer, int32_t Size);
// Modal; the main window's result (2 when the user closed it).
int32_t DesignerShow(void);
// True with the image of a changed project; the memory stays the library's
// and valid until the next true answer or DesignerFree.
bool DesignerSave(void** Buffer, int32_t* Size);
void DesignerFree(void);
void ZefaFree(void);

#ifdef __cplusplus
}
#endif

#endif
