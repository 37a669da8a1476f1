// The session-file reader: a saved Excel job read back restores every control (saving
// it again writes the same bytes), malformed files fail with their codes and change
// nothing, and session, statement and schedule files open from the main window and
// from a hand-off.
#include <type_traits>

#include "platform/registry/Registry.h"
#include "session/SessionReader.h"
#include "session_files_support.h"

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogScript;

namespace {

const AnsiString& Failure() {
  return SJ("Message     :設定ファイル読み出し中にエラーが発生しました。設定ファイルにエラーがある可能性があります。");
}

std::string PaneText(TQuarrymind& w) { return w.Memo_SQL->Lines().GetText(); }

// A schedule file of one job, as the schedule window writes it.
std::string PlanQms() {
  return "job.qmf,/tmp/,/tmp/out.xlsx\r\n" + SJ(" /* ここから下はフォーマット設定です。変更しないでください。*/  ") +
         "\r\n /* ERRCHECK= 1\r\n" + SJ(" /* ここから上はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
}

// The format section of a file, from its begin marker on.
std::string Section(const std::string& file) {
  const size_t at = file.find(SJ(" /* ここから下はフォーマット設定です。"));
  return at == std::string::npos ? std::string() : file.substr(at);
}

// The settings hold the four passwords: copied only by Copy(), which carries every key.
TEST(SessionSettingsCopy, CarriesEveryKeyAndIsTheOnlyCopy) {
  static_assert(!std::is_copy_constructible_v<SessionSettings> && !std::is_copy_assignable_v<SessionSettings>);
  static_assert(std::is_move_constructible_v<SessionSettings> && std::is_move_assignable_v<SessionSettings>);
  SessionSettings s;
  int stored = 0;
  for (const char* key : qm::session::SettingKeys())
    if (qm::session::StoreSetting(s, key, std::string("value of ") + key)) ++stored;
  ASSERT_GT(stored, 50);
  const SessionSettings c = s.Copy();
  for (const char* key : qm::session::SettingKeys()) {
    SCOPED_TRACE(key);
    EXPECT_EQ(qm::session::SettingOf(c, key), qm::session::SettingOf(s, key));
  }
  EXPECT_EQ(c.TWORD, "value of TWORD");
  EXPECT_NE(c.PASSWORD.data(), s.PASSWORD.data());
}

class SessionReaderTest : public SessionFilesTest {
 protected:
  // The controls every Excel job sets, and two items of the table EMP.
  void CommonJob() {
    TExcelSettingForm& x = X();
    x.EditFastCol.SetText("3");
    x.CheckBoxTitle.SetChecked(true);
    x.EditTitle.SetText(SJ("売上 一覧"));
    x.CheckBoxSheetName.SetChecked(true);
    x.EditSheetName.SetText(SJ("東京"));
    x.CheckBoxDate.SetChecked(false);
    x.EditTitleFormat.SetText(SJ("太字"));
    DM().TitleFormatCode = "007/   /   /   /,";
    x.ComboBoxAutoFormat.SetItemIndex(3);
    x.ComboBoxRowFormat.SetItemIndex(2);
    x.EditRowFormatColName.SetText(SJ("平均欄"));
    x.EditRowFormat.SetText(SJ("数値"));
    DM().RowFormatCode = "005/  2/   /   /,";
    DM().TitleBackColorIndex = 36;
    DM().TitleFontColorIndex = 5;
    EmpItems("", SJ("列"), "2");
    x.EditReadHinaPassWord.SetText("hina1");
    x.EditWritePassWord.SetText("write3");
  }
  // A table with a pivot, every table and pivot control set. Switches first: turning the
  // pivot on turns the item-name row on and resets the pivot grid, as in the window.
  void ExcelJob(bool itemRow = true) {
    TExcelSettingForm& x = X();
    x.CheckBoxPivotTable.SetChecked(true);
    x.CheckBoxKoumokuName.SetChecked(itemRow);
    x.CheckBoxItalic.SetChecked(itemRow);
    x.CheckBoxActiveWindow.SetChecked(itemRow);
    CommonJob();
    x.CheckBoxTitlePivotTable.SetChecked(true);
    x.EditTitlePivotTable.SetText("PT");
    x.CheckBoxPivotTableName.SetChecked(true);
    x.EditPivotTableName.SetText("Sales");
    x.CheckBoxRepDataSave.SetChecked(true);
    x.ComboBoxPageLayout.SetItemIndex(1);
    x.ComboBoxReportFormat.SetItemIndex(2);
  }
  // An extended list: it turns the item-name row and the pivot off.
  void ListJob() {
    TExcelSettingForm& x = X();
    x.CheckBoxKakuchoIchiran.SetChecked(true);
    x.EditHinaEndCell.SetText("h20");
    x.EditKurikaeshiFarst.SetText("B6");
    CommonJob();
    x.FillPageBreakItems(2);
  }
  void Save(const char* mode, const std::string& path, const char* alias = "QmB") {
    DialogScript script;
    script.Then(DialogAnswer::Choose(path));
    AnswerConnection(alias, "scott", "tiger");
    ASSERT_EQ(DM().SaveSessionFile(mode), 0);
  }
  // A fresh settings window, as at start.
  void FreshExcelWindow() {
    excel_ = std::make_unique<TExcelSettingForm>(nullptr);
    ExcelSettingForm = excel_.get();
    DM().TitleFormatCode = DM().RowFormatCode = "";
    DM().TitleBackColorIndex = DM().TitleFontColorIndex = 0;
  }
  // Opens path as the handed-over path; the message shown, empty when none.
  AnsiString Open(const std::string& path, bool excel = false) {
    DialogScript script;
    if (!excel) script.Then(DialogAnswer::Press(DialogButton::Ok));
    if (excel) CloseExcelWhenShown();
    // A file expected to fail that loads shows the window modally: close it and fail.
    QTimer guard;
    if (!excel) {
      QObject::connect(&guard, &QTimer::timeout, [] {
        if (!ExcelSettingForm->Modal()) return;
        ADD_FAILURE() << "the file loaded and showed the settings window";
        ExcelSettingForm->Button_Cancel.Click();
      });
      guard.start(10);
    }
    S().OpenedFilePath = path;
    AnsiString out = "unchanged";
    DM().OpenSessionFile(nullptr, "0", out);
    const AnsiString shown = script.Seen().empty() ? AnsiString() : script.Seen()[0].text;
    if (excel) {
      EXPECT_EQ(out, path);
    } else {
      EXPECT_EQ(out, "unchanged");
    }
    EXPECT_EQ(S().OpenedFilePath, "");
    return shown;
  }
};

TEST_F(SessionReaderTest, SavedExcelJobReadsBackAndSavesTheSameBytes) {
  struct Job {
    const char* name;
    std::function<void()> make;
    std::function<void(TExcelSettingForm&)> check;
  };
  auto pivotCells = [](TExcelSettingForm& x) {
    EXPECT_TRUE(x.CheckBoxPivotTable.Checked());
    EXPECT_FALSE(x.CheckBoxKakuchoIchiran.Checked());
    EXPECT_EQ(x.PivotGridRows.Cell(3, 1), SJ("行"));
    EXPECT_EQ(x.PivotGridRows.Cell(5, 2), "PF2/   /2  /   /,");
    EXPECT_EQ(x.ExcelGridRows.Cell(7, 2), "2");
    EXPECT_EQ(x.EditPivotTableName.Text(), "Sales");
  };
  const std::vector<Job> jobs = {
      {"pivot table", [this] { ExcelJob(); },
       [&](TExcelSettingForm& x) {
         pivotCells(x);
         EXPECT_TRUE(x.CheckBoxKoumokuName.Checked());
         EXPECT_TRUE(x.CheckBoxItalic.Checked());
         EXPECT_EQ(DM().ExcelState.ItemRowItalic, 1);
         EXPECT_TRUE(x.CheckBoxActiveWindow.Checked());
       }},
      // Turning the pivot on turns the item-name row on; the row switched off after
      // stays off when read back.
      {"pivot table without the item-name row", [this] { ExcelJob(false); },
       [&](TExcelSettingForm& x) {
         pivotCells(x);
         EXPECT_FALSE(x.CheckBoxKoumokuName.Checked());
         EXPECT_EQ(DM().ExcelState.ItemNameRow, "FALSE");
         EXPECT_FALSE(x.CheckBoxItalic.Checked());
       }},
      {"extended list", [this] { ListJob(); },
       [](TExcelSettingForm& x) {
         EXPECT_TRUE(x.CheckBoxKakuchoIchiran.Checked());
         EXPECT_FALSE(x.CheckBoxPivotTable.Checked());
         EXPECT_FALSE(x.CheckBoxKoumokuName.Checked());
         EXPECT_EQ(x.ComboBoxKaiPageSQL.ItemIndex(), 2);
         EXPECT_EQ(x.EditHinaEndCell.Text(), "h20");
         EXPECT_EQ(x.EditKurikaeshiFarst.Text(), "B6");
         EXPECT_EQ(x.PivotGridRows.Cell(3, 1), "");
       }},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    FreshExcelWindow();
    job.make();
    Save("1", File("rt.qmf"));
    const std::string saved = ReadBytes(File("rt.qmf"));
    // The table quoted as the saving alias's kind wants it.
    const std::string table = saved.find("`EMP`") != std::string::npos ? "`EMP`" : "\"EMP\"";
    // The table's columns quoted the same way; the one without an alias keeps its name.
    const std::string q = table.substr(0, 1);
    auto quoted = [&q](const std::string& name) { return q + name + q; };
    FreshExcelWindow();
    W().Memo_SQL->Clear();
    DM().CurrentDatabaseNode = a_;
    W().TreeViewDB.SetSelected(a_);
    DM().DriverName = "PostgreSQL Unicode";
    EXPECT_EQ(Open(File("rt.qmf"), true), "");

    EXPECT_EQ(DM().CurrentDatabaseNode, b_);
    EXPECT_EQ(W().TreeViewDB.Selected(), b_);
    EXPECT_EQ(DM().DriverName, "MySQL ODBC 8.0 Unicode Driver");
    EXPECT_EQ(PaneText(W()), "SELECT " + quoted("EMP_NO") + "  AS " + quoted("No") + " , \r\n       " + quoted("NAME") +
                                 "    AS " + quoted("NAME") + " \r\n  FROM " + table + "  \r\n \r\n \r\n \r\n \r\n");
    TExcelSettingForm& x = X();
    EXPECT_EQ(x.EditTitle.Text(), SJ("売上 一覧"));
    EXPECT_TRUE(x.CheckBoxTitle.Checked());
    EXPECT_FALSE(x.CheckBoxDate.Checked());
    EXPECT_EQ(x.ComboBoxRowFormat.ItemIndex(), 2);
    EXPECT_TRUE(x.EditRowFormatColName.Enabled());
    EXPECT_EQ(x.EditReadHinaPassWord.Text(), "hina1");
    EXPECT_EQ(x.EditReadPassWord.Text(), "");
    EXPECT_EQ(x.EditWritePassWord.Text(), "write3");
    EXPECT_EQ(DM().Settings.PASSWORD, "tiger");
    EXPECT_EQ(DM().Settings.USER_NAME, "scott");
    EXPECT_EQ(DM().TitleBackColorIndex, 36);
    EXPECT_EQ(x.ExcelGridRows.Cell(2, 1), "No");
    EXPECT_EQ(x.ExcelGridRows.Cell(5, 1), "005/  1/   /   /,");
    job.check(x);

    // Every setting came back: the section saved again is the same, byte for byte. The
    // statement is made of the items of the analysed text as they were written, their
    // aliases too, its FROM line as analysed.
    Save("1", File("again.qmf"));
    const std::string again = ReadBytes(File("again.qmf"));
    EXPECT_EQ(Section(again), Section(saved));
    const std::string statement = "SELECT " + quoted("EMP_NO") + "  AS " + quoted("No") + " , \r\n       " +
                                  quoted("NAME") + "    AS " + quoted("NAME") + " \r\n FROM " + table + " \r\n \r\n";
    EXPECT_EQ(again.substr(0, statement.size()), statement);
  }
}

TEST_F(SessionReaderTest, ShowStatementTakesItsItemsFromTheColumnLines) {
  ExcelJob();
  DM().StatementKind = 4;
  W().Memo_SQL->Lines().Clear();
  W().Memo_SQL->Lines().Add("SHOW TABLES" + std::string("\0\0", 2));
  Save("1", File("show.qmf"));
  const std::string saved = ReadBytes(File("show.qmf"));
  FreshExcelWindow();
  W().Memo_SQL->Clear();
  EXPECT_EQ(Open(File("show.qmf"), true), "");
  EXPECT_EQ(DM().StatementKind, 4);
  EXPECT_EQ(X().ExcelGridRows.RowCount(), 3);
  EXPECT_EQ(X().ExcelGridRows.Cell(1, 2), "NAME");
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cell(1, 1), "EMP_NO");
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cell(2, 1), "No");
  // The pane as read holds the four blank lines written after the statement; saved again,
  // the file is the same, so open-and-save cycles do not pile up blank lines.
  Save("1", File("again.qmf"));
  const std::string again = ReadBytes(File("again.qmf"));
  EXPECT_EQ(Section(again), Section(saved));
  EXPECT_EQ(again.substr(0, 13), "SHOW TABLES\r\n");
  EXPECT_EQ(again, saved);
}

