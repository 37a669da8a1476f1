#pragma once
#include <algorithm>
// TVekStrings: the editor's lines, each stored with its 2-byte terminator
// (CR LF, or NUL NUL on the last line), so the text is the lines joined.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string_view>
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

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }

  // The stored line, terminator included. Every index outside the list raises
  // Exception "インデックスがリストの範囲を超えています".
  AnsiString Get(int i) const { return AnsiString(View(i)); }
  // The same bytes without a copy; valid until the store next changes.
  std::string_view View(int i) const;
  int Length(int i) const { return static_cast<int>(View(i).size()); }
  void Put(int i, std::string_view line);
  int Add(std::string_view line);
  void Insert(int i, std::string_view line);  // i may equal Count (append)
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
  // Builds the store anew from its own lines, in order: each old line is handed to
  // each(line, out), which adds the new lines to out; finish(out) runs after the last.
  // Old lines are freed as they are used, so the text is never held twice.
  void Rebuild(const std::function<void(std::string_view, TVekStrings&)>& each,
               const std::function<void(TVekStrings&)>& finish);

  // Cuts lines where they stand: cut(line, lengths) appends the lengths of the pieces
  // the line becomes, or at most one length to keep it whole. The pieces keep the
  // line's bytes; only blocks with a cut line change.
  void CutLines(const std::function<void(std::string_view, std::vector<uint32_t>&)>& cut);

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

  // Readers that keep positions worked out over earlier lines each watch through
  // their own slot: the lowest index whose line may have changed since that slot's
  // last ForgetChanges (a large value when none has).
  static constexpr int kWatchSlots = 4;
  int ChangedFrom(int slot = 0) const { return changedFrom_[slot]; }

  // Lines before i that end in a terminator (the logical index of a wrapped line's
  // first piece), and the line after the n-th such line (the last line when there
  // are fewer); counted by blocks.
  int TerminatedBefore(int i) const;
  int LineAfterTerminated(int n) const;
  void ForgetChanges(int slot = 0) const { changedFrom_[slot] = kNoChange; }

 private:
  static constexpr int kNoChange = 0x7FFFFFFF;
  void Touch(int i) {
    for (int& c : changedFrom_) c = std::min(c, i);
  }
  mutable int changedFrom_[kWatchSlots] = {0, 0, 0, 0};

  // The lines live in blocks of a few hundred, each one byte buffer with the lines'
  // end offsets, so an insertion moves one block and a line costs four bytes more
  // than its text.
  struct Block {
    std::string bytes;
    std::vector<uint32_t> ends;
    int terminated = 0;  // lines that end in a terminator
    int Count() const { return static_cast<int>(ends.size()); }
    size_t Begin(int k) const { return k == 0 ? 0 : ends[static_cast<size_t>(k) - 1]; }
    std::string_view Line(int k) const {
      const size_t b = Begin(k);
      return std::string_view(bytes.data() + b, ends[static_cast<size_t>(k)] - b);
    }
  };
  // Block holding line i and the line's index in it.
  size_t Locate(int i, int& k) const;
  void Renumber(size_t fromBlock);
  void SplitIfLarge(size_t b);
  // The line, or its text and then its terminator.
  void AppendLine(std::string_view line, std::string_view tail = {});
  void Grow();
  void CheckIndex(int i) const;

  std::vector<Block> blocks_;
  std::vector<int> first_;  // index of each block's first line
  int count_ = 0;
  mutable size_t hint_ = 0;
  bool rebuilding_ = false;  // Rebuild opens the blocks itself
  int capacity_ = 0;  // the list's own capacity, as its growth rule counts it
};
