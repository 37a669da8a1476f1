/*
 * Builds a compound file in memory from a list of named streams, and reads streams back out of
 * such a file. The writer turns paths into a tree of nodes, works out the size of each region,
 * numbers the sectors, and only then allocates and fills the output, as each stage needs the
 * numbers from the one before. The reader parses in its constructor: first the FAT, then the
 * directory, then the mini FAT and mini stream, since each is reached through the earlier ones.
 * Lookups then walk the directory by name, and stream bytes are gathered by following sector
 * chains. Both sides share the name comparison and the 4096-byte cutoff.
 */
#include "platform/spreadsheet/crypto/CompoundFile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/spreadsheet/crypto/CryptoPrimitives.h"
#include "platform/spreadsheet/crypto/SheetCrypto.h"

namespace qm::sheetcrypto::detail {

namespace {

// The values from kDifSect up are markers, not sector numbers. Both sides keep the sector count
// below kMaxRegSect, so a marker can't be mistaken for a real sector.
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kMiniSectorSize = 64;
// The header's FAT sector list starts at 0x4C and fills the rest of the 512 bytes: 76 + 109 * 4 =
// 512.
constexpr size_t kHeaderDifat = 109;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum : uint8_t { kStorage = 1, kStream = 2, kRoot = 5 };
enum : uint8_t { kRed = 0, kBlack = 1 };

// The reader reports damage in the file through this exception, while the writer throws
// std::invalid_argument or std::length_error for input it can't store.
[[noreturn]] void Corrupt(const std::string& what) {
  throw SheetCryptoError(SheetCryptoError::Corrupt, "damaged compound file: " + what);
}

// Folds a to z only, so 'b' matches 'B', but accented and other letters keep their own code units
// and compare as different.
char16_t FoldCase(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// Directory order: shorter names first, then by upper-cased code units.
bool NameLess(const std::u16string& a, const std::u16string& b) {
  // Length decides before any letter is looked at, so "ZZ" sorts before "AAA".
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
    if (x != y) return x < y;
  }
  return false;
}

// Equality is derived from the ordering, so two names that match are exactly those the sort can't
// tell apart.
bool NameEqual(const std::u16string& a, const std::u16string& b) { return !NameLess(a, b) && !NameLess(b, a); }

void PutLE16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void PutLE32At(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint16_t LE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// ---- writer ----

struct Node {
  std::u16string name;
  uint8_t type = kStorage;
  std::vector<uint32_t> children;
  // A view of the caller's bytes, which are copied only at the end of WriteCompoundFile and must
  // stay alive until then.
  std::string_view data;
  uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  uint8_t color = kBlack;
  // Counts 64-byte mini sectors for a stream below the cutoff and 512-byte sectors otherwise. An
  // empty stream keeps the end marker.
  uint32_t start = kEndOfChain;
  uint64_t size = 0;
};

// Links sorted[lo, hi) as a balanced binary tree and returns its root. Every level but the
// deepest is full, so colouring only the nodes of an incomplete deepest level red keeps
// the red-black rules (same black count on every path, no red child of a red node).
uint32_t LinkTree(std::vector<Node>& nodes, const std::vector<uint32_t>& sorted, size_t lo, size_t hi,
                  int depth, int redDepth) {
  if (lo >= hi) return kNoStream;
  // The upper middle is taken for even counts: four names give root 2, with two on its left and
  // one on its right.
  const size_t mid = lo + (hi - lo) / 2;
  Node& n = nodes[sorted[mid]];
  n.color = depth == redDepth ? kRed : kBlack;
  const uint32_t left = LinkTree(nodes, sorted, lo, mid, depth + 1, redDepth);
  const uint32_t right = LinkTree(nodes, sorted, mid + 1, hi, depth + 1, redDepth);
  nodes[sorted[mid]].left = left;
  nodes[sorted[mid]].right = right;
  return sorted[mid];
}

// Builds the sibling tree of one storage, then recurses into the storages below it. An empty
// storage keeps kNoStream as its child.
void LinkChildren(std::vector<Node>& nodes, uint32_t storage) {
  std::vector<uint32_t> sorted = nodes[storage].children;
  if (sorted.empty()) return;
  std::sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) { return NameLess(nodes[a].name, nodes[b].name); });
  int levels = 0;  // depth of the deepest level, from 0
  while ((size_t(1) << (levels + 1)) - 1 < sorted.size()) ++levels;
  // With 3 names levels is 1 and the tree is full, so redDepth is -1 and no node is red. With 4
  // names levels is 2 and only the single node at depth 2 turns red.
  const bool perfect = (size_t(1) << (levels + 1)) - 1 == sorted.size();
  nodes[storage].child = LinkTree(nodes, sorted, 0, sorted.size(), 0, perfect || levels == 0 ? -1 : levels);
  for (uint32_t c : nodes[storage].children)
    if (nodes[c].type == kStorage) LinkChildren(nodes, c);
}

// Rounds up, so DivUp(513, 512) is 2 and DivUp(0, 512) is 0. The sum wraps for a near the 64-bit
// limit, which is why the reader bounds sizes taken from the file before calling this.
uint64_t DivUp(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

std::string WriteCompoundFile(const std::vector<CompoundStream>& streams) {
  std::vector<Node> nodes(1);
  nodes[0].name = u"Root Entry";
  nodes[0].type = kRoot;
  for (const CompoundStream& s : streams) {
    if (s.path.empty()) throw std::invalid_argument("compound file: empty stream path");
    // Kept as an index, not a reference, because push_back below may move the nodes.
    uint32_t at = 0;
    for (size_t i = 0; i < s.path.size(); ++i) {
      const std::u16string& name = s.path[i];
      // 31 code units plus the terminator take 64 bytes, all the room a directory entry has for
      // its name.
      if (name.empty() || name.size() > 31) throw std::invalid_argument("compound file: bad entry name");
      const bool last = i + 1 == s.path.size();
      uint32_t found = kNoStream;
      for (uint32_t c : nodes[at].children)
        if (NameEqual(nodes[c].name, name)) found = c;
      // An existing entry may be reused only as a storage along the way. Paths A/x and a/y
      // therefore share one storage, spelled as it first came, while a repeated full path, or a
      // path that runs through a stream, is refused.
      if (found != kNoStream && (last || nodes[found].type != kStorage))
        throw std::invalid_argument("compound file: duplicate entry name");
      if (found == kNoStream) {
        found = static_cast<uint32_t>(nodes.size());
        Node n;
        n.name = name;
        n.type = last ? kStream : kStorage;
        if (last) {
          n.data = s.data;
          n.size = s.data.size();
        }
        nodes.push_back(std::move(n));
        nodes[at].children.push_back(found);
      }
      at = found;
    }
  }
  LinkChildren(nodes, 0);

  // Mini stream: small streams in 64-byte mini sectors, held in the root entry's chain.
  uint64_t miniSectors = 0;
  // Stays 0 for storages, empty streams and mini streams, so a non-zero value later serves as the
  // test for a stream with sectors of its own.
  std::vector<uint64_t> bigSectors;  // per node
  uint64_t bigTotal = 0;
  bigSectors.assign(nodes.size(), 0);
  for (size_t i = 1; i < nodes.size(); ++i) {
    Node& n = nodes[i];
    if (n.type != kStream || n.size == 0) continue;
    if (n.size < kMiniCutoff) {
      // Mini sectors are handed out in node order. Streams of 100 and 10 bytes get starts 0 and 2,
      // and three mini sectors are used in total.
      n.start = static_cast<uint32_t>(miniSectors);
      miniSectors += DivUp(n.size, kMiniSectorSize);
    } else {
      bigSectors[i] = DivUp(n.size, 512);
      bigTotal += bigSectors[i];
    }
  }
  const uint64_t miniStreamBytes = miniSectors * kMiniSectorSize;
  const uint64_t miniStreamSectors = DivUp(miniStreamBytes, 512);
  const uint64_t miniFatSectors = DivUp(miniSectors * 4, 512);
  const uint64_t dirSectors = DivUp(nodes.size() * 128, 512);
  const uint64_t dataSectors = dirSectors + miniFatSectors + miniStreamSectors + bigTotal;

  // The FAT must also describe its own sectors and the DIFAT's, so its size is found by repeating
  // until nothing changes. For 128 data sectors the first pass gives 1 FAT sector, the next sees
  // 129 sectors and gives 2, and the third sees 130 and still gives 2. The counts only grow from
  // pass to pass, so the loop settles.
  uint64_t fatSectors = 0, difatSectors = 0;
  for (;;) {
    const uint64_t total = dataSectors + fatSectors + difatSectors;
    const uint64_t needFat = DivUp(total, 128);
    const uint64_t needDifat = needFat > kHeaderDifat ? DivUp(needFat - kHeaderDifat, 127) : 0;
    if (needFat == fatSectors && needDifat == difatSectors) break;
    fatSectors = needFat;
    difatSectors = needDifat;
  }
  const uint64_t totalSectors = dataSectors + fatSectors + difatSectors;
  if (totalSectors >= kMaxRegSect) throw std::length_error("compound file too large");

  std::vector<uint32_t> fat(fatSectors * 128, kFreeSect);
  uint32_t next = 0;
  // Allots count consecutive sectors and links them: for a count of 3 with next at 5, entries 5
  // and 6 point to 6 and 7, and 7 ends the chain. A count of 0 uses no sector and returns the end
  // marker.
  auto chain = [&](uint64_t count) {
    const uint32_t first = count ? next : kEndOfChain;
    for (uint64_t i = 0; i < count; ++i, ++next) fat[next] = i + 1 < count ? next + 1 : kEndOfChain;
    return first;
  };
  // From here the order of allotment fixes the file layout: FAT, DIFAT, directory, mini FAT, mini
  // stream, then the big streams. Each region is one unbroken run, which lets the code below fill
  // it through a single pointer.
  const uint32_t firstFat = next;
  for (uint64_t i = 0; i < fatSectors; ++i) fat[next++] = kFatSect;
  const uint32_t firstDifat = difatSectors ? next : kEndOfChain;
  for (uint64_t i = 0; i < difatSectors; ++i) fat[next++] = kDifSect;
  const uint32_t firstDir = chain(dirSectors);
  const uint32_t firstMiniFat = chain(miniFatSectors);
  nodes[0].start = chain(miniStreamSectors);
  nodes[0].size = miniStreamBytes;
  for (size_t i = 1; i < nodes.size(); ++i)
    if (bigSectors[i]) nodes[i].start = chain(bigSectors[i]);

  // The extra sector is the header, so sector 0 starts at byte 512. The zero fill also supplies
  // name terminators and the padding after each stream's last byte.
  std::string out((totalSectors + 1) * 512, '\0');
  auto sector = [&](uint64_t s) { return reinterpret_cast<unsigned char*>(out.data()) + (s + 1) * 512; };

  // Header.
  auto* h = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(h, kSignature, 8);
  // The reader checks the major version at 0x1A, the byte order mark at 0x1C, and the two sector
  // sizes as powers of two: 9 for 512 bytes at 0x1E and 6 for 64 bytes at 0x20.
  PutLE16(h + 0x18, 0x003E);
  PutLE16(h + 0x1A, 0x0003);
  PutLE16(h + 0x1C, 0xFFFE);
  PutLE16(h + 0x1E, 9);
  PutLE16(h + 0x20, 6);
  PutLE32At(h + 0x2C, static_cast<uint32_t>(fatSectors));
  PutLE32At(h + 0x30, firstDir);
  PutLE32At(h + 0x38, kMiniCutoff);
  PutLE32At(h + 0x3C, firstMiniFat);
  PutLE32At(h + 0x40, static_cast<uint32_t>(miniFatSectors));
  PutLE32At(h + 0x44, firstDifat);
  PutLE32At(h + 0x48, static_cast<uint32_t>(difatSectors));
  for (size_t i = 0; i < kHeaderDifat; ++i)
    PutLE32At(h + 0x4C + 4 * i, i < fatSectors ? firstFat + static_cast<uint32_t>(i) : kFreeSect);

  // DIFAT sectors: 127 FAT sector numbers each, then the next DIFAT sector.
  for (uint64_t d = 0; d < difatSectors; ++d) {
    unsigned char* p = sector(firstDifat + d);
    for (uint64_t j = 0; j < 127; ++j) {
      // The list carries on where the header's 109 slots stop, so the first DIFAT sector starts
      // with FAT sector index 109 and the second with index 236.
      const uint64_t f = kHeaderDifat + d * 127 + j;
      PutLE32At(p + 4 * j, f < fatSectors ? firstFat + static_cast<uint32_t>(f) : kFreeSect);
    }
    PutLE32At(p + 508, d + 1 < difatSectors ? firstDifat + static_cast<uint32_t>(d + 1) : kEndOfChain);
  }
  for (uint64_t i = 0; i < fat.size(); ++i) PutLE32At(sector(firstFat) + 4 * i, fat[i]);

  // Directory; unused slots of the last sector stay empty with no siblings.
  unsigned char* dir = sector(firstDir);
  for (uint64_t i = 0; i < dirSectors * 4; ++i) {
    unsigned char* e = dir + 128 * i;
    if (i >= nodes.size()) {
      PutLE32At(e + 0x44, kNoStream);
      PutLE32At(e + 0x48, kNoStream);
      PutLE32At(e + 0x4C, kNoStream);
      continue;
    }
    const Node& n = nodes[i];
    for (size_t c = 0; c < n.name.size(); ++c) PutLE16(e + 2 * c, n.name[c]);
    // The length is in bytes and counts the terminator: "Root Entry" has 10 units and stores 22.
    PutLE16(e + 0x40, static_cast<uint16_t>((n.name.size() + 1) * 2));
    e[0x42] = n.type;
    e[0x43] = i == 0 ? uint8_t(kBlack) : n.color;
    PutLE32At(e + 0x44, n.left);
    PutLE32At(e + 0x48, n.right);
    PutLE32At(e + 0x4C, n.child);
    // A storage has no data of its own, whereas the root's start and size describe the mini
    // stream.
    PutLE32At(e + 0x74, n.type == kStorage ? 0 : n.start);
    PutLE32At(e + 0x78, static_cast<uint32_t>(n.size));
    PutLE32At(e + 0x7C, static_cast<uint32_t>(n.size >> 32));
  }

  // Mini FAT and mini stream.
  if (miniSectors) {
    unsigned char* mf = sector(firstMiniFat);
    // Marks all slots free first, because the zero fill would otherwise read as links to mini
    // sector 0.
    for (uint64_t i = 0; i < miniFatSectors * 128; ++i) PutLE32At(mf + 4 * i, kFreeSect);
    unsigned char* ms = sector(nodes[0].start);  // the mini stream's sectors are consecutive
    for (size_t i = 1; i < nodes.size(); ++i) {
      const Node& n = nodes[i];
      if (n.type != kStream || n.size == 0 || n.size >= kMiniCutoff) continue;
      const uint64_t count = DivUp(n.size, kMiniSectorSize);
      // Mini FAT links are numbered within the mini stream, not the file. A 100-byte stream
      // starting at 0 writes 1 in slot 0 and the end marker in slot 1.
      for (uint64_t j = 0; j < count; ++j)
        PutLE32At(mf + 4 * (n.start + j), j + 1 < count ? n.start + static_cast<uint32_t>(j) + 1 : kEndOfChain);
      std::memcpy(ms + uint64_t(n.start) * kMiniSectorSize, n.data.data(), n.size);
    }
  }
  for (size_t i = 1; i < nodes.size(); ++i)
    if (bigSectors[i]) std::memcpy(sector(nodes[i].start), nodes[i].data.data(), nodes[i].size);
  return out;
}

// ---- reader ----

CompoundFileReader::CompoundFileReader(std::string_view file) : file_(file) {
  if (file.size() < 512 || std::memcmp(file.data(), kSignature, 8) != 0) Corrupt("no compound-file signature");
  const auto* h = reinterpret_cast<const unsigned char*>(file.data());
  const uint16_t major = LE16(h + 0x1A), shift = LE16(h + 0x1E);
  if (LE16(h + 0x1C) != 0xFFFE) Corrupt("bad byte order mark");
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) Corrupt("bad version or sector size");
  if (LE16(h + 0x20) != 6) Corrupt("bad mini sector size");
  if (LE32(h + 0x38) != kMiniCutoff) Corrupt("bad mini stream cutoff");
  sectorSize_ = 1u << shift;
  // Must come before the subtraction below, which would wrap for a version 4 file of less than
  // 4096 bytes.
  if (file.size() < sectorSize_) Corrupt("truncated header");
  // A last sector cut short is read as if padded with zeros.
  sectorCount_ = DivUp(file.size() - sectorSize_, sectorSize_);
  if (file.size() % sectorSize_ != 0) {
    padded_.assign(file);
    // With 512-byte sectors a file of 1300 bytes has 2 sectors after the header and is padded to
    // 1536, so SectorBytes can return whole sectors.
    padded_.resize((sectorCount_ + 1) * sectorSize_, '\0');
    file_ = padded_;
  }
  // Keeps all the marker values at or above sectorCount_, so a plain range check rejects them, and
  // sector + 1 in SectorBytes can't wrap.
  if (sectorCount_ >= kMaxRegSect) Corrupt("too many sectors");
  const uint32_t perSector = sectorSize_ / 4;

  // FAT sector numbers: 109 in the header, the rest in the DIFAT chain.
  const uint32_t fatCount = LE32(h + 0x2C);
  // Bounds the count before it is used to reserve memory.
  if (fatCount > sectorCount_) Corrupt("FAT larger than the file");
  std::vector<uint32_t> fatSectors;
  fatSectors.reserve(fatCount);
  for (size_t i = 0; i < kHeaderDifat && fatSectors.size() < fatCount; ++i) fatSectors.push_back(LE32(h + 0x4C + 4 * i));
  uint32_t difat = LE32(h + 0x44);
  std::vector<bool> seenDifat;
  while (fatSectors.size() < fatCount) {
    // Also catches a chain that ends before fatCount numbers were collected, as the end marker is
    // out of range too.
    if (difat >= sectorCount_) Corrupt("DIFAT chain leaves the file");
    if (seenDifat.empty()) seenDifat.assign(sectorCount_, false);
    if (seenDifat[difat]) Corrupt("DIFAT chain loops");
    seenDifat[difat] = true;
    std::string_view s = SectorBytes(difat);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (uint32_t j = 0; j + 1 < perSector && fatSectors.size() < fatCount; ++j) fatSectors.push_back(LE32(p + 4 * j));
    // The last slot of a DIFAT sector links to the next one, which is why the loop above stops one
    // short of perSector.
    difat = LE32(p + 4 * (perSector - 1));
  }
  fat_.reserve(size_t(fatCount) * perSector);
  for (uint32_t s : fatSectors) {
    if (s >= sectorCount_) Corrupt("FAT sector outside the file");
    std::string_view b = SectorBytes(s);
    for (uint32_t j = 0; j < perSector; ++j) fat_.push_back(LE32(reinterpret_cast<const unsigned char*>(b.data()) + 4 * j));
  }

  // Directory.
  const std::vector<uint32_t> dirChain = Chain(LE32(h + 0x30), fat_, sectorCount_, sectorCount_, true);
  if (dirChain.empty()) Corrupt("no directory");
  const std::string dir = ReadSectors(dirChain, uint64_t(dirChain.size()) * sectorSize_);
  entries_.resize(dir.size() / 128);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const auto* e = reinterpret_cast<const unsigned char*>(dir.data()) + 128 * i;
    Entry& en = entries_[i];
    en.type = e[0x42];
    const uint16_t nameBytes = LE16(e + 0x40);
    if (en.type != 0) {
      // The name field is 64 bytes, so this check also keeps the copy below inside it.
      if (nameBytes > 64 || nameBytes % 2 != 0) Corrupt("bad entry name length");
      // Leaves out the terminator: for 22 bytes c runs from 0 to 18 and gives 10 units. A length
      // of 0 gives an empty name.
      for (uint16_t c = 0; c + 2 < nameBytes; c += 2) en.name.push_back(static_cast<char16_t>(LE16(e + c)));
    }
    en.left = LE32(e + 0x44);
    en.right = LE32(e + 0x48);
    en.child = LE32(e + 0x4C);
    en.start = LE32(e + 0x74);
    en.size = major == 3 ? LE32(e + 0x78) : LE64(e + 0x78);  // version 3 ignores the high half
  }
  if (entries_[0].type != kRoot) Corrupt("no root entry");