// One malformed file: how it differs from a good one and what the reader says.
struct Malformed {
  const char* name;
  std::function<void(std::string&)> edit;
  AnsiString code;  // appended to the failure text
  bool prefix = false;  // the code is the start of the text that follows
};

void ReplaceOnce(std::string& s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  s.replace(at, from.size(), to);
}

std::string LineOf(const std::string& s, const std::string& key) {
  const size_t at = s.find(" /* " + key + "= ");
  return s.substr(at, s.find("\r\n", at) + 2 - at);
}

TEST_F(SessionReaderTest, MalformedFilesFailWithTheirCodeAndChangeNothing) {
  ExcelJob();
  Save("1", File("good.qmf"));
  const std::string good = ReadBytes(File("good.qmf"));
  const std::vector<Malformed> cases = {
      {"no job kind", [](std::string& s) { ReplaceOnce(s, " /* PROCFLG= 1 ", " /* PROCFLG=  "); }, "PST_10001"},
      {"no making time", [](std::string& s) { ReplaceOnce(s, LineOf(s, "MAKEDATE"), " /* MAKEDATE=  \r\n"); },
       "PST_10019"},
      {"no version", [](std::string& s) { ReplaceOnce(s, " /* VERSION= 2.2.0.0 ", " /* VERSION=  "); }, "PST_10020"},
      {"no SETTING line",
       [](std::string& s) {
         ReplaceOnce(s, " /* SETTING= 0 \r\n", "");
         ReplaceOnce(s, LineOf(s, "TITLEBOLD"), "");
       },
       "PST_10021"},
      {"copies disagree",
       [](std::string& s) {
         const std::string k = LineOf(s, "KWORD"), q = LineOf(s, "QWORD");
         ReplaceOnce(s, k, " /* KWORD= " + q.substr(11));
         ReplaceOnce(s, q, " /* QWORD= " + k.substr(11));
       },
       "PDD_300", true},
      {"password line changed",
       [](std::string& s) {
         const std::string p = LineOf(s, "PASSWORD");
         std::string changed = p;
         changed[p.size() / 2] = changed[p.size() / 2] == 'A' ? 'B' : 'A';
         ReplaceOnce(s, p, changed);
       },
       "PDD_300", true},
      {"pivot row no number", [](std::string& s) { ReplaceOnce(s, "PF1/   /1  /", "PF1/   /x1 /"); }, "PLS_160011"},
      {"pivot row not in the grid", [](std::string& s) { ReplaceOnce(s, "PF1/   /1  /", "PF1/   /9  /"); },
       "PLS_160012"},
      {"more column lines than items",
       [](std::string& s) {
         const size_t at = s.find(" /* MAKEDATE= ");
         s.insert(at, " /*  30@@@@@@@@  */ \r\n");
       },
       "PLS_160002"},
      {"version of no format", [](std::string& s) { ReplaceOnce(s, " /* VERSION= 2.2.0.0 ", " /* VERSION= 1.3.0.0 "); },
       " "},
      {"colour no number", [](std::string& s) { ReplaceOnce(s, " /* TITLEBACKCOLOR= 36 ", " /* TITLEBACKCOLOR= x "); },
       " "},
      {"making time no date", [](std::string& s) { ReplaceOnce(s, LineOf(s, "MAKEDATE"), " /* MAKEDATE= soon \r\n"); },
       " "},
  };
  // A state to keep: another statement, other settings, the first alias.
  FreshExcelWindow();
  W().Memo_SQL->Lines().Clear();
  W().Memo_SQL->Lines().Add("SELECT keep" + std::string("\0\0", 2));
  X().EditTitle.SetText("keep");
  X().CheckBoxKoteiOut.SetChecked(true);
  X().ExcelGridRows.SetCell(1, 1, "KEEP");
  DM().Settings.PROCFLG = "kept";
  S().CSVSEPCHAR = ";";
  for (const Malformed& m : cases) {
    SCOPED_TRACE(m.name);
    std::string bad = good;
    m.edit(bad);
    if (bad == good) {
      ADD_FAILURE() << "the edit changed nothing";
      continue;
    }
    WriteBytes(File("bad.qmf"), bad);
    const AnsiString shown = Open(File("bad.qmf"));
    if (m.prefix) EXPECT_EQ(shown.substr(0, Failure().size() + m.code.size()), Failure() + m.code) << shown;
    else EXPECT_EQ(shown, Failure() + m.code);
    EXPECT_EQ(PaneText(W()), "SELECT keep");
    EXPECT_EQ(DM().CurrentDatabaseNode, a_);
    EXPECT_EQ(W().TreeViewDB.Selected(), a_);
    EXPECT_EQ(DM().DriverName, "PostgreSQL Unicode");
    EXPECT_EQ(X().EditTitle.Text(), "keep");
    EXPECT_TRUE(X().CheckBoxKoteiOut.Checked());
    EXPECT_EQ(X().ExcelGridRows.Cell(1, 1), "KEEP");
    EXPECT_EQ(DM().Settings.PROCFLG, "kept");
    EXPECT_EQ(S().CSVSEPCHAR, ";");
  }
  // No alias to work on: the alias the file names is missing and none is current.
  std::string bad = good;
  ReplaceOnce(bad, " /* DBNAME= QmB ", " /* DBNAME= QmZ ");
  WriteBytes(File("bad.qmf"), bad);
  DM().CurrentDatabaseNode = nullptr;
  EXPECT_EQ(Open(File("bad.qmf")), Failure() + "PST_10003");
  EXPECT_EQ(DM().CurrentDatabaseNode, nullptr);
}

