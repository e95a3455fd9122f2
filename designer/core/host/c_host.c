/* A host in plain C: the exports keep the C calling convention and types. */
#include <dlfcn.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

typedef void (*SaveProc)(void*, int32_t, intptr_t);

static int saves;
static void OnSave(void* Buffer, int32_t Size, intptr_t Context) {
  (void)Buffer;
  (void)Size;
  /* Counts only calls that hand back the context given to DesignerCreate, 99. */
  if (Context == 99) ++saves;
}

int main(void) {
  void* lib = dlopen(ZEFADLL_PATH, RTLD_NOW);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  void (*zefaCreate)(void*, uintptr_t) = (void (*)(void*, uintptr_t))dlsym(lib, "ZefaCreate");
  void (*designerCreate)(intptr_t, SaveProc, SaveProc) =
      (void (*)(intptr_t, SaveProc, SaveProc))dlsym(lib, "DesignerCreate");
  void (*designerLoad)(const void*, int32_t) = (void (*)(const void*, int32_t))dlsym(lib, "DesignerLoad");
  bool (*designerSave)(void**, int32_t*) = (bool (*)(void**, int32_t*))dlsym(lib, "DesignerSave");
  void (*designerFree)(void) = (void (*)(void))dlsym(lib, "DesignerFree");
  void (*zefaFree)(void) = (void (*)(void))dlsym(lib, "ZefaFree");
  /* DesignerShow only has to be present; this host does not call it, so it shows no designer
     window. */
  if (!zefaCreate || !designerCreate || !designerLoad || !designerSave || !designerFree || !zefaFree ||
      !dlsym(lib, "DesignerShow")) {
    fprintf(stderr, "missing export\n");
    return 1;
  }
  zefaCreate(NULL, 0);
  designerCreate(99, OnSave, OnSave);
  /* Both outputs start with values that are neither null nor zero, so the check below proves that
     DesignerSave clears them even when it answers false. */
  void* buffer = (void*)1;
  int32_t size = 1;
  /* A new project has not changed. */
  if (designerSave(&buffer, &size) || buffer != NULL || size != 0) {
    fprintf(stderr, "unexpected save answer\n");
    return 1;
  }
  /* The designer goes first and the library's base after it, the reverse of the order in which
     they were created. */
  designerFree();
  zefaFree();
  return 0;
}
