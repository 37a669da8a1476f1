#pragma once
// Compound files (version 3: 512-byte sectors, 64-byte mini sectors below 4096 bytes).
// The writer lays out storages and streams; the reader checks every index, chain and
// size of an untrusted file and throws SheetCryptoError(Corrupt) on any fault.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::sheetcrypto::detail {

struct CompoundStream {
  std::vector<std::u16string> path;  // storages then the stream's name; storages are made as needed
  std::string_view data;
};

std::string WriteCompoundFile(const std::vector<CompoundStream>& streams);

class CompoundFileReader {
 public:
  explicit CompoundFileReader(std::string_view file);

  // Names are compared without case. Read throws Corrupt when there is no such stream.
  bool Has(const std::vector<std::u16string>& path) const;
  std::string Read(const std::vector<std::u16string>& path) const;

  struct Entry {
    std::u16string name;
    uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t left = 0, right = 0, child = 0, start = 0;
    uint64_t size = 0;
  };
  const std::vector<Entry>& Entries() const { return entries_; }
  // Indexes of the entries directly under a storage, from its sibling tree.
  std::vector<uint32_t> Children(uint32_t storage) const;

 private:
  std::vector<uint32_t> Chain(uint32_t start, const std::vector<uint32_t>& table, uint64_t limit,
                              uint64_t maxLength, bool wholeChain) const;
  std::string ReadSectors(const std::vector<uint32_t>& chain, uint64_t size) const;
  std::string_view SectorBytes(uint32_t sector) const;
  int64_t FindEntry(const std::vector<std::u16string>& path) const;

  std::string_view file_;
  std::string padded_;  // a copy of a file whose last sector is cut short
  uint32_t sectorSize_ = 512;
  uint64_t sectorCount_ = 0;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> miniFat_;
  std::vector<Entry> entries_;
  std::string miniStream_;
};

}  // namespace qm::sheetcrypto::detail
