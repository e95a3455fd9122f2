// Exception classes of the class library slice and of the engine.
#pragma once
#include <stdexcept>
#include <string>

namespace zefa {

// Base of every error the system raises on purpose; the message is shown to
// the user as it stands (callers translate it first).
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& msg) : std::runtime_error(msg) {}
  std::string Message() const { return what(); }
};

// The silent abort: unwinds a cancelled job without any message. Not an
// `Exception`, so handlers that report errors to the user never catch it.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

#define ZF_DECLARE_EXCEPTION(Name, Base)                              \
  class Name : public Base {                                          \
   public:                                                            \
    explicit Name(const std::string& msg) : Base(msg) {}              \
  };

ZF_DECLARE_EXCEPTION(EConvertError, Exception)
ZF_DECLARE_EXCEPTION(EInvalidCast, Exception)
ZF_DECLARE_EXCEPTION(EListError, Exception)
ZF_DECLARE_EXCEPTION(EStringListError, EListError)
ZF_DECLARE_EXCEPTION(EComponentError, Exception)
ZF_DECLARE_EXCEPTION(EStreamError, Exception)
ZF_DECLARE_EXCEPTION(EReadError, EStreamError)
ZF_DECLARE_EXCEPTION(EWriteError, EStreamError)
ZF_DECLARE_EXCEPTION(EFOpenError, EStreamError)
ZF_DECLARE_EXCEPTION(EFCreateError, EStreamError)
ZF_DECLARE_EXCEPTION(EOutOfResources, Exception)
ZF_DECLARE_EXCEPTION(EFilerError, EStreamError)
ZF_DECLARE_EXCEPTION(EClassNotFound, EFilerError)
// Output engine and run-time errors of the object model and the script engine.
ZF_DECLARE_EXCEPTION(EPrintwick, Exception)
// Compile errors of the script engine.
ZF_DECLARE_EXCEPTION(EZefaCompiler, Exception)

}  // namespace zefa
