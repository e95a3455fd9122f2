/*
 * Compares names without regard to case and takes apart the small text notations of the object
 * model. SameStr and SameStrKey both fold character by character through FoldCase, which keeps
 * equality and hash keys in step. The cutting functions consume their argument: they return the
 * piece and leave the trimmed rest in S for the next call.
 */
#include "runtime/model/names.h"

#include "runtime/classes/text_utils.h"

namespace zefa {

namespace {

// Simple case folding for the scripts a report designer meets in names:
// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
char32_t FoldCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no small form.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    // In these two runs the capitals are odd (0x139 gives 0x13A); elsewhere in the block they are
    // even (0x100 gives 0x101).
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) ? c : c + 1;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c == 0x3C2) return 0x3C3;  // final sigma
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool SameStr(std::string_view A, std::string_view B) {
  if (A.empty() || B.empty()) return A.empty() && B.empty();
  // Two positions, because equal characters may differ in byte length: 0x130 takes two bytes and
  // folds to the one-byte "i".
  std::size_t i = 0, j = 0;
  while (i < A.size() && j < B.size()) {
    if (FoldCase(CharAt(A, i)) != FoldCase(CharAt(B, j))) return false;
    i += CharLen(A, i);
    j += CharLen(B, j);
  }
  return i >= A.size() && j >= B.size();
}

std::u32string SameStrKey(std::string_view S) {
  std::u32string key;
  for (std::size_t i = 0; i < S.size(); i += CharLen(S, i)) key.push_back(FoldCase(CharAt(S, i)));
  return key;
}

// With ";" as delimiter, "A<b;c>; d" gives "A<b;c>" and leaves "d". Brackets do not nest, and an
// unclosed "<" hides all later delimiters.
std::string CutWord(std::string& S, char& Delim, std::string_view Delims) {
  bool inBracket = false;
  for (std::size_t i = 0; i < S.size(); ++i) {
    char c = S[i];
    if (c == '<') {
      inBracket = true;
    } else if (c == '>') {
      inBracket = false;
    } else if (!inBracket && Delims.find(c) != std::string_view::npos) {
      std::string word = Trim(std::string_view(S).substr(0, i));
      Delim = c;
      S = Trim(std::string_view(S).substr(i + 1));
      return word;
    }
  }
  std::string word = Trim(S);
  S.clear();
  Delim = '\0';
  return word;
}

std::string StripBrackets(std::string_view S) {
  std::string r;
  r.reserve(S.size());
  bool open = false;
  for (char c : S) {
    if (c == '<') {
      open = true;
    } else if (c == '>' && open) {
      open = false;
    } else {
      r += c;
    }
  }
  return r;
}

std::string BracketName(std::string_view S) {
  if (S.empty() || S.front() == '<') return std::string(S);
  for (char c : S)
    if (!IsNameChar(c)) {
      std::string quoted = "<";
      quoted.append(S);
      quoted += '>';
      return quoted;
    }
  return std::string(S);
}

std::string ExtractQuoted(std::string& S, char Quote) {
  if (S.empty() || S.front() != Quote) return {};
  std::string r;
  std::size_t i = 1;
  while (i < S.size()) {
    if (S[i] == Quote) {
      if (i + 1 < S.size() && S[i + 1] == Quote) {
        r += Quote;
        i += 2;
        continue;
      }
      S = Trim(std::string_view(S).substr(i + 1));
      return r;
    }
    r += S[i++];
  }
  S.clear();
  return r;
}

int WordIndex(std::string_view Word, std::string_view List) {
  std::string needle = "`";
  needle.append(Word);
  needle += '`';
  // The added backquote lets the last word match too. For "B" in "`A`B`C" the match is at 2, and
  // the backquotes at 0 and 2 give position 2.
  std::string hay = std::string(List) + "`";
  std::size_t at = hay.find(needle);
  if (at == std::string::npos) return 0;
  int n = 0;
  for (std::size_t i = 0; i <= at; ++i)
    if (hay[i] == '`') ++n;
  return n;
}

}  // namespace zefa
