// String lists: lines with an optional object each.
#pragma once
#include <string>
#include <vector>

#include "runtime/classes/object.h"
#include "runtime/classes/type_registry.h"

namespace zefa {

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
  ZF_CLASS(TStrings)
 public:
  virtual int Count() const = 0;
  virtual const std::string& Get(int Index) const = 0;
  virtual void Put(int Index, const std::string& S) = 0;
  virtual TObject* GetObject(int Index) const = 0;
  virtual void PutObject(int Index, TObject* AObject) = 0;
  virtual void Insert(int Index, const std::string& S) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;

  virtual int Add(const std::string& S);
  int AddObject(const std::string& S, TObject* AObject);
  void InsertObject(int Index, const std::string& S, TObject* AObject);
  virtual int IndexOf(const std::string& S) const;
  int IndexOfObject(const TObject* AObject) const;
  int IndexOfName(const std::string& Name) const;
  std::string Names(int Index) const;
  std::string Values(const std::string& Name) const;
  void SetValue(const std::string& Name, const std::string& Value);
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  void AddStrings(const TStrings& Strings);

  const std::string& operator[](int Index) const { return Get(Index); }
  const std::string& Strings(int Index) const { return Get(Index); }
  TObject* Objects(int Index) const { return GetObject(Index); }

  // Lines joined with line breaks (each line ends with LineBreak).
  std::string Text() const;
  // Splits at CR LF, LF or CR; a final line break adds no empty line.
  void SetText(const std::string& Value);
  std::string CommaText() const;
  void SetCommaText(const std::string& Value);

  void Assign(TPersistent* Source) override;
  // "Strings": the lines as a list of strings, stored when there are any.
  void DefineProperties(TFiler* Filer) override;
  bool Equals(const TStrings& Other) const;

  std::string LineBreak = "\r\n";

 protected:
  void CheckIndex(int Index, int Limit) const;
};

class TStringList : public TStrings {
  ZF_CLASS(TStringList)
 public:
  TStringList() = default;

  int Count() const override { return static_cast<int>(items_.size()); }
  const std::string& Get(int Index) const override;
  void Put(int Index, const std::string& S) override;
  TObject* GetObject(int Index) const override;
  void PutObject(int Index, TObject* AObject) override;
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;
  int Add(const std::string& S) override;
  int IndexOf(const std::string& S) const override;

  // Binary search in a sorted list; Index gets the place where S is or would go.
  bool Find(const std::string& S, int& Index) const;
  void Sort();

  bool Sorted() const { return sorted_; }
  void SetSorted(bool Value);
  TDuplicates Duplicates = dupIgnore;
  bool CaseSensitive = false;

 private:
  int CompareStrings(const std::string& a, const std::string& b) const;
  struct Item {
    std::string s;
    TObject* obj = nullptr;
  };
  std::vector<Item> items_;
  bool sorted_ = false;
};

}  // namespace zefa
