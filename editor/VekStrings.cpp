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
    const char* q = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p - 1)));
    // A NUL counts only before the CR, so the scan for it stops there.
    const char* z = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>((q ? q : end - 1) - p)));
    const char* hit = z ? z : q;
    if (!hit) break;
    if ((hit[0] == '\r' && hit[1] == '\n') || (hit[0] == '\0' && hit[1] == '\0'))
      return static_cast<size_t>(hit + 2 - (text.data() + from));
    p = hit + 1;
  }
  return text.size() - from;
}

bool NeedsQuotes(const AnsiString& s) {
  if (s.empty()) return true;
  for (unsigned char c : s)
    if (c <= ' ' || c == ',' || c == '"') return true;
  return false;
}

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

FilePtr OpenFile(const AnsiString& name, const char* mode) {
  FilePtr f(std::fopen(ToOsPath(name).c_str(), mode), &std::fclose);
  if (!f) throw EInOutError("Cannot open file \"" + name + "\". " + std::strerror(errno));
  return f;
}

}  // namespace

void TVekStrings::Error() const { throw Exception(SJ("インデックスがリストの範囲を超えています")); }

void TVekStrings::CheckIndex(int i) const {
  if (i < 0 || i >= Count()) Error();
}

const AnsiString& TVekStrings::Get(int i) const {
  CheckIndex(i);
  return lines_[static_cast<size_t>(i)];
}

void TVekStrings::Put(int i, const AnsiString& line) {
  Touch(i);
  CheckIndex(i);
  lines_[static_cast<size_t>(i)] = line;
}

void TVekStrings::Grow() {
  int count = Count();
  SetCapacity(count + std::max(count / 128, 32));
}

int TVekStrings::Add(const AnsiString& line) {
  Touch(Count());
  if (Count() == capacity_) Grow();
  lines_.push_back(line);
  return Count() - 1;
}

void TVekStrings::Insert(int i, const AnsiString& line) {
  Touch(i);
  if (i < 0 || i > Count()) Error();
  if (Count() == capacity_) Grow();
  lines_.insert(lines_.begin() + i, line);
}

void TVekStrings::Delete(int i) {
  Touch(i);
  CheckIndex(i);
  lines_.erase(lines_.begin() + i);
}

void TVekStrings::DeleteRange(int first, int count) {
  Touch(first);
  if (count <= 0) return;
  CheckIndex(first);
  CheckIndex(first + count - 1);
  lines_.erase(lines_.begin() + first, lines_.begin() + first + count);
}

std::vector<AnsiString> TVekStrings::TakeLines() {
  Touch(0);
  std::vector<AnsiString> out;
  out.swap(lines_);
  capacity_ = 0;
  return out;
}

void TVekStrings::Assign(std::vector<AnsiString>&& lines) {
  Touch(0);
  if (static_cast<long long>(lines.size()) > MaxListSize) Error();
  lines_.swap(lines);
  std::vector<AnsiString>().swap(lines);
  capacity_ = Count();
}

void TVekStrings::Clear() {
  Touch(0);
  if (capacity_ == 0) return;
  std::vector<AnsiString>().swap(lines_);
  capacity_ = 0;
}

int TVekStrings::IndexOf(const AnsiString& line) const {
  auto it = std::find(lines_.begin(), lines_.end(), line);
  return it == lines_.end() ? -1 : static_cast<int>(it - lines_.begin());
}

AnsiString TVekStrings::GetText() const {
  size_t total = 0;
  for (const AnsiString& l : lines_) total += l.size();
  AnsiString result;
  result.reserve(total);
  for (const AnsiString& l : lines_) result += l;
  // Only a real terminator of the last line is dropped.
  if (!lines_.empty() && HasLineTerminator(lines_.back())) result.resize(result.size() - 2);
  return result;
}

void TVekStrings::SetText(const AnsiString& text) {
  Touch(0);
  Clear();
  int i = 0;
  InsertText(i, text);
}

