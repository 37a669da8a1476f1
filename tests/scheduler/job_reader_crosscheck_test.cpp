// The one session reader under the main window's rules and under a job's: session files
// saved by the main window's writer (table, fixed form, extended list, pivot, CSV export
// and import, statement only, with their passwords) are read both ways, and every setting
// must come out the same, in the reader's own result and in what each window took of it.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "session/SessionFileLines.h"
#include "session/SessionReader.h"
#include "session/session_files_support.h"

using qm::excel::LayoutCombo;
using qm::excel::LayoutEdit;
using qm::excel::LayoutSwitch;
using qm::ui::DialogAnswer;
using qm::ui::DialogScript;

namespace {

using View = std::map<std::string, AnsiString>;

// Each reader's outcome is flattened into a map from setting name to text, by MainView and
// JobView. Both must use the same keys for the same setting, since a key found in only one map
// counts as a failure, just like a differing value.
class JobReaderCrossCheck : public SessionFilesTest {
 protected:
  // Controls every Excel job sets, and the two items of the table EMP.
  void CommonExcel() {
    // A setting that a reader drops is noticed only if the saved value differs from what an
    // untouched form holds, so values are set here that a test can recognise.
    TExcelSettingForm& x = X();
    x.EditFastCol.SetText("3");
    x.EditFastRow.SetText("6");
    x.CheckBoxTitle.SetChecked(true);
    x.EditTitle.SetText(SJ("売上 一覧"));
    x.EditTitleFastCol.SetText("2");
    x.CheckBoxSheetName.SetChecked(true);
    x.EditSheetName.SetText(SJ("東京"));
    x.EditTitleFormat.SetText(SJ("太字"));
    // The edit holds the wording of the format, while its codes are kept apart in the data module.
    // The views compare the two separately, as the edit's text and as titleCodes.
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
    x.EditReadPassWord.SetText("read2");
    x.EditWritePassWord.SetText("write3");
  }
  void SaveExcel(const std::string& path) {
    DialogScript script;
    // The answers are queued before saving, because the dialogs open inside SaveSessionFile; the
    // script has to live until that call returns.
    script.Then(DialogAnswer::Choose(path));
    AnswerConnection("QmB", "scott", "tiger");
    // In a helper, ASSERT leaves only the helper and the test runs on. That is why the test checks
    // for the file itself after each save.
    ASSERT_EQ(DM().SaveSessionFile("1"), 0);
  }

