// The edit commands on each page, the SQL pane's auto-indent, and printing a pane to a
// PDF file read back with pdftotext.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "editor/VekFontChooser.h"
#include "options_support.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;

namespace {

// Exercises the main window's edit commands, the auto-indent and the print command, checking pane
// text, clipboard, focus and the printed PDF. What a command acts on depends on the active page,
// so tests call Page before issuing one. Keys are sent as Qt events, and a DialogScript set up
// before the click on N4 answers the print dialog. For the printed result, Shell returns a
// command's standard output, or an empty string if the pipe can't be opened, and NonEmptyLines
// reduces that output to comparable lines.
std::string Shell(const std::string& cmd) {
  std::string out;
  // pclose is the deleter, so the pipe is closed on return; unique_ptr doesn't call it for a null
  // pointer.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p.get())) > 0) out.append(buf.data(), n);
  return out;
}

// Drops blank lines and the spacing around the others, so the page layout doesn't matter: "\f
// NAME \r" becomes "NAME". A line holding only the form feed that pdftotext puts at a page end
// disappears.
std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    while (!l.empty() && (l.back() == ' ' || l.back() == '\f' || l.back() == '\r')) l.pop_back();
    size_t a = l.find_first_not_of(" \f");
    if (a != std::string::npos) lines.push_back(l.substr(a));
  }
  return lines;
}

class EditPrintTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    // The window must be shown and active, with the pending events handled, because
    // QApplication::focusWidget() gives a widget only while the application has an active window.
    W().Widget()->show();
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
  }
  void Page(TTabSheet& page) {
    W().PageControl_Quarrymind.SetActivePage(&page);
    // Called by hand so that the page change is handled whether or not SetActivePage raises the
    // event.
    W().PageControl_QuarrymindChange(nullptr);
  }
  static std::string Clip() { return QGuiApplication::clipboard()->text().toStdString(); }
  // sendEvent delivers at once, so the effect on the pane can be checked as soon as this returns.
  void Key(TVekEdit& pane, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&pane, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&pane, &release);
  }
};

TEST_F(EditPrintTest, CommandsOnTheSqlPage) {
  TVekEdit& sql = *W().Memo_SQL;
  Page(W().TabSheetSQL);
  sql.SetText("select 1");
  // A marker, so that the check after COPY can't pass on text left in the clipboard earlier.
  QGuiApplication::clipboard()->setText("before");
  DM().EditCommand("SELECTALL");
  EXPECT_TRUE(sql.HasSelection());
  DM().EditCommand("COPY");
  EXPECT_EQ(Clip(), "select 1");
  DM().EditCommand("CUT");
  EXPECT_EQ(sql.GetText(), "");
  DM().EditCommand("PASTE");
  EXPECT_EQ(sql.GetText(), "select 1");
  EXPECT_EQ(QApplication::focusWidget(), &sql);  // the SQL pane keeps the focus
  DM().EditCommand("SELECTALL");
  DM().EditCommand("CLEAR");
  EXPECT_EQ(sql.GetText(), "");
  DM().EditCommand("UNDO");
  EXPECT_EQ(sql.GetText(), "select 1");
  DM().EditCommand("REDO");
  EXPECT_EQ(sql.GetText(), "");
  // Names are compared exactly.
  sql.SetText("x");
  DM().EditCommand("selectall");
  EXPECT_FALSE(sql.HasSelection());
}