TEST_F(SessionReaderTest, FoldersAndHugeFilesAreRefusedWithoutBeingRead) {
  // A folder named like a session file, and a file far larger than any (sparse: it takes
  // no room and would take seconds and gigabytes to read).
  std::filesystem::create_directory(File("x.qmf"));
  std::filesystem::create_directory(File("y.sql"));
  {
    std::ofstream(File("huge.qmf"), std::ios::binary) << "SELECT 1";
  }
  std::filesystem::resize_file(File("huge.qmf"), std::uintmax_t{512} << 20);
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"x.qmf", SJ("ファイルではないため開けません：") + File("x.qmf")},
      {"y.sql", SJ("ファイルではないため開けません：") + File("y.sql")},
      {"huge.qmf", SJ("セッションファイルとしては大きすぎるため開けません（上限64MB）：") + File("huge.qmf")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AnsiString remembered = DM().SessionFileDir;
    EXPECT_EQ(Open(File(c.name)), c.message);
    EXPECT_EQ(DM().SessionFileDir, remembered);
  }
}

TEST_F(SessionReaderTest, AliasTheFileNamesNoneOfKeepsTheCurrentOne) {
  W().Memo_SQL->Lines().Clear();
  W().Memo_SQL->Lines().Add("SELECT 1" + std::string("\0\0", 2));
  DialogScript script;
  script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(File("s.qmf")));
  AnswerConnection("QmB", "u", "p");
  DM().SaveSqlText();
  std::string s = ReadBytes(File("s.qmf"));
  ReplaceOnce(s, " /* DBNAME= QmB ", " /* DBNAME= EMP ");
  WriteBytes(File("s.qmf"), s);
  // A child node of that name is no alias.
  W().TreeViewDB.Items.AddChild(a_, "EMP");
  S().OpenedFilePath = File("s.qmf");
  AnsiString out;
  DM().OpenSessionFile(nullptr, "0", out);
  EXPECT_EQ(out, File("s.qmf"));
  EXPECT_EQ(DM().CurrentDatabaseNode, a_);
  EXPECT_EQ(DM().DriverName, "PostgreSQL Unicode");
  EXPECT_EQ(DM().Settings.PROCFLG, "0");
  EXPECT_EQ(W().PageControl_Quarrymind.ActivePage(), &W().TabSheetSQL);
  EXPECT_EQ(PaneText(W()), "SELECT 1\r\n \r\n \r\n \r\n \r\n");
}

