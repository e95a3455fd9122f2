// Exception classes of the class library slice and of the engine.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "runtime/classes/object.h"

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
  EAbort() = default;
  // Why the job ended, for a caller that asks (a host with no screen); it is
  // still shown to nobody by the handlers that pass a silent abort over.
  explicit EAbort(std::string Reason) : reason_(std::move(Reason)) {}
  const char* what() const noexcept override { return reason_.empty() ? "Operation aborted" : reason_.c_str(); }
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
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
// A database component refuses an operation.
ZF_DECLARE_EXCEPTION(EDatabaseError, Exception)
ZF_DECLARE_EXCEPTION(EClassNotFound, EFilerError)
// A virtual method that the class leaves to its descendants was called on a
// class that did not redefine it.
ZF_DECLARE_EXCEPTION(EAbstractError, Exception)
// An object was asked for an interface it does not implement.
ZF_DECLARE_EXCEPTION(EIntfCastError, Exception)
// Output engine and run-time errors of the object model and the script engine.
ZF_DECLARE_EXCEPTION(EPrintwick, Exception)
// Compile errors of the script engine.
ZF_DECLARE_EXCEPTION(EZefaCompiler, Exception)

// Raises EPrintwick with the message as given (callers translate first).
[[noreturn]] void RaiseError(const std::string& Msg);

[[noreturn]] inline void AbstractError(const std::string& Method) {
  throw EAbstractError("Abstract method called: " + Method);
}

// ---- Interfaces -------------------------------------------------------------
// An interface is an abstract class carrying its identifier as `IID`.

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0, D3 = 0;
  uint8_t D4[8] = {};
  bool operator==(const TGUID&) const = default;
};

namespace detail {
consteval uint32_t GuidHex(const char* s, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    const char c = s[i];
    const uint32_t d = c >= '0' && c <= '9'   ? uint32_t(c - '0')
                       : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
                       : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
                                              : throw "not a hexadecimal digit";
    v = v * 16 + d;
  }
  return v;
}
}  // namespace detail

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; a malformed text does not compile.
consteval TGUID StringToGUID(const char (&s)[39]) {
  if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
    throw "malformed GUID";
  TGUID g;
  g.D1 = detail::GuidHex(s + 1, 8);
  g.D2 = static_cast<uint16_t>(detail::GuidHex(s + 10, 4));
  g.D3 = static_cast<uint16_t>(detail::GuidHex(s + 15, 4));
  g.D4[0] = static_cast<uint8_t>(detail::GuidHex(s + 20, 2));
  g.D4[1] = static_cast<uint8_t>(detail::GuidHex(s + 22, 2));
  for (int i = 0; i < 6; ++i) g.D4[2 + i] = static_cast<uint8_t>(detail::GuidHex(s + 25 + 2 * i, 2));
  return g;
}

// The reference-counted object that implements interfaces: the last Release
// frees it. An object nobody took a reference to is freed with free() as any
// other.
class TInterfacedObject : public TObject {
 public:
  int AddRef() { return ++refCount_; }
  int Release() {
    const int n = --refCount_;
    if (n == 0) free();
    return n;
  }
  int RefCount() const { return refCount_; }

 private:
  int refCount_ = 0;
};

}  // namespace zefa
