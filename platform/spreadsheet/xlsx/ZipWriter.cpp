#include "platform/spreadsheet/xlsx/ZipWriter.h"

#include <minizip/zip.h>

#include <charconv>
#include <ctime>

#include "platform/spreadsheet/Cp932Utf8.h"
#include "platform/spreadsheet/Spreadsheet.h"

namespace qm::spreadsheet::xlsx {

ZipWriter::ZipWriter(const std::string& osPath) : path_(osPath) {
  zip_ = zipOpen64(osPath.c_str(), APPEND_STATUS_CREATE);
  if (!zip_) throw ESheetError("cannot create the file");
}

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
  inPart_ = true;
}

void ZipWriter::Write(const char* data, size_t n) {
  while (n > 0) {
    unsigned piece = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
    if (zipWriteInFileInZip(zip_, data, piece) != ZIP_OK) throw ESheetError("cannot write the file (disk full?)");
    data += piece;
    n -= piece;
  }
}

void ZipWriter::EndPart() {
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

XmlWriter& XmlWriter::Int(long long v) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  buf_.append(b, r.ptr);
  return *this;
}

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

void XmlWriter::Finish() {
  Flush();
  zip_.EndPart();
}

}  // namespace qm::spreadsheet::xlsx
