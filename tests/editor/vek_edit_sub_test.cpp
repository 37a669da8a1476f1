/*
 * Checks the byte-level helpers behind the edit control: telling lead from trail bytes in CP932
 * text, finding the line break style of a file, and recognising and trimming line terminators. The
 * tests are tables of raw bytes with expected answers. Those for DetectLineBreak go through real
 * files, which WriteTemp puts in one shared temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FakeMetrics.h"
#include "editor/VekEditSub.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A fresh folder of this run's own, removed at exit.
struct TempDir {
  // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer that ends
  // in them.
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qm_vek_sub_XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  // Created on the first call and shared by later ones; a repeated name overwrites the earlier
  // file.
  static TempDir dir;
  auto path = (dir.path / name).string();
  // The unnamed stream closes at the end of this statement, so the file is complete before its
  // path is returned. Binary mode keeps CR and LF as given.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace

TEST(CharByteType, ReadsLeadByteRunsAsPairs) {
  // Positions count from 1; 0 and size + 1 lie outside and give 0. Inside, 1 is a lead byte, 2 a
  // trail byte and 0 a single byte. Pairing starts at the front of a run, so three 0x81 bytes read
  // 1, 2, 1.
  struct Case {
    AnsiString text;
    std::vector<int> expected;  // positions 0 .. size + 1
    bool singleByte;
  } cases[] = {
      {Bytes({0x82, 0xA0, 0x82, 0xA2}), {0, 1, 2, 1, 2, 0}, false},  // あい
      {Bytes({0x82, 0xA0, 0x82, 0xA2}), {0, 0, 0, 0, 0, 0}, true},
      {Bytes({0x81, 0x81, 0x81, 0x81}), {0, 1, 2, 1, 2, 0}, false},  // ＝＝: trail bytes are lead values
      {Bytes({'a', 0xB1}), {0, 0, 0, 0}, false},                     // a, half-width katakana ｱ
      {Bytes({0x81, 0x81, 0x81}), {0, 1, 2, 1, 0}, false},           // run of three lead values
      {Bytes({'x', 0x95, 0x5C, 'y'}), {0, 0, 1, 2, 0, 0}, false},    // x 表 y: 0x5C is a trail byte here
  };
  for (const Case& c : cases) {
    for (size_t pos = 0; pos < c.expected.size(); ++pos) {
      SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << " pos " << pos);
      EXPECT_EQ(c.expected[pos], CharByteType(c.text, static_cast<int>(pos), c.singleByte));
    }
  }
}

TEST(DetectLineBreak, FirstBreakOfTheFileDecides) {
  // Result 0 is CR LF, 1 CR, 2 LF and 4 a file with no bytes but NUL; text without a break also
  // gives 1. In the straddling cases CR is the last byte of a 1024 or 16384 byte block and LF the
  // first of the next.
  struct Case {
    const char* name;
    std::string bytes;
    int expected;
  } cases[] = {
      {"crlf", "a\r\nb", 0},
      {"cr", "a\rb", 1},
      {"lf", "a\nb", 2},
      {"lf_first", "a\n\r\n", 2},
      {"none", "abc", 1},
      {"empty", "", 4},
      {"only_nul", std::string(3, '\0'), 4},
      {"long_first_line", std::string(2000, 'x') + "\r\n", 0},
      {"crlf_straddles_1024", std::string(1023, 'x') + "\r\n", 0},
      {"crlf_straddles_block", std::string(16383, 'x') + "\r\nz", 0},
      {"cr_at_end", "abc\r", 1},
      {"nul_between_cr_lf", std::string("a\r\0\nb", 5), 0},
      {"nul_before_lf", std::string("a\0\nb", 4), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, DetectLineBreak(WriteTemp(c.name, c.bytes)));
  }
}

TEST(DetectLineBreak, MissingFileRaisesInOutError) {
  EXPECT_THROW(DetectLineBreak("/nonexistent/dir/file.sql"), EInOutError);
}

TEST(LineTerminator, OnlyCrLfOrNulNulIsATerminator) {
  // Without a terminator the line comes back unchanged. With one, exactly its last two bytes go.
  struct Case {
    std::string line;
    bool has;
    std::string trimmed;
  } cases[] = {
      {"abc\r\n", true, "abc"},
      {std::string("abc\0\0", 5), true, "abc"},
      {"abc", false, "abc"},
      {"\r", false, "\r"},
      {"x\r\n", true, "x"},
      {"xy", false, "xy"},
      {std::string(2, '\0'), true, ""},
      {"ab\rc", false, "ab\rc"},                    // a lone CR inside is text
      {std::string("ab\0c", 4), false, std::string("ab\0c", 4)},
      {"ab\n\r", false, "ab\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(c.has, HasLineTerminator(c.line));
    EXPECT_EQ(c.trimmed, TrimLineTerminator(c.line));
  }
}
