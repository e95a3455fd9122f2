// What the compiler tells a code listing while it compiles: a sink with one
// call per kind of listing line. Every call does nothing here; a listing
// writer overrides the ones it prints.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zefa {

class TExpression;
class TFuncType;
class TArrayType;
class TZCPUModule;

class TListingSink {
 public:
  virtual ~TListingSink() = default;
  // A used module and its index.
  virtual void Import(const std::string& /*Name*/, int32_t /*Index*/) {}
  virtual void CompilingModule(const std::string& /*Name*/) {}
  virtual void Constant(const std::string& /*Name*/, const TExpression& /*Value*/) {}
  virtual void NewArray(const TArrayType& /*Type*/) {}
  virtual void FunctionHeader(const std::string& /*Name*/, const TFuncType* /*Type*/) {}
  // A statement starts at this source line.
  virtual void Line(int32_t /*Line*/) {}
  // The code of an expression before it is generated.
  virtual void CodeList(const TExpression& /*Expression*/) {}
  // Code bytes were emitted between these code positions (the emitter
  // tells each piece; a listing lists whole instructions between events).
  virtual void Instructions(const TZCPUModule& /*Module*/, int32_t /*From*/, int32_t /*To*/) {}
  // A label was placed at Position.
  virtual void Label(int32_t /*Number*/, int32_t /*Position*/) {}
  // The code operand at Position refers to label Number.
  virtual void LabelReference(int32_t /*Position*/, int32_t /*Number*/) {}
  virtual void UpdateEnter(int32_t /*Position*/, int32_t /*Length*/) {}
};

}  // namespace zefa