TEST_F(SessionReaderTest, CsvSettingsAndFlagsAsTheFileSpellsThem) {
  std::string s;
  s += "SELECT 1\r\n";
  s += SJ(" /* ここから下はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
  s += " /* PROCFLG= 2 \r\n /* DBNAME= QmB \r\n /* CSVSEPCHAR= #9 \r\n /* CSVCOLNAME= TRUE \r\n";
  s += " /* CSVTREAT= 2 \r\n /* KCBKEY= -1 \r\n /* SETTING= 0 \r\n";
  qm::session::StoredPasswordBlock block;
  ASSERT_TRUE(qm::session::EncodePasswordBlock(*code_, {}, kMakeDate, code_->PasswordSeedOffsets(), block));
  s += " /* PASSWORD= " + block.lines[0] + " \r\n /* KWORD= " + block.lines[1] + " \r\n";
  s += " /* QWORD= " + block.lines[2] + " \r\n /* TWORD= " + block.lines[3] + " \r\n";
  s += std::string(" /* MAKEDATE= ") + kMakeDate + " \r\n /* VERSION= 2.1.0.0 \r\n";
  s += SJ("/* ここから上はフォーマット設定です。変更しないでください。*/") + "\r\n";
  for (const char* sep : {"#9", "#8", ","}) {
    SCOPED_TRACE(sep);
    std::string f = s;
    ReplaceOnce(f, " /* CSVSEPCHAR= #9 ", std::string(" /* CSVSEPCHAR= ") + sep + " ");
    WriteBytes(File("csv.qmf"), f);
    S().OpenedFilePath = File("csv.qmf");
    AnsiString out;
    DM().OpenSessionFile(nullptr, "0", out);
    ASSERT_EQ(out, File("csv.qmf"));
    EXPECT_EQ(S().CSVSEPCHAR, std::string(sep) == "#9" ? "\t" : std::string(sep) == "#8" ? " " : ",");
    EXPECT_EQ(S().CSVCOLNAME, "TRUE");
    EXPECT_EQ(S().CSVTREAT, "2");
    EXPECT_EQ(DM().Settings.KCBKEY, "-1");  // kept as read: only an Excel job reads it as "0"
    EXPECT_EQ(DM().Settings.PASSWORD, "");
  }
}

// A .qmf without a format section is no session file: refused with a notice, through the
// open command and through a hand-off, and nothing in the window changes.
TEST_F(SessionReaderTest, AQmfThatIsNoSessionFileIsRefusedAndChangesNothing) {
  const std::string end = SJ("/* ここから上はフォーマット設定です。変更しないでください。*/");
  std::string noise;
  uint32_t seed = 80;
  for (int i = 0; i < 4096; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise += static_cast<char>(seed >> 16);
  }
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"plain text", "SELECT * FROM other;\r\n"},
      {"random bytes", noise},
      {"empty", ""},
      {"end marker only", "SELECT 1\r\n" + end + "\r\n"},
  };
  FreshExcelWindow();
  W().Memo_SQL->Lines().Clear();
  W().Memo_SQL->Lines().Add("SELECT keep" + std::string("\0\0", 2));
  X().EditTitle.SetText("keep");
  X().CheckBoxKoteiOut.SetChecked(true);
  X().ExcelGridRows.SetCell(1, 1, "KEEP");
  W().TreeViewDB.SetSelected(b_);
  DM().CurrentDatabaseNode = b_;
  DM().SessionFileDir = "kept";
  auto unchanged = [&] {
    EXPECT_EQ(PaneText(W()), "SELECT keep");
    EXPECT_EQ(W().TreeViewDB.Selected(), b_);
    EXPECT_EQ(DM().CurrentDatabaseNode, b_);
    EXPECT_EQ(X().EditTitle.Text(), "keep");
    EXPECT_TRUE(X().CheckBoxKoteiOut.Checked());
    EXPECT_EQ(X().ExcelGridRows.Cell(1, 1), "KEEP");
  };
  W().HandOffOpen = 1;  // the window is not active offscreen
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(File("no.qmf"), c.bytes);
    {
      DialogScript script;
      script.Then(DialogAnswer::Choose(File("no.qmf"))).Press(DialogButton::Ok);
      W().SpeedButton1Click(nullptr);
      ASSERT_EQ(script.Seen().size(), 2u);
      EXPECT_EQ(script.Seen()[1].text, SJ("セッションファイルではないため開けません：") + File("no.qmf"));
    }
    unchanged();
    EXPECT_EQ(DM().SessionFileDir, "kept");
  }
  W().HandOffOpen = 0;
  // Handed over by a second copy or Pairwell.
  WriteBytes(File("no.qmf"), "SELECT * FROM other;\r\n");
  {
    DialogScript script;
    script.Press(DialogButton::Ok);
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    reg.OpenKey("QuarrymindOpen", true);
    reg.WriteString("TempFilePath", File("no.qmf"));
    reg.CloseKey();
    W().ApplicationActivate(nullptr);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text, SJ("セッションファイルではないため開けません：") + File("no.qmf"));
  }
  unchanged();
}

