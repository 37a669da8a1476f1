/*
 * Stores the lines of a text in blocks, each with the bytes of its lines run together, their end
 * offsets and a count of terminated lines. first_ holds the index of each block's first line, and
 * Locate turns a line index into a block and a position through it. Changes must keep the offsets,
 * the terminated counts, first_ and count_ in step; large blocks are halved. Methods that change
 * lines call Touch with the lowest index affected before they start. Lines keep their terminator
 * bytes, and loading a file leaves a NUL NUL pair at the end of the last line.
 */
#include "editor/VekStrings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>

#include "editor/VekEditSub.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Length of the line that starts at from: up to and including the first CR LF or
// NUL NUL pair, else the rest of the text.
size_t LineLengthAt(const AnsiString& text, size_t from) {
  const char* p = text.data() + from;
  const char* end = text.data() + text.size();
  while (p + 1 < end) {
    // The last byte is left out of the search, because a pair needs a byte after the hit; so
    // hit[1] below can be read.
    const char* q = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p - 1)));
    // A NUL counts only before the CR, so the scan for it stops there.
    const char* z = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>((q ? q : end - 1) - p)));
    const char* hit = z ? z : q;
    if (!hit) break;
    if ((hit[0] == '\r' && hit[1] == '\n') || (hit[0] == '\0' && hit[1] == '\0'))
      return static_cast<size_t>(hit + 2 - (text.data() + from));
    // A lone CR or NUL is ordinary text, and the search goes on behind it. In "ab", CR LF, "cd"
    // the line at 0 has length 4 and the one at 4 has length 2.
    p = hit + 1;
  }
  return text.size() - from;
}

bool NeedsQuotes(const AnsiString& s) {
  // An empty item is written as two quotes, otherwise a last empty item would be lost on reading.
  if (s.empty()) return true;
  for (unsigned char c : s)
    if (c <= ' ' || c == ',' || c == '"') return true;
  return false;
}

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// The file is closed when the pointer goes out of scope, also when an exception passes through.
FilePtr OpenFile(const AnsiString& name, const char* mode) {
  FilePtr f(std::fopen(ToOsPath(name).c_str(), mode), &std::fclose);
  if (!f) throw EInOutError("Cannot open file \"" + name + "\". " + std::strerror(errno));
  return f;
}

}  // namespace

void TVekStrings::Error() const { throw Exception(SJ("インデックスがリストの範囲を超えています")); }

namespace {
// AppendLine starts a new block at either limit, and SplitIfLarge halves a block beyond one of
// them.
constexpr int kBlockLines = 512;
constexpr size_t kBlockBytes = 32 * 1024;
}  // namespace

void TVekStrings::CheckIndex(int i) const {
  if (i < 0 || i >= count_) Error();
}

// Needs a valid index. It tries the block used last, then the one after it, which serves reading
// in sequence, then a binary search. With first_ 0, 512, 1024 and i = 600, upper_bound gives 2, so
// the block is 1 and k is 88. hint_ is written even when a const method reads.
size_t TVekStrings::Locate(int i, int& k) const {
  size_t b = hint_;
  if (b >= blocks_.size() || i < first_[b] || i >= first_[b] + blocks_[b].Count()) {
    if (b + 1 < blocks_.size() && i >= first_[b + 1] && i < first_[b + 1] + blocks_[b + 1].Count()) {
      ++b;
    } else {
      b = static_cast<size_t>(std::upper_bound(first_.begin(), first_.end(), i) - first_.begin()) - 1;
    }
    hint_ = b;
  }
  k = i - first_[b];
  return b;
}

// Recomputes first_ from fromBlock on; the entries before it must already be right.
void TVekStrings::Renumber(size_t fromBlock) {
  first_.resize(blocks_.size());
  for (size_t b = fromBlock; b < blocks_.size(); ++b) first_[b] = b == 0 ? 0 : first_[b - 1] + blocks_[b - 1].Count();
}

