// The data module's catalog members: its own queries, QueryLines, the selected nodes,
// the panes it was given and the compile-error viewer's controls.
#include <gtest/gtest.h>

#include "app/Forms.h"
#include "app/UErrSourceForm.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekStrings.h"
#include "platform/db/RecordingDriver.h"
#include "platform/ui/ComCtrls.h"

using qm::db::RecordingDriver;

namespace {

// Checks how the data module turns catalog rows into pane lines and viewer controls. The fixture
// builds a tree of alias, kind and object and makes them the module's current selection; a test
// then queues rows, calls the module's steps and reads the string lists and controls they filled.
// The two NUL characters of kEnd are the entry that stands last in a pane, after the text lines.
const AnsiString kEnd(2, '\0');

class CatalogDataModule : public ::testing::Test {
 protected:
  CatalogDataModule() : fake_(std::make_shared<RecordingDriver>()), use_(fake_) {
    fake_->AddDataSource("QmOracle", "ORACLE");
    session_.SetSessionName("SessionDB");
    dm_.DoCreate();
    ErrSourceForm = &errForm_;
    alias_ = tree_.Items.Add(nullptr, "QmOracle");
    kind_ = tree_.Items.AddChild(alias_, "Procedure");
    object_ = tree_.Items.AddChild(kind_, "P1");
    dm_.CurrentDatabaseNode = alias_;
    dm_.SelectedObjectNode = object_;
    dm_.DriverName = "ORACLE";
  }
  // ErrSourceForm points at a member of this fixture, so it is cleared before that member goes;
  // the application's exception handler is reset with it.
  ~CatalogDataModule() override {
    ErrSourceForm = nullptr;
    Application->OnException = nullptr;
  }

  // The order matters: the driver exists before use_ puts it in place, and both come before the
  // session and the data module, which therefore are destroyed while the driver is still there.
  std::shared_ptr<RecordingDriver> fake_;
  qm::db::ScopedDriver use_;
  TSession session_;
  TDataModule_Quarrymind dm_{nullptr};
  TErrSourceForm errForm_{nullptr};
  TTreeView tree_{nullptr};
  TTreeNode* alias_ = nullptr;
  TTreeNode* kind_ = nullptr;
  TTreeNode* object_ = nullptr;
};

}  // namespace

TEST_F(CatalogDataModule, CompileErrorViewerControlsAreFilled) {
  fake_->Queue(RecordingDriver::Rows({"TEXT", "LINE"}, {{"PROCEDURE P1 IS\n", "1"}, {"BEGIN NULL END;\n", "2"}}));
  fake_->Queue(RecordingDriver::Rows({"LINE", "POSITION", "TEXT"}, {{"2", "12", "PLS-00103:\nEncountered"}}));
  dm_.QueryObjectSource("Procedure", alias_, "TEXT,LINE", "P1", "LINE");
  dm_.QueryErrorPositions("Procedure", alias_, "USER_ERRORS", "LINE,POSITION,TEXT", "P1", "LINE");
  // QueryLines holds the statement built last, here the one for the error positions. The kind is
  // passed as "Procedure" but compared in capitals.
  EXPECT_EQ(dm_.QueryLines->Text(),
            "   SELECT LINE,POSITION,TEXT \r\n     FROM USER_ERRORS \r\n    WHERE NAME = 'P1' \r\n"
            "  AND TYPE = 'PROCEDURE' \r\n");
  // Emptied first, so the three entries counted below come from this build alone.
  errForm_.Memo_ErrSourceData.Clear();
  dm_.BuildObjectText("SourceErr_Procedure");
  EXPECT_EQ(errForm_.Edit_Object_Name.Text(), "P1");
  EXPECT_EQ(errForm_.Edit_Err_Point.Text(), "1");
  // Row 0 is not an error row: one error gives two rows, with its data in row 1. Cells are
  // addressed by column, then row; column 0 is the running number, and the line break inside the
  // message is dropped.
  EXPECT_EQ(errForm_.StringGrid_ErrPosition.RowCount(), 2);
  EXPECT_EQ(errForm_.StringGrid_ErrPosition.Cell(0, 1), "1");
  EXPECT_EQ(errForm_.StringGrid_ErrPosition.Cell(1, 1), "2");
  EXPECT_EQ(errForm_.StringGrid_ErrPosition.Cell(2, 1), "12");
  EXPECT_EQ(errForm_.StringGrid_ErrPosition.Cell(3, 1), "PLS-00103:Encountered");
  TVekStrings& lines = errForm_.Memo_ErrSourceData.Lines();
  // Two source rows and the closing entry. The "\n" that ends each row's text has become "\r\n".
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.Get(0), "PROCEDURE P1 IS\r\n");
  EXPECT_EQ(lines.Get(1), "BEGIN NULL END;\r\n");
  EXPECT_EQ(lines.Get(2), kEnd);
}

TEST_F(CatalogDataModule, ObjectTextsGoToThePanesTheMainWindowGave) {
  TVekStrings source, definition;
  // Both panes start with the closing entry alone, so one source line makes two entries, the line
  // standing before it.
  for (TVekStrings* p : {&source, &definition}) p->Add(kEnd);
  // Without panes nothing is written, but the steps still run in order.
  fake_->When("", RecordingDriver::Rows({"TEXT", "LINE"}, {{"X\n", "1"}}));
  dm_.ShowObjectTexts("Procedure");
  // One statement for the source and one for the object's properties.
  EXPECT_EQ(fake_->Statements().size(), 2u);
  dm_.SourcePaneLines = &source;
  dm_.DefinitionPaneLines = &definition;
  fake_->ClearCalls();
  fake_->Queue(RecordingDriver::Rows({"TEXT", "LINE"}, {{"PROCEDURE P1 IS\n", "1"}}));
  fake_->Queue(RecordingDriver::Rows({"OBJECT_TYPE", "CREATED", "LAST_DDL_TIME", "STATUS"},
                                     {{"PROCEDURE", "c", "m", "INVALID"}}));
  dm_.ShowObjectTexts("Procedure");
  ASSERT_EQ(source.Count(), 2);
  EXPECT_EQ(source.Get(0), "PROCEDURE P1 IS\r\n");
  // The pane grew from one entry to five. The status, last column of the row, is shown in the
  // second entry.
  ASSERT_EQ(definition.Count(), 5);
  EXPECT_EQ(definition.Get(1), "Valid              : INVALID\r\n");
  EXPECT_EQ(dm_.QueryLines->Strings(2), "  WHERE OBJECT_NAME = 'P1' ");
  fake_->Queue(RecordingDriver::Rows({"COUNT(*)"}, {{"2"}}));
  // The result is the number inside the row, not the number of rows: one row holding 2 gives 2.
  // The query stays open afterwards.
  EXPECT_EQ(dm_.CountErrors(alias_, "USER_ERRORS", "P1", "Procedure"), 2);
  EXPECT_TRUE(dm_.Query_GetErrLine.Active());
}
