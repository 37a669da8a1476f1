/*
 * Checks the compound file writer and reader against each other, against olefile, and against
 * images damaged on purpose. SampleStreams supplies paths and contents, Write turns them into a
 * file image held in a string, and CompoundFileReader parses that image again. The red-black test
 * takes colours from the raw directory bytes and walks the sibling trees with CheckTree and Less.
 * The damage tests overwrite known offsets in a copy of a good image and expect a SheetCryptoError
 * of kind Corrupt.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "crypto_support.h"
#include "platform/spreadsheet/crypto/CompoundFile.h"
#include "platform/spreadsheet/crypto/SheetCrypto.h"

using namespace qm::sheetcrypto;
using namespace qm::sheetcrypto::detail;
using namespace cryptotest;

namespace {

constexpr uint32_t kNoStream = 0xFFFFFFFF;

// The i / 251 term keeps neighbouring sectors from looking alike: i * 7 alone repeats after 256
// bytes, so swapped 512-byte sectors would go unnoticed. With seed 1, byte 0 is 13 and byte 512 is
// 3584 + 13 + 2, or 15 in the low eight bits.
std::string Bytes(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed * 13 + i / 251) & 0xFF);
  return s;
}

std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }  // ASCII names only

struct Stored {
  std::vector<std::u16string> path;
  std::string data;
};

// Sizes around the mini-stream cutoff and the sector size, nested storages, enough
// siblings for a tree of several levels, and one stream large enough to need the DIFAT.
std::vector<Stored> SampleStreams(bool withHuge) {
  std::vector<Stored> s = {
      {{u"Empty"}, ""},
      {{u"One"}, Bytes(1, 1)},
      {{u"Mini63"}, Bytes(63, 2)},
      {{u"Mini64"}, Bytes(64, 3)},
      {{u"Below"}, Bytes(4095, 4)},
      {{u"Cutoff"}, Bytes(4096, 5)},
      {{u"Above"}, Bytes(4097, 6)},
      {{u"Storage", u"Nested", u"Deep"}, Bytes(100, 7)},
      {{u"Storage", u"Big"}, Bytes(20000, 8)},
      {{u"\x0006Primary"}, Bytes(200, 9)},
  };
  // Names are 4 to 7 characters long, so creation order is not directory order: i = 1 gives SibxB
  // and i = 4 gives SibE, which sorts first because it is shorter. With Big and Nested, Storage
  // has 16 children, one more than four tree levels can hold.
  for (int i = 0; i < 14; ++i) {
    std::u16string name = u"Sib";
    name.append(static_cast<size_t>(i % 4), u'x');
    name += static_cast<char16_t>(u'A' + i);
    s.push_back({{u"Storage", name}, Bytes(10 + i, 10 + i)});
  }
  if (withHuge) s.push_back({{u"Huge"}, Bytes(7500000, 99)});  // 120 FAT sectors: 109 + DIFAT
  return s;
}

std::string Write(const std::vector<Stored>& streams) {
  std::vector<CompoundStream> in;
  for (const Stored& s : streams) in.push_back({s.path, s.data});
  return WriteCompoundFile(in);
}

// Directory order: the shorter name first, then UTF-16 units with a-z raised to upper case, so Big
// < SibA < Nested. Equal names give false both ways, which lets the strict check on neighbours
// catch duplicates too.
bool Less(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? char16_t(a[i] - 32) : a[i];
    char16_t y = b[i] >= u'a' && b[i] <= u'z' ? char16_t(b[i] - 32) : b[i];
    if (x != y) return x < y;
  }
  return false;
}

// Checks the sibling tree under node: search order, red-black colours. Returns the black
// height; appends the names in order.
int CheckTree(const std::vector<uint8_t>& colours, const CompoundFileReader& cf, uint32_t node,
              std::vector<std::u16string>& inOrder) {
  // An empty link counts as a black leaf of height 1, and it has to be caught before node is used
  // as an index.
  if (node == kNoStream) return 1;
  const auto& e = cf.Entries()[node];
  const bool red = colours[node] == 0;
  for (uint32_t c : {e.left, e.right}) {
    if (red && c != kNoStream) {
      EXPECT_NE(colours[c], 0) << "red child of a red node";
    }
  }
  const int l = CheckTree(colours, cf, e.left, inOrder);
  inOrder.push_back(e.name);
  const int r = CheckTree(colours, cf, e.right, inOrder);
  EXPECT_EQ(l, r) << "black heights differ under " << Utf8(e.name);
  return l + (red ? 0 : 1);
}

}  // namespace

TEST(CompoundFile, StreamsReadBackThroughOurReaderAndOlefile) {
  const std::vector<Stored> streams = SampleStreams(true);
  const std::string file = Write(streams);
  ASSERT_EQ(file.size() % 512, 0u);

  const CompoundFileReader cf(file);
  for (const Stored& s : streams) {
    SCOPED_TRACE(Utf8(s.path.back()));
    ASSERT_TRUE(cf.Has(s.path));
    EXPECT_EQ(cf.Read(s.path), s.data);
  }
  std::vector<std::u16string> upper = {u"STORAGE", u"nested", u"DEEP"};  // names ignore case
  EXPECT_TRUE(cf.Has(upper));
  EXPECT_FALSE(cf.Has({u"Storage"}));  // a storage, not a stream
  EXPECT_FALSE(cf.Has({u"Missing"}));

  // olefile in its strict mode: every stream by path, with its bytes.
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/f.cfb", file);
  // Control character 6 becomes ^ and path parts are joined with _, so Storage/Big lands in
  // s_Storage_Big. An uncaught olefile error ends the script with a non-zero status.
  WriteFile(dir + "/dump.py",
            "import sys, olefile\n"
            "o = olefile.OleFileIO(sys.argv[1] + '/f.cfb', raise_defects=olefile.DEFECT_INCORRECT)\n"
            "for p in o.listdir(streams=True, storages=False):\n"
            "    name = '_'.join(x.replace('\\x06', '^') for x in p)\n"
            "    open(sys.argv[1] + '/s_' + name, 'wb').write(o.openstream(p).read())\n"
            "    print(name)\n");
  const RunResult r = RunCommand(std::string(Python()) + " " + dir + "/dump.py " + dir);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const Stored& s : streams) {
    std::string name;
    for (const std::u16string& part : s.path) {
      if (!name.empty()) name += "_";
      for (char16_t c : part) name += c == 6 ? '^' : static_cast<char>(c);
    }
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(dir + "/s_" + name), s.data);
  }
  std::filesystem::remove_all(dir);
}

TEST(CompoundFile, DirectoryIsARedBlackSearchTreeByLengthThenUpperCaseName) {
  const std::string file = Write(SampleStreams(false));
  const CompoundFileReader cf(file);
  // Colours are not part of the reader's entries: take them from the directory bytes.
  const uint32_t dirSector = static_cast<uint8_t>(file[0x30]) | static_cast<uint8_t>(file[0x31]) << 8;
  std::vector<uint8_t> colours;  // the directory of this small file is one run of sectors
  for (size_t i = 0; i < cf.Entries().size(); ++i)
    colours.push_back(static_cast<uint8_t>(file[(dirSector + 1) * 512 + 128 * i + 0x43]));
  for (uint32_t storage = 0; storage < cf.Entries().size(); ++storage) {
    const auto& e = cf.Entries()[storage];
    if (e.type != 1 && e.type != 5) continue;
    SCOPED_TRACE(Utf8(e.name));
    if (e.child != kNoStream) {
      EXPECT_EQ(colours[e.child], 1) << "red tree root";
    }
    std::vector<std::u16string> inOrder;
    CheckTree(colours, cf, e.child, inOrder);
    EXPECT_EQ(inOrder.size(), cf.Children(storage).size());
    for (size_t i = 1; i < inOrder.size(); ++i)
      EXPECT_TRUE(Less(inOrder[i - 1], inOrder[i])) << Utf8(inOrder[i - 1]) << " before " << Utf8(inOrder[i]);
  }
}

// Damaged and hostile files are refused as corrupt: no crash, no endless loop, no huge
// allocation.
TEST(CompoundFile, RefusesDamagedStructures) {
  const std::vector<Stored> streams = SampleStreams(false);
  const std::string good = Write(streams);
  const CompoundFileReader cf(good);
  auto entryIndex = [&](const std::u16string& name) {
    for (size_t i = 0; i < cf.Entries().size(); ++i)
      if (cf.Entries()[i].name == name) return i;
    ADD_FAILURE() << "no entry " << Utf8(name);
    return size_t(0);
  };
  auto le32 = [](std::string& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
  };
  auto rd32 = [&](size_t at) {
    return uint32_t(uint8_t(good[at])) | uint32_t(uint8_t(good[at + 1])) << 8 | uint32_t(uint8_t(good[at + 2])) << 16 |
           uint32_t(uint8_t(good[at + 3])) << 24;
  };
  const uint32_t dirSector = rd32(0x30), miniFatSector = rd32(0x3C);
  auto entryAt = [&](size_t i) { return (dirSector + 1) * 512 + 128 * i; };
  // The small sample needs about 77 sectors, so one FAT sector with its 128 entries covers it and
  // this offset holds for the sectors used here.
  auto fatAt = [](uint32_t sector) { return 512 + 4 * size_t(sector); };  // FAT sector 0 is file sector 0
  // Above has 4097 bytes and takes nine sectors, so bigStart + 3 lies inside its chain when the
  // sectors follow one another. Below has 4095 bytes, under the cutoff, so its start counts
  // 64-byte mini sectors and its links are in the mini FAT.
  const uint32_t bigStart = cf.Entries()[entryIndex(u"Above")].start;
  const uint32_t miniStart = cf.Entries()[entryIndex(u"Below")].start;

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"truncated header", [](std::string& f) { f.resize(300); }},
      {"file cut inside the FAT", [](std::string& f) { f.resize(512 + 300); }},
      {"version 2", [&](std::string& f) { f[0x1A] = 2; }},
      {"FAT sector outside the file", [&](std::string& f) { le32(f, 0x4C, 0x00FFFFFF); }},
      {"more FAT sectors than the file has", [&](std::string& f) { le32(f, 0x2C, 0x7FFFFFFF); }},
      {"directory chain loops", [&](std::string& f) { le32(f, fatAt(dirSector), dirSector); }},
      {"stream chain loops", [&](std::string& f) { le32(f, fatAt(bigStart), bigStart); }},
      {"stream chain leaves the file", [&](std::string& f) { le32(f, fatAt(bigStart + 3), 0x00FFFFFF); }},
      {"stream chain ends early", [&](std::string& f) { le32(f, fatAt(bigStart + 3), 0xFFFFFFFE); }},
      {"mini chain loops", [&](std::string& f) { le32(f, (miniFatSector + 1) * 512 + 4 * miniStart, miniStart); }},
      {"stream size beyond the file", [&](std::string& f) { le32(f, entryAt(entryIndex(u"Above")) + 0x78, 0x7FFFFFF0); }},
      {"sibling links to itself", [&](std::string& f) {
         // 0x44 is the left sibling link; pointing it at the entry itself would keep an unguarded
         // walk of the tree going for ever.
         const size_t i = entryIndex(u"Above");
         le32(f, entryAt(i) + 0x44, static_cast<uint32_t>(i));
       }},
      {"child index outside the directory", [&](std::string& f) { le32(f, entryAt(0) + 0x4C, 5000); }},
      {"name longer than 32 characters", [&](std::string& f) { f[entryAt(entryIndex(u"Above")) + 0x40] = 66; }},
      {"no root entry", [&](std::string& f) { f[entryAt(0) + 0x42] = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    c.damage(bad);
    try {
      const CompoundFileReader r(bad);
      // Some damage concerns a single chain, so each stream is read; the constructor or a Read may
      // be the one to throw. An exception of another type is not caught here and fails the test.
      for (const Stored& s : streams) r.Read(s.path);
      ADD_FAILURE() << "damage not noticed";
    } catch (const SheetCryptoError& e) {
      EXPECT_EQ(e.kind, SheetCryptoError::Corrupt) << e.what();
    }
  }
}

// A FAT of more than 109 sectors lists the rest in DIFAT sectors; a looping DIFAT chain
// is refused.
TEST(CompoundFile, RefusesALoopingDifatChain) {
  // 7500000 bytes fill 14649 sectors, which takes at least 115 FAT sectors at 128 entries each,
  // more than the 109 the header can list.
  const std::string good = Write({{{u"Huge"}, Bytes(7500000, 1)}});
  std::string bad = good;
  const uint32_t firstDifat = uint32_t(uint8_t(bad[0x44])) | uint32_t(uint8_t(bad[0x45])) << 8;
  ASSERT_NE(firstDifat, 0xFFFEu);
  // A DIFAT sector holds 127 FAT sector numbers and, in its last four bytes at 508, the number of
  // the next DIFAT sector. The loop below makes it name itself.
  const size_t next = (firstDifat + 1) * 512 + 508;
  for (int i = 0; i < 4; ++i) bad[next + i] = static_cast<char>(firstDifat >> (8 * i));
  // The header and one DIFAT sector list 109 + 127 = 236 FAT sectors, so a count of 1024 makes the
  // reader ask for the next one. The file has over 14000 sectors, so the count alone does not
  // exceed its size.
  bad[0x2C] = static_cast<char>(0x00);  // 1024 FAT sectors: past the first DIFAT sector
  bad[0x2D] = static_cast<char>(0x04);
  try {
    CompoundFileReader r(bad);
    ADD_FAILURE() << "loop not noticed";
  } catch (const SheetCryptoError& e) {
    EXPECT_EQ(e.kind, SheetCryptoError::Corrupt);
    // The text must name the DIFAT, or another Corrupt check could satisfy the test.
    EXPECT_NE(std::string(e.what()).find("DIFAT"), std::string::npos) << e.what();
  }
}
