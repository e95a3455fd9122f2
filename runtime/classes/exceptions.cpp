/*
 * Throws EPrintwick for callers that have just a message.
 */
#include "runtime/classes/exceptions.h"

namespace zefa {

void RaiseError(const std::string& Msg) { throw EPrintwick(Msg); }

}  // namespace zefa
