/*
 * Keeps compiler classes in registration order in one process-wide vector; lookups scan from the
 * front, so the earliest class registered for a language wins, while unregistering scans from the
 * back.
 */
#include "script/compiler_registry.h"

#include <algorithm>
#include <vector>

#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

namespace {

std::vector<TCompilerClass>& Registry() {
  static std::vector<TCompilerClass> registry;
  return registry;
}

}  // namespace

void RegisterCompiler(const TCompilerClass& CompilerClass) { Registry().push_back(CompilerClass); }

void UnregisterCompiler(const TCompilerClass& CompilerClass) {
  auto& r = Registry();
  const auto it = std::find(r.rbegin(), r.rend(), CompilerClass);
  // A reverse iterator's base() lies one past its element, so it is advanced once first.
  if (it != r.rend()) r.erase(std::next(it).base());
}

void ClearCompilers() { Registry().clear(); }

std::unique_ptr<TZefaCompiler> CreateCompiler(const std::string& LanguageName) {
  for (const TCompilerClass& c : Registry())
    if (SameText(c.LanguageName(), LanguageName)) return c.Create();
  return nullptr;
}

void ListLanguages(TStrings* Strings) {
  if (!Strings) return;
  Strings->Clear();
  for (const TCompilerClass& c : Registry()) Strings->Add(c.LanguageName());
}

}  // namespace zefa
