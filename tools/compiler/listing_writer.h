// The code listing of the console compiler: the compiler's listing sink
// collecting text lines, kept in memory until a compile has finished both
// passes and only then saved.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "script/listing.h"

namespace zefa {

struct TCodeListItem;

class TListingWriter : public TListingSink {
 public:
  void Import(const std::string& Name, int32_t Index) override;
  void CompilingModule(const std::string& Name) override;
  void Constant(const std::string& Name, const TExpression& Value) override;
  void NewArray(const TArrayType& Type) override;
  void FunctionHeader(const std::string& Name, const TFuncType* Type) override;
  void Line(int32_t Line) override;
  void CodeList(const TExpression& Expression) override;
  void Instructions(const TZCPUModule& Module, int32_t From, int32_t To) override;
  void Label(int32_t Number, int32_t Position) override;
  void LabelReference(int32_t Position, int32_t Number) override;
  void UpdateEnter(int32_t Position, int32_t Length) override;

  void Write(const std::string& Text) { current_ += Text; }
  void NewLine();
  // Every line entered so far and the pending one, LF-terminated.
  std::string Text();
  void SaveToFile(const std::string& FileName);

 private:
  // Lists the instructions emitted since the last event.
  void Flush();
  void ListInstruction(int32_t& At);

  const TZCPUModule* module_ = nullptr;
  int32_t listed_ = 0;
  int32_t emitted_ = 0;
  std::map<int32_t, int32_t> labelRefs_;  // operand position -> label number
  std::map<int32_t, int32_t> placed_;     // label number -> position
  std::vector<std::string> lines_;
  std::string current_;
};

}  // namespace zefa
