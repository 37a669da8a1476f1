// The connection-parameter dialog the session-file writer shows: the aliases of the
// session with the job's alias chosen, "決定" only with an alias, results in the schedule
// window's fields, and a password box that is masked and starts empty.
#include <QLineEdit>

#include "session_files_support.h"

namespace {

class ParamSetFormTest : public SessionFilesTest {
 protected:
  TSaveDBParamSetForm& F() { return *param_; }
  int IndexOf(const AnsiString& alias) { return F().ComboBox_DBName.Items.IndexOf(alias); }
};

TEST_F(ParamSetFormTest, OpensOnTheJobsAliasWithAnEmptyMaskedPassword) {
  F().EditUserName.SetText("scott");
  F().EditPassWord.SetText("typed before");
  S().JobAlias = "QmB";
  F().FormShow(nullptr);
  EXPECT_EQ(F().ComboBox_DBName.ItemIndex(), IndexOf("QmB"));
  EXPECT_TRUE(F().Button_Ok.Enabled());
  EXPECT_EQ(S().ParamDatabaseName, "QmB");
  EXPECT_EQ(S().ParamDatabaseDriver, "MySQL ODBC 8.0 Unicode Driver");
  EXPECT_EQ(F().EditPassWord.Text(), "");
  EXPECT_EQ(F().EditUserName.Text(), "scott");  // the user name stays as typed last
  EXPECT_EQ(static_cast<QLineEdit*>(F().EditPassWord.Widget())->echoMode(), QLineEdit::Password);
}

TEST_F(ParamSetFormTest, ChoosingAnAliasAndTheTwoButtons) {
  S().JobAlias = "";
  F().EditDBName.SetText("");
  F().FormShow(nullptr);
  EXPECT_EQ(F().ComboBox_DBName.ItemIndex(), -1);
  EXPECT_FALSE(F().Button_Ok.Enabled());
  F().ComboBox_DBName.SetItemIndex(IndexOf("QmA"));
  F().ComboBox_DBNameChange(nullptr);
  EXPECT_TRUE(F().Button_Ok.Enabled());
  EXPECT_EQ(S().ParamDatabaseDriver, "PostgreSQL Unicode");
  F().EditUserName.SetText("u");
  F().EditPassWord.SetText("p");
  F().Button_Ok.Click();
  EXPECT_EQ(S().ParamSetResult, 1);
  EXPECT_EQ(S().JobAlias, "QmA");
  EXPECT_EQ(S().ParamUserName, "u");
  EXPECT_EQ(S().ParamPassword, "p");
  F().Button_Cancel.Click();
  EXPECT_EQ(S().ParamSetResult, 2);
}

}  // namespace
