/*
 * Tests the line store under the editor: splitting and joining text, growth, searching, comma
 * text, streams, files and bulk edits. Stored lines keep their terminator, CR LF within a text and
 * NUL NUL after its last line; a wrapped piece has none. Most tests fill a store and compare it
 * line by line through LinesOf. The block tests apply the same edits to the store and to a plain
 * vector, so the vector acts as the expected result. The file tests share a temporary directory
 * that is made and removed for each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>

#include "FakeMetrics.h"
#include "editor/VekEditSub.h"
#include "editor/VekStrings.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace {

const std::string NN(2, '\0');

// Returns the lines with their terminators, so comparisons see those bytes too.
std::vector<std::string> LinesOf(const TVekStrings& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.Count(); ++i) out.push_back(s.Get(i));
  return out;
}

class VekStringsFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qm_vek_strings_XXXXXX").string();
    // mkdtemp writes the unique name over the X characters, which is why tmpl is a modifiable
    // string.
    dir_ = mkdtemp(tmpl.data());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    auto p = (dir_ / name).string();
    // Binary mode keeps CR and LF as given. The unnamed stream closes at the end of the statement,
    // so the file is complete before its path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path dir_;
};

// Compares the class name as well as the message, since the catch alone would also accept derived
// classes. Other exception types pass through and fail the test.
void ExpectIndexError(const std::function<void()>& f) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(SJ("インデックスがリストの範囲を超えています"), e.Message);
    EXPECT_STREQ("Exception", e.ClassName());
  }
}

}  // namespace

TEST(VekStrings, EveryIndexOutsideTheListRaisesTheRangeError) {
  TVekStrings s;
  s.Add("a\r\n");
  s.Add("b" + NN);
  ExpectIndexError([&] { s.Get(-1); });
  ExpectIndexError([&] { s.Get(2); });
  ExpectIndexError([&] { s.Put(2, "x"); });
  ExpectIndexError([&] { s.Delete(2); });
  // With two lines, 2 is a valid place to insert and means append, as shown below; 3 is the first
  // one refused.
  ExpectIndexError([&] { s.Insert(3, "x"); });
  ExpectIndexError([&] { s.Insert(-1, "x"); });
  ExpectIndexError([&] { s.SetCapacity(0x8000000); });
  // Capacity may not fall below the number of lines held.
  ExpectIndexError([&] { s.SetCapacity(s.Count() - 1); });
  ExpectIndexError([&] { s.SetCount(-1); });
  ExpectIndexError([&] { s.SetCount(0x8000000); });
  EXPECT_EQ((std::vector<std::string>{"a\r\n", "b" + NN}), LinesOf(s));  // unchanged by the failures
  s.Insert(2, "c");
  EXPECT_EQ("c", s.Get(2));
  TVekStrings empty;
  // A store with no lines at all refuses to be saved with the same error, before any file matters.
  ExpectIndexError([&] { empty.SaveToFile("/tmp/never-written"); });
}

TEST(VekStrings, SetTextSplitsAfterEveryTerminatorAndGetTextJoins) {
  // Only the pairs CR LF and NUL NUL end a line; a single CR, LF or NUL is text. Empty input still
  // gives one empty line. Joining drops the terminator of the last line only, so "a\r\n" comes
  // back as "a".
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
    std::string joined;
  } cases[] = {
      {"crlf_then_eof", "a\r\nb" + NN, {"a\r\n", "b" + NN}, "a\r\nb"},
      {"empty", "", {""}, ""},
      {"lone_cr_is_text", "a\rb" + NN, {"a\rb" + NN}, "a\rb"},
      {"lone_lf_is_text", "a\nb" + NN, {"a\nb" + NN}, "a\nb"},
      {"single_nul_is_text", std::string("a\0b", 3) + NN, {std::string("a\0b", 3) + NN}, std::string("a\0b", 3)},
      {"only_eof", NN, {NN}, ""},
      {"ends_crlf", "a\r\n", {"a\r\n"}, "a"},
      {"no_terminator", "abc", {"abc"}, "abc"},  // nothing stripped that is not a terminator
      {"trailing_cr", "ab\r", {"ab\r"}, "ab\r"},
      {"japanese", Sj("日本\r\nｶﾅ") + NN, {Sj("日本\r\n"), Sj("ｶﾅ") + NN}, Sj("日本\r\nｶﾅ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVekStrings s;
    s.SetText(c.text);
    EXPECT_EQ(c.lines, LinesOf(s));
    EXPECT_EQ(c.joined, s.GetText());
    // SetText allocates exactly as many places as there are lines.
    EXPECT_EQ(s.Count(), s.Capacity());
  }
  EXPECT_EQ("", TVekStrings().GetText());
}

TEST(VekStrings, InsertTextLeavesIndexAtLastInsertedLine) {
  TVekStrings s;
  s.SetText("0\r\n1\r\n2\r\n3" + NN);
  int i = 3;
  s.InsertText(i, "x\r\ny\r\nz\r\n");
  EXPECT_EQ(5, i);
  EXPECT_EQ((std::vector<std::string>{"0\r\n", "1\r\n", "2\r\n", "x\r\n", "y\r\n", "z\r\n", "3" + NN}), LinesOf(s));
}

TEST(VekStrings, GrowsInSmallSteps) {
  TVekStrings s;
  s.Add("x");
  EXPECT_EQ(32, s.Capacity());
  for (int i = 1; i < 32; ++i) s.Add("x");
  EXPECT_EQ(32, s.Capacity());
  s.Add("x");
  EXPECT_EQ(64, s.Capacity());

  TVekStrings full;
  full.SetCount(4096);
  // Count and capacity are made equal so that the next Add has to grow the list. The step is 32 at
  // 4096 lines and 64 at 8192.
  full.SetCapacity(4096);
  full.Add("x");
  EXPECT_EQ(4096 + 32, full.Capacity());
  full.SetCapacity(full.Count());
  full.SetCount(8192);
  full.SetCapacity(8192);
  full.Insert(0, "x");
  EXPECT_EQ(8192 + 64, full.Capacity());

  TVekStrings five;
  five.SetText("1\r\n2\r\n3\r\n4\r\n5" + NN);
  EXPECT_EQ(5, five.Capacity());
  five.Add("6");
  // The exact capacity 5 left by SetText grows by a full step of 32.
  EXPECT_EQ(37, five.Capacity());
  five.Clear();
  EXPECT_EQ(0, five.Count());
  EXPECT_EQ(0, five.Capacity());
}

TEST(VekStrings, IndexOfMatchesWholeStoredLines) {
  TVekStrings s;
  s.SetText("a\r\nb\r\nb" + NN);
  EXPECT_EQ(1, s.IndexOf("b\r\n"));
  // The terminator is part of the comparison, so a bare "b" matches neither line.
  EXPECT_EQ(-1, s.IndexOf("b"));
  EXPECT_EQ(2, s.IndexOf("b" + NN));
}

TEST(VekStrings, AssignAndAssignToKeepTerminators) {
  TStringList src;
  src.Add("a\r\n");
  src.Add("b" + NN);
  TVekStrings s;
  s.Add("old");
  s.Assign(src);
  EXPECT_EQ((std::vector<std::string>{"a\r\n", "b" + NN}), LinesOf(s));
  TStringList dest;
  dest.Add("junk");
  // AssignTo replaces what the target held, so "junk" must be gone.
  s.AssignTo(dest);
  EXPECT_EQ(src.Items(), dest.Items());
}

TEST(VekStrings, CommaTextRoundTripsAndStaysInsideTheText) {
  const std::vector<std::vector<std::string>> cases = {
      {"a", "b c", "d,e"},
      {"say \"hi\"", "", "x"},
      {"line\r\n", "last" + NN},
      {Sj("表示"), Sj("全角　空白")},
  };
  for (const auto& lines : cases) {
    SCOPED_TRACE(testing::PrintToString(lines));
    TVekStrings s;
    for (const auto& l : lines) s.Add(l);
    TVekStrings back;
    back.SetCommaText(s.GetCommaText());
    EXPECT_EQ(lines, LinesOf(back));
  }
  TVekStrings s;
  s.Add("a b");
  s.Add("c");
  // Only an item that needs quotes gets them, here because of its blank.
  EXPECT_EQ("\"a b\",c", s.GetCommaText());
  // An unclosed quote ends at the end of the text.
  TVekStrings open;
  open.SetCommaText("x,\"unclosed");
  EXPECT_EQ((std::vector<std::string>{"x", "unclosed"}), LinesOf(open));
  // Outside quotes a control character such as CR separates items.
  open.SetCommaText("a\rb");
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), LinesOf(open));
}

TEST(VekStrings, StreamsCarryTheText) {
  TVekStrings s;
  s.SetText("a\r\nb" + NN);
  std::ostringstream out;
  s.SaveToStream(out);
  EXPECT_EQ("a\r\nb", out.str());
  std::istringstream in("x\r\ny" + NN);
  // The stream receives no terminator after the last line, but when read back NUL NUL is kept as
  // part of it.
  s.LoadFromStream(in);
  EXPECT_EQ((std::vector<std::string>{"x\r\n", "y" + NN}), LinesOf(s));
  std::istringstream none("");
  s.LoadFromStream(none);
  // An empty stream leaves no lines, unlike SetText with an empty string, which leaves one.
  EXPECT_EQ(0, s.Count());
}

TEST_F(VekStringsFiles, EachReaderEndsLinesInCrLfAndTheLastInNulNul) {
  // Puts the CR at offset 1023 and the LF at 1024.
  const std::string long1 = std::string(1023, 'x');
  // Longer than one 64 KiB read, so the line must be put together from several.
  const std::string longBlock = std::string(70000, 'y');
  // The first break in the file decides how all of it is read. After CR LF, a lone CR or LF is
  // text; after a lone CR, the LF of a later CR LF starts the next line. Every break is stored as
  // CR LF, and the last line gets NUL NUL even if it is empty. NUL bytes in the file are dropped
  // before breaks are matched, so CR NUL LF still ends a line.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"crlf", "a\r\nb\r\n", {"a\r\n", "b\r\n", NN}},
      {"crlf_no_final_break", "a\r\nb", {"a\r\n", "b" + NN}},
      {"lf", "a\nb", {"a\r\n", "b" + NN}},
      {"lf_final_break", "a\nb\n", {"a\r\n", "b\r\n", NN}},
      {"cr", "a\rb\r", {"a\r\n", "b\r\n", NN}},
      {"cr_lf_begins_next_line", "a\rb\r\nc", {"a\r\n", "b\r\n", "\nc" + NN}},
      {"empty", "", {NN}},
      {"no_break", "abc", {"abc" + NN}},
      {"crlf_straddles_1024", long1 + "\r\nz", {long1 + "\r\n", "z" + NN}},
      // The reader takes the file 64 KiB at a time: breaks at and across that edge.
      {"crlf_straddles_64k", std::string(65535, 'x') + "\r\nz", {std::string(65535, 'x') + "\r\n", "z" + NN}},
      {"crlf_ends_at_64k", "a\r\n" + std::string(65530, 'x') + "\r\nz",
       {"a\r\n", std::string(65530, 'x') + "\r\n", "z" + NN}},
      {"lone_cr_at_64k", "a\r\n" + std::string(65531, 'x') + "\rz\r\n",
       {"a\r\n", std::string(65531, 'x') + "\rz\r\n", NN}},
      {"lf_at_64k", std::string(65535, 'x') + "\nz", {std::string(65535, 'x') + "\r\n", "z" + NN}},
      {"nul_before_break", std::string("a\0\r\nb\0\r\n", 9), {"a\r\n", "b\r\n", NN}},
      {"crlf_lone_cr_is_text", "a\r\nb\rc\r\n", {"a\r\n", "b\rc\r\n", NN}},
      {"crlf_lone_lf_is_text", "a\r\nb\nc", {"a\r\n", "b\nc" + NN}},
      {"nul_dropped_crlf", std::string("a\0b\r\0\nc\0", 8), {"ab\r\n", "c" + NN}},
      {"nul_dropped_lf", std::string("\0a\nb\0", 5), {"a\r\n", "b" + NN}},
      {"line_spans_blocks", longBlock + "\r\n" + longBlock, {longBlock + "\r\n", longBlock + NN}},
      {"cr_at_end_of_crlf_file", "a\r\nb\r", {"a\r\n", "b\r" + NN}},
      {"japanese_lf", Sj("選択\nｶﾀｶﾅ\n"), {Sj("選択\r\n"), Sj("ｶﾀｶﾅ\r\n"), NN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Write(c.name, c.bytes);
    TVekStrings s;
    // Must be gone after loading, which replaces the contents.
    s.Add("previous");
    s.LoadFromFile(path);
    EXPECT_EQ(c.lines, LinesOf(s));
    // The empty file is left out because its capacity is not fixed by this test.
    if (!c.bytes.empty()) {
      EXPECT_EQ(s.Count(), s.Capacity());  // trimmed after reading
    }
    EXPECT_EQ(c.bytes, Read(path));  // the file itself is never changed
  }
}

TEST_F(VekStringsFiles, LoadingAMissingFileRaisesInOutError) {
  TVekStrings s;
  EXPECT_THROW(s.LoadFromFile((dir_ / "missing.sql").string()), EInOutError);
}

TEST_F(VekStringsFiles, SaveWritesTheTextStrippingOnlyARealTerminator) {
  // One terminator is removed, from the last line only. Lines "a\r\n" and "b\r\n" therefore lose
  // the final break in the file, while a closing NUL NUL line keeps the break before it.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string file;
  } cases[] = {
      {"two_lines", {"a\r\n", "b" + NN}, "a\r\nb"},
      {"only_eof", {NN}, ""},
      {"unterminated_last", {"a\r\n", "bc"}, "a\r\nbc"},
      {"crlf_last", {"a\r\n", "b\r\n"}, "a\r\nb"},
      {"empty_line_then_eof", {"a\r\n", "\r\n", NN}, "a\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVekStrings s;
    for (const auto& l : c.lines) s.Add(l);
    std::string path = (dir_ / c.name).string();
    s.SaveToFile(path);
    EXPECT_EQ(c.file, Read(path));
    EXPECT_EQ(s.GetText(), Read(path));
  }
  TVekStrings s;
  // The store needs a line here, or saving would fail with the index error before the path is
  // tried.
  s.Add(NN);
  EXPECT_THROW(s.SaveToFile((dir_ / "no/such/dir/x").string()), EInOutError);
}

TEST_F(VekStringsFiles, LoadThenSaveKeepsAFileOfCrLfLines) {
  const std::string text = Sj("SELECT *\r\n  FROM 表\r\n WHERE a = 'ｱ'\r\n");
  std::string in = Write("in.sql", text);
  TVekStrings s;
  s.LoadFromFile(in);
  std::string out = (dir_ / "out.sql").string();
  s.SaveToFile(out);
  // The final break survives because loading adds a NUL NUL line after it, and saving strips only
  // that.
  EXPECT_EQ(text, Read(out));
}

TEST(VekStringsBlocks, RandomEditsAcrossManyBlocksMatchAPlainVector) {
  // Enough lines for many storage blocks, long lines among them, edits everywhere.
  std::mt19937 rng(7);
  // Makes a run of one letter, 0 to n - 1 bytes long. Two of three lines on average end in CR LF;
  // the rest end in "z" and act as wrapped pieces.
  auto line = [&](int n) {
    std::string s(static_cast<size_t>(rng() % static_cast<unsigned>(n)), 'a' + static_cast<char>(rng() % 26));
    return rng() % 3 ? s + "\r\n" : s + "z";  // wrapped pieces have no terminator
  };
  // Counts the slow way how many of the first i lines have a terminator, to check the store's own
  // count.
  auto terminatedBefore = [](const std::vector<std::string>& ref, int i) {
    return static_cast<int>(std::count_if(ref.begin(), ref.begin() + i, [](const std::string& l) {
      return HasLineTerminator(l);
    }));
  };
  TVekStrings s;
  std::vector<std::string> ref;
  for (int i = 0; i < 5000; ++i) {
    // Every hundredth line may be up to 2999 bytes, so blocks hold very different numbers of
    // lines.
    ref.push_back(line(i % 100 == 0 ? 3000 : 60));
    s.Add(ref.back());
  }
  for (int step = 0; step < 6000; ++step) {
    const int n = static_cast<int>(ref.size());
    const int i = static_cast<int>(rng() % static_cast<unsigned>(n));
    switch (rng() % 5) {
      case 0:
        // Now and then a short line is replaced by one of up to 39999 bytes, and the block holding
        // it must cope.
        ref[static_cast<size_t>(i)] = line(step % 50 == 0 ? 40000 : 80);
        s.Put(i, ref[static_cast<size_t>(i)]);
        break;
      case 1: {
        const std::string l = line(80);
        ref.insert(ref.begin() + i, l);
        s.Insert(i, l);
        break;
      }
      case 2:
        // The last remaining line is never deleted, as the random index and ref.back() need at
        // least one.
        if (n > 1) {
          ref.erase(ref.begin() + i);
          s.Delete(i);
        }
        break;
      case 3: {
        // Now and then a range over several blocks, put back as one text.
        const bool large = step % 500 == 0;
        // At most n - i - 1 lines go, so the last line always stays. Usually that is 0 to 3 lines;
        // every 500th step allows up to 1499.
        const int count = std::min(n - i - 1, static_cast<int>(rng() % (large ? 1500u : 4u)));
        if (count > 0) {
          ref.erase(ref.begin() + i, ref.begin() + i + count);
          s.DeleteRange(i, count);
        }
        if (large) {
          std::string text;
          std::vector<std::string> added;
          for (int k = 0; k < 1500; ++k) added.push_back(std::string(rng() % 90, 'q') + "\r\n"), text += added.back();
          ref.insert(ref.begin() + i, added.begin(), added.end());
          int at = i;
          s.InsertText(at, text);
          // InsertText leaves the index on the last of the 1500 new lines.
          ASSERT_EQ(i + 1499, at);
        }
        break;
      }
      default:
        // A line put back from another line of the store.
        const int j = static_cast<int>(rng() % static_cast<unsigned>(n));
        ref[static_cast<size_t>(i)] = ref[static_cast<size_t>(j)];
        // The result of View goes straight into Put, so Put must still read line j correctly while
        // it changes the same store; i and j may even be equal.
        s.Put(i, s.View(j));
        break;
    }
    ASSERT_EQ(static_cast<int>(ref.size()), s.Count()) << "step " << step;
    const int probe = static_cast<int>(rng() % ref.size());
    ASSERT_EQ(ref[static_cast<size_t>(probe)], s.Get(probe)) << "step " << step;
    // The count over the plain vector is slow, so it runs only on every fiftieth step.
    if (step % 50 == 0) {
      const int before = terminatedBefore(ref, probe);
      ASSERT_EQ(before, s.TerminatedBefore(probe)) << "step " << step;
      // The line after the n-th terminated one starts the next logical line.
      int t = 0, seen = 0;
      while (t < static_cast<int>(ref.size()) && (seen += HasLineTerminator(ref[static_cast<size_t>(t)])) <= before) ++t;
      // The loop stops at terminated line number before + 1, and the answer is the line after it,
      // held to the last line. For "a\r\n", "bz", "c\r\n", "dz" and probe 1, before is 1, t stops
      // at 2 and 3 is expected.
      const int expected = std::min(t + 1, static_cast<int>(ref.size()) - 1);
      ASSERT_EQ(expected, s.LineAfterTerminated(before + 1))
          << "step " << step;
    }
  }
  std::string joined;
  for (const std::string& l : ref) joined += l;
  // GetText leaves out the last terminator, but the last line may be a piece without one.
  if (HasLineTerminator(ref.back())) joined.resize(joined.size() - 2);
  EXPECT_EQ(joined, s.GetText());
  for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(ref[i], s.Get(static_cast<int>(i))) << i;
  // A large text inserted in the middle keeps the lines around it.
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "n" + std::to_string(i) + "\r\n";
  int at = 100;
  s.InsertText(at, many);
  EXPECT_EQ(100 + 3000 - 1, at);
  EXPECT_EQ(ref[100], s.Get(3100));
  EXPECT_EQ("n2999\r\n", s.Get(3099));
  EXPECT_EQ(ref[99], s.Get(99));
}

TEST(VekStringsBlocks, CutLinesMatchesCuttingEachLineAndTheStoreStaysEditable) {
  // Many blocks; a run of very long lines grows one block to several times its size.
  std::mt19937 rng(11);
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) {
    // Forty lines of 3000 bytes in a row fall into about sixty pieces each, while the lines around
    // them give three at most.
    const size_t n = (i >= 7000 && i < 7040) ? 3000 : rng() % 120;
    std::string l(n, static_cast<char>('a' + rng() % 26));
    lines.push_back(rng() % 4 ? l + "\r\n" : l);
  }
  // Makes sure the whole text ends in NUL NUL, whatever the random line ended in; GetText is later
  // compared without these two bytes.
  lines.back() += NN;
  TVekStrings s;
  std::string text;
  for (const std::string& l : lines) s.Add(l), text += l;
  // Pieces of 50 bytes; the last keeps the rest and the terminator.
  std::vector<std::string> ref;
  for (const std::string& l : lines) {
    // The limit is 52, 50 bytes of text and a terminator, so the two terminator bytes are never
    // parted. A line of 120 bytes becomes 50, 50 and 20; one of 52 stays whole.
    size_t at = 0;
    while (l.size() - at > 52) ref.push_back(l.substr(at, 50)), at += 50;
    ref.push_back(l.substr(at));
  }
  // The callback gets one line and appends the lengths of its pieces in order; they add up to the
  // length of the line.
  s.CutLines([](std::string_view l, std::vector<uint32_t>& lengths) {
    size_t rest = l.size();
    while (rest > 52) lengths.push_back(50), rest -= 50;
    lengths.push_back(static_cast<uint32_t>(rest));
  });
  ASSERT_EQ(ref, LinesOf(s));
  EXPECT_EQ(s.Count(), s.Capacity());
  // Cutting moves line boundaries but no bytes, so the joined text is the same as before.
  EXPECT_EQ(text.substr(0, text.size() - 2), s.GetText());
  // These are indexes into the cut pieces, not the numbers of the original lines.
  for (int probe : {0, 1, 6999, 7000, 7020, 9000, static_cast<int>(ref.size()) - 1}) {
    const int before = static_cast<int>(
        std::count_if(ref.begin(), ref.begin() + probe, [](const std::string& l) { return HasLineTerminator(l); }));
    EXPECT_EQ(before, s.TerminatedBefore(probe)) << probe;
  }
  // Edits in the grown blocks and elsewhere.
  for (int step = 0; step < 3000; ++step) {
    const int i = static_cast<int>(rng() % ref.size());
    const std::string l(rng() % 60, 'q');
    // Inserts, replacements and deletions take turns, so the list keeps about the same size.
    switch (step % 3) {
      case 0: ref.insert(ref.begin() + i, l), s.Insert(i, l); break;
      case 1: ref[static_cast<size_t>(i)] = l, s.Put(i, l); break;
      default: ref.erase(ref.begin() + i), s.Delete(i); break;
    }
  }
  ASSERT_EQ(ref, LinesOf(s));
  // Nothing to cut leaves the store as it is.
  s.CutLines([](std::string_view l, std::vector<uint32_t>& lengths) { lengths.push_back(static_cast<uint32_t>(l.size())); });
  EXPECT_EQ(ref, LinesOf(s));
}
