// Reading text files that may be UTF-8: converted to CP932 with the changed characters
// counted; everything else taken as CP932 unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/TextFileEncoding.h"

using qm::rtl::TextFileReading;
using qm::rtl::TextFileToCp932;

// Each case runs twice, once on the bytes in memory and once through a file, and both ways must
// give the same text and the same report.
TEST(TextFileEncoding, Utf8IsConvertedAndCp932Kept) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string cp932;
    // True for valid UTF-8 beyond ASCII, or for a leading mark whatever follows it; plain ASCII
    // reports false.
    bool utf8;
    // Counts characters, not bytes: the four bytes of U+1F600 become one "?" and add 1. The wave
    // dash counts as well, although it gets a CP932 code, because it does not come back as itself.
    size_t changed;
    int firstChangedLine;
  } cases[] = {
      {"ASCII only", "select 1;\n", "select 1;\n", false, 0, 0},
      {"CP932 with a quote after a double-byte character", "select '\x83\x5C';\n", "select '\x83\x5C';\n", false, 0,
       0},
      {"CP932 half-width katakana (not valid UTF-8)", "\xB1\xB2\xB3", "\xB1\xB2\xB3", false, 0, 0},
      {"UTF-8 without a mark", "select '表';\n", "select '\x95\x5C';\n", true, 0, 0},
      {"UTF-8 with a mark, ASCII only", "\xEF\xBB\xBFselect 1;", "select 1;", true, 0, 0},
      {"a mark alone", "\xEF\xBB\xBF", "", true, 0, 0},
      // U+00A6 has no CP932 code; U+301C WAVE DASH comes back as U+FF5E; U+1F600 is outside the BMP.
      {"characters CP932 cannot hold, counted by line", "a\r\nb\n\xC2\xA6\r\xE3\x80\x9C\xF0\x9F\x98\x80",
       "a\r\nb\n?\r\x81\x60?", true, 3, 3},
      {"malformed bytes after a mark count too", "\xEF\xBB\xBFx\xFFy", "x?y", true, 1, 1},
      {"an overlong form is no UTF-8", "\xC0\xAF", "\xC0\xAF", false, 0, 0},
      {"a surrogate is no UTF-8", "\xED\xA0\x80", "\xED\xA0\x80", false, 0, 0},
      {"nothing", "", "", false, 0, 0},
      {"a long ASCII run before UTF-8", std::string(100000, 'x') + "\xE8\xA1\xA8", std::string(100000, 'x') + "\x95\x5C",
       true, 0, 0},
      {"a long ASCII run before CP932", std::string(100000, 'x') + "\x95\x5C", std::string(100000, 'x') + "\x95\x5C",
       false, 0, 0},
  };
  // A writable array, because mkdtemp replaces the X's in place.
  char dir[] = "/tmp/qm_text_file_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/t.sql";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextFileReading r;
    EXPECT_EQ(TextFileToCp932(c.bytes, &r), c.cp932);
    EXPECT_EQ(r.utf8, c.utf8);
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(r.firstChangedLine, c.firstChangedLine);
    // The same bytes read from a file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    // The temporary stream above ends with its statement, so the bytes are flushed and the file
    // closed before it is read.
    TextFileReading f;
    // A stale count, which the read must overwrite even where 0 is expected.
    f.changed = 99;
    EXPECT_EQ(qm::rtl::ReadTextFileAsCp932(path, &f), c.cp932);
    EXPECT_EQ(f.utf8, c.utf8);
    EXPECT_EQ(f.changed, c.changed);
    EXPECT_EQ(f.firstChangedLine, c.firstChangedLine);
  }
  // The file goes first, since rmdir removes only an empty directory.
  std::remove(path.c_str());
  rmdir(dir);
}