void TVekStrings::SplitIfLarge(size_t b) {
  Block& blk = blocks_[b];
  // A block of one line cannot be halved, however many bytes it has.
  if (blk.Count() <= kBlockLines && (blk.bytes.size() <= kBlockBytes || blk.Count() < 2)) return;
  const int mid = blk.Count() / 2;
  const size_t cut = blk.Begin(mid);
  Block tail;
  tail.bytes.assign(blk.bytes, cut, std::string::npos);
  tail.ends.reserve(static_cast<size_t>(blk.Count() - mid));
  // Offsets count from the start of their own block, so the moved ones are reduced by the bytes
  // left behind.
  for (size_t j = static_cast<size_t>(mid); j < blk.ends.size(); ++j)
    tail.ends.push_back(blk.ends[j] - static_cast<uint32_t>(cut));
  blk.bytes.resize(cut);
  blk.bytes.shrink_to_fit();
  blk.ends.resize(static_cast<size_t>(mid));
  blk.ends.shrink_to_fit();
  for (int j = 0; j < tail.Count(); ++j) tail.terminated += HasLineTerminator(tail.Line(j)) ? 1 : 0;
  blk.terminated -= tail.terminated;
  // The insertion may move the blocks in memory, so blk must not be used after it.
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(tail));
  first_.insert(first_.begin() + static_cast<std::ptrdiff_t>(b) + 1, first_[b] + mid);
}

// The view points into the block's bytes and is good only until the store changes.
std::string_view TVekStrings::View(int i) const {
  CheckIndex(i);
  int k = 0;
  const size_t b = Locate(i, k);
  return blocks_[b].Line(k);
}

// Counts the terminated lines with an index below i: whole blocks by their stored count, the block
// of i line by line. An index at or beyond the end takes in the last line too.
int TVekStrings::TerminatedBefore(int i) const {
  if (i <= 0 || count_ == 0) return 0;
  if (i >= count_) return TerminatedBefore(count_ - 1) + (HasLineTerminator(View(count_ - 1)) ? 1 : 0);
  int k = 0;
  const size_t b = Locate(i, k);
  int n = 0;
  for (size_t j = 0; j < b; ++j) n += blocks_[j].terminated;
  for (int j = 0; j < k; ++j) n += HasLineTerminator(blocks_[b].Line(j)) ? 1 : 0;
  return n;
}

int TVekStrings::LineAfterTerminated(int n) const {
  if (n <= 0 || count_ == 0) return 0;
  int seen = 0;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    const Block& blk = blocks_[b];
    if (seen + blk.terminated < n) {
      seen += blk.terminated;
      continue;
    }
    for (int k = 0; k < blk.Count(); ++k)
      if (HasLineTerminator(blk.Line(k)) && ++seen == n) return std::min(first_[b] + k + 1, count_ - 1);
  }
  return count_ - 1;
}

void TVekStrings::Put(int i, std::string_view line) {
  Touch(i);
  CheckIndex(i);
  int k = 0;
  const size_t b = Locate(i, k);
  Block& blk = blocks_[b];
  const size_t begin = blk.Begin(k);
  const size_t old = blk.ends[static_cast<size_t>(k)] - begin;
  // Has to come before the bytes change, as blk.Line(k) reads the old line.
  blk.terminated += (HasLineTerminator(line) ? 1 : 0) - (HasLineTerminator(blk.Line(k)) ? 1 : 0);
  if (line.size() == old) {
    blk.bytes.replace(begin, old, line.data(), line.size());
    return;
  }
  // The line may be part of this block: copy it first.
  const std::string copy(line);
  blk.bytes.replace(begin, old, copy);
  // Going from 10 bytes to 7 gives 2^32 - 3, and adding that to a 32-bit offset takes off 3.
  const auto delta = static_cast<uint32_t>(copy.size() - old);  // wraps for a shorter line
  for (size_t j = static_cast<size_t>(k); j < blk.ends.size(); ++j) blk.ends[j] += delta;
  SplitIfLarge(b);
}

