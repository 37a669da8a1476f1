#pragma once
// The package's zip container (minizip, deflate at zlib level 1) and the buffered XML
// writer each part streams its text through.
#include <string>
#include <string_view>

#include "platform/rtl/AnsiString.h"

namespace qm::spreadsheet::xlsx {

class ZipWriter {
 public:
  explicit ZipWriter(int fd);              // writes to the open file from its start
  explicit ZipWriter(std::string& memory);  // builds the package in memory
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void BeginPart(const char* name);
  void Write(const char* data, size_t n);
  void EndPart();
  void Close();

 private:
  // Where the zip's bytes go: the file descriptor, or the string when fd is -1.
  struct Sink {
    int fd = -1;
    std::string* memory = nullptr;
    unsigned long long pos = 0, size = 0;
  };
  void Open();
  Sink sink_;
  void* zip_ = nullptr;
  bool inPart_ = false;
};

// Appends text to a buffer and hands it to the zip in large pieces.
class XmlWriter {
 public:
  XmlWriter(ZipWriter& zip, const char* partName);
  ~XmlWriter() = default;
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  std::string& Buffer() { return buf_; }
  XmlWriter& Raw(std::string_view s) {
    buf_.append(s);
    return *this;
  }
  XmlWriter& Text(std::string_view cp932);       // CP932, escaped, as UTF-8
  XmlWriter& Utf8(std::string_view utf8);        // UTF-8, escaped
  XmlWriter& Int(long long v);
  XmlWriter& Number(double v);                   // shortest form that reads back exactly
  void Check() {
    if (buf_.size() >= kChunk) Flush();
  }
  void Finish();

 private:
  static constexpr size_t kChunk = 1 << 18;
  void Flush();
  ZipWriter& zip_;
  std::string buf_;
};

}  // namespace qm::spreadsheet::xlsx