TEST_F(SessionReaderTest, OpenCommandConvertsUtf8FilesAndCountsWhatShiftJisCannotHold) {
  W().HandOffOpen = 1;
  // "表" is 0x95 0x5C in CP932: read as CP932, its UTF-8 bytes would swallow the quote.
  WriteBytes(File("u.sql"), "SELECT '\xE8\xA1\xA8';\nSELECT 2;\n");
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(File("u.sql")));
    W().SpeedButton1Click(nullptr);
    EXPECT_EQ(script.Seen().size(), 1u);  // nothing changed: no notice
  }
  EXPECT_EQ(PaneText(W()), SJ("SELECT '表';") + "\r\nSELECT 2;\r\n");
  // With a byte-order mark; U+00A6 and U+1F600 have no Shift-JIS code.
  WriteBytes(File("m.txt"), "\xEF\xBB\xBFselect 1\nfrom t -- \xC2\xA6 \xF0\x9F\x98\x80\n");
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(File("m.txt"))).Press(DialogButton::Ok);
    W().SpeedButton1Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_NE(script.Seen()[1].text.find(SJ("Shift-JISにない文字「2」個")), AnsiString::npos);
    EXPECT_NE(script.Seen()[1].text.find(SJ("最初は「2」行目")), AnsiString::npos);
  }
  EXPECT_EQ(PaneText(W()), "select 1\r\nfrom t -- ? ?\r\n");
}

