// Writes a 65,535-row report of 10 columns (numbers, texts with Japanese, dates; a styled
// header row, lines and number formats on the data) through the spreadsheet model cell by
// cell and saves it, against libxlsxwriter writing the same cells and formats (in its
// default and its constant-memory mode; the faster is the peer). All warm, run
// alternately seven times, median and spread; each run's file is removed before it and
// read back after it, every cell's value compared with the record it was written from.
// Target: our time / libxlsxwriter time <= 1.5, and <= 64 bytes of model memory per plain cell.
// Then the same report saved with an open password against saving it plain: both from one
// workbook, warm, alternately seven times, median and spread; the encrypted file must
// decrypt to a package of all the cells.
#include <malloc.h>
#include <minizip/unzip.h>
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "platform/rtl/AnsiString.h"
#include "platform/spreadsheet/crypto/SheetCrypto.h"
#include "platform/spreadsheet/Spreadsheet.h"

using namespace qm::spreadsheet;

namespace {

constexpr int kRows = 65535;  // the header and 65,534 records
constexpr int kCols = 10;

// One record as the database layer gives it (CP932 texts) and as typed values for the baseline.
struct Record {
  AnsiString text[kCols];
  std::string utf8[kCols];
  double number[kCols];
  bool isText[kCols];
};

const char* kHeads[kCols] = {"番号", "顧客名", "受注日時", "金額", "区分", "数量", "備考", "出荷日", "割引率", "担当"};
const char* kKinds[] = {"通常", "至急", "返品", "見本", "定期"};
const char* kPeople[] = {"山田", "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺"};

std::vector<Record> MakeRecords() {
  std::vector<Record> recs(kRows - 1);
  char buf[128];
  for (int i = 0; i < kRows - 1; ++i) {
    Record& r = recs[i];
    int day = i % 365, sec = (i * 37) % 86400;
    double date = 45292 + day + sec / 86400.0;  // from 2024-01-01
    int y = 2024, m = 1, d = 1 + day;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (d > kDays[m - 1]) d -= kDays[m++ - 1];
    std::string cells[kCols];
    cells[0] = std::to_string(i + 1);
    cells[1] = "株式会社" + std::string(kPeople[i % 7]) + "商事" + std::to_string(i);
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", y, m, d, sec / 3600, sec / 60 % 60, sec % 60);
    cells[2] = buf;
    std::snprintf(buf, sizeof buf, "%d.%02d", (i * 7919) % 1000000, i % 100);
    cells[3] = buf;
    cells[4] = kKinds[i % 5];
    cells[5] = std::to_string(i % 97);
    cells[6] = "note " + std::to_string(i * 13);
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, m, d);
    cells[7] = buf;
    std::snprintf(buf, sizeof buf, "0.%02d", i % 50);
    cells[8] = buf;
    cells[9] = kPeople[(i / 3) % 7];
    double numbers[kCols] = {static_cast<double>(i + 1), 0, date, std::stod(cells[3]), 0, static_cast<double>(i % 97), 0,
                             45292.0 + day, (i % 50) / 100.0, 0};
    bool texts[kCols] = {false, true, false, false, true, false, true, false, false, true};
    for (int c = 0; c < kCols; ++c) {
      r.utf8[c] = cells[c];
      r.text[c] = qm::rtl::Utf8ToCp932(cells[c]);
      r.number[c] = numbers[c];
      r.isText[c] = texts[c];
    }
  }
  return recs;
}

const char* kFormats[kCols] = {nullptr, nullptr, "yyyy/m/d h:mm:ss", "#,##0.00", nullptr, "0", nullptr, "yyyy/m/d", "0.00%", nullptr};

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The writer's way: header cells and style, each record's cells and its bottom line,
// then per column its lines and number format.
void ModelFill(Application& app, const std::vector<Record>& recs) {
  app.SetDisplayAlerts(false);
  app.Workbooks().Add(-4167);
  Worksheet s = app.ActiveWorkbook().WorkSheets()(1);
  s.Activate();
  for (int c = 1; c <= kCols; ++c) s.Cells(1, c).SetValue(qm::rtl::Utf8ToCp932(kHeads[c - 1]));
  Range head = s.Range(s.Cells(1, 1), s.Cells(1, kCols));
  head.SetHorizontalAlignment(-4108);
  head.Interior().SetColorIndex(37);
  head.Interior().SetPattern(1);
  head.Font().SetBold(true);
  for (int r = 2; r <= kRows; ++r) {
    const Record& rec = recs[r - 2];
    for (int c = 1; c <= kCols; ++c) s.Cells(r, c).SetValue(rec.text[c - 1]);
    Border b = s.Range(s.Cells(r, 1), s.Cells(r, kCols)).Borders(9);
    b.SetLineStyle(1);
    b.SetWeight(2);
    b.SetColorIndex(-4105);
  }
  for (int c = 1; c <= kCols; ++c) {
    Range col = s.Range(s.Cells(1, c), s.Cells(kRows, c));
    if (c == 1) col.Borders(7).SetLineStyle(1);
    col.Borders(10).SetLineStyle(1);
    if (kFormats[c - 1]) s.Range(s.Cells(2, c), s.Cells(kRows, c)).SetNumberFormat(kFormats[c - 1]);
  }
}

