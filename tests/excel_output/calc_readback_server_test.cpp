// Workbooks of the output as LibreOffice Calc opens them, every formula recalculated by
// Calc, held against the database: group, total and row-summary sums and averages against
// SUM and AVG of the server, the texts the number and date formats show, texts that look
// like numbers, dates or formulas, Japanese texts; the scheduled output of the same
// settings gives the same cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "excel_output/scheduled_output_fixture.h"

namespace {

// Converts the workbooks in one Calc start with a private profile that recalculates every
// formula on load, and prints per cell "stem|sheet!B5" the text shown, ":raw" the value
// and ":type" its kind (line breaks and tabs inside texts escaped).
const char* const kCalcReader = R"PY(
import os, subprocess, sys, xml.etree.ElementTree as ET
work, *books = sys.argv[1].split('|')
profile = os.path.join(work, 'calc-profile')
os.makedirs(os.path.join(profile, 'user'), exist_ok=True)
with open(os.path.join(profile, 'user', 'registrymodifications.xcu'), 'w') as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
            'xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            '<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse">'
            '<value>0</value></prop></item></oor:items>\n')
out = os.path.join(work, 'calc-out')
run = subprocess.run(['timeout', '300', 'soffice', '-env:UserInstallation=file://' + profile, '--headless', '--norestore',
                      '--convert-to', 'fods', '--outdir', out] + books,
                     env=dict(os.environ, HOME=work), capture_output=True, text=True)
if run.returncode != 0:
    sys.exit('soffice failed: ' + run.stdout + run.stderr)
T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
O = '{urn:oasis:names:tc:opendocument:xmlns:office:1.0}'
X = '{urn:oasis:names:tc:opendocument:xmlns:text:1.0}'
def shown(p):
    parts = [p.text or '']
    for ch in p:
        if ch.tag == X + 's': parts.append(' ' * int(ch.get(X + 'c', '1')))
        elif ch.tag == X + 'tab': parts.append('\t')
        elif ch.tag == X + 'line-break': parts.append('\n')
        else: parts.append(shown(ch))
        parts.append(ch.tail or '')
    return ''.join(parts)
def esc(s): return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t').replace('\r', '\\r')
def letters(c):
    s = ''
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s
raw_of = {'float': 'value', 'percentage': 'value', 'currency': 'value', 'date': 'date-value', 'time': 'time-value',
          'boolean': 'boolean-value'}
for book in books:
    stem = os.path.splitext(os.path.basename(book))[0]
    fods = os.path.join(out, stem + '.fods')
    if not os.path.exists(fods):
        sys.exit('Calc wrote nothing for ' + book + ': ' + run.stdout + run.stderr)
    for table in ET.parse(fods).getroot().iter(T + 'table'):
        name, r = table.get(T + 'name'), 0
        for row in table.iter(T + 'table-row'):
            c = 0
            for cell in row:
                if cell.tag not in (T + 'table-cell', T + 'covered-table-cell'): continue
                kind = cell.get(O + 'value-type')
                if kind:
                    key = f'{stem}|{name}!{letters(c + 1)}{r + 1}'
                    text = '\n'.join(shown(p) for p in cell.findall(X + 'p'))
                    print(f'{key}\t{esc(text)}')
                    print(f'{key}:raw\t{esc(text) if kind == "string" else cell.get(O + raw_of[kind])}')
                    print(f'{key}:type\t{kind}')
                c += int(cell.get(T + 'number-columns-repeated', '1'))
            r += int(row.get(T + 'number-rows-repeated', '1'))
)PY";

using Cells = std::map<std::string, std::string>;

// The texts of a workbook's cells as openpyxl reads them from the file, escaped as above.
const char* const kTextReader = R"PY(
import sys, openpyxl
def esc(s): return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t').replace('\r', '\\r')
for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:
    for row in ws.iter_rows():
        for c in row:
            if isinstance(c.value, str): print(f'{ws.title}!{c.coordinate}\t{esc(c.value)}')
)PY";

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char n = s[++i];
    out += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
  }
  return out;
}

