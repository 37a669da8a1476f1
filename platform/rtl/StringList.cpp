/*
 * Keeps lines in a vector and moves them to and from text and files. Loading reads the whole file
 * before SetText splits it, and saving joins the lines through Text, so both file methods share
 * the line-break rules of those two. Access by index is checked and raises through OutOfBounds.
 */
#include "platform/rtl/StringList.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/rtl/FileBytes.h"
#include "platform/rtl/SysUtils.h"

namespace {
[[noreturn]] void OutOfBounds(int i) { throw EStringListError("List index out of bounds (" + std::to_string(i) + ")"); }
}  // namespace

const AnsiString& TStringList::Strings(int i) const {
  if (i < 0 || i >= Count()) OutOfBounds(i);
  return items_[static_cast<size_t>(i)];
}
AnsiString& TStringList::Strings(int i) {
  if (i < 0 || i >= Count()) OutOfBounds(i);
  return items_[static_cast<size_t>(i)];
}

int TStringList::Add(const AnsiString& s) {
  items_.push_back(s);
  return Count() - 1;
}

void TStringList::Insert(int i, const AnsiString& s) {
  // i may equal Count(), which appends; the other index checks stop one short of it.
  if (i < 0 || i > Count()) OutOfBounds(i);
  items_.insert(items_.begin() + i, s);
}

void TStringList::Delete(int i) {
  if (i < 0 || i >= Count()) OutOfBounds(i);
  items_.erase(items_.begin() + i);
}

int TStringList::IndexOf(const AnsiString& s) const {
  // SameText folds both strings anew for each item, so a search costs copies of every line it
  // passes.
  for (int i = 0; i < Count(); ++i)
    if (SameText(items_[static_cast<size_t>(i)], s)) return i;
  return -1;
}

AnsiString TStringList::Text() const {
  AnsiString out;
  for (const auto& s : items_) {
    out += s;
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(const AnsiString& text) {
  items_.clear();
  // The lines counted first: the list is made once at its size, not grown by doubling.
  size_t count = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '\r' && text[k] != '\n') continue;
    ++count;
    if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
  }
  // Counts a last line without a break, by the same rule as the push after the loop below.
  // "a\r\nb" gives 1 break and 1 tail, so 2 lines; "a\r\n" gives 1, and an empty text gives none.
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') ++count;
  items_.reserve(count);
  size_t i = 0, start = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      items_.push_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  if (start < text.size()) items_.push_back(text.substr(start));
}

void TStringList::LoadFromFile(const AnsiString& path) {
  // A folder opens as an empty stream and a pipe may never end: neither is a file.
  struct stat st {};
  if (stat(ToOsPath(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw EInOutError("Not a file \"" + path + "\"");
  // Read in full before the list is touched, so a failed read leaves the old lines in place. A
  // path that stat could not find also ends here, and raises the open error.
  const AnsiString data = ReadFileBytes(path);
  SetText(data);
}

void TStringList::SaveToFile(const AnsiString& path) const {
  std::ofstream out(ToOsPath(path), std::ios::binary | std::ios::trunc);
  if (!out) throw EInOutError("Cannot create file \"" + path + "\"");
  AnsiString t = Text();
  out.write(t.data(), static_cast<std::streamsize>(t.size()));
  if (!out) throw EInOutError("Cannot write file \"" + path + "\"");
}
