/*
 * Checks the data module's static text helpers and what it does with exceptions that reach the
 * application. The helper tests compare inputs with expected answers and need no form. The handler
 * tests share a fixture that builds the main form and the data module and hides the tree. They
 * pass an exception to Application->HandleException, then look at the recorded dialog boxes, the
 * tree's visibility and, where no box is due, standard error.
 */
#include <gtest/gtest.h>

#include "app/Forms.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/db/DBErrors.h"
#include "platform/ui/Dialogs.h"

using DM = TDataModule_Quarrymind;
using qm::ui::DialogButton;
using qm::ui::DialogKind;

// The path is judged from its end: a separator met before a full stop means no extension, so
// "/home/my.dir/report" gives "?". A full stop with nothing after it does count, and "/home/u/a."
// gives "N".
TEST(CheckFileExt, AnswersByTheLettersAfterTheLastFullStop) {
  struct Case {
    const char* kind;
    AnsiString path;
    const char* want;
  } cases[] = {
      {"QMF", "C:\\data\\job.QmF", "Y"},
      {"QMS", "C:\\data\\job.QmF", "N"},
      {"SQL", "/home/u/a.sq", "N"},
      {"SQL", "/home/u/a.sqlx", "Y"},
      {"SQL", "/home/u/a.", "N"},
      {"SQL", "C:\\my.dir\\report", "?"},
      {"SQL", "/home/my.dir/report", "?"},  // "/" ends the walk like "\"
      {"SQL", "report", "?"},
      {"TXT", "C:report.txt", "Y"},
      {"CSV", "a.b.csv", "Y"},
      {"XLS", "/out/book.xlsx", "Y"},
      {"LOG", "/logs/2024_01_01.log", "Y"},
      {"qmf", "/a/job.qmf", "?"},  // the kind is compared exactly
      {"PDF", "/a/job.pdf", "?"},
      {"SQL", "", "?"},
      {"TXT", "\x95\x5C.txt", "Y"},          // 表.txt: the trail byte 0x5C is no separator
      {"TXT", "/a/b.\x95\x5C", "N"},          // extension 表
      {"TXT", "/a.b/\x83\x5C\x83\x5C", "?"},  // ソソ without extension: the "/" ends it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.path);
    EXPECT_EQ(DM::CheckFileExt(c.kind, c.path), c.want);
  }
}

// These take the extension without its full stop. Text after the third letter is ignored, so
// "logfile" passes, while "cs" is too short.
TEST(CheckFileExt, RecognisersLookAtThreeCharactersInEitherCase) {
  EXPECT_EQ(DM::IsCsvExt("CsV"), "Y");
  EXPECT_EQ(DM::IsCsvExt("cs"), "N");
  EXPECT_EQ(DM::IsLogExt("logfile"), "Y");
  EXPECT_EQ(DM::IsQmsExt("qmf"), "N");
}

// Both ends must hold the same quote, and one layer goes per call: ""x"" becomes "x" with its
// inner pair kept. A lone quote gives an empty string.
TEST(StripQuotes, RemovesOneEnclosingPair) {
  struct Case {
    AnsiString in, want;
  } cases[] = {
      {"\"abc\"", "abc"}, {"'abc'", "abc"}, {"\"abc'", "\"abc'"}, {"\"", ""},
      {"", ""},           {"''", ""},       {"\"\"x\"\"", "\"x\""}, {"abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(DM::StripQuotes(c.in), c.want);
  }
}

class AppExceptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = std::make_unique<TQuarrymind>(nullptr);
    Quarrymind = main_.get();
    dm_ = std::make_unique<TDataModule_Quarrymind>(nullptr);
    dm_->DoCreate();
    // Hidden first, so that a visible tree afterwards can only come from the handler.
    Quarrymind->TreeViewDB.SetVisible(false);
  }
  void TearDown() override {
    // Application outlives the test, so the handler is cleared before the form and the module are
    // destroyed.
    Application->OnException = nullptr;
    Quarrymind = nullptr;
  }
  std::unique_ptr<TQuarrymind> main_;
  std::unique_ptr<TDataModule_Quarrymind> dm_;
};