// The cells of each workbook by its file stem, as Calc shows and computes them.
std::map<std::string, Cells> CalcCells(const std::vector<std::string>& books, const xltest::TempDir& dir) {
  std::string arg = dir.Path();
  for (const std::string& b : books) arg += "|" + b;
  std::map<std::string, Cells> out;
  for (const auto& [key, value] : xltest::ReadPairs(xltest::RunPython(kCalcReader, arg))) {
    const size_t bar = key.find('|');
    out[key.substr(0, bar)][key.substr(bar + 1)] = Unescape(value);
  }
  return out;
}

class CalcReadback : public ScheduledOutput {
 protected:
  std::unique_ptr<TQuery> Select(const AnsiString& sql) {
    auto q = std::make_unique<TQuery>();
    q->SetSessionName("SessionDB");
    q->SetDatabaseName(alias_);
    q->ParamCheck = false;
    q->SQL.Add(sql);
    q->Open();
    return q;
  }
  // The window's output and the scheduled output of the same settings, as window-<name>
  // and job-<name>.
  void BothOutputs(const std::string& name, const xltest::TempDir& dir, std::vector<std::string>& books) {
    const std::string window = dir.File("window-" + name + ".xlsx");
    Run(window);
    ASSERT_EQ(seen_.size(), 2u) << DM().TraceCode << " " << seen_.back().text;
    const JobOutcome job = RunJob(X().TakeSnapshot(), dir.File("job-" + name + ".xlsx"), true);
    ASSERT_TRUE(job.result.written()) << job.stepCode << " " << job.status;
    books.push_back(window);
    books.push_back(dir.File("job-" + name + ".xlsx"));
  }
  void AggTable();
};

// A database number (NULL: empty) against a cell's value.
void ExpectNumber(const Cells& cells, const std::string& cell, const std::optional<double>& want) {
  const auto it = cells.find(cell + ":raw");
  if (!want) {
    EXPECT_EQ(it, cells.end()) << cell << " holds " << it->second;
    return;
  }
  ASSERT_NE(it, cells.end()) << cell << " is empty, the database has " << *want;
  const double got = std::strtod(it->second.c_str(), nullptr);
  EXPECT_NEAR(got, *want, 1e-12 * std::max(1.0, std::fabs(*want))) << cell;
}

std::optional<double> NumberOf(const TField& f) {
  if (f.IsNull()) return std::nullopt;
  return std::strtod(f.AsString().c_str(), nullptr);
}

struct AggRecord {
  int id;
  std::string grp;
  std::optional<double> amount, qty;
};

// Groups of one to four records, negatives, ten decimals and a value of 20 whole digits
// (15 significant: one of more is a text cell, see CellsKeepTheServersValues), NULL
// amounts and quantities, a group whose quantities are all NULL, and records without a key.
void CalcReadback::AggTable() {
  std::string rows;
  int id = 0;
  auto add = [&](const std::string& grp, const std::string& amount, const std::string& qty) {
    rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(++id) + ", " +
            (grp == "NULL" ? grp : "'" + grp + "'") + ", " + amount + ", " + qty + ")";
  };
  for (int g = 0; g < 60; ++g) {
    char key[8];
    std::snprintf(key, sizeof key, "g%02d", g);
    for (int j = 0; j <= g % 4; ++j) {
      const int n = id + 1;
      char amount[64];
      std::snprintf(amount, sizeof amount, "%s%d.%010lld", n % 3 == 0 ? "-" : "", (n * 7919) % 100000,
                    (static_cast<long long>(n) * 104729 * 7) % 10000000000LL);
      add(key, n % 11 == 0 ? "NULL" : amount, n % 13 == 0 ? "NULL" : std::to_string((n * 37) % 200 - 100));
    }
  }
  add("h_big", "12345678901234500000.0000000000", "3");
  add("h_big", "-0.0000000001", "-4");
  add("h_null", "NULL", "NULL");
  add("h_null", "2.5", "NULL");
  add("NULL", "-7.25", "5");
  add("NULL", "1.5", "NULL");
  Table("qmxl_agg", "id INT, grp VARCHAR(10), amount NUMERIC(38,10), qty INT", AnsiString(rows));
}