  // Mini FAT and mini stream.
  const uint32_t miniFatCount = LE32(h + 0x40);
  const uint32_t miniFatStart = LE32(h + 0x3C);
  // A chain shorter than the stated count is accepted here. Links past the loaded table are then
  // refused by Chain when a stream is read.
  if (miniFatCount && miniFatStart != kEndOfChain) {
    if (miniFatCount > sectorCount_) Corrupt("mini FAT larger than the file");
    const std::vector<uint32_t> c = Chain(miniFatStart, fat_, sectorCount_, miniFatCount, false);
    const std::string b = ReadSectors(c, uint64_t(c.size()) * sectorSize_);
    miniFat_.reserve(b.size() / 4);
    for (size_t i = 0; i + 4 <= b.size(); i += 4) miniFat_.push_back(LE32(reinterpret_cast<const unsigned char*>(b.data()) + i));
  }
  const Entry& root = entries_[0];
  if (root.size) {
    // Limits the allocation in ReadSectors to the size of the file and keeps DivUp from wrapping.
    if (root.size > uint64_t(sectorCount_) * sectorSize_) Corrupt("mini stream larger than the file");
    const std::vector<uint32_t> c = Chain(root.start, fat_, sectorCount_, DivUp(root.size, sectorSize_), false);
    miniStream_ = ReadSectors(c, root.size);
  }
}

