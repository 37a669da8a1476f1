/*
 * Builds rows in place at the end of the last chunk and indexes them by chunk and offset. The
 * first value of a row opens it through BeginRow, Grow moves it to a new chunk when it runs out of
 * room, and EndRow enters it in the index. Until then the row does not exist for readers, so
 * dropping it costs nothing.
 */
#include "platform/db/RowBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

namespace qm::db {

// Both aligned_alloc and malloc memory is released with free, so one deleter serves chunks of
// either kind.
void RowBuffer::FreeChunk::operator()(unsigned char* p) const { std::free(p); }

RowBuffer::Chunk RowBuffer::NewChunk(size_t size) {
  void* p = nullptr;
  if (size == kChunkSize) {
    p = std::aligned_alloc(kChunkSize, kChunkSize);
    if (p) ::madvise(p, kChunkSize, MADV_HUGEPAGE);  // a hint; refused is fine
  } else {
    p = std::malloc(size);
  }
  if (!p) throw std::bad_alloc();
  return Chunk(static_cast<unsigned char*>(p));
}

RowBuffer::Chunk RowBuffer::TakeFullChunk() {
  // get() waits for the helper thread if it is still busy and rethrows its bad_alloc; it also
  // leaves spare_ invalid.
  Chunk chunk = spare_.valid() ? spare_.get() : NewChunk(kChunkSize);
  try {
    spare_ = std::async(std::launch::async, [] {
      Chunk next = NewChunk(kChunkSize);
      // One write per 4096 bytes makes the kernel supply the memory now.
      for (size_t at = 0; at < kChunkSize; at += 4096) next.get()[at] = 0;
      return next;
    });
  } catch (const std::system_error&) {
    // No thread to spare: the next chunk is made when it is needed.
  }
  return chunk;
}

void RowBuffer::Reset(int columns) {
  if (spare_.valid()) spare_.wait();
  spare_ = {};
  columns_ = columns;
  header_ = sizeof(uint32_t) * static_cast<size_t>(columns);
  chunks_.clear();
  chunkSizes_.clear();
  used_ = 0;
  rows_.clear();
  rows_.shrink_to_fit();
  open_ = false;
  row_ = nullptr;
  room_ = 0;
}

void RowBuffer::BeginRow() {
  open_ = true;
  written_ = 0;
  rowData_ = 0;
  // Without room for even the header, Grow opens a chunk and sets row_ and room_ itself.
  if (chunks_.empty() || used_ + header_ > chunkSizes_.back()) return Grow(0);
  row_ = chunks_.back().get() + used_;
  room_ = chunkSizes_.back() - used_;
}

void RowBuffer::Grow(size_t more) {
  const size_t have = header_ + rowData_;
  const size_t need = have + more;
  // Chunks grow with the result (4 KiB up to 2 MiB), so small results stay small.
  size_t held = 0;
  for (size_t c : chunkSizes_) held += c;
  // Held totals of 0, 4096 and 8192 bytes give chunks of 4096, 4096 and 8192. A row needing 10000
  // bytes as the first gets 15000.
  size_t size = held < 4096 ? 4096 : (held > kChunkSize ? kChunkSize : held);
  if (need > size) size = need + need / 2;
  Chunk chunk = size == kChunkSize ? TakeFullChunk() : NewChunk(size);
  if (written_ > 0) std::memcpy(chunk.get(), row_, have);  // the row so far
  // A chunk that holds nothing but the moved row is replaced, not kept.
  const bool lastHoldsRows = !rows_.empty() && (rows_.back() >> 32) == chunks_.size() - 1;
  if (!chunks_.empty() && used_ == 0 && !lastHoldsRows) {
    chunks_.back() = std::move(chunk);
    chunkSizes_.back() = size;
  } else {
    chunks_.push_back(std::move(chunk));
    chunkSizes_.push_back(size);
  }
  used_ = 0;
  row_ = chunks_.back().get();
  room_ = size;
}

void RowBuffer::AddNull() {
  if (!open_) BeginRow();
  if (written_ >= columns_) return;
  // A NULL repeats the previous end offset, so the next value still finds its beginning there.
  EndValue(static_cast<uint32_t>(rowData_) | kNullBit);
}

void RowBuffer::AddText(std::string_view text) {
  if (!open_) BeginRow();
  if (written_ >= columns_) return;
  if (header_ + rowData_ + text.size() > room_) Grow(text.size());
  if (!text.empty()) std::memcpy(row_ + header_ + rowData_, text.data(), text.size());
  rowData_ += text.size();
  EndValue(static_cast<uint32_t>(rowData_));
}

// used_ has not moved, so the next row overwrites this one.
void RowBuffer::DiscardRow() { open_ = false; }

void RowBuffer::EndRow() {
  if (!open_) BeginRow();
  while (written_ < columns_) AddNull();
  // Chunk 1, offset 64 is stored as 0x100000040.
  rows_.push_back((static_cast<uint64_t>(chunks_.size() - 1) << 32) | used_);
  used_ += header_ + rowData_;
  // Keep the next row's header 4-byte aligned.
  used_ = (used_ + 3) & ~size_t{3};
  // Rounding can pass the end of an odd-sized chunk: 6145 becomes 6148. The clamp keeps the
  // subtraction in BeginRow from wrapping.
  if (used_ > chunkSizes_.back()) used_ = chunkSizes_.back();
  open_ = false;
}

void RowBuffer::Reserve(int64_t rows) {
  if (rows > static_cast<int64_t>(rows_.size()) && rows <= INT32_MAX) rows_.reserve(static_cast<size_t>(rows));
}

size_t RowBuffer::BytesUsed() const {
  size_t total = rows_.capacity() * sizeof(uint64_t);
  for (size_t s : chunkSizes_) total += s;
  return total;
}

}  // namespace qm::db
