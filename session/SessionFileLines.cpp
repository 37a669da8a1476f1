/*
 * Splits a session file into lines and their stored breaks, replaces setting lines, and joins the
 * two again on saving. The vectors text and breaks run in parallel and must keep equal lengths,
 * which is why lines are added through Insert. RewritePasswordLines relies on FindFormatSection to
 * keep its changes between the markers.
 */
#include "session/SessionFileLines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/rtl/AtomicFileWriter.h"
#include "platform/rtl/FileBytes.h"
#include "platform/rtl/SysUtils.h"

namespace qm::session {

const AnsiString& FormatBeginMarker() { return SJ("/* ここから下はフォーマット設定です。変更しないでください。*/"); }
const AnsiString& FormatEndMarker() { return SJ("/* ここから上はフォーマット設定です。変更しないでください。*/"); }

AnsiString SettingLineKey(const AnsiString& line) {
  const AnsiString wrapped = " " + Trim(line) + " ";
  if (wrapped.size() <= 4) return AnsiString();
  const AnsiString rest = wrapped.substr(4);
  const size_t eq = rest.find('=');
  return Trim(eq == AnsiString::npos ? rest : rest.substr(0, eq));
}

AnsiString SettingLine(const AnsiString& key, const AnsiString& value) { return " /* " + key + "= " + value + " "; }

AnsiString SessionFileRefusal(const AnsiString& path, int64_t maxBytes) {
  struct stat st {};
  if (stat(ToOsPath(path).c_str(), &st) != 0) return AnsiString();
  if (!S_ISREG(st.st_mode)) return SJ("ファイルではないため開けません：") + path;
  // A file of exactly maxBytes is accepted. The shift turns bytes into the whole megabytes shown
  // to the user.
  if (st.st_size > maxBytes)
    return SJ("セッションファイルとしては大きすぎるため開けません（上限") + IntToStr(maxBytes >> 20) + SJ("MB）：") + path;
  return AnsiString();
}

SessionFileLines SessionFileLines::Load(const AnsiString& path) {
  if (const AnsiString refusal = SessionFileRefusal(path); !refusal.empty()) throw EInOutError(refusal);
  // The refusal above bounds the size.
  const std::string all = ReadFileBytes(path);
  SessionFileLines out;
  size_t lines = 0;
  // A first pass counts the breaks, CR LF as one, to reserve both vectors once; the extra place is
  // for a last line without a break.
  for (size_t k = 0; k < all.size(); ++k) {
    if (all[k] != '\r' && all[k] != '\n') continue;
    ++lines;
    if (all[k] == '\r' && k + 1 < all.size() && all[k + 1] == '\n') ++k;
  }
  out.text.reserve(lines + 1);
  out.breaks.reserve(lines + 1);
  size_t from = 0;
  while (from < all.size()) {
    size_t i = from;
    while (i < all.size() && all[i] != '\r' && all[i] != '\n') ++i;
    out.text.push_back(all.substr(from, i - from));
    size_t brk = 0;
    // "a\r\nb" gives the lines a and b with the breaks CR LF and empty. A file that ends in a
    // break gets no further empty line, because from then equals the size.
    if (i < all.size()) brk = all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n' ? 2 : 1;
    out.breaks.push_back(all.substr(i, brk));
    from = i + brk;
  }
  return out;
}

void SessionFileLines::Insert(int at, const AnsiString& line) {
  text.insert(text.begin() + at, line);
  breaks.insert(breaks.begin() + at, "\r\n");
}

void SessionFileLines::Save(const AnsiString& path) const {
  std::string data;
  for (size_t i = 0; i < text.size(); ++i) {
    data += text[i];
    // A line that gained a follower needs a break of its own.
    data += breaks[i].empty() && i + 1 < text.size() ? AnsiString("\r\n") : breaks[i];
  }
  const std::string target = ToOsPath(path);
  // A file its owner made read-only stays as it is.
  struct stat st {};
  // Replacing a file depends on the rights of its folder, not of the file, so the owner's write
  // bit has to be tested here. A path that does not exist yet passes.
  if (stat(target.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
    throw EInOutError("Cannot write file \"" + path + "\": it is read-only");
  qm::rtl::AtomicFileWriter file(target, path);
  file.SetMode(0600);
  file.Write(data);
  file.Commit();
}

bool SessionFileLines::FindFormatSection(int& begin, int& end) const {
  begin = end = -1;
  for (int i = 0; i < Count(); ++i) {
    if (text[i].find(FormatBeginMarker()) != AnsiString::npos) begin = i;
    if (text[i].find(FormatEndMarker()) != AnsiString::npos) end = i;
  }
  return begin >= 0 && end > begin;
}

bool RewritePasswordLines(SessionFileLines& lines, const StoredPasswordBlock& block, const AnsiString& version) {
  int begin = 0, end = 0;
  if (!lines.FindFormatSection(begin, end)) return false;
  const char* const keys[4] = {"PASSWORD", "KWORD", "QWORD", "TWORD"};
  bool seen[4] = {false, false, false, false};
  int last = begin;
  for (int i = begin + 1; i < end; ++i) {
    const AnsiString key = SettingLineKey(lines.text[i]);
    for (int k = 0; k < 4; ++k) {
      if (key != keys[k]) continue;
      lines.text[i] = SettingLine(key, block.lines[k]);
      seen[k] = true;
    }
    if (key == "MAKEDATE") lines.text[i] = SettingLine(key, block.makeDate);
    if (key == "VERSION") lines.text[i] = SettingLine(key, version);
    // The place for added lines is only noted here. Inserting inside the loop would shift the
    // lines and make end stale.
    if (key == "PASSWORD" || key == "CSVCOLNAME") last = i;
  }
  // at moves on with each insertion, so added lines stand in the order KWORD, QWORD, TWORD.
  // Counting starts at 1: a PASSWORD line is replaced but not added.
  int at = last + 1;
  for (int k = 1; k < 4; ++k)
    if (!seen[k]) lines.Insert(at++, SettingLine(keys[k], block.lines[k]));
  return true;
}

}  // namespace qm::session
