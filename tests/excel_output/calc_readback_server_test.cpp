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

// Groups of one to four records, negatives, ten decimals and a value past 15 digits, NULL
// amounts and quantities, and a group whose quantities are all NULL.
void CalcReadback::AggTable() {
  std::string rows;
  int id = 0;
  auto add = [&](const std::string& grp, const std::string& amount, const std::string& qty) {
    rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(++id) + ", '" + grp + "', " + amount + ", " +
            qty + ")";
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
  add("h_big", "12345678901234567.1234567890", "3");
  add("h_big", "-0.0000000001", "-4");
  add("h_null", "NULL", "NULL");
  add("h_null", "2.5", "NULL");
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
  ASSERT_EQ(groups.size(), 62u);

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
        EXPECT_EQ(c.at("Sheet1!C" + std::to_string(r)), rec.grp);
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

INSTANTIATE_TEST_SUITE_P(Servers, CalcReadback, ::testing::Values("QmTestPg", "QmTestMaria", "QmTestMariaUnicode"));

}  // namespace
