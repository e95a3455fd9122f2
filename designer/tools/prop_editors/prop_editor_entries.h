// Models of the mail merge and data mirror dialogs: a working copy of the
// component's list as plain entries, listed by entry text. OK writes the
// entries back through the component's list setter; Cancel drops them.
#pragma once
#include <string>
#include <vector>

namespace zefa {

class TZefaComponent;
class TZefaDataMirrorSection;
class TZefaMemo;
class TZefaSection;

struct TMailMergeEntry {
  std::string SearchToken, ReplaceString;
  bool CaseMatters = false;
};

class TMailMergeModel {
 public:
  explicit TMailMergeModel(TZefaMemo& Memo);
  TZefaMemo& Memo() const { return memo_; }

  // "token (replacement)" per entry, in stored order until the first edit,
  // sorted by text from then on.
  std::vector<std::string> Texts() const;
  const std::vector<TMailMergeEntry>& Entries() const { return entries_; }
  int Selected = -1;
  bool SettingsEnabled() const { return !entries_.empty(); }

  void Add();
  void Delete();
  // Changes the selected entry (and sorts the list, keeping it selected).
  void Edit(const TMailMergeEntry& Entry);
  // Writes the entries into the memo's list.
  void Apply();

 private:
  void Sort();
  TZefaMemo& memo_;
  std::vector<TMailMergeEntry> entries_;
};

struct TDataMirrorEntry {
  std::string DataValue;
  bool IsDefault = false;
  TZefaSection* Section = nullptr;
};

class TDataMirrorModel {
 public:
  explicit TDataMirrorModel(TZefaDataMirrorSection& Section);

  // The sections a mirror may show: "(none)" first (null), then every
  // section but the edited one and those whose mirrors lead back to it.
  const std::vector<std::string>& SectionNames() const { return sectionNames_; }
  const std::vector<TZefaSection*>& Sections() const { return sections_; }
  // "* Default * (section)" or "value (section)", sorted by text.
  std::vector<std::string> Texts() const;
  const std::vector<TDataMirrorEntry>& Entries() const { return entries_; }
  int Selected = -1;
  bool SettingsEnabled() const { return !entries_.empty(); }

  void Add();
  void Delete();
  void Edit(const TDataMirrorEntry& Entry);
  void Apply();

 private:
  std::string TextOf(const TDataMirrorEntry& E) const;
  void Sort();
  TZefaDataMirrorSection& section_;
  std::vector<std::string> sectionNames_;
  std::vector<TZefaSection*> sections_;
  std::vector<TDataMirrorEntry> entries_;
};

// Whether Candidate may be mirrored by Section's data mirrors: a section
// other than Section whose chain of mirrors never reaches Section (a loop
// elsewhere in the chain refuses it too).
bool SectionMirrorAllowed(TZefaComponent* Candidate, TZefaDataMirrorSection* Section);

}  // namespace zefa