// Capacity is only a number that count_ must not exceed; the blocks get their memory in
// AppendLine. It grows by 1/128 of the lines, at least 32.
void TVekStrings::Grow() {
  SetCapacity(count_ + std::max(count_ / 128, 32));
}

// Stores line and tail together as one line, which spares a caller joining them. When tail is
// given it must hold the whole terminator, as only tail is tested for one. Touch and the capacity
// are left to the caller.
void TVekStrings::AppendLine(std::string_view line, std::string_view tail) {
  const size_t size = line.size() + tail.size();
  // During Rebuild the size limits are off, so lines stay in the block that Rebuild opened for
  // them.
  if (blocks_.empty() ||
      (!rebuilding_ && (blocks_.back().Count() >= kBlockLines || blocks_.back().bytes.size() >= kBlockBytes))) {
    // A new block is sized like the one before it, which gives back only a large
    // unused part of its own.
    size_t reserve = kBlockBytes;
    if (!blocks_.empty()) {
      Block& prev = blocks_.back();
      if (prev.bytes.capacity() - prev.bytes.size() > prev.bytes.size() / 32) prev.bytes.shrink_to_fit();
      prev.ends.shrink_to_fit();
      reserve = std::min(kBlockBytes, prev.bytes.size() + prev.bytes.size() / 64);
    }
    blocks_.emplace_back();
    blocks_.back().bytes.reserve(std::max(reserve, size));
    blocks_.back().ends.reserve(kBlockLines);
    first_.push_back(count_);
  }
  Block& blk = blocks_.back();
  blk.bytes.append(line.data(), line.size());
  blk.bytes.append(tail.data(), tail.size());
  blk.ends.push_back(static_cast<uint32_t>(blk.bytes.size()));
  blk.terminated += HasLineTerminator(tail.empty() ? line : tail) ? 1 : 0;
  ++count_;
}

int TVekStrings::Add(std::string_view line) {
  Touch(count_);
  if (count_ == capacity_) Grow();
  AppendLine(line);
  return count_ - 1;
}

void TVekStrings::Insert(int i, std::string_view line) {
  Touch(i);
  if (i < 0 || i > count_) Error();
  if (count_ == capacity_) Grow();
  if (i == count_) {
    AppendLine(line);
    return;
  }
  // The line may be a view into this very block, whose bytes are about to move.
  const std::string copy(line);
  int k = 0;
  const size_t b = Locate(i, k);
  Block& blk = blocks_[b];
  const size_t begin = blk.Begin(k);
  blk.bytes.insert(begin, copy);
  // Enters the new line with no length; the loop below then adds the size to it and to all later
  // lines. With ends 3, 6 and two bytes inserted at k = 1, the ends go 3, 3, 6 and then 3, 5, 8.
  blk.ends.insert(blk.ends.begin() + k, static_cast<uint32_t>(begin));
  blk.terminated += HasLineTerminator(copy) ? 1 : 0;
  for (size_t j = static_cast<size_t>(k); j < blk.ends.size(); ++j) blk.ends[j] += static_cast<uint32_t>(copy.size());
  ++count_;
  for (size_t j = b + 1; j < first_.size(); ++j) ++first_[j];
  SplitIfLarge(b);
}

void TVekStrings::Delete(int i) {
  Touch(i);
  CheckIndex(i);
  DeleteRange(i, 1);
}

