/*
 * Holds lists of strings, each paired with an object pointer, and turns them into and out of line
 * text, comma text and name=value pairs. The base class builds these on a few primitives (Get,
 * Put, Insert, Delete, Clear and the object accessors), which the concrete list supplies over one
 * vector of items. Filling from text, from another list or from a reader goes through Add, so a
 * sorted list puts each string in its place. While sorted_ is set, the items must stay in
 * CompareStrings order, because lookup is then a binary search.
 */
#include "runtime/classes/string_list.h"

#include <algorithm>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/filer.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

ZF_DEFINE_CLASS(TStrings, TPersistent, "string_list")
ZF_DEFINE_CLASS(TStringList, TStrings, "string_list")

void TStrings::DefineProperties(TFiler* Filer) {
  Filer->DefineProperty(
      "Strings",
      [this](TReader& Reader) {
        Reader.ReadListBegin();
        // Reading replaces what the list held. Add, unlike Insert, also works while the list is
        // sorted.
        Clear();
        while (!Reader.EndOfList()) Add(Reader.ReadString());
        Reader.ReadListEnd();
      },
      [this](TWriter& Writer) {
        Writer.WriteListBegin();
        for (int i = 0; i < Count(); ++i) Writer.WriteString(Get(i));
        Writer.WriteListEnd();
      },
      Count() > 0);
}

// Limit is the highest index allowed: Count() - 1 to reach an item, Count() to insert, where one
// past the last appends. On an empty list the first form refuses every index.
void TStrings::CheckIndex(int Index, int Limit) const {
  if (Index < 0 || Index > Limit)
    throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

int TStrings::Add(const std::string& S) {
  const int n = Count();
  Insert(n, S);
  return n;
}

int TStrings::AddObject(const std::string& S, TObject* AObject) {
  // The object goes to the index Add returns, which need not be the last. When a sorted list
  // ignores a duplicate, that is the entry already there, and its object is replaced.
  const int i = Add(S);
  PutObject(i, AObject);
  return i;
}

void TStrings::InsertObject(int Index, const std::string& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

int TStrings::IndexOf(const std::string& S) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Get(i), S)) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const {
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

std::string TStrings::Names(int Index) const {
  const std::string& s = Get(Index);
  const auto p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

int TStrings::IndexOfName(const std::string& Name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = Get(i);
    const auto p = s.find('=');
    if (p != std::string::npos && SameText(std::string_view(s).substr(0, p), Name)) return i;
  }
  return -1;
}

std::string TStrings::Values(const std::string& Name) const {
  const int i = IndexOfName(Name);
  // Cuts off the name and the '=': for "Tab=4" and the name "Tab", 4 bytes go and "4" is left. A
  // missing name and an empty value both give an empty string.
  return i < 0 ? std::string() : Get(i).substr(Name.size() + 1);
}

void TStrings::SetValue(const std::string& Name, const std::string& Value) {
  const int i = IndexOfName(Name);
  // An empty value removes the entry instead of storing "Name=".
  if (Value.empty()) {
    if (i >= 0) Delete(i);
  } else if (i >= 0) {
    Put(i, Name + "=" + Value);
  } else {
    Add(Name + "=" + Value);
  }
}

void TStrings::Exchange(int Index1, int Index2) {
  // The strings are copied, since Get returns a reference and the first Put overwrites the string
  // at Index1.
  const std::string s1 = Get(Index1), s2 = Get(Index2);
  TObject* o1 = GetObject(Index1);
  TObject* o2 = GetObject(Index2);
  Put(Index1, s2);
  PutObject(Index1, o2);
  Put(Index2, s1);
  PutObject(Index2, o1);
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  const std::string s = Get(CurIndex);
  TObject* o = GetObject(CurIndex);
  Delete(CurIndex);
  // NewIndex counts in the list without the moved item: Move(0, 2) on a, b, c gives b, c, a.
  InsertObject(NewIndex, s, o);
}

void TStrings::AddStrings(const TStrings& Strings) {
  for (int i = 0; i < Strings.Count(); ++i) AddObject(Strings.Get(i), Strings.GetObject(i));
}

std::string TStrings::Text() const {
  std::string r;
  for (int i = 0; i < Count(); ++i) {
    r += Get(i);
    r += LineBreak;
  }
  return r;
}

void TStrings::SetText(const std::string& Value) {
  Clear();
  std::size_t i = 0;
  const std::size_t n = Value.size();
  while (i < n) {
    std::size_t j = i;
    while (j < n && Value[j] != '\r' && Value[j] != '\n') ++j;
    Add(Value.substr(i, j - i));
    // CR, LF and CR LF each end one line, so "a\r\n\r\nb" gives "a", "" and "b". A break at the
    // very end adds no empty item.
    if (j < n && Value[j] == '\r') ++j;
    if (j < n && Value[j] == '\n') ++j;
    i = j;
  }
}

std::string TStrings::CommaText() const {
  std::string r;
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = Get(i);
    if (i) r += ',';
    // Blanks and commas separate items when read back, so an item holding them needs quotes. An
    // empty item is written as "" in quotes, which tells a list of one empty string from an empty
    // list.
    const bool quote = s.empty() || s.find_first_of(" ,\"") != std::string::npos ||
                       std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
    if (!quote) {
      r += s;
      continue;
    }
    r += '"';
    for (char c : s) {
      if (c == '"') r += '"';
      r += c;
    }
    r += '"';
  }
  return r;
}

