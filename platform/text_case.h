// Case mapping of single characters. Simple (one-to-one) Unicode mapping, so
// a text upper-cased character by character keeps its character count; the
// byte length of a UTF-8 text may still change.
#pragma once

namespace zefa::platform {

// The upper-case form of a code point; the code point itself when it has none.
char32_t UpperCaseChar(char32_t c);

}  // namespace zefa::platform