void TVekStrings::DeleteRange(int first, int count) {
  Touch(first);
  if (count <= 0) return;
  CheckIndex(first);
  // Both ends are checked before anything is removed, so a bad range leaves the lines as they
  // were.
  CheckIndex(first + count - 1);
  int k = 0;
  size_t b = Locate(first, k);
  const size_t from = b;
  int rest = count;
  while (rest > 0) {
    Block& blk = blocks_[b];
    const int n = std::min(rest, blk.Count() - k);
    // Counted while the bytes are still there.
    for (int j = k; j < k + n; ++j) blk.terminated -= HasLineTerminator(blk.Line(j)) ? 1 : 0;
    if (k == 0 && n == blk.Count()) {
      // Swapping with an empty string gives the memory back, which clear() need not do.
      std::string().swap(blk.bytes);
      blk.ends = std::vector<uint32_t>();
    } else {
      const size_t begin = blk.Begin(k), end = blk.ends[static_cast<size_t>(k + n - 1)];
      blk.bytes.erase(begin, end - begin);
      blk.ends.erase(blk.ends.begin() + k, blk.ends.begin() + k + n);
      for (size_t j = static_cast<size_t>(k); j < blk.ends.size(); ++j)
        blk.ends[j] -= static_cast<uint32_t>(end - begin);
    }
    rest -= n;
    // Later blocks are deleted from their first line on. When the loop ends, b is one past the
    // last block touched.
    k = 0;
    ++b;
  }
  // Emptied blocks go.
  size_t keep = from;
  for (size_t j = from; j < blocks_.size(); ++j) {
    if (j < b && blocks_[j].Count() == 0) continue;
    if (keep != j) blocks_[keep] = std::move(blocks_[j]);
    ++keep;
  }
  blocks_.resize(keep);
  count_ -= count;
  Renumber(from);
  // This may equal the number of blocks after deleting at the end; Locate checks for that.
  hint_ = from;
}

void TVekStrings::Clear() {
  Touch(0);
  if (capacity_ == 0 && count_ == 0) return;
  std::vector<Block>().swap(blocks_);
  std::vector<int>().swap(first_);
  count_ = 0;
  hint_ = 0;
  capacity_ = 0;
}

// Compares whole stored lines, terminator included, and returns the first match or -1.
int TVekStrings::IndexOf(const AnsiString& line) const {
  for (size_t b = 0; b < blocks_.size(); ++b)
    for (int k = 0; k < blocks_[b].Count(); ++k)
      if (blocks_[b].Line(k) == line) return first_[b] + k;
  return -1;
}

AnsiString TVekStrings::GetText() const {
  size_t total = 0;
  for (const Block& blk : blocks_) total += blk.bytes.size();
  AnsiString result;
  result.reserve(total);
  for (const Block& blk : blocks_) result += blk.bytes;
  // Only a real terminator of the last line is dropped.
  if (count_ > 0 && HasLineTerminator(View(count_ - 1))) result.resize(result.size() - 2);
  return result;
}

void TVekStrings::SetText(const AnsiString& text) {
  Touch(0);
  Clear();
  // InsertText moves its index argument, so it needs a variable.
  int i = 0;
  InsertText(i, text);
}

void TVekStrings::InsertText(int& i, const AnsiString& text) {
  Touch(i);
  if (i < 0 || i > count_) Error();
  // Guesses 28 bytes a line; the exact count is set at the end.
  SetCapacity(static_cast<int>(std::min<long long>(MaxListSize, static_cast<long long>(text.size() / 28) + count_)));
  std::vector<std::string_view> split;
  size_t from = 0;
  // Runs at least once, so an empty text inserts one empty line. A text that ends with a
  // terminator gives no further empty line after it.
  do {
    size_t n = LineLengthAt(text, from);
    split.emplace_back(text.data() + from, n);
    from += n;
  } while (from < text.size());
  // Checked before the first insertion, so a text with too many lines changes no line.
  if (count_ + static_cast<long long>(split.size()) > MaxListSize) Error();
  if (i == count_) {
    for (std::string_view l : split) AppendLine(l);
  } else if (split.size() < 64) {
    for (size_t j = 0; j < split.size(); ++j) Insert(i + static_cast<int>(j), split[j]);
  } else {
    // Many lines: the lines from i on are taken out, the new ones added, the rest put back.
    TVekStrings tail;
    // The lines must be copied before DeleteRange, which frees the bytes the views point to.
    for (int j = i; j < count_; ++j) tail.AppendLine(View(j));
    DeleteRange(i, count_ - i);
    for (std::string_view l : split) AppendLine(l);
    for (const Block& blk : tail.blocks_)
      for (int k = 0; k < blk.Count(); ++k) AppendLine(blk.Line(k));
  }
  // AppendLine does not raise the capacity, so it is brought up to the count here.
  capacity_ = std::max(capacity_, count_);
  // Leaves i on the last inserted line: three lines inserted at 5 give 7.
  i += static_cast<int>(split.size()) - 1;
  SetCapacity(count_);
}