  // What the main window's reader left, under the names of the job's settings.
  View MainView(bool excel) {
    View v;
    const SessionSettings& s = DM().Settings;
    // The names come from the session module's own list, so a setting added there is compared
    // without a change here.
    for (const char* key : qm::session::SettingKeys()) v[key] = qm::session::SettingOf(s, key);
    for (const char* k : {"USER_NAME", "DATABASE", "DBNAME"}) v.erase(k);  // the job's login is the grid row's
    v["PASSWORD"] = s.PASSWORD.str();
    // With no database node the alias stays empty, which the check at the end of the test reports.
    v["alias"] = DM().CurrentDatabaseNode ? DM().CurrentDatabaseNode->Text() : AnsiString();
    v["driver"] = DM().DriverName;
    // These fields live in the schedule form for both readers, so this view has to be taken before
    // ReadAsJob empties and refills them.
    Csv(v);
    AnsiString pane;
    for (int i = 0; i < W().Memo_SQL->Lines().Count(); ++i) {
      const AnsiString line = W().Memo_SQL->Lines().Get(i);
      // A pane line ends in a carriage return and one more byte; both are cut and a bar marks the
      // end, so "SELECT 1\r\n" becomes "SELECT 1|". Lines without that ending are passed over, and
      // the length test keeps the unsigned index from wrapping below zero.
      if (line.size() >= 2 && line[line.size() - 2] == '\r') pane += line.substr(0, line.size() - 2) + "|";
    }
    v["statement"] = pane;
    if (!excel) return v;
    TExcelSettingForm& x = X();
    // The lambdas hide where the values live, in the form's controls here and in plain layout
    // values for the job, so that one function names the keys for both.
    Layout(v, [&](LayoutEdit e) { return x.Text(e); }, [&](LayoutSwitch w) { return x.Checked(w); },
           [&](LayoutCombo c) { return x.ItemIndex(c); });
    v["titleCodes"] = x.TitleFormatCodes();
    v["rowSummaryCodes"] = x.RowSummaryFormatCodes();
    v["backColor"] = IntToStr(DM().TitleBackColorIndex);
    v["fontColor"] = IntToStr(DM().TitleFontColorIndex);
    v["italic"] = IntToStr(DM().ExcelState.ItemRowItalic);
    v["bold"] = IntToStr(DM().ExcelState.ItemRowBold);
    v["freeze"] = IntToStr(DM().ExcelState.FreezeItemRow);
    v["itemNameRow"] = DM().ExcelState.ItemNameRow;
    Grids(v, x.ExcelGridRows, x.PivotGridRows);
    return v;
  }
  // What the job reader left, the hidden grids holding one row per analysed item as
  // the job's preparation gives them.
  View JobView(bool excel) {
    TScheduleForm& sf = S();
    View v;
    for (const char* key : qm::session::SettingKeys()) v[key] = qm::session::SettingOf(sf.JobSettings, key);
    for (const char* k : {"USER_NAME", "DATABASE", "DBNAME"}) v.erase(k);
    v["PASSWORD"] = sf.JobPassword.str();
    v["alias"] = sf.JobAlias;
    v["driver"] = sf.JobDriverName;
    Csv(v);
    AnsiString lines;
    // The job's lines carry no line ending to cut; the bar puts them in the same form as the
    // pane's text in MainView.
    for (const AnsiString& l : sf.JobStatementLines.Items()) lines += l + "|";
    v["statement"] = lines;
    if (!excel) return v;
    const qm::excel::LayoutValues& h = sf.JobLayout;
    Layout(v, [&](LayoutEdit e) { return h.Text(e); }, [&](LayoutSwitch w) { return h.Checked(w); },
           [&](LayoutCombo c) { return h.ItemIndex(c); });
    v["titleCodes"] = h.TitleFormatCodes();
    v["rowSummaryCodes"] = h.RowSummaryFormatCodes();
    v["backColor"] = IntToStr(sf.ItemRowBackColor);
    v["fontColor"] = IntToStr(sf.ItemRowFontColor);
    v["italic"] = IntToStr(sf.ItemRowItalic);
    v["bold"] = IntToStr(sf.ItemRowBold);
    v["freeze"] = IntToStr(sf.FreezeItemRow);
    v["itemNameRow"] = sf.ItemNameRow;
    Grids(v, sf.JobLayout.Items, sf.JobPivotRows);
    return v;
  }
  static void Csv(View& v) {
    TScheduleForm& sf = *ScheduleForm;
    v["CSVSEPCHAR"] = sf.CSVSEPCHAR;
    v["CSVCOLNAME"] = sf.CSVCOLNAME;
    v["CSVTREAT"] = sf.CSVTREAT;
    v["CSVTABLENAME"] = sf.CSVTABLENAME;
    v["CSVFILENAME"] = sf.CSVFILENAME;
  }
  // The controls both readers set. The position edits of a switched-off title or date
  // are left out: the job reader keeps them, the window's reader empties them.
  static void Layout(View& v, const std::function<AnsiString(LayoutEdit)>& text,
                     const std::function<bool(LayoutSwitch)>& checked, const std::function<int(LayoutCombo)>& index) {
    // The prefixes keep a switch, a combo and an edit of the same name from sharing one key.
    for (const auto& info : qm::excel::AllSwitches()) v[std::string("switch ") + info.name] = checked(info.id) ? "1" : "0";
    for (LayoutCombo c : {LayoutCombo::AutoFormat, LayoutCombo::RowFormat, LayoutCombo::PageLayout,
                          LayoutCombo::ReportFormat, LayoutCombo::PivotLayout})
      v[std::string("combo ") + qm::excel::ComboInfo(c).name] = IntToStr(index(c));
    for (const auto& info : qm::excel::AllEdits()) {
      if (info.password || info.id == LayoutEdit::DataCnt) continue;  // the job has no password edits
      // Each view goes by its own title switch. If the readers disagree on it, the switch itself
      // differs and the position keys turn up on one side only, so nothing is hidden by leaving
      // them out.
      if ((info.id == LayoutEdit::TitleFastCol || info.id == LayoutEdit::TitleFastRow) &&
          !checked(LayoutSwitch::Title))
        continue;
      if ((info.id == LayoutEdit::DateFastCol || info.id == LayoutEdit::DateFastRow) && !checked(LayoutSwitch::Date))
        continue;
      v[std::string("edit ") + info.name] = text(info.id);
    }
  }
  // Width, format and group cells of the item rows, and the pivot rows the file links to
  // them (the links of the other rows are the grid routines' numbering, not read).
  static void Grids(View& v, const qm::excel::SettingGrid& items, const qm::excel::SettingGrid& pivot) {
    for (int r = 1; r < items.RowCount(); ++r) {
      for (int c = 3; c <= 6; ++c) v["item " + std::to_string(r) + "/" + std::to_string(c)] = items.Cell(c, r);
      // An empty or unreadable link becomes 0, which means no pivot row.
      const int p = StrToIntDef(items.Cell(7, r), 0);
      if (p <= 0 || pivot.Cell(5, p).empty()) continue;
      v["item " + std::to_string(r) + "/7"] = items.Cell(7, r);
      // The pivot cells are filed under the pivot row and not the item row: item 2 linked to pivot
      // row 1 gives the keys pivot 1/1 to pivot 1/6.
      for (int c = 1; c <= 6; ++c) v["pivot " + std::to_string(p) + "/" + std::to_string(c)] = pivot.Cell(c, p);
    }
  }

