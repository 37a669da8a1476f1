#pragma once
// TStringList of the class library with default settings (unsorted, duplicates kept).
#include <vector>

#include "platform/rtl/AnsiString.h"

class TStringList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EStringListError "List index out of bounds (i)" outside 0..Count-1.
  const AnsiString& Strings(int i) const;
  AnsiString& Strings(int i);
  const AnsiString& operator[](int i) const { return Strings(i); }
  AnsiString& operator[](int i) { return Strings(i); }

  int Add(const AnsiString& s);
  void Insert(int i, const AnsiString& s);
  void Delete(int i);
  void Clear() { items_.clear(); }
  int IndexOf(const AnsiString& s) const;  // case-insensitive on single bytes, -1 when absent
  void Assign(const TStringList& other) { items_ = other.items_; }

  // Every line followed by CR LF.
  AnsiString Text() const;
  // Splits at CR LF, CR or LF; a last line without a break still counts.
  void SetText(const AnsiString& text);

  // Raises EInOutError / EFCreateError-like Exception when the file cannot be read or written.
  void LoadFromFile(const AnsiString& path);
  void SaveToFile(const AnsiString& path) const;

  std::vector<AnsiString>& Items() { return items_; }
  const std::vector<AnsiString>& Items() const { return items_; }

 private:
  std::vector<AnsiString> items_;
};