TEST_F(SessionReaderTest, OpenCommandOpensEachKindAndAsksAgainForOthers) {
  WriteBytes(File("a.sql"), "SELECT 1;\r\nSELECT 2");
  WriteBytes(File("b.txt"), "select x\nfrom y\n");
  WriteBytes(File("plan.qms"), PlanQms());
  WriteBytes(File("c.csv"), "a,b\r\n");
  W().HandOffOpen = 1;  // the window is not active offscreen
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(File("c.csv"))).Then(DialogAnswer::Choose(File("a.sql")));
    W().SpeedButton1Click(nullptr);
    EXPECT_EQ(script.Seen()[0].filter, S().OpenFileFilter);
  }
  EXPECT_EQ(PaneText(W()), "SELECT 1;\r\nSELECT 2\r\n");
  EXPECT_EQ(DM().SessionFileDir, File("a.sql"));
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(File("b.txt")));
    W().SpeedButton1Click(nullptr);
    EXPECT_EQ(script.Seen()[0].text, File("a.sql"));  // the file opened last is offered
  }
  EXPECT_EQ(PaneText(W()), "select x\r\nfrom y\r\n");
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose(File("plan.qms")));
    W().SpeedButton1Click(nullptr);
  }
  EXPECT_EQ(S().ScheduleLines.Count(), 4);
  EXPECT_TRUE(S().Showing());
  S().Hide();
  {
    DialogScript script;
    script.Then(DialogAnswer::CancelFile());
    W().SpeedButton1Click(nullptr);
  }
  EXPECT_EQ(DM().SessionFileDir, File("plan.qms"));
  {
    // A file that cannot be read says why.
    DialogScript script;
    script.Then(DialogAnswer::Choose(File("gone.sql"))).Press(DialogButton::Ok);
    W().SpeedButton1Click(nullptr);
    EXPECT_NE(script.Seen()[1].text.find("gone.sql"), AnsiString::npos);
  }
  W().HandOffOpen = 0;
}