void ModelWrite(const std::vector<Record>& recs, const std::string& path) {
  Application app = Application::Create();
  ModelFill(app, recs);
  app.ActiveWorkbook().SaveAs(path);
  app.ActiveWorkbook().Close();
}

// libxlsxwriter in its default mode (cells kept, shared strings) or, with constantMemory,
// writing each row as it is finished (inline strings).
void BaselineWrite(const std::vector<Record>& recs, const std::string& path, bool constantMemory) {
  lxw_workbook_options opt{};
  opt.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &opt);
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  lxw_format* head = workbook_add_format(wb);
  format_set_bold(head);
  format_set_align(head, LXW_ALIGN_CENTER);
  format_set_pattern(head, LXW_PATTERN_SOLID);
  format_set_bg_color(head, 0x99CCFF);
  format_set_bottom(head, LXW_BORDER_THIN);
  format_set_left(head, LXW_BORDER_THIN);
  format_set_right(head, LXW_BORDER_THIN);
  lxw_format* data[kCols];
  for (int c = 0; c < kCols; ++c) {
    data[c] = workbook_add_format(wb);
    format_set_border(data[c], LXW_BORDER_THIN);
    if (kFormats[c]) format_set_num_format(data[c], kFormats[c]);
  }
  for (int c = 0; c < kCols; ++c) worksheet_write_string(ws, 0, c, kHeads[c], head);
  for (int r = 1; r < kRows; ++r) {
    const Record& rec = recs[r - 1];
    for (int c = 0; c < kCols; ++c) {
      if (rec.isText[c]) worksheet_write_string(ws, r, c, rec.utf8[c].c_str(), data[c]);
      else worksheet_write_number(ws, r, c, rec.number[c], data[c]);
    }
  }
  if (workbook_close(wb) != LXW_NO_ERROR) {
    std::fprintf(stderr, "bench sheet_write: libxlsxwriter failed\n");
    std::exit(1);
  }
}

