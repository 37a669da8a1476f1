/*
 * Writes a zip package through minizip, either to a file descriptor or into a string, and builds
 * the XML parts on top of it. minizip reaches the target through the Sink callbacks, which share
 * one position and size in `sink_`. Parts go one at a time: XmlWriter opens its part on
 * construction, gathers text in a buffer, and Finish flushes it and ends the part. After the last
 * part Close completes the archive; if an exception prevents that, the ZipWriter destructor
 * releases the minizip handle.
 */
#include "platform/spreadsheet/xlsx/ZipWriter.h"

#include <minizip/zip.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>

#include "platform/spreadsheet/Cp932Utf8.h"
#include "platform/spreadsheet/Spreadsheet.h"

namespace qm::spreadsheet::xlsx {

namespace {

// The sink itself serves as the stream handle, so the other callbacks get it as `stream`.
voidpf SinkOpen(voidpf opaque, const void*, int) { return opaque; }
uLong SinkRead(voidpf, voidpf, void*, uLong) { return 0; }

template <class S>
uLong SinkWrite(voidpf, voidpf stream, const void* buf, uLong n) {
  auto* s = static_cast<S*>(stream);
  const char* p = static_cast<const char*>(buf);
  // A negative descriptor selects the memory target.
  if (s->fd < 0) {
    std::string& m = *s->memory;
    if (s->pos > m.size()) m.resize(s->pos);
    // Overwrites what lies at the position and appends the rest: with 10 bytes, position 8 and 5
    // new bytes, 2 are replaced and the string grows to 13. minizip goes back to fill in sizes and
    // checksums, so plain appending would not do.
    const size_t over = std::min<size_t>(n, m.size() - s->pos);
    m.replace(s->pos, over, p, n);
  } else {
    uLong done = 0;
    while (done < n) {
      // pwrite may write less than asked or be interrupted, hence the loop. On failure the short
      // count tells minizip of the error, and the position stays put.
      ssize_t w = ::pwrite(s->fd, p + done, n - done, static_cast<off_t>(s->pos + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return done;
      done += static_cast<uLong>(w);
    }
  }
  s->pos += n;
  if (s->pos > s->size) s->size = s->pos;
  return n;
}

template <class S>
ZPOS64_T SinkTell(voidpf, voidpf stream) {
  return static_cast<S*>(stream)->pos;
}

template <class S>
long SinkSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<S*>(stream);
  const unsigned long long base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? s->pos : s->size;
  s->pos = base + offset;
  return 0;
}

// Nothing is closed here; the descriptor stays open for the caller.
int SinkClose(voidpf, voidpf) { return 0; }
int SinkError(voidpf, voidpf) { return 0; }

}  // namespace

ZipWriter::ZipWriter(int fd) {
  sink_.fd = fd;
  Open();
}

ZipWriter::ZipWriter(std::string& memory) {
  memory.clear();
  sink_.memory = &memory;
  Open();
}

void ZipWriter::Open() {
  zlib_filefunc64_def io{};
  io.zopen64_file = SinkOpen;
  io.zread_file = SinkRead;
  io.zwrite_file = SinkWrite<Sink>;
  io.ztell64_file = SinkTell<Sink>;
  io.zseek64_file = SinkSeek<Sink>;
  io.zclose_file = SinkClose;
  io.zerror_file = SinkError;
  // minizip keeps this address, so the writer must not move while the archive is open.
  io.opaque = &sink_;
  zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &io);
  if (!zip_) throw ESheetError("cannot create the file");
}

// Results are ignored, as a destructor should not throw. An open part has to be closed before the
// archive.
ZipWriter::~ZipWriter() {
  if (zip_) {
    if (inPart_) zipCloseFileInZip(zip_);
    zipClose(zip_, nullptr);
  }
}

void ZipWriter::BeginPart(const char* name) {
  zip_fileinfo info{};
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  info.tmz_date.tm_sec = t.tm_sec;
  info.tmz_date.tm_min = t.tm_min;
  info.tmz_date.tm_hour = t.tm_hour;
  info.tmz_date.tm_mday = t.tm_mday;
  info.tmz_date.tm_mon = t.tm_mon;
  info.tmz_date.tm_year = t.tm_year + 1900;
  if (zipOpenNewFileInZip64(zip_, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0) != ZIP_OK)
    throw ESheetError(std::string("cannot write the part ") + name);
  // Set only once the part is open, so the destructor never closes one that failed to start.
  inPart_ = true;
}

void ZipWriter::Write(const char* data, size_t n) {
  while (n > 0) {
    // minizip takes the length as unsigned int, so larger data goes in pieces of 1 GiB.
    unsigned piece = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
    if (zipWriteInFileInZip(zip_, data, piece) != ZIP_OK) throw ESheetError("cannot write the file (disk full?)");
    data += piece;
    n -= piece;
  }
}

void ZipWriter::EndPart() {
  // Cleared before the call, so that after a throw the destructor does not close the part again;
  // Close clears `zip_` first for the same reason.
  inPart_ = false;
  if (zipCloseFileInZip(zip_) != ZIP_OK) throw ESheetError("cannot write the file (disk full?)");
}

void ZipWriter::Close() {
  void* z = zip_;
  zip_ = nullptr;
  if (zipClose(z, nullptr) != ZIP_OK) throw ESheetError("cannot complete the file (disk full?)");
}

XmlWriter::XmlWriter(ZipWriter& zip, const char* partName) : zip_(zip) {
  zip_.BeginPart(partName);
  buf_.reserve(kChunk + 4096);
  buf_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

XmlWriter& XmlWriter::Text(std::string_view cp932) {
  AppendXmlText(buf_, cp932);
  return *this;
}

XmlWriter& XmlWriter::Utf8(std::string_view utf8) {
  AppendXmlUtf8(buf_, utf8);
  return *this;
}

XmlWriter& XmlWriter::Int(long long v) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  buf_.append(b, r.ptr);
  return *this;
}

// Gives the shortest digits that read back as the same double, with a point whatever the locale.
XmlWriter& XmlWriter::Number(double v) {
  char b[32];
  auto r = std::to_chars(b, b + sizeof b, v);
  buf_.append(b, r.ptr);
  return *this;
}

void XmlWriter::Flush() {
  zip_.Write(buf_.data(), buf_.size());
  buf_.clear();
}

// The flush must come first, because Write needs the part still open.
void XmlWriter::Finish() {
  Flush();
  zip_.EndPart();
}

}  // namespace qm::spreadsheet::xlsx