TEST_P(CalcReadback, GroupTotalAndRowSummariesAgreeWithTheDatabase) {
  AggTable();
  const AnsiString order = " FROM qmxl_agg ORDER BY grp, id";
  std::vector<AggRecord> records;
  for (auto q = Select("SELECT id, grp, amount, qty" + order); !q->Eof(); q->Next())
    records.push_back({q->Fields[0].AsInteger(), q->Fields[1].AsUtf8(), NumberOf(q->Fields[2]), NumberOf(q->Fields[3])});
  struct Group {
    std::string grp;
    std::optional<double> sum, avg;
    int count;
  };
  std::vector<Group> groups;
  // Averages as SUM / COUNT: MariaDB rounds AVG to four places.
  auto average = [](const TField& sum, const TField& count) -> std::optional<double> {
    if (count.AsInteger() == 0) return std::nullopt;
    return *NumberOf(sum) / count.AsInteger();
  };
  for (auto q = Select("SELECT grp, SUM(amount), SUM(qty), COUNT(qty), COUNT(*) FROM qmxl_agg GROUP BY grp ORDER BY grp");
       !q->Eof(); q->Next())
    groups.push_back(
        {q->Fields[0].AsUtf8(), NumberOf(q->Fields[1]), average(q->Fields[2], q->Fields[3]), q->Fields[4].AsInteger()});
  auto totals = Select("SELECT SUM(amount), SUM(qty), COUNT(qty) FROM qmxl_agg");
  const std::optional<double> sumAmount = NumberOf(totals->Fields[0]), avgQty = average(totals->Fields[1], totals->Fields[2]);
  ASSERT_EQ(groups.size(), 63u);

  xltest::TempDir dir;
  std::vector<std::string> books;
  // Values: a group sum and a total sum of amount, a group average and a total average of
  // qty, both per grp.
  Analyse("SELECT id, grp, amount, qty" + order);
  Item(3, "amount", *GroupCode("103", 36) + PlainCode("101"), "grp******,");
  Item(4, "qty", *GroupCode("104", 40) + PlainCode("102"), "grp******,");
  BothOutputs("values", dir, books);
  // Formulas: the total row's SUM and AVERAGE and each row's sum, computed by Calc.
  Analyse("SELECT id, grp, amount, qty" + order);
  Item(3, "amount", PlainCode("105"));
  Item(4, "qty", PlainCode("106"));
  X().ComboBoxRowFormat.SetItemIndex(1);
  X().ComboBoxRowFormatChange(nullptr);
  X().EditRowFormatColName.SetText("sum");
  BothOutputs("formulas", dir, books);
  // Each row's average formula beside a total average value.
  Analyse("SELECT id, grp, amount, qty" + order);
  Item(4, "qty", PlainCode("102"));
  X().ComboBoxRowFormat.SetItemIndex(2);
  X().ComboBoxRowFormatChange(nullptr);
  BothOutputs("averages", dir, books);
  // No records: nothing to sum or average.
  Analyse("SELECT id, grp, amount, qty FROM qmxl_agg WHERE id < 0");
  Item(3, "amount", PlainCode("105") + *GroupCode("103", 36), "grp******,");
  Item(4, "qty", PlainCode("106"));
  X().ComboBoxRowFormat.SetItemIndex(0);
  X().ComboBoxRowFormatChange(nullptr);
  BothOutputs("empty", dir, books);

  const auto calc = CalcCells(books, dir);
  for (const char* name : {"values", "formulas", "averages", "empty"}) {
    SCOPED_TRACE(name);
    const Cells& window = calc.at(std::string("window-") + name);
    EXPECT_EQ(calc.at(std::string("job-") + name), window);
  }

  {
    SCOPED_TRACE("values");
    const Cells& c = calc.at("window-values");
    int r = 5;
    size_t next = 0;
    for (const Group& g : groups) {
      SCOPED_TRACE(g.grp);
      for (int k = 0; k < g.count; ++k, ++r) {
        const AggRecord& rec = records[next++];
        ASSERT_EQ(c.at("Sheet1!B" + std::to_string(r)), std::to_string(rec.id));
        const auto key = c.find("Sheet1!C" + std::to_string(r));
        EXPECT_EQ(key == c.end() ? std::string() : key->second, rec.grp);
        ExpectNumber(c, "Sheet1!D" + std::to_string(r), rec.amount);
        ExpectNumber(c, "Sheet1!E" + std::to_string(r), rec.qty);
      }
      // The sum row, then the average row; a sum of NULLs is 0, an average of NULLs none.
      EXPECT_EQ(c.count("Sheet1!B" + std::to_string(r)), 0u) << r;
      ExpectNumber(c, "Sheet1!D" + std::to_string(r++), g.sum.value_or(0));
      EXPECT_EQ(c.count("Sheet1!D" + std::to_string(r)), 0u) << r;
      ExpectNumber(c, "Sheet1!E" + std::to_string(r++), g.avg);
    }
    ExpectNumber(c, "Sheet1!D" + std::to_string(r), sumAmount);
    ExpectNumber(c, "Sheet1!E" + std::to_string(r), avgQty);
    EXPECT_EQ(c.count("Sheet1!B" + std::to_string(r + 1)), 0u);
  }
  for (const char* name : {"formulas", "averages"}) {
    SCOPED_TRACE(name);
    const bool average = std::string(name) == "averages";
    const Cells& c = calc.at(std::string("window-") + name);
    int r = 5;
    for (const AggRecord& rec : records) {
      SCOPED_TRACE(rec.id);
      double sum = rec.id;
      int n = 1;
      for (const auto& v : {rec.amount, rec.qty})
        if (v) sum += *v, ++n;
      ExpectNumber(c, "Sheet1!F" + std::to_string(r++), average ? sum / n : sum);
    }
    EXPECT_EQ(c.at("Sheet1!B" + std::to_string(r)), average ? "平均" : "合計");
    ExpectNumber(c, "Sheet1!D" + std::to_string(r), average ? std::nullopt : sumAmount);
    ExpectNumber(c, "Sheet1!E" + std::to_string(r), avgQty);
    ExpectNumber(c, "Sheet1!F" + std::to_string(r), average ? *avgQty : *sumAmount + *avgQty);
  }
  {
    const Cells& c = calc.at("window-empty");
    EXPECT_EQ(c.at("Sheet1!D4"), "amount");
    ExpectNumber(c, "Sheet1!D5", 0.0);
    ExpectNumber(c, "Sheet1!E5", std::nullopt);
  }
}