// One part of a package, unzipped; empty when it is not there.
std::string PartOf(const std::string& path, const char* part) {
  std::string out;
  unzFile z = unzOpen(path.c_str());
  if (!z) return out;
  if (unzLocateFile(z, part, 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
    std::vector<char> buf(1 << 16);
    int n;
    while ((n = unzReadCurrentFile(z, buf.data(), static_cast<unsigned>(buf.size()))) > 0) out.append(buf.data(), n);
    unzCloseCurrentFile(z);
  }
  unzClose(z);
  return out;
}

// The text of a string item (<si> or <is>): its <t>, or the <t> of each of its runs.
std::string ItemText(const pugi::xml_node& item) {
  std::string text;
  for (pugi::xml_node n : item.children()) {
    if (std::strcmp(n.name(), "t") == 0) text += n.text().get();
    else if (std::strcmp(n.name(), "r") == 0) text += n.child("t").text().get();
  }
  return text;
}

// "C12" as a zero-based column and a one-based row; false when it is not a reference.
bool ParseRef(const char* ref, int& col, int& row) {
  col = 0;
  row = 0;
  const char* p = ref;
  for (; *p >= 'A' && *p <= 'Z'; ++p) col = col * 26 + (*p - 'A' + 1);
  for (; *p >= '0' && *p <= '9'; ++p) row = row * 10 + (*p - '0');
  --col;
  return *p == 0 && col >= 0 && row > 0;
}

// The first sheet of the workbook read back on its own (not through the model's reader)
// and every cell compared with what was written: the header's texts, then each record's
// texts as texts and its numbers as numbers. Empty when they all match, else the first
// difference.
std::string CellsDiffer(const std::string& path, const std::vector<Record>& recs) {
  std::vector<std::string> shared;
  std::string sst = PartOf(path, "xl/sharedStrings.xml");
  pugi::xml_document sdoc;
  if (!sst.empty()) {
    if (!sdoc.load_buffer_inplace(sst.data(), sst.size())) return "its shared strings do not parse";
    for (pugi::xml_node si : sdoc.child("sst").children("si")) shared.push_back(ItemText(si));
  }
  std::string sheet = PartOf(path, "xl/worksheets/sheet1.xml");
  pugi::xml_document doc;
  if (sheet.empty() || !doc.load_buffer_inplace(sheet.data(), sheet.size())) return "its first sheet does not parse";
  std::vector<char> seen(static_cast<size_t>(kRows) * kCols, 0);
  long cells = 0;
  char where[96];
  for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row")) {
    int r = row.attribute("r").as_int(), c = -1;
    for (pugi::xml_node cell : row.children("c")) {
      const char* ref = cell.attribute("r").value();
      if (*ref ? !ParseRef(ref, c, r) : (++c, false)) return std::string("a cell is at ") + ref;
      std::snprintf(where, sizeof where, "the cell at row %d, column %d", r, c + 1);
      if (r < 1 || r > kRows || c >= kCols) return std::string(where) + " is outside the report";
      char& once = seen[static_cast<size_t>(r - 1) * kCols + static_cast<size_t>(c)];
      if (once++) return std::string(where) + " is there twice";
      ++cells;
      const std::string t = cell.attribute("t").value();
      const bool wantText = r == 1 || recs[static_cast<size_t>(r - 2)].isText[c];
      if (wantText) {
        std::string got;
        if (t == "s") {
          const size_t i = static_cast<size_t>(cell.child("v").text().as_ullong(~0ULL));
          if (i >= shared.size()) return std::string(where) + " names no shared string";
          got = shared[i];
        } else if (t == "inlineStr") {
          got = ItemText(cell.child("is"));
        } else if (t == "str") {
          got = cell.child("v").text().get();
        } else {
          return std::string(where) + " is no text";
        }
        const std::string& want = r == 1 ? std::string(kHeads[c]) : recs[static_cast<size_t>(r - 2)].utf8[c];
        if (got != want) return std::string(where) + " holds \"" + got + "\", not \"" + want + "\"";
      } else {
        if (!t.empty() && t != "n") return std::string(where) + " is no number";
        const pugi::xml_node v = cell.child("v");
        const double want = recs[static_cast<size_t>(r - 2)].number[c];
        const double got = v.text().as_double();
        if (!v || std::fabs(got - want) > 1e-9 * std::max(1.0, std::fabs(want)))
          return std::string(where) + " holds " + v.text().get() + ", not " + std::to_string(want);
      }
    }
  }
  if (cells != static_cast<long>(kRows) * kCols)
    return std::to_string(cells) + " cells, not " + std::to_string(static_cast<long>(kRows) * kCols);
  return {};
}

