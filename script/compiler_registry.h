// The registry of script compilers, looked up by language name.
#pragma once
#include <memory>
#include <string>

namespace zefa {

class TStream;
class TStrings;
class TZCPUModule;

class TZefaCompiler {
 public:
  virtual ~TZefaCompiler() = default;
  // What a compiler class answers when asked for its language by name.
  static std::string LanguageName() { return {}; }
  // Pass 1 compiles the definition part, pass 2 the rest; the same compiler
  // object runs both, reading on where the first pass stopped.
  virtual void Compile(TStream& Source, const std::string& ItemName, bool FirstPass, TZCPUModule* Module) = 0;
};

// A compiler class: its language and its constructor.
struct TCompilerClass {
  std::string (*LanguageName)() = nullptr;
  std::unique_ptr<TZefaCompiler> (*Create)() = nullptr;
  bool operator==(const TCompilerClass&) const = default;
};

template <class T>
TCompilerClass CompilerClassOf() {
  return {&T::LanguageName, [] { return std::unique_ptr<TZefaCompiler>(std::make_unique<T>()); }};
}

// Appends the class; the same class may be registered more than once.
void RegisterCompiler(const TCompilerClass& CompilerClass);
// Removes the latest registration of the class, if any.
void UnregisterCompiler(const TCompilerClass& CompilerClass);
// Empties the registry, as unloading the library would.
void ClearCompilers();
// A new compiler of the first class whose language is LanguageName (case
// ignored), or none.
std::unique_ptr<TZefaCompiler> CreateCompiler(const std::string& LanguageName);
// Replaces the list's lines with the languages in registration order.
void ListLanguages(TStrings* Strings);

}  // namespace zefa
