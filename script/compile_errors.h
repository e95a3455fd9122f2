// Compile errors of the script compiler: the numbered texts, their frame,
// the source position the tokenizer keeps up to date, and the report event
// whose generated source holds the failing line.
#pragma once
#include <cstdint>
#include <string>

namespace zefa {

class TZCPUModule;
class TZefaEvent;

// Line and column of the last token the tokenizer completed.
extern int32_t ErrorLine;
extern int32_t ErrorColumn;
// When set, messages carry the line and column (the console compiler sets it).
extern bool ShowErrorPosition;
// The module whose generated source is being compiled; its source
// references let an error be traced back to the event that holds the line.
extern TZCPUModule* CompileModule;
// The event whose generated lines hold the last numbered error, or nil.
extern TZefaEvent* ErrorEvent;

constexpr int kFirstCompileError = 1;
constexpr int kLastCompileError = 52;

// Raises EZefaCompiler with Text as its message (callers translate first).
[[noreturn]] void CompilerError(const std::string& Text);
// The framed, translated message of a numbered error. The argument replaces
// the text's placeholder literally: neither the argument nor a translation
// is ever read as a format. A code outside the table has an empty text.
std::string CompileErrorText(int Code, const std::string& Argument = {});
// Sets ErrorEvent from CompileModule's source references, then raises the
// numbered error.
[[noreturn]] void RaiseCompileError(int Code, const std::string& Argument = {});

}  // namespace zefa
