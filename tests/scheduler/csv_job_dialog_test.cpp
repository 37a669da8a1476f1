// The file dialog of a CSV job added after other jobs: it starts as it was left when it
// was left on a CSV file, and otherwise in the folder of what it holds, with no name, so
// that confirming it never names the workbook or the session file chosen before.
#include "add_job_support.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogRequest;

class CsvJobDialog : public AddJobTest {
 protected:
  // Adds a job of the session file at path; out is the name confirmed in its file dialog.
  // Returns what that dialog was shown with.
  DialogRequest Add(const std::string& path, const AnsiString& out) {
    DialogScript script;
    script.Then(DialogAnswer::Choose(path)).Then(DialogAnswer::Choose(out));
    AnswerLogin("QmTestPg", User(), Password());
    S().AddJobFromSessionFile();
    EXPECT_EQ(script.Seen().size(), 2u);
    return script.Seen().size() == 2 ? script.Seen()[1] : DialogRequest{};
  }
};

TEST_F(CsvJobDialog, StartsOnACsvNameOnlyAndElseInTheFolderOfWhatItHolds) {
  S().ClearScheduleGrid();
  const std::string excel = Session("excel.qmf", "1", "QmTestPg");
  const std::string exportJob = Session("export.qmf", "2", "QmTestPg");
  const std::string importJob = Session("import.qmf", "3", "QmTestPg");
  const AnsiString book = folder_ + "book.xlsx";
  const AnsiString other = dir_ + "/other/";
  mkdir(other.c_str(), 0700);

  Add(excel, book);
  DialogRequest r = Add(exportJob, folder_ + "rows.csv");
  EXPECT_EQ(r.kind, DialogKind::SaveDialog);
  EXPECT_EQ(r.text, "") << "the workbook of the Excel job is not offered as the CSV file";
  EXPECT_EQ(r.initialDir, folder_);

  r = Add(exportJob, other + "more.csv");
  EXPECT_EQ(r.text, folder_ + "rows.csv") << "a CSV file chosen last is offered again";

  // The open dialog was left on the session file just chosen.
  r = Add(importJob, other + "in.csv");
  EXPECT_EQ(r.kind, DialogKind::OpenDialog);
  EXPECT_EQ(r.text, "") << "the session file is not offered as the file to import";
  EXPECT_EQ(r.initialDir, folder_);

  EXPECT_EQ(G().Cell(kJobOutput, 1), book);
  EXPECT_EQ(G().Cell(kJobOutput, 2), folder_ + "rows.csv");
  EXPECT_EQ(G().Cell(kJobOutput, 3), other + "more.csv");
  EXPECT_EQ(G().Cell(kJobOutput, 4), other + "in.csv");
}

}  // namespace
}  // namespace qm::scheduler::test