TEST_F(EditPrintTest, CommandsOnTheTextPagesAndTheAnalysisPage) {
  struct Case {
    const char* what;
    TTabSheet* page;
    TVekEdit* pane;
  } cases[] = {{"Definition", &W().TabSheetDefinition, W().Memo_Definition.Get()},
               {"Source", &W().TabSheetSource, W().Memo_Source.Get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page(*c.page);
    c.pane->SetText("CREATE TABLE T");
    // Both panes get the same text, so without this reset the second round could pass on what the
    // first one copied.
    QGuiApplication::clipboard()->setText("before");
    DM().EditCommand("SELECTALL");
    EXPECT_TRUE(c.pane->HasSelection());
    DM().EditCommand("COPY");
    EXPECT_EQ(Clip(), "CREATE TABLE T");
    // Read-only: cutting, clearing and pasting leave the text; undo and redo do nothing.
    for (const char* command : {"CUT", "CLEAR", "PASTE", "UNDO", "REDO"}) {
      DM().EditCommand(command);
      EXPECT_EQ(c.pane->GetText(), "CREATE TABLE T") << command;
    }
  }
  Page(W().TabSheetAnalyzeCol);
  QGuiApplication::clipboard()->setText("before");
  DM().EditCommand("COPY");
  EXPECT_EQ(Clip(), "before");
}

TEST_F(EditPrintTest, EnterIndentsTheNewLineAsDeepAsTheLineBefore) {
  TVekEdit& sql = *W().Memo_SQL;
  Page(W().TabSheetSQL);
  sql.setFocus();
  sql.SetText("    select");
  // Column 10 is the end of the line: 4 blanks and 6 letters.
  sql.SetCaretPosition(10, 0, 0);
  Key(sql, Qt::Key_A, "a");  // typing on the line takes its indent
  Key(sql, Qt::Key_Return, "\r");
  EXPECT_EQ(sql.CaretLine(), 1);
  EXPECT_EQ(sql.CaretCol(), 4);
  Key(sql, Qt::Key_Return, "\r");  // right away again: four blanks again
  EXPECT_EQ(sql.GetText(), "    selecta\r\n    \r\n    ");
  // The caret moved by the mouse to a line without blanks: Enter inserts none.
  sql.SetText("from t\r\n    where");
  sql.SetCaretPosition(6, 0, 0);
  // SetCaretPosition alone is no mouse action, so the handler is called to stand for the click.
  // The four blanks remembered from the typing above must not reach the new line.
  sql.OnMouseUp(&sql, TVekMouseButton::Left, 0, 0, 0);
  Key(sql, Qt::Key_Return, "\r");
  EXPECT_EQ(sql.GetText(), "from t\r\n\r\n    where");
}

TEST_F(EditPrintTest, PrintingAPaneToPdfGivesItsLinesInOrder) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "no pdftotext";
  const std::string pdf = dir_ + "/sql.pdf";
  TVekEdit& sql = *W().Memo_SQL;
  Page(W().TabSheetSQL);
  // With no blank to break at, the word has to be split inside itself to fit the page width.
  const std::string longWord(300, 'w');
  sql.SetText(SJ("SELECT ID,\r\n\tNAME -- 名前\r\n\r\nFROM T\r\n") + longWord);
  {
    qm::ui::DialogScript script;
    script.Then(DialogAnswer::PrintToFile(pdf));
    W().N4.Click();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].kind, qm::ui::DialogKind::PrintDialog);
  }
  const std::vector<std::string> lines = NonEmptyLines(Shell("pdftotext -layout '" + pdf + "' - 2>/dev/null"));
  // Guards the fixed indexes below: three short lines and at least one piece of the long word.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "SELECT ID,");
  EXPECT_EQ(lines[1], "NAME -- 名前");  // the tab expanded, no line-end marks
  EXPECT_EQ(lines[2], "FROM T");
  // The long line goes on over further printed lines; nothing is cut off.
  std::string rest;
  for (size_t i = 3; i < lines.size(); ++i) rest += lines[i];
  EXPECT_EQ(rest, longWord);
  // The first three lines are the short ones, so more than four in all means the word took at
  // least two printed lines.
  EXPECT_GT(lines.size(), 4u);
  // In the pane's font.
  const std::string fonts = Shell("pdffonts '" + pdf + "' 2>/dev/null");
  QString family = ChooseViewFont(sql.Font()).family();
  // Font names in a PDF carry no blanks and may have a prefix or a style suffix, so the family is
  // searched for within the list: "A B" is looked for as "AB". Hyphens are taken out of the list
  // only.
  family.replace(' ', "");
  QString listed = QString::fromStdString(fonts);
  listed.replace('-', "");
  EXPECT_TRUE(listed.contains(family)) << fonts << " lacks " << family.toStdString();
}

TEST_F(EditPrintTest, PrintingTheDefinitionPaneAndFailures) {
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "no pdftotext";
  const std::string pdf = dir_ + "/definition.pdf";
  Page(W().TabSheetDefinition);
  W().Memo_Definition->SetText("TABLE T\r\n  ID NUMBER");
  {
    qm::ui::DialogScript script;
    script.Then(DialogAnswer::PrintToFile(pdf));
    W().N4.Click();
  }
  // NonEmptyLines strips the two blanks before ID, so this checks the text and the order of the
  // lines, not the indent.
  EXPECT_EQ(NonEmptyLines(Shell("pdftotext -layout '" + pdf + "' - 2>/dev/null")),
            (std::vector<std::string>{"TABLE T", "ID NUMBER"}));
  // Cancelled: nothing is printed.
  std::remove(pdf.c_str());
  {
    qm::ui::DialogScript script;
    script.Then(DialogAnswer::Cancel());
    W().N4.Click();
  }
  EXPECT_FALSE(FileExists(pdf));
  // An output that cannot be opened is reported, not dropped.
  {
    qm::ui::DialogScript script;
    // The directory doesn't exist, so the file can't be created. The second answer closes the
    // error box that follows the print dialog, which makes two dialogs seen.
    script.Then(DialogAnswer::PrintToFile(dir_ + "/missing/out.pdf")).Press(DialogButton::Ok);
    W().N4.Click();
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].icon, qm::ui::DialogIcon::Error);
    EXPECT_NE(script.Seen()[1].text.find(SJ("印刷を開始できません。")), AnsiString::npos);
  }
  // An empty pane or the analysis page prints nothing and asks nothing.
  qm::ui::DialogScript none;
  W().Memo_Definition->SetText("");
  W().N4.Click();
  Page(W().TabSheetAnalyzeCol);
  W().N4.Click();
}

}  // namespace