// A whole sector; sector < sectorCount_.
std::string_view CompoundFileReader::SectorBytes(uint32_t sector) const {
  return file_.substr(uint64_t(sector + 1) * sectorSize_, sectorSize_);
}

// Follows a chain from start; every link must be inside [0, limit) and visited once.
// Stops after maxLength links; unless wholeChain, a chain longer than that is not an error.
std::vector<uint32_t> CompoundFileReader::Chain(uint32_t start, const std::vector<uint32_t>& table, uint64_t limit,
                                                uint64_t maxLength, bool wholeChain) const {
  std::vector<uint32_t> out;
  std::vector<bool> seen;
  uint32_t s = start;
  while (s != kEndOfChain) {
    // Reached only while another link remains, so a chain of exactly maxLength passes. This stands
    // before the range check so that links beyond the needed ones aren't examined.
    if (out.size() == maxLength) {
      if (wholeChain) Corrupt("chain longer than its file");
      break;
    }
    // Both limits are needed, since the table may have more slots than there are sectors, or
    // fewer.
    if (s >= limit || s >= table.size()) Corrupt("chain leaves the file");
    if (seen.empty()) seen.assign(limit, false);
    if (seen[s]) Corrupt("chain loops");
    seen[s] = true;
    out.push_back(s);
    s = table[s];
  }
  return out;
}

