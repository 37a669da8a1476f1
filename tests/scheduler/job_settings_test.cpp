// The job settings reader: how setting lines split into keys and values, the files it
// refuses (and that nothing of the previous job survives them), the login rules of the
// grid row, the version map, the hidden layout of an Excel job and the column lines.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "schedule_support.h"
#include "session/PasswordBlock.h"
#include "session/UDataModule_Code1.h"

using qm::excel::LayoutCombo;
using qm::excel::LayoutEdit;
using qm::excel::LayoutSwitch;

namespace qm::scheduler::test {
namespace {

// Goes into the password encoding, and its parts are spelled out as numbers in
// VersionsMapToTheirPasswordFormat: 2024 first, 32 sixth and their sum of 2078 last. A new date
// here means new numbers there.
constexpr const char* kMakeDate = "2024/04/05 06:07:32";

// The two markers differ in a single character, 下 against 上. Their trailing blanks belong to the
// text: the kept setting lines are compared with these strings in full.
std::string Begin() { return SJ(" /* ここから下はフォーマット設定です。変更しないでください。*/  "); }
std::string End() { return SJ(" /* ここから上はフォーマット設定です。変更しないでください。*/  "); }

// Builds a job file as lines, lets a test spoil or override some of them, and feeds them to the
// form's reader. File makes a good file, Replace swaps one line of it, Row prepares the grid row
// whose login the reader consults, and Load runs the reader and hands back its error code. Row has
// to come before Load, because the reader works on the row that RunRow names. Results are then
// read from the form's own fields, which stay filled from one Load to the next, and several tests
// rely on that.
class JobSettingsTest : public ScheduleTest {
 protected:
  // An Excel job of two items with its passwords stored: the statement, the section
  // (each setting " /* KEY= value "), two column lines, the making time and version.
  std::vector<std::string> File(const std::map<std::string, std::string>& overrides = {}) {
    // These four plain texts are what the tests expect back after decoding: "filepw" as the
    // password, "k1" from KWORD, "q1" from QWORD and "t1" from TWORD. The login password differs
    // from the row's "rowpw", so a test can tell which of the two was used.
    qm::session::SessionPasswords plain;
    plain.password = "filepw";
    plain.templateRead = "k1";
    plain.outputRead = "q1";
    plain.outputWrite = "t1";
    qm::session::StoredPasswordBlock block;
    const TDataModule_Code1 code;
    // The passwords are encoded together with the making date, so the block returns the date that
    // the MAKEDATE line below must carry. The lines come back in the order PASSWORD, KWORD, QWORD,
    // TWORD.
    EXPECT_TRUE(qm::session::EncodePasswordBlock(code, plain, kMakeDate, code.PasswordSeedOffsets(), block));
    std::vector<std::pair<std::string, std::string>> keys = {
        {"PROCFLG", "1"},          {"DATABASE", "PostgreSQL Unicode"}, {"DBNAME", "QmFile"},
        {"USER_NAME", "fileuser"}, {"PASSWORD", block.lines[0]},      {"KWORD", block.lines[1]},
        {"QWORD", block.lines[2]}, {"TWORD", block.lines[3]},         {"CSVSEPCHAR", ","},
        {"DATAFASTCOL", "3"},      {"DATAFASTROW", "6"},              {"TITLE", SJ("売上")},
        {"TITLEFLG", "TRUE"},      {"TITLECOL", "2"},                 {"TITLEROW", "1"},
        {"MAKEDATEFLG", "TRUE"},   {"MAKEDATECOL", "5"},              {"MAKEDATEROW", "2"},
        {"KOUMOKUNAME", "TRUE"},   {"TITLEBACKCOLOR", "36"},          {"TITLEFONTCOLOR", "5"},
        {"TITLEITALIC", "TRUE"},   {"TITLEBOLD", "FALSE"},            {"AFORMATDATA", "3"},
        {"RF", "1"},               {"RFCOLNAME", "sum"},              {"RFNAME", "fmt"},
        {"RFCODE", "005/  2/   /   /,"}, {"KOTEIFLG", "FALSE"},       {"KOTEIHINACELL", "h20"},
        {"KCFLG", "FALSE"},        {"KCBKEY", "2"}};
    // Exactly three statement lines, the last one a blank. Tests count on it: a good load leaves 3
    // statement lines, and the begin marker sits at index 3, where one case moves the end marker
    // in front of it.
    std::vector<std::string> lines = {"SELECT A, B", "  FROM T", " "};
    lines.push_back(Begin());
    for (auto& [k, v] : keys) {
      auto it = overrides.find(k);
      if (it != overrides.end() && it->second == "<none>") continue;
      // The closing blank is part of the format: the reader takes the last character off most
      // values, so without it "3" would be read as empty.
      lines.push_back(" /* " + k + "= " + (it != overrides.end() ? it->second : v) + " ");
    }
    lines.push_back(" /* SETTING= 0 ");
    // Two column lines with every field empty. Tests replace them by their exact text, so the
    // eight "@" and the blanks must match the strings used there.
    lines.push_back(" /* 10@@@@@@@@  */ ");
    lines.push_back(" /* 20@@@@@@@@  */ ");
    lines.push_back(std::string(" /* MAKEDATE= ") + (overrides.count("MAKEDATE") ? overrides.at("MAKEDATE") : block.makeDate) + " ");
    lines.push_back(" /* VERSION= " + (overrides.count("VERSION") ? overrides.at("VERSION") : std::string("2.2.0.0")) + " ");
    lines.push_back(End());
    return lines;
  }
  // Job row 1 with the grid's login; reads lines as that row's job.
  void Row(const AnsiString& alias = "QmRow", const AnsiString& state = "") {
    Rows({{"job.qmf", "/tmp/", "/tmp/out.xlsx"}});
    // User, password and alias differ from the file's "fileuser", "filepw" and "QmFile", so each
    // check shows whether a value came from the row or from the file.
    G().SetCell(kJobUser, 1, "rowuser");
    G().SetCell(kJobPassword, 1, "rowpw");
    G().SetCell(kJobAlias, 1, alias);
    G().SetCell(kJobState, 1, state);
    S().RunRow = 1;
  }
  AnsiString Load(const std::vector<std::string>& lines, TScheduleForm::JobRead purpose = TScheduleForm::JobRead::Job) {
    S().JobFileLines.Clear();
    for (const std::string& l : lines) S().JobFileLines.Add(l);
    // Starts as a text that is no error code, so an empty result proves that the reader itself
    // reported success. An exception from the reader passes through to the test.
    AnsiString error = "unset";
    S().LoadSessionText(error, purpose);
    return error;
  }
  // Changes the first line equal to the given text. A text that matches nothing is reported as a
  // failure, because the case would otherwise run on an unchanged file and prove nothing.
  static void Replace(std::vector<std::string>& lines, const std::string& from, const std::string& to) {
    for (std::string& l : lines)
      if (l == from) {
        l = to;
        return;
      }
    ADD_FAILURE() << "no line " << from;
  }
};

TEST_F(JobSettingsTest, SettingLinesSplitIntoKeyAndValue) {
  Row();
  struct Case {
    const char* name;
    std::string from, to;
    std::function<AnsiString(TScheduleForm&)> value;
    AnsiString expected;
  };
  auto fastCol = [](TScheduleForm& s) { return s.JobSettings.DATAFASTCOL; };
  auto title = [](TScheduleForm& s) { return s.JobSettings.TITLE; };
  // The blank after "=" and the last character of the line are both taken off. With four blanks
  // after "CSVSEPCHAR=", the first and the last go and two remain as the value. The first case
  // swaps a line for itself and so serves as the baseline.
  const std::vector<Case> cases = {
      {"trailing blank", " /* DATAFASTCOL= 3 ", " /* DATAFASTCOL= 3 ", fastCol, "3"},
      {"no trailing blank: the last character goes", " /* DATAFASTCOL= 3 ", " /* DATAFASTCOL= 3", fastCol, ""},
      {"PROCFLG keeps its last character", " /* PROCFLG= 1 ", " /* PROCFLG= 1",
       [](TScheduleForm& s) { return s.JobSettings.PROCFLG; }, "1"},
      {"only the first = ends the key", " /* TITLE= " + SJ("売上") + " ", " /* TITLE= a=b c ", title, "a=b c"},
      {"a lower-case key is ignored", " /* DATAFASTCOL= 3 ", " /* datafastcol= 3 ", fastCol, ""},
      // "上" is 0x8F 0xE3: without its trailing blank the whole character goes, never half.
      {"a double-byte last character goes whole", " /* TITLE= " + SJ("売上") + " ", " /* TITLE= " + SJ("売上"), title,
       SJ("売")},
      {"CSVSEPCHAR #9 is a tab", " /* CSVSEPCHAR= , ", " /* CSVSEPCHAR= #9 ",
       [](TScheduleForm& s) { return s.CSVSEPCHAR; }, "\t"},
      {"CSVSEPCHAR #8 is a blank", " /* CSVSEPCHAR= , ", " /* CSVSEPCHAR= #8 ",
       [](TScheduleForm& s) { return s.CSVSEPCHAR; }, " "},
      {"CSVSEPCHAR ; stays", " /* CSVSEPCHAR= , ", " /* CSVSEPCHAR= ; ",
       [](TScheduleForm& s) { return s.CSVSEPCHAR; }, ";"},
      {"CSVSEPCHAR keeps a blank value", " /* CSVSEPCHAR= , ", " /* CSVSEPCHAR=    ",
       [](TScheduleForm& s) { return s.CSVSEPCHAR; }, "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = File();
    Replace(lines, c.from, c.to);
    // A value that ends up empty, or a key that is not recognised, is still no error for these
    // settings; only the value read afterwards shows the difference.
    ASSERT_EQ(Load(lines), "");
    EXPECT_EQ(c.value(S()), c.expected);
  }
}

TEST_F(JobSettingsTest, RefusedFilesLeaveNothingOfThePreviousJob) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> change;
    AnsiString code;
  };
  const std::vector<Case> cases = {
      {"no format section", [](auto& l) { l = {"SELECT 1 FROM T"}; }, "CST_10001"},
      {"end marker before the begin marker",
       [](auto& l) {
         std::rotate(l.begin() + 3, l.end() - 1, l.end());  // the end marker right before the begin
       },
       "CST_10001"},
      {"lower-case PROCFLG", [](auto& l) { Replace(l, " /* PROCFLG= 1 ", " /* procflg= 1 "); }, "CST_10001"},
      {"blank PROCFLG", [](auto& l) { Replace(l, " /* PROCFLG= 1 ", " /* PROCFLG=   "); }, "CST_10001"},
      {"no TITLEBOLD and no SETTING",
       [](auto& l) {
         // Both keys are renamed, not removed, so the number and order of the lines stay as in a
         // good file and only the missing keys can cause the refusal.
         Replace(l, " /* TITLEBOLD= FALSE ", " /* TITLEBOLDX= FALSE ");
         Replace(l, " /* SETTING= 0 ", " /* SETTINGS= 0 ");
       },
       "CST_10021"},
      {"no VERSION", [](auto& l) { Replace(l, " /* VERSION= 2.2.0.0 ", " /* VERSIONS= 2.2.0.0 "); }, "CST_10020"},
      {"a version of no password format", [](auto& l) { Replace(l, " /* VERSION= 2.2.0.0 ", " /* VERSION= 1.3.0.0 "); },
       "CST_10020"},
      {"a changed stored password",
       [](auto& l) {
         // The prefix is 11 characters long, so index 11 is the first character of the stored
         // value and index 12 the second. Swapping between '1' and '2' makes sure the character
         // really changes, whatever the encoding produced.
         for (std::string& s : l)
           if (s.rfind(" /* QWORD= ", 0) == 0) s[12] = s[12] == '1' ? '2' : '1';
       },
       "CDD_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Row();
    // A good file is loaded first in every round, so there is something of a previous job to lose:
    // three statement lines and a DATAFASTCOL of "3".
    ASSERT_EQ(Load(File()), "");
    ASSERT_EQ(S().JobStatementLines.Count(), 3);
    // The refused file says 9 where the good one said 3. A "3" found afterwards can therefore only
    // be left over from the job before, while both an empty value and a "9" are accepted.
    std::vector<std::string> lines = File({{"DATAFASTCOL", "9"}});
    c.change(lines);
    const AnsiString error = Load(lines);
    // Compares only as many characters as the case gives, so "CDD_" accepts any code that begins
    // that way.
    EXPECT_EQ(error.substr(0, c.code.size()), c.code) << error;
    EXPECT_EQ(S().JobStatementLines.Count(), 0);
    EXPECT_NE(S().JobSettings.DATAFASTCOL, "3");
    if (c.code == "CDD_" || lines.size() == 1) {
      EXPECT_EQ(S().JobPassword, "");
      EXPECT_EQ(S().JobSettings.QWORD, "");
      EXPECT_EQ(S().JobSettings.TWORD, "");
    }
    // Only the file without a format section has a single line. For it the checks go further: the
    // stored password, the process flag and the driver name must be empty too.
    if (lines.size() == 1) {
      EXPECT_EQ(S().StoredPassword, "");
      EXPECT_EQ(S().JobSettings.PROCFLG, "");
      EXPECT_EQ(S().JobDriverName, "");
    }
  }
  // Values that are no numbers raise out of the reader, with the step reached.
  Row();
  EXPECT_THROW(Load(File({{"MAKEDATE", "2024/0x/05 06:07:32"}})), EConvertError);
  EXPECT_THROW(Load(File({{"TITLEBACKCOLOR", "red"}})), EConvertError);
  // The step belongs to the second of the two throws, the colour that is no number, since that
  // load ran last.
  EXPECT_EQ(S().RunStepCode, "CGD_290016");
}

TEST_F(JobSettingsTest, TheSectionStartsAtTheLastBeginMarker) {
  Row();
  std::vector<std::string> lines = File();
  // An earlier section whose values must not count, and which becomes statement text.
  lines.insert(lines.begin(), {Begin(), " /* DATAFASTCOL= 77 ", " /* PROCFLG= 0 "});
  // The earlier section has no end marker of its own, and its values 77 and 0 would show up below
  // if the first begin marker were taken.
  ASSERT_EQ(Load(lines), "");
  EXPECT_EQ(S().JobSettings.DATAFASTCOL, "3");
  EXPECT_EQ(S().JobSettings.PROCFLG, "1");
  // The three inserted lines plus the three of the statement make 6, so the original statement
  // starts at index 3 and its blank line is at index 5. The setting lines include both markers, as
  // first and last line.
  ASSERT_EQ(S().JobStatementLines.Count(), 6);
  EXPECT_EQ(S().JobStatementLines[3], "SELECT A, B");
  EXPECT_EQ(S().JobStatementLines[5], " ");
  EXPECT_EQ(S().JobSettingLines[0], Begin());
  EXPECT_EQ(S().JobSettingLines[S().JobSettingLines.Count() - 1], End());
}

TEST_F(JobSettingsTest, TheGridRowSuppliesTheLogin) {
  using Read = TScheduleForm::JobRead;
  struct Case {
    const char* name;
    int runActive;
    AnsiString state;
    int paramSet;
    Read purpose;
    AnsiString alias, column10, password;
  };
  // Three aliases tell the outcomes apart: "QmRow" was taken from the grid, "QmFile" from the
  // file's DBNAME, and "QmBefore" means that the reader assigned none. The password follows the
  // same idea, "rowpw" from the row and "filepw" decoded from the file. A state of "2" is the row
  // with its login unchecked; a ParamSetResult of 1 is an entered login and 2 a cancelled one.
  const std::vector<Case> cases = {
      {"run: column 10 wins over DBNAME", 1, "", 0, Read::Job, "QmRow", "QmRow", "rowpw"},
      {"run, login unchecked: the alias is not assigned", 1, "2", 0, Read::Job, "QmBefore", "QmRow", "filepw"},
      {"added job: the file's alias goes into the row", 0, "", 0, Read::Job, "QmFile", "QmFile", "filepw"},
      {"read for the workbook passwords: the row keeps its alias", 0, "", 0, Read::Passwords, "QmFile", "QmRow",
       "filepw"},
      {"login entered: the row's alias, passwords left stored", 0, "", 1, Read::Job, "QmRow", "QmRow", "rowpw"},
      {"login dialog cancelled: nothing assigned", 0, "", 2, Read::Job, "QmBefore", "QmRow", "filepw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Row("QmRow", c.state);
    S().RunActive = c.runActive;
    S().ParamSetResult = c.paramSet;
    // Set before the load so that an alias the reader leaves alone can be told from one it
    // assigns.
    S().JobAlias = "QmBefore";
    ASSERT_EQ(Load(File(), c.purpose), "");
    EXPECT_EQ(S().JobAlias, c.alias);
    EXPECT_EQ(G().Cell(kJobAlias, 1), c.column10);
    // The user name comes from the row in every case, although the file names "fileuser", and the
    // driver comes from the file in every case.
    EXPECT_EQ(S().JobUserName, "rowuser");
    EXPECT_EQ(S().JobPassword, c.password);
    EXPECT_EQ(S().JobDriverName, "PostgreSQL Unicode");
    // With an entered login the three workbook passwords are not decoded, so QWORD must differ
    // from its plain text "q1". In the other cases they are decoded even where the row supplies
    // the login password.
    if (c.paramSet == 1) {
      EXPECT_NE(S().JobSettings.QWORD, "q1");  // still as stored
    } else {
      EXPECT_EQ(S().JobSettings.QWORD, "q1");
      EXPECT_EQ(S().JobSettings.KWORD, "k1");
      EXPECT_EQ(S().JobSettings.TWORD, "t1");
    }
  }
  S().RunActive = 0;
  S().ParamSetResult = 0;
}

TEST_F(JobSettingsTest, VersionsMapToTheirPasswordFormat) {
  struct Case {
    const char* version;
    AnsiString format;
  };
  const std::vector<Case> cases = {{"1.0.0.0", "1.0.0.0"}, {"1.1.0.0", "1.0.0.0"}, {"1.2.0.0", "1.0.0.0"},
                                   {"2.0.0.0", "2.0.0.0"}, {"2.1.0.0", "2.1.0.0"}, {"2.2.0.0", "2.1.0.0"},
                                   {"1.3.0.0", "kept"},    {"2.2.0.1", "kept"},    {"", "kept"}};
  for (const Case& c : cases) {
    AnsiString format = "kept";
    TScheduleForm::PasswordFormatVersion(c.version, format);
    EXPECT_EQ(format, c.format) << c.version;
  }
  Row();
  ASSERT_EQ(Load(File()), "");
  EXPECT_EQ(S().PasswordFormat, "2.1.0.0");
  EXPECT_EQ(S().PasswordFormatNumber, 2100);
  EXPECT_EQ(S().MakeDateParts[0], 2024);
  EXPECT_EQ(S().MakeDateParts[5], 32);
  // The seventh part is the sum of the six before it, here 2078.
  EXPECT_EQ(S().MakeDateParts[6], 2024 + 4 + 5 + 6 + 7 + 32);
}

TEST_F(JobSettingsTest, AnExcelJobSetsTheHiddenLayout) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> values;
    std::function<void(TScheduleForm&)> check;
  };
  const std::vector<Case> cases = {
      {"the file as written", {},
       [](TScheduleForm& s) {
         const auto& h = s.JobLayout;
         EXPECT_EQ(h.Text(LayoutEdit::FastCol), "3");
         EXPECT_EQ(h.Text(LayoutEdit::FastRow), "6");
         EXPECT_TRUE(h.Checked(LayoutSwitch::Title));
         EXPECT_EQ(h.Text(LayoutEdit::Title), SJ("売上"));
         EXPECT_TRUE(h.Checked(LayoutSwitch::Date));
         EXPECT_EQ(h.Text(LayoutEdit::DateFastCol), "5");
         EXPECT_TRUE(h.Checked(LayoutSwitch::Italic));
         EXPECT_EQ(s.ItemRowItalic, 1);
         EXPECT_EQ(s.ItemRowBackColor, 36);
         EXPECT_EQ(s.ItemRowFontColor, 5);
         EXPECT_EQ(h.ItemIndex(LayoutCombo::AutoFormat), 3);
         EXPECT_EQ(h.ItemIndex(LayoutCombo::RowFormat), 1);
         EXPECT_EQ(h.Text(LayoutEdit::RowFormatColName), "sum");
         // The code list is expected back with its inner blanks untouched, so the padded parts
         // must not be trimmed on the way into the layout.
         EXPECT_EQ(h.RowSummaryFormatCodes(), "005/  2/   /   /,");
         EXPECT_EQ(s.JobSettings.KCBKEY, "2");
       }},
      {"title and date off: only the title text and the date switch change",
       {{"TITLEFLG", "false"}, {"MAKEDATEFLG", "FALSE"}, {"DATAFASTCOL", "4"}},
       [](TScheduleForm& s) {
         const auto& h = s.JobLayout;
         EXPECT_FALSE(h.Checked(LayoutSwitch::Title));
         EXPECT_EQ(h.Text(LayoutEdit::Title), "");
         EXPECT_EQ(h.Text(LayoutEdit::TitleFastCol), "2");  // from the job before
         EXPECT_FALSE(h.Checked(LayoutSwitch::Date));
         EXPECT_EQ(h.Text(LayoutEdit::DateFastCol), "5");
       }},
      {"flags: TRUE in any case, exactly TRUE, not FALSE",
       {{"TITLEFLG", "true"}, {"TITLEITALIC", "true"}, {"KOUMOKUNAME", "false"}},
       [](TScheduleForm& s) {
         // Three flags, three rules. "true" switches the title on because case does not matter
         // there, the same "true" leaves italic off because only "TRUE" counts, and "false" leaves
         // the item-name row on because only "FALSE" turns it off.
         EXPECT_TRUE(s.JobLayout.Checked(LayoutSwitch::Title));
         EXPECT_FALSE(s.JobLayout.Checked(LayoutSwitch::Italic));
         EXPECT_EQ(s.ItemRowItalic, 0);
         EXPECT_TRUE(s.JobLayout.Checked(LayoutSwitch::KoumokuName));
         EXPECT_EQ(s.ItemNameRow, "TRUE");
       }},
      {"no numbers in the lists", {{"AFORMATDATA", "x"}, {"RF", "y"}, {"KCBKEY", "-1"}},
       [](TScheduleForm& s) {
         // A text that is no number becomes list entry 0. With the row format at 0 its column
         // name, format and codes are emptied, although the file still supplies "sum", "fmt" and a
         // code list. A KCBKEY of -1 is brought back to "0".
         EXPECT_EQ(s.JobLayout.ItemIndex(LayoutCombo::AutoFormat), 0);
         EXPECT_EQ(s.JobLayout.ItemIndex(LayoutCombo::RowFormat), 0);
         EXPECT_EQ(s.JobLayout.Text(LayoutEdit::RowFormatColName), "");
         EXPECT_EQ(s.JobLayout.Text(LayoutEdit::RowFormat), "");
         EXPECT_EQ(s.JobLayout.RowSummaryFormatCodes(), "");
         EXPECT_EQ(s.JobSettings.KCBKEY, "0");
       }},
      {"the item-name row off", {{"KOUMOKUNAME", "FALSE"}},
       [](TScheduleForm& s) {
         EXPECT_FALSE(s.JobLayout.Checked(LayoutSwitch::KoumokuName));
         EXPECT_EQ(s.ItemNameRow, "FALSE");
       }},
      {"template end cell of a fixed form and of an extended list",
       {{"KOTEIFLG", "true"}, {"KCFLG", "FALSE"}},
       [](TScheduleForm& s) {
         // One and the same "true" is read in two ways: too loose for the switch, but enough for
         // the end cell to be filled in.
         EXPECT_FALSE(s.JobLayout.Checked(LayoutSwitch::KoteiOut));  // exactly TRUE only
         EXPECT_FALSE(s.JobLayout.Checked(LayoutSwitch::KakuchoIchiran));
         EXPECT_EQ(s.JobLayout.Text(LayoutEdit::HinaEndCell), "h20");  // TRUE in any case
       }},
      {"a statement job leaves the hidden layout alone", {{"PROCFLG", "0"}, {"DATAFASTCOL", "8"}},
       [](TScheduleForm& s) { EXPECT_EQ(s.JobLayout.Text(LayoutEdit::FastCol), "3"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Row();
    ASSERT_EQ(Load(File()), "");
    // The second load runs on top of the first without a reset, so a check can see what a setting
    // leaves untouched. The statement job shows it best: its file says DATAFASTCOL 8, yet the
    // layout must still hold the 3 of the first load.
    ASSERT_EQ(Load(File(c.values)), "");
    c.check(S());
  }
}

TEST_F(JobSettingsTest, ColumnLinesFillTheHiddenGrids) {
  Row();
  std::vector<std::string> lines = File();
  // The fields between the "@" are, in order: position, type, format, "name / alias", a mark, two
  // pivot texts and the pivot link, with the rest after it. In the link the third part between
  // slashes, the 2, names the pivot row to fill, which is why the checks below look at pivot row
  // 2.
  Replace(lines, " /* 10@@@@@@@@  */ ",
          " /* 10 @" + SJ("数値") + "@005/  1/   /   /,@EMP_NO / No @A@" + SJ("行") + "@" + SJ("合計") +
              "@PF1/   /2  /   /,@tail  */ ");
  Replace(lines, " /* 20@@@@@@@@  */ ", " /* 20@@@NAME/N@@@@@  */ ");
  ASSERT_EQ(Load(lines), "");
  // The same loaded lines are parsed once for each kind of statement. For a select the names
  // already in the grid stay; for a show statement the names in the file replace them, "EMP_NO /
  // No" being split at the slash and trimmed.
  for (int kind : {qm::core::kSelectStatement, qm::core::kShowStatement}) {
    SCOPED_TRACE(kind);
    qm::excel::SettingGrid& items = S().JobLayout.Items;
    // Row 0 is not used for an item, so two items need three rows. Names and aliases are written
    // anew in each pass, because the show statement overwrites them.
    items.SetRowCount(3);
    for (int r = 1; r <= 2; ++r) {
      items.SetCell(1, r, "item" + IntToStr(r));
      items.SetCell(2, r, "alias" + IntToStr(r));
    }
    // The grid must have a row 2 before parsing, since the link in the first column line points at
    // it.
    S().JobPivotRows.SetRowCount(3);
    S().StatementKind = kind;
    S().ParseColumnSettings();
    const bool show = kind == qm::core::kShowStatement;
    EXPECT_EQ(items.Cell(3, 1), "10");
    EXPECT_EQ(items.Cell(4, 1), SJ("数値"));
    EXPECT_EQ(items.Cell(5, 1), "005/  1/   /   /,");
    EXPECT_EQ(items.Cell(6, 1), "A");
    EXPECT_EQ(items.Cell(7, 1), "2");
    EXPECT_EQ(items.Cell(1, 1), show ? "EMP_NO" : "item1");
    EXPECT_EQ(items.Cell(2, 1), show ? "No" : "alias1");
    EXPECT_EQ(items.Cell(1, 2), show ? "NAME" : "item2");
    EXPECT_EQ(S().ColumnSettingCount, show ? 2 : 0);
    const qm::excel::SettingGrid& pivot = S().JobPivotRows;
    // The pivot row takes its name from the item row after parsing, so it is "item1" for a select
    // and "EMP_NO" for a show statement.
    EXPECT_EQ(pivot.Cell(1, 2), items.Cell(1, 1));
    EXPECT_EQ(pivot.Cell(3, 2), SJ("行"));
    EXPECT_EQ(pivot.Cell(4, 2), SJ("合計"));
    EXPECT_EQ(pivot.Cell(5, 2), "PF1/   /2  /   /,");
    EXPECT_EQ(pivot.Cell(6, 2), "2");
  }
  // A pivot link that names no pivot row is a broken line, not a write outside the grid.
  for (const char* link : {"PF1/   /0  /   /,", "PF1/   /-1 /   /,", "PF1/   /9  /   /,", "PF1/   /x  /   /,"}) {
    SCOPED_TRACE(link);
    std::vector<std::string> broken = File();
    // Seven "@" put the link into the same eighth field as in the full line above, with all fields
    // between left empty.
    Replace(broken, " /* 10@@@@@@@@  */ ", std::string(" /* 10@@@@@@@") + link + "@  */ ");
    // The load accepts the line, because column lines are kept as text until ParseColumnSettings
    // reads them; the exception is expected only there, for a link of 0, a negative one, one
    // beyond the grid and one that is no number.
    ASSERT_EQ(Load(broken), "");
    S().StatementKind = qm::core::kSelectStatement;
    EXPECT_THROW(S().ParseColumnSettings(), EConvertError);
  }
}

}  // namespace
}  // namespace qm::scheduler::test