void TVekStrings::SetCount(int n) {
  Touch(std::min(count_, n));
  if (n < 0 || n > MaxListSize) Error();
  if (n > capacity_) SetCapacity(n);
  if (n < count_) DeleteRange(n, count_ - n);
  while (count_ < n) AppendLine({});
}

void TVekStrings::SetCapacity(int n) {
  if (n > MaxListSize || n < count_) Error();
  capacity_ = n;
}

void TVekStrings::AddStrings(const TStringList& list) {
  SetCapacity(std::max(capacity_, count_ + list.Count()));
  for (const AnsiString& s : list.Items()) Add(s);
}

void TVekStrings::Assign(const TStringList& list) {
  Touch(0);
  Clear();
  AddStrings(list);
}

void TVekStrings::AssignTo(TStringList& dest) const {
  dest.Clear();
  for (int i = 0; i < count_; ++i) dest.Add(Get(i));
}

// Passes each line to each, which puts what it wants into the new store; finish may add more at
// the end. The view given to each is good only during that call. Neither function may read this
// store meanwhile: its blocks are gone while count_ still has the old value.
void TVekStrings::Rebuild(const std::function<void(std::string_view, TVekStrings&)>& each,
                          const std::function<void(TVekStrings&)>& finish) {
  Touch(0);
  TVekStrings out;
  out.rebuilding_ = true;
  std::vector<Block> old;
  old.swap(blocks_);
  // Each old block is copied aside and freed before its lines go into a new block of
  // its size, so the new block can take the old one's memory.
  std::string scratch;
  std::vector<uint32_t> scratchEnds;
  for (Block& blk : old) {
    scratch.assign(blk.bytes);
    scratchEnds.assign(blk.ends.begin(), blk.ends.end());
    const size_t bytes = blk.bytes.size();
    std::string().swap(blk.bytes);
    blk.ends = std::vector<uint32_t>();
    out.blocks_.emplace_back();
    out.blocks_.back().bytes.reserve(bytes);
    out.first_.push_back(out.count_);
    size_t from = 0;
    for (uint32_t end : scratchEnds) {
      each(std::string_view(scratch.data() + from, end - from), out);
      from = end;
    }
  }
  if (finish) finish(out);
  out.rebuilding_ = false;
  // Blocks that received nothing go.
  std::vector<Block> kept;
  kept.reserve(out.blocks_.size());
  for (Block& blk : out.blocks_)
    if (blk.Count() > 0) {
      blk.ends.shrink_to_fit();
      kept.push_back(std::move(blk));
    }
  if (out.count_ > MaxListSize) Error();
  blocks_.swap(kept);
  count_ = out.count_;
  Renumber(0);
  capacity_ = count_;
  hint_ = 0;
}