void TVekStrings::InsertText(int& i, const AnsiString& text) {
  Touch(i);
  if (i < 0 || i > Count()) Error();
  SetCapacity(static_cast<int>(std::min<long long>(MaxListSize, static_cast<long long>(text.size() / 28) + Count())));
  std::vector<AnsiString> split;
  size_t from = 0;
  do {
    size_t n = LineLengthAt(text, from);
    split.emplace_back(text, from, n);
    from += n;
  } while (from < text.size());
  if (Count() + static_cast<long long>(split.size()) > MaxListSize) Error();
  lines_.insert(lines_.begin() + i, std::make_move_iterator(split.begin()), std::make_move_iterator(split.end()));
  capacity_ = std::max(capacity_, Count());
  i += static_cast<int>(split.size()) - 1;
  SetCapacity(Count());
}

void TVekStrings::SetCount(int n) {
  Touch(std::min(Count(), n));
  if (n < 0 || n > MaxListSize) Error();
  if (n > capacity_) SetCapacity(n);
  lines_.resize(static_cast<size_t>(n));
}

void TVekStrings::SetCapacity(int n) {
  if (n > MaxListSize || n < Count()) Error();
  if (n == capacity_) return;
  if (n < capacity_) {
    std::vector<AnsiString> shrunk;
    shrunk.reserve(static_cast<size_t>(n));
    std::move(lines_.begin(), lines_.end(), std::back_inserter(shrunk));
    lines_.swap(shrunk);
  } else {
    lines_.reserve(static_cast<size_t>(n));
  }
  capacity_ = n;
}

void TVekStrings::AddStrings(const TStringList& list) {
  SetCapacity(std::max(capacity_, Count() + list.Count()));
  for (const AnsiString& s : list.Items()) Add(s);
}

void TVekStrings::Assign(const TStringList& list) {
  Touch(0);
  Clear();
  AddStrings(list);
}

void TVekStrings::AssignTo(TStringList& dest) const {
  dest.Clear();
  for (const AnsiString& l : lines_) dest.Add(l);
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
      // Copy the run of ordinary bytes in one go.
      const char* stop = p;
      while (stop < end && *stop != eol && *stop != '\0' && !(crlf && heldCr)) ++stop;
      if (stop > p) {
        // Room for the terminator too, so a line is allocated once.
        cur.reserve(cur.size() + static_cast<size_t>(stop - p) + 2);
        cur.append(p, static_cast<size_t>(stop - p));
        endedWithBreak = false;
        p = stop;
        continue;
      }
      char c = *p++;
      if (c == '\0') continue;
      if (crlf && heldCr) {
        heldCr = false;
        if (c == '\n') {
          cur += "\r\n";
          if (Count() == capacity_) Grow();
          lines_.push_back(std::move(cur));
          cur.clear();
          endedWithBreak = true;
          continue;
        }
        cur += '\r';
        --p;  // look at this byte again as an ordinary one
        continue;
      }
      if (crlf) {
        heldCr = true;
        endedWithBreak = false;
        continue;
      }
      cur += "\r\n";
      if (Count() == capacity_) Grow();
      lines_.push_back(std::move(cur));
      cur.clear();
      endedWithBreak = true;
    }
  }
  if (std::ferror(f.get())) throw EInOutError("Cannot read file \"" + fileName + "\".");
  if (heldCr) cur += '\r';
  if (endedWithBreak || (Count() == 0 && cur.empty())) {
    Add(AnsiString(2, '\0'));
  } else {
    cur.append(2, '\0');
    Add(cur);
  }
  SetCapacity(Count());
}

void TVekStrings::SaveToFile(const AnsiString& fileName) const {
  if (lines_.empty()) Error();
  FilePtr f = OpenFile(fileName, "wb");
  bool ok = true;
  for (size_t i = 0; i + 1 < lines_.size(); ++i)
    ok = ok && std::fwrite(lines_[i].data(), 1, lines_[i].size(), f.get()) == lines_[i].size();
  AnsiString last = TrimLineTerminator(lines_.back());
  ok = ok && std::fwrite(last.data(), 1, last.size(), f.get()) == last.size();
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
  if (!text.empty()) SetText(text);
}

AnsiString TVekStrings::GetCommaText() const {
  AnsiString out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += ',';
    const AnsiString& l = lines_[i];
    if (!NeedsQuotes(l)) {
      out += l;
      continue;
    }
    out += '"';
    for (char c : l) {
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
