// The portable way of loading and storing extended values, compiled here
// whatever the target, so that the tests hold it beside the native way.
#define ZF_PORTABLE_EXTENDED 1
#include "runtime/classes/extended_float.h"

namespace zefa::testing {

static_assert(!ZF_X87_EXTENDED);

long double PortableLoadExtended(const uint8_t* Bytes) { return LoadExtended(Bytes); }
void PortableStoreExtended(uint8_t* Bytes, long double Value) { StoreExtended(Bytes, Value); }

}  // namespace zefa::testing