// Splits lines without moving a byte: only end offsets are added. cut gives the lengths of a
// line's pieces, and none or one means no change. The lengths must add up to the line, and no cut
// may fall inside a terminator, because the terminated counts are left as they are.
void TVekStrings::CutLines(const std::function<void(std::string_view, std::vector<uint32_t>&)>& cut) {
  Touch(0);
  std::vector<uint32_t> lengths, ends;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    Block& blk = blocks_[b];
    bool changed = false;
    uint32_t from = 0;
    for (size_t k = 0; k < blk.ends.size(); ++k) {
      const uint32_t end = blk.ends[k];
      lengths.clear();
      cut(std::string_view(blk.bytes.data() + from, end - from), lengths);
      if (lengths.size() > 1 && !changed) {
        // At the block's first cut line, the ends of the lines before it are taken over unchanged.
        ends.assign(blk.ends.begin(), blk.ends.begin() + static_cast<std::ptrdiff_t>(k));
        changed = true;
      }
      if (lengths.size() > 1) {
        if (count_ + static_cast<long long>(lengths.size()) - 1 > MaxListSize) Error();
        count_ += static_cast<int>(lengths.size()) - 1;
        uint32_t at = from;
        // The last length is not used, as the line's old end follows. A line from 100 to 130 with
        // lengths 12, 10, 8 gives 112, 122 and then 130.
        for (size_t j = 0; j + 1 < lengths.size(); ++j) ends.push_back(at += lengths[j]);
      }
      if (changed) ends.push_back(end);
      from = end;
    }
    if (!changed) continue;
    blk.ends.assign(ends.begin(), ends.end());
    // A block grown to twice its size is halved until every part is below that; the
    // parts are passed over, their lines are cut. A smaller one is halved by the next
    // insertion into it.
    size_t last = b;
    for (size_t j = b; j <= last;) {
      const size_t before = blocks_.size();
      // Halving starts above 1024 lines. A split puts a new block behind j, so j stays to be
      // tested again and last moves on.
      if (blocks_[j].Count() > 2 * kBlockLines) SplitIfLarge(j);
      if (blocks_.size() == before)
        ++j;
      else
        ++last;
    }
    b = last;
  }
  // first_ has been out of date since the first cut, so cut must not look up lines in this store.
  Renumber(0);
  capacity_ = count_;
  hint_ = 0;
}

void TVekStrings::LoadFromFile(const AnsiString& fileName) {
  Touch(0);
  int kind = DetectLineBreak(fileName);
  Clear();
  if (kind == 4) {
    Add(AnsiString(2, '\0'));
    return;
  }
  FilePtr f = OpenFile(fileName, "rb");
  std::fseek(f.get(), 0, SEEK_END);
  long size = std::ftell(f.get());
  std::fseek(f.get(), 0, SEEK_SET);
  if (size > 0) SetCapacity(static_cast<int>(std::min<long>(MaxListSize, size / 28)));

  // One pass over blocks; a line may span any number of blocks. In the CR LF reader a
  // CR is held back until the next text byte shows whether it starts the break.
  const char eol = kind == 2 ? '\n' : '\r';
  const bool crlf = kind == 0;
  AnsiString cur;
  bool heldCr = false;
  bool endedWithBreak = false;
  std::unique_ptr<char[]> buf(new char[1 << 16]);
  for (;;) {
    size_t n = std::fread(buf.get(), 1, 1 << 16, f.get());
    if (n == 0) break;
    const char* p = buf.get();
    const char* end = p + n;
    while (p < end) {
      if (crlf && heldCr) {
        const char c = *p++;
        // NULs in the file are dropped, even between CR and LF, so the pair added at the end is
        // the only one in the store.
        if (c == '\0') continue;
        heldCr = false;
        if (c == '\n') {
          cur += "\r\n";
          if (Count() == capacity_) Grow();
          AppendLine(cur);
          cur.clear();
          endedWithBreak = true;
          continue;
        }
        cur += '\r';
        --p;  // look at this byte again as an ordinary one
        continue;
      }
      // The run of ordinary bytes up to the next break or NUL.
      const char* stop = static_cast<const char*>(std::memchr(p, eol, static_cast<size_t>(end - p)));
      if (!stop) stop = end;
      if (const char* z = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>(stop - p)))) stop = z;
      if (stop > p) {
        // A whole line in the buffer goes into the store as it stands.
        if (cur.empty() && stop < end && *stop == eol && (!crlf || (stop + 1 < end && stop[1] == '\n'))) {
          if (Count() == capacity_) Grow();
          if (crlf) {
            AppendLine(std::string_view(p, static_cast<size_t>(stop + 2 - p)));
            p = stop + 2;
          } else {
            // A break of one byte is stored as CR LF, so loaded lines have the same terminator
            // whatever the file used.
            AppendLine(std::string_view(p, static_cast<size_t>(stop - p)), "\r\n");
            p = stop + 1;
          }
          endedWithBreak = true;
          continue;
        }
        cur.append(p, static_cast<size_t>(stop - p));
        endedWithBreak = false;
        p = stop;
        continue;
      }
      const char c = *p++;
      if (c == '\0') continue;
      if (crlf) {
        heldCr = true;
        endedWithBreak = false;
        continue;
      }
      cur += "\r\n";
      if (Count() == capacity_) Grow();
      AppendLine(cur);
      cur.clear();
      endedWithBreak = true;
    }
  }
  if (std::ferror(f.get())) throw EInOutError("Cannot read file \"" + fileName + "\".");
  if (heldCr) cur += '\r';
  // After a final break, or in an empty file, the end mark gets a line of its own: "a", CR LF
  // gives two lines. With "a", CR LF, "b" it is added to "b".
  if (endedWithBreak || (Count() == 0 && cur.empty())) {
    Add(AnsiString(2, '\0'));
  } else {
    cur.append(2, '\0');
    Add(cur);
  }
  SetCapacity(Count());
}

