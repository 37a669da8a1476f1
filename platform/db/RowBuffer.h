#pragma once
// Fetched rows kept compactly: each row is one run of bytes holding, per column, the end
// offset of its value (a 32-bit word whose top bit marks NULL) and then the values' bytes.
// Runs are packed into fixed-size chunks, so growth never copies fetched data; a row is
// written in place, at the end of the last chunk.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/db/Driver.h"

namespace qm::db {

class RowBuffer final : public RowWriter {
 public:
  explicit RowBuffer(int columns = 0) { Reset(columns); }
  void Reset(int columns);

  // One row is written with AddNull/AddText (once per column) and closed by EndRow.
  void AddNull() override;
  void AddText(std::string_view text) override;
  void EndRow();
  void DiscardRow();  // drops a row being written

  int Columns() const { return columns_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Room in the index for this many rows, when a result's size is known before its rows
  // come: the index then never moves as it grows.
  void Reserve(int64_t rows);
  bool IsNull(int row, int col) const {
    uint32_t end;
    std::memcpy(&end, RowStart(row) + sizeof(uint32_t) * static_cast<size_t>(col), sizeof end);
    return (end & kNullBit) != 0;
  }
  std::string_view Value(int row, int col) const {
    const unsigned char* p = RowStart(row);
    uint32_t end;
    uint32_t begin = 0;
    std::memcpy(&end, p + sizeof(uint32_t) * static_cast<size_t>(col), sizeof end);
    if (col > 0) std::memcpy(&begin, p + sizeof(uint32_t) * static_cast<size_t>(col - 1), sizeof begin);
    end &= ~kNullBit;
    begin &= ~kNullBit;
    const char* data = reinterpret_cast<const char*>(p) + header_;
    return std::string_view(data + begin, end - begin);
  }

  // Bytes held for rows and their index, including unused chunk space.
  size_t BytesUsed() const;

 private:
  // Full-size chunks are 2 MiB and aligned so, which lets the kernel back each with one
  // huge page: a million-row result then costs a few hundred page faults, not 25,000.
  static constexpr size_t kChunkSize = size_t{2} << 20;
  struct FreeChunk {
    void operator()(unsigned char* p) const;
  };
  using Chunk = std::unique_ptr<unsigned char, FreeChunk>;
  static Chunk NewChunk(size_t size);
  // A full-size chunk: the one readied beforehand when there is one, while the next is
  // readied on another thread (its pages touched), so a large result's page faults and
  // the kernel's zeroing of them leave the fetching thread.
  Chunk TakeFullChunk();
  static constexpr uint32_t kNullBit = 0x80000000u;
  const unsigned char* RowStart(int row) const {
    const uint64_t r = rows_[static_cast<size_t>(row)];
    return chunks_[static_cast<size_t>(r >> 32)].get() + (r & 0xFFFFFFFFu);
  }
  void BeginRow();
  // Moves the row being written to a new chunk with room for `more` bytes of values.
  void Grow(size_t more);
  void EndValue(uint32_t end) {
    std::memcpy(row_ + sizeof(uint32_t) * static_cast<size_t>(written_), &end, sizeof end);
    ++written_;
  }

  int columns_ = 0;
  std::vector<Chunk> chunks_;
  std::vector<size_t> chunkSizes_;
  size_t used_ = 0;          // bytes used in the last chunk
  std::vector<uint64_t> rows_;  // chunk index << 32 | offset
  size_t header_ = 0;  // bytes of a row's header
  // The row being written: at used_ in the last chunk, its header first.
  bool open_ = false;
  unsigned char* row_ = nullptr;
  size_t room_ = 0;       // bytes from row_ to the end of its chunk
  int written_ = 0;       // values written
  size_t rowData_ = 0;    // bytes of its values
  std::future<Chunk> spare_;  // the next full-size chunk, being readied
};

}  // namespace qm::db