TEST_F(AppExceptionTest, EngineErrorShowsOnePlainBoxPerEntry) {
  EDBEngineError e({TDBError("42S02", 1146, "no table"), TDBError("08001", -7, "cannot connect"),
                    TDBError("HY000", 1, "general")});
  qm::ui::DialogScript script;
  // One press for each of the three entries, since every entry opens a box of its own.
  script.Press(DialogButton::Ok).Press(DialogButton::Ok).Press(DialogButton::Ok);
  Application->HandleException(nullptr, e);
  ASSERT_EQ(script.Seen().size(), 3u);
  // ErrorCode is Category * 256 + SubCode: 34 * 256 + 2 = 8706 for the missing table, 44 * 256 + 1
  // = 11265 for the lost connection.
  const char* want[] = {
      "Category    :34\r\nErrorCode   :8706\r\nSubCode     :2\r\nNativeError :1146\r\nMessage     :no table",
      "Category    :44\r\nErrorCode   :11265\r\nSubCode     :1\r\nNativeError :-7\r\nMessage     :cannot connect",
      "Category    :33\r\nErrorCode   :8449\r\nSubCode     :1\r\nNativeError :1\r\nMessage     :general",
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& box = script.Seen()[static_cast<size_t>(i)];
    EXPECT_EQ(box.text, want[i]);
    EXPECT_EQ(box.icon, qm::ui::DialogIcon::None);
    ASSERT_EQ(box.buttons.size(), 1u);
    EXPECT_EQ(box.buttons[0], DialogButton::Ok);
  }
  EXPECT_TRUE(Quarrymind->TreeViewDB.Visible());
}

// Derived from the engine error yet expected to show no box: the handler has to go by the exact
// class, not by the base.
QM_DECLARE_EXCEPTION(EDerivedEngineError, EDBEngineError);

TEST_F(AppExceptionTest, OtherExceptionsShowNothingButTheTreeAgain) {
  std::vector<std::unique_ptr<std::exception>> errors;
  errors.push_back(std::make_unique<EConvertError>("'x' is not a valid integer value"));
  errors.push_back(std::make_unique<EInOutError>("I/O error 5"));
  errors.push_back(std::make_unique<EDerivedEngineError>(std::vector<TDBError>{TDBError("42000", 1, "x")}));
  errors.push_back(std::make_unique<std::runtime_error>("plain"));
  for (const auto& e : errors) {
    SCOPED_TRACE(ExceptionClassName(*e));
    // The round before left the tree visible, so it is hidden again for each exception.
    Quarrymind->TreeViewDB.SetVisible(false);
    qm::ui::DialogScript script;  // no box expected: any box fails the test
    testing::internal::CaptureStderr();
    Application->HandleException(nullptr, *e);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(script.Seen().empty());
    EXPECT_TRUE(Quarrymind->TreeViewDB.Visible());
    EXPECT_NE(err.find(ExceptionClassName(*e)), std::string::npos) << err;
  }
}

TEST_F(AppExceptionTest, CreationSetsTheDefaults) {
  EXPECT_EQ(dm_->SqlHistoryTop, 0);
  EXPECT_EQ(dm_->SqlHistoryIndex, 1);
  EXPECT_EQ(dm_->ErrorRow, 1);
  EXPECT_EQ(dm_->RepaintInterval, 40);
  EXPECT_EQ(dm_->WhereColumn, -1);
  EXPECT_EQ(dm_->ExcelGridDataCols, 7);
  EXPECT_EQ(dm_->PivotGridDataCols, 6);
  // Index 19 shows that creation fills the history slots at least that far.
  ASSERT_NE(dm_->SqlHistorySlots[19], nullptr);
  EXPECT_TRUE(static_cast<bool>(Application->OnException));
}