  // The reader's own result under the two windows' rules: the same settings, passwords,
  // alias and section; only the line forms (trimmed for the window) and the column lines
  // (read later by the job) differ.
  void SameReadBothWays(const std::string& path) {
    const std::vector<AnsiString> lines = qm::session::SessionFileLines::Load(path).text;
    qm::session::SessionReadEnv window;
    window.currentAlias = S().JobAlias;
    window.code = DataModule_Code1;
    window.seedOffsets = DataModule_Code1->PasswordSeedOffsets();
    // The job's rules leave the column lines for later, so they are switched off here too;
    // otherwise the two lists of lines would differ in length.
    window.rules.readColumns = false;
    // The alias in the file is taken as it stands, without looking it up among the window's
    // databases.
    window.rules.aliasOf = [](const AnsiString& value, const AnsiString&) { return value; };
    qm::session::SessionContent a, b;
    // The reader returns an empty text on success and a message otherwise; there is nothing to
    // compare after a failure.
    ASSERT_EQ(qm::session::ReadSessionText(lines, window, a), "");
    ASSERT_EQ(qm::session::ReadSessionText(lines, S().JobReadEnv(), b), "");
    EXPECT_EQ(a.values, b.values);
    // The lengths must match before the loop, which uses one index for both lists.
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (size_t i = 0; i < a.lines.size(); ++i) {
      EXPECT_EQ(a.lines[i].first, b.lines[i].first);
      // The raw lines may differ in trimming, so the values taken out of them are compared
      // instead.
      EXPECT_EQ(qm::session::SettingValue(a.lines[i].first, a.lines[i].second),
                qm::session::SettingValue(b.lines[i].first, b.lines[i].second))
          << a.lines[i].first;
    }
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(a.passwords[i], b.passwords[i]) << i;
    // Two readings that both failed to decode could still hold equal passwords, so success is
    // checked for itself.
    EXPECT_TRUE(a.decoded && b.decoded);
    EXPECT_EQ(a.alias, b.alias);
    EXPECT_EQ(a.makeDateParts, b.makeDateParts);
    EXPECT_EQ(a.versionNumber, b.versionNumber);
    EXPECT_EQ(a.settingLineNumber, b.settingLineNumber);
    EXPECT_EQ(a.statementLines, b.statementLines);
    a.Wipe();
    b.Wipe();
  }