// Joins the sectors of a chain and cuts the result to size. Surplus sectors are ignored: a size of
// 700 with 512-byte sectors copies 512 and then 188 bytes.
std::string CompoundFileReader::ReadSectors(const std::vector<uint32_t>& chain, uint64_t size) const {
  if (uint64_t(chain.size()) * sectorSize_ < size) Corrupt("stream longer than its chain");
  std::string out(size, '\0');
  for (size_t i = 0; i < chain.size() && uint64_t(i) * sectorSize_ < size; ++i) {
    std::string_view b = SectorBytes(chain[i]);
    const uint64_t n = std::min<uint64_t>(sectorSize_, size - uint64_t(i) * sectorSize_);
    std::memcpy(out.data() + uint64_t(i) * sectorSize_, b.data(), n);
  }
  return out;
}

// Walks the left and right links with an explicit stack, so a deep tree can't exhaust the call
// stack. The child links of the entries found aren't followed, and the result isn't in name order.
// The storage index must be a valid entry.
std::vector<uint32_t> CompoundFileReader::Children(uint32_t storage) const {
  std::vector<uint32_t> out;
  std::vector<bool> seen(entries_.size(), false);
  std::vector<uint32_t> todo;
  if (entries_[storage].child != kNoStream) todo.push_back(entries_[storage].child);
  while (!todo.empty()) {
    const uint32_t i = todo.back();
    todo.pop_back();
    // Entry 0 is the root, which can't be anyone's sibling or child.
    if (i >= entries_.size() || i == 0) Corrupt("directory link out of range");
    if (seen[i]) Corrupt("directory tree loops");
    seen[i] = true;
    if (entries_[i].type == 0) Corrupt("directory link to an empty entry");
    out.push_back(i);
    if (entries_[i].left != kNoStream) todo.push_back(entries_[i].left);
    if (entries_[i].right != kNoStream) todo.push_back(entries_[i].right);
  }
  return out;
}