// Times of the plain and of the encrypted save of one workbook, alternated; false when
// the encrypted file does not decrypt to the whole report.
bool EncryptTimes(const std::vector<Record>& recs, const std::string& dir, std::vector<double>& tp,
                  std::vector<double>& te) {
  Application app = Application::Create();
  ModelFill(app, recs);
  Workbook book = app.ActiveWorkbook();
  const std::string plain = dir + "/plain.xlsx", enc = dir + "/encrypted.xlsx";
  book.SaveAs(plain);  // warm-up
  book.SaveAs(enc, u"bench-password");
  for (int i = 0; i < bench::kRuns; ++i) {
    std::filesystem::remove(plain);
    auto t0 = std::chrono::steady_clock::now();
    book.SaveAs(plain);
    tp.push_back(Seconds(t0));
    std::filesystem::remove(enc);
    t0 = std::chrono::steady_clock::now();
    book.SaveAs(enc, u"bench-password");
    te.push_back(Seconds(t0));
    if (!std::filesystem::exists(plain) || !std::filesystem::exists(enc)) {
      std::fprintf(stderr, "bench sheet_encrypt: a save wrote no file\n");
      return false;
    }
  }
  book.Close();
  std::string bytes;
  {
    std::ifstream in(enc, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string decrypted = dir + "/decrypted.xlsx";
  try {
    const std::string zip = qm::sheetcrypto::DecryptPackage(bytes, u"bench-password");
    std::ofstream(decrypted, std::ios::binary).write(zip.data(), static_cast<std::streamsize>(zip.size()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench sheet_encrypt: the encrypted file does not decrypt: %s\n", e.what());
    return false;
  }
  for (const std::string& f : {plain, decrypted}) {
    const std::string why = CellsDiffer(f, recs);
    if (!why.empty()) {
      std::fprintf(stderr, "bench sheet_encrypt: %s: %s\n", f.c_str(), why.c_str());
      return false;
    }
  }
  return true;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Model bytes per cell of a sheet of plain numbers and of the report.
double PlainCellBytes() {
  size_t before = HeapInUse();
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) s.Cells(r, c).SetValue(static_cast<double>(r * c));
  return static_cast<double>(HeapInUse() - before) / (static_cast<double>(kRows) * kCols);
}

double ReportCellBytes(const std::vector<Record>& recs) {
  size_t before = HeapInUse();
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  for (int r = 2; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) s.Cells(r, c).SetValue(recs[r - 2].text[c - 1]);
  return static_cast<double>(HeapInUse() - before) / (static_cast<double>(kRows - 1) * kCols);
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / "qm-bench-sheet-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  const std::vector<Record> recs = MakeRecords();
  const std::string ours = dir + "/model.xlsx", base = dir + "/baseline.xlsx";
  const std::string baseCm = dir + "/baseline-cm.xlsx";
  ModelWrite(recs, ours);  // warm-up
  BaselineWrite(recs, base, false);
  BaselineWrite(recs, baseCm, true);
  std::vector<double> tm, tb, tc;
  // Each run's file is removed first and its cells compared with the records after.
  auto timed = [&recs](const std::string& f, const std::function<void()>& write) {
    std::filesystem::remove(f);
    const auto t0 = std::chrono::steady_clock::now();
    write();
    const double s = Seconds(t0);
    const std::string why = CellsDiffer(f, recs);
    if (!why.empty()) {
      std::fprintf(stderr, "bench sheet_write: %s: %s\n", f.c_str(), why.c_str());
      std::exit(1);
    }
    return s;
  };
  for (int i = 0; i < bench::kRuns; ++i) {
    tm.push_back(timed(ours, [&] { ModelWrite(recs, ours); }));
    tb.push_back(timed(base, [&] { BaselineWrite(recs, base, false); }));
    tc.push_back(timed(baseCm, [&] { BaselineWrite(recs, baseCm, true); }));
  }
  const double sizeOurs = static_cast<double>(std::filesystem::file_size(ours)) / 1e6;
  const double sizeBase = static_cast<double>(std::filesystem::file_size(base)) / 1e6;
  std::vector<double> plainSave, encSave;
  const bool encOk = EncryptTimes(recs, dir, plainSave, encSave);
  std::filesystem::remove_all(dir);
  if (!encOk) return 1;
  // The peer is libxlsxwriter's faster mode by its median.
  const bool cmFaster = bench::SpreadOf(tc).median < bench::SpreadOf(tb).median;
  const bench::Spread r = bench::SpreadOf(bench::PairRatios(tm, cmFaster ? tc : tb));
  const double plain = PlainCellBytes(), report = ReportCellBytes(recs);
  std::printf("bench sheet_write: %.2f (model write and save / libxlsxwriter's faster mode (%s), median of %d "
              "alternated runs, pairs %.2f-%.2f, of 65,535 x 10 cells: ours %s, libxlsxwriter default %s, constant "
              "memory %s; files %.1f MB vs %.1f MB; model memory %.1f B per plain cell, %.1f B per report cell; "
              "targets <= 1.5 and <= 64 B)\n",
              r.median, cmFaster ? "constant memory" : "default", bench::kRuns, r.lo, r.hi,
              bench::Text(tm, " s", 3).c_str(), bench::Text(tb, " s", 3).c_str(), bench::Text(tc, " s", 3).c_str(),
              sizeOurs, sizeBase, plain, report);
  const bench::Spread e = bench::SpreadOf(bench::PairRatios(encSave, plainSave));
  std::printf("bench sheet_encrypt: %.2f (save with an open password / plain save of the same 65,535 x 10 report, "
              "median of %d alternated pairs, pairs %.2f-%.2f: %s vs %s; agile AES-256, SHA-512, 100,000 spins; "
              "decrypted and every cell compared)\n",
              e.median, bench::kRuns, e.lo, e.hi, bench::Text(encSave, " s", 3).c_str(),
              bench::Text(plainSave, " s", 3).c_str());
  return 0;
}