// Every pattern key of the number, currency, percent and date lists, and texts that look
// like numbers, dates or formulas, Japanese and long texts, kept as text or typed in.
TEST_P(CalcReadback, FormatsAndTextsShowAsTheDatabaseHasThem) {
  const char* const texts[] = {"0012", "1e5", "2026-01-01", "=1+1", "'abc", "12345678901234567890", "ｱｲｳｴｵ",
                               "①②㈱髙﨑", "～∥－￢", "〜−", "line1\nline2", "cr\r\nlf\rend", "tab\there",
                               "a, \"b\"", " lead  trail "};
  std::string longText;
  for (int i = 0; i < 250; ++i) longText += "日本語テキスト";
  std::vector<std::string> rows = {
      "(1, 1234.5, 0.125, '2004-12-31 13:22:33', '2004-12-31', '13:22:33', NULL)",
      "(2, -1234.5, -0.5, '2019-05-01 09:05:07', '2019-05-01', '09:05:07', NULL)"};
  int id = 2;
  for (const char* t : texts) rows.push_back("(" + std::to_string(++id) + ", NULL, NULL, NULL, NULL, NULL, " + Utf8Literal(t) + ")");
  rows.push_back("(" + std::to_string(++id) + ", NULL, NULL, NULL, NULL, NULL, " + Utf8Literal(longText) + ")");
  std::string values;
  for (const std::string& r : rows) values += (values.empty() ? "" : ", ") + r;
  Table("qmxl_show",
        std::string("id INT, n NUMERIC(12,3), p NUMERIC(8,5), t ") + (Pg() ? "TIMESTAMP" : "DATETIME") +
            ", d DATE, tm TIME, s VARCHAR(2000)",
        AnsiString(values));
  Analyse("SELECT id, n, p, t, d, tm, s FROM qmxl_show ORDER BY id");

  struct Shown {
    const char* name;
    AnsiString codes;
    const char *first, *second;  // the first two records
  };
  std::vector<Shown> items = {
      {"n", *PatternCode("010", 0), "1235 ", "(1235)"},
      {"n", *PatternCode("010", 1), "1235 ", "(1235)"},
      {"n", *PatternCode("010", 2), "1235", "1235"},
      {"n", *PatternCode("010", 3), "1235 ", "-1235 "},
      {"n", *PatternCode("010", 4), "1235 ", "-1235"},
      {"n", *PatternCode("010", 5), "1235", "△ 1235"},
      {"n", *PatternCode("010", 6), "1235", "▲ 1235"},
      {"n", *PatternCode("008", 0), "¥1,235", "-¥1,235"},
      {"n", *PatternCode("008", 1), "¥1,234.5", "-¥1,234.5"},
      {"n", *PatternCode("008", 2), "¥1,234.50", "-¥1,234.50"},
      {"n", *PatternCode("008", 3), "¥1,235", "¥-1,235"},
      {"n", *PatternCode("008", 4), "¥1,234.5", "¥-1,234.5"},
      {"n", *PatternCode("008", 5), "¥1,234.50", "¥-1,234.50"},
      {"n", *PatternCode("008", 6), "¥1,235", "¥1,235"},
      {"n", *PatternCode("008", 7), "¥1,234.5", "¥1,234.5"},
      {"n", *PatternCode("008", 8), "¥1,234.50", "¥1,234.50"},
      {"n", *PatternCode("008", 9), "$1,234.50", "-$1,234.50"},
      {"n", *PatternCode("008", 10), "$1,234.50", "-$1,234.50"},
      {"n", *PatternCode("008", 11), "$1,234.50", "$1,234.50"},
      {"n", *PatternCode("008", 12), "△ ¥1,235", "▲ ¥1,235"},
      {"n", *PatternCode("008", 13), "△ ¥1,234.5", "▲ ¥1,234.5"},
      {"n", *PatternCode("008", 14), "△ ¥1,234.50", "▲ ¥1,234.50"},
      {"n", *PatternCode("008", 15), "△ $1,234.50", "▲ $1,234.50"},
      {"p", *PatternCode("009", 0), "13%", "-50%"},
      {"p", *PatternCode("009", 1), "12.5%", "-50.0%"},
      {"p", *PatternCode("009", 2), "12.50%", "-50.00%"},
      {"p", *PatternCode("009", 3), "12.500%", "-50.000%"},
      {"p", *PatternCode("009", 4), "12.5000%", "-50.0000%"},
      {"p", *PatternCode("009", 5), "12.50000%", "-50.00000%"},
      {"t", *PatternCode("007", 0), "2004/12/31 13:22", "2019/5/1 9:05"},
      {"t", *PatternCode("007", 1), "2004/12/31 13:22:33", "2019/5/1 9:05:07"},
      {"t", *PatternCode("007", 2), "2004/12/31", "2019/5/1"},
      {"t", *PatternCode("007", 3), "平成16年12月31日", "令和1年5月1日"},
      {"t", *PatternCode("007", 4), "2004年12月31日", "2019年5月1日"},
      {"t", *PatternCode("007", 5), "12月31日", "5月1日"},
      {"t", *PatternCode("007", 6), "12/31/04", "5/1/19"},
      {"t", *PatternCode("007", 7), "31-Dec-04", "1-May-19"},
      {"t", *PatternCode("007", 8), "31-Dec", "1-May"},
      {"t", *PatternCode("007", 9), "Dec-04", "May-19"},
      {"t", *PatternCode("007", 10), "1:22 PM", "9:05 AM"},
      {"t", *PatternCode("007", 11), "1:22:33 PM", "9:05:07 AM"},
      {"t", *PatternCode("007", 12), "13:22", "9:05"},
      {"t", *PatternCode("007", 13), "13:22:33", "9:05:07"},
      {"t", *PatternCode("007", 14), "13時22分", "9時05分"},
      {"t", *PatternCode("007", 15), "13時22分33秒", "9時05分07秒"},
      {"t", *PatternCode("007", 16), "22:33", "05:07"},
      {"t", *PatternCode("007", 17), "22:33.0", "05:07.0"},
      {"t", {}, "2004/12/31 13:22", "2019/5/1 9:05"},
      {"d", {}, "2004/12/31", "2019/5/1"},
      {"tm", {}, "13:22:33", "9:05:07"},
      {"s", PlainCode("006"), nullptr, nullptr},
      {"s", {}, nullptr, nullptr},
  };
  // A job runs its statement as written: its select list names the items in order.
  std::string list;
  for (const Shown& item : items) list += (list.empty() ? "" : ", ") + std::string(item.name);
  Analyse(AnsiString("SELECT " + list + " FROM qmxl_show ORDER BY id"));
  X().ClearExcelGrid();
  for (size_t i = 0; i < items.size(); ++i) Item(static_cast<int>(i) + 1, items[i].name, items[i].codes);
  X().NumberExcelGridRows();
  xltest::TempDir dir;
  std::vector<std::string> books;
  BothOutputs("shown", dir, books);
  const auto calc = CalcCells(books, dir);
  const Cells& c = calc.at("window-shown");
  EXPECT_EQ(calc.at("job-shown"), c);

  // Item names in row 4 from column B.
  auto cell = [](size_t item, int record) {
    return "Sheet1!" + std::string(GetColumnLetters(static_cast<int>(item) + 2)) + std::to_string(record + 4);
  };
  for (size_t i = 0; i + 2 < items.size(); ++i) {
    SCOPED_TRACE(std::string(items[i].name) + " " + xltest::U(items[i].codes));
    EXPECT_EQ(c.at(cell(i, 1)), items[i].first);
    EXPECT_EQ(c.at(cell(i, 2)), items[i].second);
  }
  // The text column shows every text as the database has it; typed in, numbers and dates
  // are read as the spreadsheet reads them, and nothing becomes a formula.
  const size_t text = items.size() - 2, typed = items.size() - 1;
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  all.push_back(longText);
  // Calc breaks the line at a CR as at a line feed; the file keeps each as it is.
  auto calcShows = [](std::string t) {
    for (size_t at; (at = t.find("\r\n")) != std::string::npos;) t.erase(at, 1);
    for (char& ch : t) ch = ch == '\r' ? '\n' : ch;
    return t;
  };
  Cells file;
  for (const auto& [key, value] : xltest::ReadPairs(xltest::RunPython(kTextReader, books[0]))) file[key] = Unescape(value);
  for (size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE(all[k]);
    const int record = static_cast<int>(k) + 3;
    EXPECT_EQ(c.at(cell(text, record)), calcShows(all[k]));
    EXPECT_EQ(c.at(cell(text, record) + ":type"), "string");
    EXPECT_EQ(file[cell(text, record)], all[k]);
  }
  const std::map<int, std::string> typedShown = {
      {3, "12"}, {4, "1.00E+05"}, {5, "2026/1/1"}, {6, "=1+1"}, {8, "12345678901234567890"}};
  for (const auto& [record, shown] : typedShown) {
    SCOPED_TRACE(record);
    EXPECT_EQ(c.at(cell(typed, record)), shown);
  }
  EXPECT_EQ(c.at(cell(typed, 6) + ":type"), "string");
  for (int record = 9; record <= 3 + static_cast<int>(all.size()) - 1; ++record) {
    EXPECT_EQ(c.at(cell(typed, record)), calcShows(all[static_cast<size_t>(record - 3)])) << record;
    EXPECT_EQ(file[cell(typed, record)], all[static_cast<size_t>(record - 3)]) << record;
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, CalcReadback, ::testing::Values("QmTestPg", "QmTestMaria", "QmTestMariaUnicode"));

}  // namespace