// Returns the entry index, or -1 when a step is missing or runs through a stream. An empty path
// gives 0, the root, which Has and Read both turn away.
int64_t CompoundFileReader::FindEntry(const std::vector<std::u16string>& path) const {
  uint32_t at = 0;
  for (size_t depth = 0; depth < path.size(); ++depth) {
    if (entries_[at].type != kRoot && entries_[at].type != kStorage) return -1;
    int64_t found = -1;
    // Compares all the children instead of searching by order, so a file whose tree is sorted
    // differently still resolves. If names repeat, the last one visited wins.
    for (uint32_t c : Children(at))
      if (NameEqual(entries_[c].name, path[depth])) found = c;
    if (found < 0) return -1;
    at = static_cast<uint32_t>(found);
  }
  return at;
}

bool CompoundFileReader::Has(const std::vector<std::u16string>& path) const {
  const int64_t i = FindEntry(path);
  return i > 0 && entries_[i].type == kStream;
}

std::string CompoundFileReader::Read(const std::vector<std::u16string>& path) const {
  const int64_t i = FindEntry(path);
  if (i <= 0 || entries_[i].type != kStream) Corrupt("missing stream");
  const Entry& e = entries_[i];
  if (e.size == 0) return {};
  if (e.size < kMiniCutoff) {
    if (e.size > miniStream_.size()) Corrupt("stream larger than the mini stream");
    // Rounded down, so each mini sector that Chain accepts lies wholly inside miniStream_ and the
    // copy below can't run past its end.
    const uint64_t miniCount = miniStream_.size() / kMiniSectorSize;
    const std::vector<uint32_t> c = Chain(e.start, miniFat_, miniCount, DivUp(e.size, kMiniSectorSize), false);
    // Chain stops quietly at an early end marker, so a short chain has to be caught here.
    // ReadSectors makes the same check for big streams.
    if (uint64_t(c.size()) * kMiniSectorSize < e.size) Corrupt("stream longer than its chain");
    std::string out(e.size, '\0');
    for (size_t j = 0; j < c.size(); ++j) {
      const uint64_t n = std::min<uint64_t>(kMiniSectorSize, e.size - uint64_t(j) * kMiniSectorSize);
      std::memcpy(out.data() + uint64_t(j) * kMiniSectorSize, miniStream_.data() + uint64_t(c[j]) * kMiniSectorSize, n);
    }
    return out;
  }
  // Checked before DivUp and the allocation, as a version 4 size is a full 64-bit value from the
  // file.
  if (e.size > uint64_t(sectorCount_) * sectorSize_) Corrupt("stream larger than the file");
  const std::vector<uint32_t> c = Chain(e.start, fat_, sectorCount_, DivUp(e.size, sectorSize_), false);
  return ReadSectors(c, e.size);
}

}  // namespace qm::sheetcrypto::detail