TEST_F(SessionReaderTest, HandedOverFilesOpenWithoutTheDialog) {
  W().Memo_SQL->Lines().Clear();
  W().Memo_SQL->Lines().Add("SELECT 7" + std::string("\0\0", 2));
  {
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(File("job.qmf")));
    AnswerConnection("QmA", "u", "p");
    DM().SaveSqlText();
  }
  WriteBytes(File("plan.qms"), PlanQms());
  WriteBytes(File("x.sql"), "SELECT 9");
  auto handOver = [this](const std::string& path) {
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    reg.OpenKey("QuarrymindOpen", true);
    reg.WriteString("TempFilePath", path);
    reg.CloseKey();
    W().ApplicationActivate(nullptr);
  };
  W().Memo_SQL->Clear();
  handOver(File("job.qmf"));
  EXPECT_EQ(PaneText(W()), "SELECT 7\r\n \r\n \r\n \r\n \r\n");
  EXPECT_EQ(DM().SessionFileDir, File("job.qmf"));
  handOver(File("plan.qms"));
  EXPECT_EQ(S().ScheduleLines.Count(), 4);
  EXPECT_TRUE(S().Showing());
  // Statement files are not handed over: the path is emptied and ignored.
  handOver(File("x.sql"));
  EXPECT_EQ(PaneText(W()), "SELECT 7\r\n \r\n \r\n \r\n \r\n");
  S().Hide();
}

}  // namespace
