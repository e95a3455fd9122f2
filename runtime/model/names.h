// Names and word lists of the object model: case-folded comparison,
// bracketed names, cutting words and quoted texts off a string, and the
// position of a word in a backquote-separated list.
#pragma once
#include <string>
#include <string_view>

namespace zefa {

// Case-insensitive equality of UTF-8 texts (simple case folding); an empty
// text equals only an empty text.
bool SameStr(std::string_view A, std::string_view B);
// A key for hashing under SameStr: SameStr(A, B) exactly when the keys of A
// and B are equal.
std::u32string SameStrKey(std::string_view S);
// Cuts the first word off S at the first character of Delims that is not
// inside "<...>". Delim receives that character, or '\0' when there is none
// (the word is then all of S, and S becomes empty). Word and rest are trimmed.
std::string CutWord(std::string& S, char& Delim, std::string_view Delims);
// Removes each "<" and the ">" that closes it; the text between remains.
std::string StripBrackets(std::string_view S);
// "<" + S + ">" unless S is empty, starts with "<" or is all A-Z a-z 0-9 _.
std::string BracketName(std::string_view S);
// When S starts with Quote: the quoted text (a doubled Quote stands for one),
// S keeps the trimmed rest after the closing Quote (empty when none closes).
// Otherwise "" and S unchanged.
std::string ExtractQuoted(std::string& S, char Quote);
// 1-based position of Word in a list of backquote-prefixed words ("`A`B`C"),
// matched as a whole word, case sensitive; 0 when absent.
int WordIndex(std::string_view Word, std::string_view List);

}  // namespace zefa