void TVekStrings::SaveToFile(const AnsiString& fileName) const {
  // Raised before the file is opened, so an existing file is not emptied.
  if (count_ == 0) Error();
  FilePtr f = OpenFile(fileName, "wb");
  bool ok = true;
  for (int i = 0; i + 1 < count_; ++i) {
    const std::string_view l = View(i);
    ok = ok && std::fwrite(l.data(), 1, l.size(), f.get()) == l.size();
  }
  AnsiString last = TrimLineTerminator(Get(count_ - 1));
  ok = ok && std::fwrite(last.data(), 1, last.size(), f.get()) == last.size();
  // Closing writes out the last buffered bytes and can fail, so it is done by hand and its result
  // checked.
  FILE* raw = f.release();
  if (std::fclose(raw) != 0) ok = false;
  if (!ok) throw EInOutError("Cannot write file \"" + fileName + "\".");
}

void TVekStrings::SaveToStream(std::ostream& stream) const {
  AnsiString text = GetText();
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void TVekStrings::LoadFromStream(std::istream& stream) {
  Touch(0);
  Clear();
  AnsiString text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  // An empty stream leaves no lines at all, whereas SetText would make one empty line.
  if (!text.empty()) SetText(text);
}

AnsiString TVekStrings::GetCommaText() const {
  AnsiString out;
  for (int i = 0; i < count_; ++i) {
    if (i > 0) out += ',';
    const AnsiString l = Get(i);
    if (!NeedsQuotes(l)) {
      out += l;
      continue;
    }
    out += '"';
    for (char c : l) {
      // A quote inside an item is doubled: a"b is written as "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

void TVekStrings::SetCommaText(const AnsiString& text) {
  Touch(0);
  Clear();
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    AnsiString item;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          // Two quotes in a row stand for one. An item whose closing quote is absent runs to the
          // end of the text.
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;  // closing quote
          break;
        }
        item += text[i++];
      }
      Add(item);
      if (i < n && text[i] == ',') ++i;
    } else {
      size_t e = i;
      while (e < n && text[e] != ',' && text[e] != '\r' && text[e] != '\0') ++e;
      Add(text.substr(i, e - i));
      i = e + 1;
    }
  }
}
