/*
 * Expands the class-definition macro once per data-object class, each time naming the class's
 * parent.
 */
#include "runtime/model/data_object_stubs.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaBaseDataView, TZefaDataObject, "data_object_stubs")
ZF_DEFINE_CLASS(TZefaDataView, TZefaBaseDataView, "data_object_stubs")
ZF_DEFINE_CLASS(TZefaBaseSecurity, TZefaDataObject, "data_object_stubs")

}  // namespace zefa