void TStrings::SetCommaText(const std::string& Value) {
  Clear();
  std::size_t i = 0;
  const std::size_t n = Value.size();
  auto skipBlanks = [&] {
    while (i < n && static_cast<unsigned char>(Value[i]) <= ' ' && Value[i] != '\0') ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string item;
    if (Value[i] == '"') {
      ++i;
      while (i < n) {
        if (Value[i] == '"') {
          // A doubled quote stands for one quote in the item; a single one ends it. Without a
          // closing quote the item runs to the end of the text.
          if (i + 1 < n && Value[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += Value[i++];
      }
    } else {
      // A NUL byte ends no item (nor is it a blank): it is taken into the
      // item, so reading always moves on.
      while (i < n && (static_cast<unsigned char>(Value[i]) > ' ' || Value[i] == '\0') && Value[i] != ',')
        item += Value[i++];
    }
    Add(item);
    skipBlanks();
    if (i < n && Value[i] == ',') {
      // Blanks alone also separate items, but a comma at the end still announces one more: "a,"
      // gives "a" and an empty string.
      ++i;
      skipBlanks();
      if (i >= n) Add("");
    }
  }
}

void TStrings::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TStrings*>(Source)) {
    // Clearing first would empty the source when a list is assigned to itself.
    if (src == this) return;
    Clear();
    AddStrings(*src);
    return;
  }
  TPersistent::Assign(Source);
}

// Compares strings exactly, in order, whatever CaseSensitive says; objects are not compared.
bool TStrings::Equals(const TStrings& Other) const {
  if (Count() != Other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != Other.Get(i)) return false;
  return true;
}

const std::string& TStringList::Get(int Index) const {
  CheckIndex(Index, Count() - 1);
  return items_[static_cast<size_t>(Index)].s;
}

void TStringList::Put(int Index, const std::string& S) {
  // Changing a string in place could break the order that Find relies on. PutObject has no such
  // check, as objects play no part in the order.
  if (sorted_) throw EStringListError("Operation not allowed on sorted string list");
  CheckIndex(Index, Count() - 1);
  items_[static_cast<size_t>(Index)].s = S;
}

TObject* TStringList::GetObject(int Index) const {
  CheckIndex(Index, Count() - 1);
  return items_[static_cast<size_t>(Index)].obj;
}

void TStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index, Count() - 1);
  items_[static_cast<size_t>(Index)].obj = AObject;
}

void TStringList::Insert(int Index, const std::string& S) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted string list");
  CheckIndex(Index, Count());
  items_.insert(items_.begin() + Index, Item{S, nullptr});
}

void TStringList::Delete(int Index) {
  CheckIndex(Index, Count() - 1);
  items_.erase(items_.begin() + Index);
}

void TStringList::Clear() { items_.clear(); }

int TStringList::CompareStrings(const std::string& a, const std::string& b) const {
  return CaseSensitive ? a.compare(b) : CompareText(a, b);
}

int TStringList::Add(const std::string& S) {
  if (!sorted_) {
    items_.push_back(Item{S, nullptr});
    return Count() - 1;
  }
  int index;
  // Duplicates matters only while sorted. When accepted, a new equal string goes in front of those
  // already there.
  if (Find(S, index)) {
    if (Duplicates == dupIgnore) return index;
    if (Duplicates == dupError) throw EStringListError("String list does not allow duplicates");
  }
  items_.insert(items_.begin() + index, Item{S, nullptr});
  return index;
}

int TStringList::IndexOf(const std::string& S) const {
  if (!sorted_) {
    for (int i = 0; i < Count(); ++i)
      if (CompareStrings(items_[static_cast<size_t>(i)].s, S) == 0) return i;
    return -1;
  }
  int index;
  return Find(S, index) ? index : -1;
}

bool TStringList::Find(const std::string& S, int& Index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = CompareStrings(items_[static_cast<size_t>(mid)].s, S);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Without accepted duplicates one match is enough: lo = mid, above the new hi, ends the
        // loop. Otherwise the search goes on to the left for the first match: for "b" in a, b, b,
        // b, mid 1 matches, mid 0 is smaller, and Index becomes 1. When nothing matches, Index is
        // where S would be inserted.
        if (Duplicates != dupAccept) lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

void TStringList::Sort() {
  // Equal strings keep their relative order. This does not set sorted_, so later additions go to
  // the end again unless SetSorted is used.
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return CompareStrings(a.s, b.s) < 0; });
}

void TStringList::SetSorted(bool Value) {
  if (Value && !sorted_) Sort();
  sorted_ = Value;
}

}  // namespace zefa
