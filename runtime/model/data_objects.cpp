/*
 * Defines three program-wide callback variables for creating text and data controls.
 */
#include "runtime/model/data_objects.h"

namespace zefa {

TZefaCreateControlProc CreateTextControlProc;
TZefaCreateControlProc CreateDataTextControlProc;
TZefaCreateControlProc CreateDataMemoControlProc;

}  // namespace zefa
