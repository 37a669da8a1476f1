#pragma once
#include <algorithm>
// TVekStrings: the editor's lines, each stored with its 2-byte terminator
// (CR LF, or NUL NUL on the last line), so the text is the lines joined.
#include <iosfwd>
#include <vector>

#include "platform/rtl/AnsiString.h"

class TStringList;

class TVekStrings {
 public:
  static constexpr int MaxListSize = 0x7FFFFFF;

  TVekStrings() = default;
  TVekStrings(const TVekStrings&) = delete;
  TVekStrings& operator=(const TVekStrings&) = delete;
  virtual ~TVekStrings() = default;

  int Count() const { return static_cast<int>(lines_.size()); }
  int Capacity() const { return capacity_; }

  // The stored line, terminator included. Every index outside the list raises
  // Exception "インデックスがリストの範囲を超えています".
  const AnsiString& Get(int i) const;
  void Put(int i, const AnsiString& line);
  int Add(const AnsiString& line);
  void Insert(int i, const AnsiString& line);  // i may equal Count (append)
  void Delete(int i);
  // Removes count lines from first on in one move; the range must lie inside the list.
  void DeleteRange(int first, int count);
  void Clear();
  int IndexOf(const AnsiString& line) const;  // exact bytes, -1 when absent

  // The lines joined, without the last line's terminator.
  AnsiString GetText() const;
  // Replaces the lines by the text split after every terminator; adds none.
  void SetText(const AnsiString& text);
  // Inserts the lines of text from index i on; i ends at the last inserted line.
  void InsertText(int& i, const AnsiString& text);

  void SetCount(int n);
  void SetCapacity(int n);

  void AddStrings(const TStringList& list);
  void Assign(const TStringList& list);
  void AssignTo(TStringList& dest) const;
  // Whole-store exchange for the word wrap: takes the lines out (the store is left
  // empty) and puts a new set in, without copying the strings.
  std::vector<AnsiString> TakeLines();
  void Assign(std::vector<AnsiString>&& lines);

  // Reads a file of CR LF, CR or LF lines; every line then ends in CR LF and the
  // last one in NUL NUL. NUL bytes of the file are dropped. Raises EInOutError.
  void LoadFromFile(const AnsiString& fileName);
  // Writes GetText(). Raises EInOutError.
  void SaveToFile(const AnsiString& fileName) const;
  void SaveToStream(std::ostream& stream) const;
  void LoadFromStream(std::istream& stream);

  // Lines separated by commas; a line holding a blank, comma, quote or control
  // byte, or an empty one, is quoted with inner quotes doubled.
  AnsiString GetCommaText() const;
  void SetCommaText(const AnsiString& text);

  [[noreturn]] void Error() const;

  // The lowest index whose line may have changed since the last ForgetChanges (a large
  // value when none has); lets readers keep positions worked out over earlier lines.
  int ChangedFrom() const { return changedFrom_; }
  void ForgetChanges() const { changedFrom_ = kNoChange; }

 private:
  static constexpr int kNoChange = 0x7FFFFFFF;
  void Touch(int i) { changedFrom_ = std::min(changedFrom_, i); }
  mutable int changedFrom_ = 0;

  void Grow();
  void CheckIndex(int i) const;

  std::vector<AnsiString> lines_;
  int capacity_ = 0;  // the list's own capacity, kept in step with the vector's reserve
};