  void ReadWithMainWindow(const std::string& path, bool excel) {
    // The new form replaces the one the save was made from. Without it, a setting the reader
    // missed would still show the saved value and pass.
    excel_ = std::make_unique<TExcelSettingForm>(nullptr);
    ExcelSettingForm = excel_.get();
    // The format codes are kept outside the form, so the new form does not clear them.
    DM().TitleFormatCode = DM().RowFormatCode = "";
    W().Memo_SQL->Clear();
    // Opening an Excel session shows the settings form, so its closing is arranged before the file
    // is opened.
    if (excel) CloseExcelWhenShown();
    S().OpenedFilePath = path;
    AnsiString out;
    DM().OpenSessionFile(nullptr, "0", out);
    ASSERT_EQ(out, path);
  }
  void ReadAsJob(const std::string& path, bool excel) {
    TScheduleForm& sf = S();
    // The main window's reader has just filled these shared fields; they are emptied so that the
    // job reader has to supply them itself.
    sf.CSVSEPCHAR = sf.CSVCOLNAME = sf.CSVTREAT = sf.CSVTABLENAME = sf.CSVFILENAME = "";
    sf.JobRows.SetRowCount(2);
    sf.JobRows.SetCell(qm::scheduler::kJobUser, 1, "scott");
    // This differs from the password in the file. If it found its way into JobPassword, the
    // comparison with the main window's password would fail.
    sf.JobRows.SetCell(qm::scheduler::kJobPassword, 1, "row-password");
    sf.RunRow = 1;
    sf.RunActive = 0;
    sf.ParamSetResult = 0;
    sf.JobFileLines.Clear();
    for (const AnsiString& l : qm::session::SessionFileLines::Load(path).text) sf.JobFileLines.Add(l);
    // The starting text shows that LoadSessionText itself sets the empty result and does not
    // merely leave the variable alone.
    AnsiString error = "unset";
    sf.LoadSessionText(error);
    ASSERT_EQ(error, "");
    if (!excel) return;
    // The order matters: the analysis yields the items, their number sets the size of both grids,
    // and only then can the column settings be put into rows that exist.
    sf.AnalyzeSelect();
    qm::core::UnquoteAliases(sf.JobAnalyzeGrid());
    const int items = sf.StringGrid_AnalyzeSQL.RowCount() - 1;
    sf.JobLayout.Items.SetRowCount(items + 1);
    sf.JobPivotRows.SetRowCount(items + 1);
    // Only columns 1 and 2 come from the analysis. Columns 3 to 7, which Grids compares, are left
    // to ParseColumnSettings.
    for (int r = 1; r <= items; ++r)
      for (int c = 1; c <= 2; ++c) sf.JobLayout.Items.SetCell(c, r, sf.StringGrid_AnalyzeSQL.Cell(c, r));
    sf.ParseColumnSettings();
  }
};

TEST_F(JobReaderCrossCheck, BothReadersAgreeOnEverySavedSetting) {
  struct Job {
    const char* name;
    bool excel;
    // The saving step is only stored here and runs later in the loop, when a fresh settings form
    // is in place; X() therefore has to be called inside it.
    std::function<void(const std::string& path)> save;
  };
  const std::vector<Job> jobs = {
      {"table", true,
       [this](const std::string& p) {
         CommonExcel();
         X().CheckBoxDate.SetChecked(false);
         X().CheckBoxItalic.SetChecked(true);
         X().CheckBoxActiveWindow.SetChecked(true);
         SaveExcel(p);
       }},
      {"table, title off and date on", true,
       [this](const std::string& p) {
         CommonExcel();
         // CommonExcel has switched the title on, so switching it off has to come after that call.
         X().CheckBoxTitle.SetChecked(false);
         X().CheckBoxDate.SetChecked(true);
         X().EditDateFastCol.SetText("7");
         X().CheckBoxBold.SetChecked(true);
         X().CheckBoxKoumokuName.SetChecked(false);
         SaveExcel(p);
       }},
      {"fixed form", true,
       [this](const std::string& p) {
         X().CheckBoxKoteiOut.SetChecked(true);
         CommonExcel();
         X().EditHinaFileName.SetText("/tmp/hina.xlsx");
         X().EditHinaEndCell.SetText("H30");
         SaveExcel(p);
       }},
      {"extended list", true,
       [this](const std::string& p) {
         X().CheckBoxKakuchoIchiran.SetChecked(true);
         X().EditHinaEndCell.SetText("h20");
         X().EditKurikaeshiFarst.SetText("B6");
         X().EditKurikaeshiEnd.SetText("J6");
         X().EditKCRowCnt.SetText("5");
         CommonExcel();
         X().FillPageBreakItems(2);
         SaveExcel(p);
       }},
      {"pivot", true,
       [this](const std::string& p) {
         TExcelSettingForm& x = X();
         x.CheckBoxPivotTable.SetChecked(true);
         CommonExcel();
         x.EditFastColPivotTable.SetText("4");
         x.CheckBoxTitlePivotTable.SetChecked(true);
         x.EditTitlePivotTable.SetText("PT");
         x.CheckBoxSheetNamePivotTable.SetChecked(true);
         x.EditSheetNamePivotTable.SetText("Pivot");
         x.CheckBoxDatePivotTable.SetChecked(false);
         x.CheckBoxPivotTableName.SetChecked(true);
         x.EditPivotTableName.SetText("Sales");
         x.CheckBoxPivotRowSum.SetChecked(true);
         x.CheckBoxRepDataSave.SetChecked(true);
         x.ComboBoxPageLayout.SetItemIndex(1);
         x.ComboBoxReportFormat.SetItemIndex(2);
         x.ComboBoxPivotLayout.SetItemIndex(4);
         SaveExcel(p);
       }},
      {"CSV export", false,
       [this](const std::string& p) {
         DM().SqlTextState = 2;
         DM().SelectText = "SELECT ";
         // The trailing blanks belong to the statement, so a difference in trimming between the
         // readers would show in the compared text.
         DM().FromLines->Add(" FROM EMP   ");
         DM().WhereLines->Add(" WHERE NO > 1");
         TStringGrid& a = W().StringGrid_AnalyzeSQL;
         a.SetRowCount(3);
         a.SetCell(1, 1, "NO");
         a.SetCell(1, 2, "NAME");
         a.SetCell(2, 2, "N");
         DialogScript script;
         script.Then(DialogAnswer::Choose(p));
         AnswerCsv(1, true);
         // The semicolon and equals sign could be taken for a separate connection setting; the
         // password has to come back whole.
         AnswerConnection("QmA", "u", "p;DATABASE=other");
         ASSERT_EQ(DM().SaveSessionFile("2"), 0);
       }},
      {"CSV import", false,
       [this](const std::string& p) {
         DM().Table_Quarrymind.SetTableName("EMP");
         DialogScript script;
         // The two file dialogs are answered in the order they open: first the CSV file to import,
         // then the session file to save.
         script.Then(DialogAnswer::Choose(File("in.csv"))).Then(DialogAnswer::Choose(p));
         AnswerCsv(2, false, 1);
         AnswerConnection("QmB", "u", "p");
         ASSERT_EQ(DM().SaveSessionFile("4"), 0);
       }},
      {"statement only", false,
       [this](const std::string& p) {
         W().Memo_SQL->Lines().Clear();
         W().Memo_SQL->Lines().Add("UPDATE EMP SET NAME = 'x:y'\r\n");
         // The length is given because a string built from the bare literal would end at its first
         // zero byte.
         W().Memo_SQL->Lines().Add(" WHERE NO = 1" + std::string("\0\0", 2));
         DialogScript script;
         script.Press(qm::ui::DialogButton::Yes).Then(DialogAnswer::Choose(p));
         AnswerConnection("QmA", "u", "pw");
         DM().SaveSqlText();
       }},
  };
  int n = 0;
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    const std::string path = File("job" + std::to_string(++n) + ".qmf");
    // Each job starts from a new form, so that switches set for the job before do not end up in
    // its file.
    excel_ = std::make_unique<TExcelSettingForm>(nullptr);
    ExcelSettingForm = excel_.get();
    job.save(path);
    ASSERT_TRUE(std::filesystem::exists(path));
    ReadWithMainWindow(path, job.excel);
    // The order of these steps is fixed: this view is taken while the shared CSV fields still hold
    // what the main window read.
    View main = MainView(job.excel);
    ReadAsJob(path, job.excel);
    View scheduled = JobView(job.excel);
    SameReadBothWays(path);
    // The window's extended-list switch sets KOTEIFLG as it turns on; the layout checks set
    // it again before every output. It is no setting the file gives.
    if (job.excel && X().CheckBoxKakuchoIchiran.Checked()) {
      main.erase("KOTEIFLG");
      scheduled.erase("KOTEIFLG");
    }
    for (const auto& [key, value] : main) {
      // Looking up with find leaves the map unchanged; the index operator would add the missing
      // key with an empty value and hide the gap.
      auto it = scheduled.find(key);
      if (it == scheduled.end()) {
        // The loop goes on after a failure, so one run lists every setting that differs.
        ADD_FAILURE() << "only the main window read " << key << " = " << value;
        continue;
      }
      EXPECT_EQ(it->second, value) << key;
    }
    // Values were compared in the first pass, so this one looks only for keys the main window
    // lacks.
    for (const auto& [key, value] : scheduled)
      if (!main.count(key)) ADD_FAILURE() << "only the job reader read " << key << " = " << value;
    // The file is no empty agreement: its login and job kind came through.
    EXPECT_FALSE(main.at("alias").empty());
    EXPECT_FALSE(main.at("PROCFLG").empty());
    EXPECT_FALSE(main.at("PASSWORD").empty());
  }
}

}  // namespace
