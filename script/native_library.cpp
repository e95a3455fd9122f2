// Registration of the native table (generated from script/native_table.txt).
#include "runtime/model/zefa_class.h"
#include "script/native_support.h"

namespace zefa {

void RegisterNatives() {
  for (int i = 0; i < ZefaNativeCount; ++i)
    RegisterZefaFunc(ZefaNativeTable[i].Entry, ZefaNativeTable[i].Name, ZefaNativeTable[i].Module);
}

void InitZFLESysUnit() { RegisterProc("ZFCL", RegisterNatives); }

}  // namespace zefa
