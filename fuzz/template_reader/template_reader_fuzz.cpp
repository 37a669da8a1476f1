// libFuzzer target: untrusted template workbooks through Workbooks.Open, as the Excel
// output opens them (read-only, with a read password), then used the way a template is:
// every sheet's cells read, the sheets copied into an output workbook and that saved.
// Opening may only refuse with ESheetError; anything else is a fault.
//   input starting "PK" or with the compound-file signature: the whole file (the latter
//                    takes the decryption path);
//   any other input: its first byte picks a part of a well-formed workbook made at start,
//                    the rest replaces that part's XML, so the part readers are reached
//                    past the zip's checksums.
// seeds/ holds workbooks of three writers (one encrypted with the password "pw") and parts
// of them behind the byte that picks their part: build/fuzz/template_reader -max_total_time=60
// <new corpus folder> fuzz/template_reader/seeds
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/spreadsheet/Model.h"
#include "platform/spreadsheet/Spreadsheet.h"

using namespace qm::spreadsheet;

namespace {

const std::string& Folder() {
  static const std::string dir = [] {
    std::string d = "/tmp/qm-fuzz-template-XXXXXX";
    if (!mkdtemp(d.data())) std::abort();
    return d;
  }();
  return dir;
}

using Parts = std::vector<std::pair<std::string, std::string>>;

// The parts of a small workbook of our own: three sheets, shared strings, styles.
const Parts& BaseParts() {
  static const Parts parts = [] {
    const std::string path = Folder() + "/base.xlsx";
    {
      Application app = Application::Create();
      Workbook b = app.Workbooks().Add();
      Worksheet s = b.WorkSheets()(1);
      s.Cells(1, 1).SetValue("name");
      s.Cells(2, 1).SetValue("2024/01/05");
      s.Cells(2, 2).SetValue("12.5");
      s.Cells(3, 2).SetFormula("=sum(B2:B2)");
      s.Range("A1:B1").Interior().SetColorIndex(6);
      s.Range("A1:B1").Borders(9).SetLineStyle(1);
      s.Range("B2").SetNumberFormat("#,##0.00");
      s.Columns("A").SetColumnWidth(20);
      s.PageSetup().SetPrintArea("A1:B3");
      s.HPageBreaks().Add(s.Range("A3"));
      b.WorkSheets().Add(s).Cells(1, 1).SetValue("second");
      b.SaveAs(path);
    }
    Parts out;
    unzFile z = unzOpen(path.c_str());
    if (!z) std::abort();
    for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
      char name[256];
      unz_file_info info{};
      if (unzGetCurrentFileInfo(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
          unzOpenCurrentFile(z) != UNZ_OK)
        std::abort();
      std::string bytes(info.uncompressed_size, '\0');
      if (unzReadCurrentFile(z, bytes.data(), static_cast<unsigned>(bytes.size())) != static_cast<int>(bytes.size()))
        std::abort();
      unzCloseCurrentFile(z);
      out.emplace_back(name, std::move(bytes));
    }
    unzClose(z);
    return out;
  }();
  return parts;
}

void WriteZip(const std::string& path, const Parts& parts) {
  zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!z) std::abort();
  for (const auto& [name, bytes] : parts) {
    if (zipOpenNewFileInZip(z, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0) != ZIP_OK ||
        zipWriteInFileInZip(z, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK || zipCloseFileInZip(z) != ZIP_OK)
      std::abort();
  }
  zipClose(z, nullptr);
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void Use(Application& app, Workbook book) {
  Workbook out = app.Workbooks().Add();
  const int sheets = book.WorkSheets().Count();
  for (int i = 1; i <= sheets; ++i) {
    Worksheet s = book.WorkSheets()(i);
    const SheetData& d = Data(s);
    const int last = std::min(d.LastRow(), 200);
    d.rows.ForEach(1, last, [&](int r, const Row& row) {
      int seen = 0;
      row.ForEach([&](int c, const Cell&) {
        if (seen++ >= 64) return;
        Range cell = s.Cells(r, c);
        (void)cell.Text();
        (void)cell.Value();
      });
    });
    (void)s.PageSetup().PrintArea();
    s.Copy(out.WorkSheets()(out.WorkSheets().Count()));
  }
  out.SaveAs(Folder() + "/out.xlsx");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/template.xlsx";
  const bool whole = size >= 2 && ((data[0] == 'P' && data[1] == 'K') || (data[0] == 0xD0 && data[1] == 0xCF));
  if (whole || size == 0) {
    WriteFile(path, data, size);
  } else {
    Parts parts = BaseParts();
    parts[data[0] % parts.size()].second.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    WriteZip(path, parts);
  }
  Application app = Application::Create();
  try {
    Workbook book = app.Workbooks().Open(path, true, u"pw");
    (void)book.Warnings();
    Use(app, book);
  } catch (const ESheetError&) {
  }
  app.Quit();
  return 0;
}
