// The memo: a multi-line text (plain with embedded formatting codes, or RTF)
// broken into lines across its width. It prints the lines that fit in its
// height and continues in the next column or page when its band is split;
// it can grow its band, and replaces its mail-merge tokens with the values
// of data-text expressions each time it is prepared.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/classes/owned.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/output/text/memo_buffer.h"

namespace zefa {

class TZefaMailMergeItem : public TPersistent {
  ZF_CLASS(TZefaMailMergeItem)
 public:
  const std::string& GetSearchToken() const { return searchToken_; }
  void SetSearchToken(const std::string& Value) { searchToken_ = Value; }
  // A data-text expression.
  const std::string& GetReplaceString() const { return replaceString_; }
  void SetReplaceString(const std::string& Value) { replaceString_ = Value; }
  bool GetCaseMatters() const { return caseMatters_; }
  void SetCaseMatters(bool Value) { caseMatters_ = Value; }

 private:
  std::string searchToken_;
  std::string replaceString_;
  bool caseMatters_ = false;
};

class TZefaMailMergeList : public TZefaPersistentList {
  ZF_CLASS(TZefaMailMergeList)
 public:
  // Always a mail-merge item, whatever class name was stored.
  TPersistent* CreateItem(const std::string& ClassName, TComponent* Owner) override;
  TZefaMailMergeItem* Item(int Index) const { return static_cast<TZefaMailMergeItem*>(Items(Index)); }
};

class TZefaMemo : public TZefaCustomText {
  ZF_CLASS(TZefaMemo)
 public:
  explicit TZefaMemo(TComponent* AOwner);
  void beforeDestruction() override;

  bool GetExpandParent() const { return expandParent_; }
  void SetExpandParent(bool Value) { expandParent_ = Value; }
  bool GetTruncate() const { return truncate_; }
  void SetTruncate(bool Value) { truncate_ = Value; }
  bool GetContainsRTF() const { return containsRTF_; }
  void SetContainsRTF(bool Value) { containsRTF_ = Value; }
  TZefaMailMergeList* GetMailMergeItems() const { return mailMergeItems_; }
  // Replaces the items with copies of Value's.
  void SetMailMergeItems(TZefaMailMergeList* Value);

  // The buffer of the text being printed (null while none is prepared).
  TMemoBuf* MemoBuf() const { return memoBuf_.get(); }
  bool Prepared() const { return prepared_; }
  // Loads the text (RTF or coded text) into a new buffer and replaces the
  // mail-merge tokens; nothing when a buffer is prepared already.
  void PrepareBuffer();
  // RTF when ContainsRTF is set or the text starts with "{\rtf" (any case)
  // after blanks.
  bool IsRTF(const std::string& Text) const;

  bool IsFinished() override;
  void BeforeReport() override;
  void AfterReport() override;
  void Print(TBaseReport* Report) override;
  void SaveState() override;
  void SetText(const std::string& Value) override;
  void PaintDesignFront(TCanvas& Canvas) override;
  void ResizeSelf() override;
  double ChildrenBottom() override;

 protected:
  // Forgets the lines painted at design time, so that the next paint lays
  // out the current text again.
  void DropDesignLines() { designLines_.clear(); }

 private:
  // The project's measuring and printing report, else the report this memo
  // last printed on.
  TBaseReport* MeasureReport() const;
  // Whether the band the memo sits in is in a trial print.
  bool InTrial() const;
  void DropBuffer();

  TZefaAnchor savedAnchor_ = 0;
  bool expandParent_ = true;
  bool truncate_ = false;
  bool prepared_ = false;
  bool preparedInTrial_ = false;
  TOwned<TMemoBuf> memoBuf_;
  std::vector<std::string> designLines_;
  TZefaMailMergeList* mailMergeItems_ = nullptr;
  bool containsRTF_ = false;
  TBaseReport* lastReport_ = nullptr;
};

void DefineMemoProps();

}  // namespace zefa
