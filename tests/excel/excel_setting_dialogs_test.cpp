// The dialogs of the settings window, driven as the user drives them while they are
// shown modally: what each hands back reaches the grids and the settings the session
// file saves (the format lists, colours, pivot codes, passwords, the statement).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <functional>
#include <set>

#include "excel/FormatCodes.h"
#include "excel/LayoutGrids.h"
#include "excel/excel_setting_dialogs_support.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/KeyPress.h"

using namespace qm::excel;
using qm::ui::DialogButton;
using qm::ui::DialogScript;

namespace {

// The forms hold their texts as code page 932 bytes while these source literals are UTF-8, so a
// Japanese literal has to pass through here before it is compared with or typed into a control;
// the raw bytes would not match.
AnsiString J(const char* utf8) { return qm::rtl::Utf8ToCp932(utf8); }

// Works on row 2 of a three-item statement, so that rows 1 and 3 lie on either side and can show
// that a change stays in its own row.
class FormatDialog : public ExcelDialogsTest {
 protected:
  void SetUp() override {
    // The base must run first: it makes the dialogs and sets the global instances. Prepare then
    // fills the grids, and only after that does choosing row 2 make sense.
    ExcelDialogsTest::SetUp();
    Prepare("SELECT a, b, c FROM t");
    X().ExcelGridRows.SetRow(2);
    X().ExcelGridRows.SetCol(kItemLabels);
  }
  // Opens the dialog on the item grid's row 2 by a double click and confirms one kind.
  void AddToRow(const char* kind, const AnsiString& param1, const AnsiString& param2, int pattern = 0) {
    // Queued before the double click, because that call blocks until the dialog closes. The
    // arguments are captured by copy, so the queued action does not depend on this call's
    // parameters.
    WhenModal(FF(), [=, this] {
      FF().FormatListComboBox.SetItemIndex(KindIndex(kind));
      // Called by hand after the index is set and before the parameters are filled in, since the
      // handler arranges the parameter controls for the kind and puts the pattern list back to its
      // first entry.
      FF().FormatListComboBoxChange(nullptr);
      // An empty argument leaves the edit as the change handler set it. Zero padding passes no
      // param1 here and still gives "001/0  /5  /   /,", so the 0 comes from the dialog.
      if (!param1.empty()) FF().Param1.SetText(param1);
      if (!param2.empty()) FF().Param2.SetText(param2);
      if (pattern >= 0) FF().PaternComboBox.SetItemIndex(pattern);
      FF().Button_Ok.Click();
      // Has to be read inside the action: WhenModal closes a form that is still open right
      // afterwards, and then a refusal could no longer be told from an accepted entry.
      stillOpen_ = FF().ModalResult() == mrNone;
    });
    // Returns once the dialog has closed, so callers can check the grid straight after AddToRow.
    X().StringGrid_ExcelSet_ColDblClick(nullptr);
  }
  bool stillOpen_ = false;
};

// The row is not emptied between cases, so each one checks appending as well as its own record.
// After the second case the format cell holds "002/   /   /   /,005/ 12/   /   /,".
TEST_F(FormatDialog, EachKindAppendsItsRecordLabelAndKeyToTheRow) {
  // A record is a three-digit code and three fields of three characters, each followed by a slash,
  // then a comma: 17 characters in all. The fixed width is why a parameter may not exceed three
  // digits.
  struct Case {
    const char* kind;
    AnsiString param1, param2;
    int pattern;
    AnsiString record, label, keys;
    int groups;
  };
  // Sizes, pattern indexes and colours stand right-aligned (" 12", "  2", " 36"), the padding
  // parameters left-aligned ("0  ", "5  "). The colours 36 and 40 come from the data module values
  // set by ExcelDialogs. Some labels differ from the list name, as 文字の配置 gives 〔文字列の位置〕. A group
  // key is filled with asterisks to seven characters before its comma: "K" becomes "K******,".
  const Case cases[] = {
      {"中央出力", "", "", 0, "002/   /   /   /,", J("〔中央出力〕"), "", 0},
      {"フォントサイズ", "12", "", 0, "005/ 12/   /   /,", J("〔フォントサイズ〕"), "", 0},
      {"ゼロパディング", "", "5", 0, "001/0  /5  /   /,", J("〔ゼロパディング〕"), "", 0},
      {"日付表示", "", "", 2, "007/  2/   /   /,", J("〔日付表示〕"), "", 0},
      {"文字の配置", "", "", 10, "011/ 10/   /   /,", J("〔文字列の位置〕"), "", 0},
      {"グループ合計", "", "K", 0, "103/ 36/   /   /,", J("〔グループ合計〕"), "K******,", 1},
      {"グループ平均", "", "L", 0, "104/ 40/   /   /,", J("〔グループ平均〕"), "L******,", 1},
      {"オートフィット（セル幅）", "", "", 0, "201/   /   /   /,", J("〔オートフィット（列幅）〕"), "", 0},
  };
  AnsiString records, labels, keys;
  // Starts from the present count instead of 0, so that only the rise caused by the cases is
  // checked: one for each of the two group kinds.
  int groups = DM().ExcelState.ExcelGroupCount;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    AddToRow(c.kind, c.param1, c.param2, c.pattern);
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(stillOpen_);
    records += c.record;
    labels += c.label;
    keys += c.keys;
    groups += c.groups;
    EXPECT_EQ(X().ExcelGridRows.Cell(kItemFormats, 2), records);
    EXPECT_EQ(X().ExcelGridRows.Cell(kItemLabels, 2), labels);
    EXPECT_EQ(X().ExcelGridRows.Cell(kItemGroupKeys, 2), keys);
    EXPECT_EQ(DM().ExcelState.ExcelGroupCount, groups);
  }
  EXPECT_EQ(DM().ExcelState.FormatContext, "ExcelSettingForm");
  // The rows on both sides of the edited one must have stayed empty.
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemFormats, 1), "");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemFormats, 3), "");
}

// None of these cases may add anything, so the row is still empty at the start of each and needs
// no reset.
TEST_F(FormatDialog, AParameterThatCannotStandInTheRecordIsRefusedAndTheDialogStaysOpen) {
  struct Case {
    const char* kind;
    AnsiString param1, param2;
    const char* message;  // nullptr: nothing added, the dialog closes
  };
  // "1234" has four digits and "5a" a letter; 0 and 999 fit the three-character field but lie
  // outside 1 to 409. The last two cases show no message: they close the dialog and leave the row
  // as it was.
  const Case cases[] = {
      {"ゼロパディング", "", "1234", "パディング数は3桁以内の数字で入力してください。"},
      {"ゼロパディング", "", "5a", "パディング数は3桁以内の数字で入力してください。"},
      {"フォントサイズ", "abc", "", "フォントサイズは1～409の数字で入力してください。"},
      {"フォントサイズ", "0", "", "フォントサイズは1～409の数字で入力してください。"},
      {"フォントサイズ", "999", "", "フォントサイズは1～409の数字で入力してください。"},
      {"ゼロパディング", "", "   ", nullptr},  // a blank count adds nothing
      {"グループ合計", "", "", nullptr},       // as an empty key column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.param1 + c.param2);
    // The warning opens inside the click on Ok, so its answer has to be scripted before the dialog
    // is opened. Cases without a message script no answer.
    DialogScript script;
    if (c.message) script.Press(DialogButton::Ok);
    const int groups = DM().ExcelState.ExcelGroupCount;
    AddToRow(c.kind, c.param1, c.param2);
    if (c.message) {
      // An assertion that stops the test, because the next lines index the first entry seen.
      ASSERT_EQ(script.Seen().size(), 1u);
      EXPECT_EQ(script.Seen()[0].text, J(c.message));
      EXPECT_EQ(script.Seen()[0].icon, qm::ui::DialogIcon::Warning);
    }
    EXPECT_EQ(stillOpen_, c.message != nullptr);
    EXPECT_EQ(X().ExcelGridRows.Cell(kItemFormats, 2), "");
    EXPECT_EQ(X().ExcelGridRows.Cell(kItemLabels, 2), "");
    // The count must move only together with a stored record: a group kind with an empty key
    // leaves both alone.
    EXPECT_EQ(DM().ExcelState.ExcelGroupCount, groups);
  }
}

TEST_F(FormatDialog, ContextsListTheirKindsAndTheTitleAndSummaryListsTakeTheirRecords) {
  // The extended list offers 13 kinds, the sixth shows as text.
  X().CheckBoxKakuchoIchiran.SetChecked(true);
  X().ExcelGridRows.SetRow(1);
  X().ExcelGridRows.SetCol(kItemLabels);
  int count = 0;
  // Captures by reference are fine here because the opening call below blocks until the action has
  // run, so the locals are still alive.
  WhenModal(FF(), [&] {
    count = FF().FormatListComboBox.Items.Count();
    // The index counts from 0, so 5 is the sixth kind, whose record starts with 006.
    FF().FormatListComboBox.SetItemIndex(5);
    FF().FormatListComboBoxChange(nullptr);
    FF().Button_Ok.Click();
  });
  X().StringGrid_ExcelSet_ColDblClick(nullptr);
  EXPECT_EQ(count, 13);
  EXPECT_EQ(DM().ExcelState.FormatContext, "ExcelSettingForm_Kakucho");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemFormats, 1), "006/   /   /   /,");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemLabels, 1), J("〔文字列表示〕"));
  X().CheckBoxKakuchoIchiran.SetChecked(false);

  // The title row: 14 kinds; Enter in the kind list confirms.
  X().EditTitleFormat.SetText(J("〔中央出力〕"));
  // Labels and records are two parallel lists, so both are given the same first entry; the dialog
  // then has to append to both in step.
  DM().TitleFormatCode = "002/   /   /   /,";
  WhenModal(FF(), [&] {
    count = FF().FormatListComboBox.Items.Count();
    FF().FormatListComboBox.SetItemIndex(KindIndex("ゼロパディング"));
    FF().FormatListComboBoxChange(nullptr);
    FF().Param2.SetText("3");
    // Key 13 is Enter. No button is clicked in this action, so the appended record below can only
    // come from the key.
    EXPECT_FALSE(qm::ui::PressKey(FF().FormatListComboBox, 13));
  });
  X().ButtonTitleFormatClick(nullptr);
  EXPECT_EQ(count, 14);
  EXPECT_EQ(DM().TitleFormatCode, "002/   /   /   /,001/0  /3  /   /,");
  EXPECT_EQ(X().EditTitleFormat.Text(), J("〔中央出力〕〔ゼロパディング〕"));
  // The codes the window hands out and those in the data module must be the same list.
  EXPECT_EQ(X().TitleFormatCodes(), DM().TitleFormatCode);

  // The row summary; Esc cancels.
  WhenModal(FF(), [&] {
    FF().FormatListComboBox.SetItemIndex(KindIndex("右寄せ出力"));
    FF().FormatListComboBoxChange(nullptr);
    EXPECT_FALSE(qm::ui::PressKey(FF().Param2, 27));
  });
  X().ButtonRowSyukeiSetClick(nullptr);
  EXPECT_EQ(DM().RowFormatCode, "");
  // The same choice as before, now confirmed: this shows that the empty code after Esc came from
  // cancelling and not from the kind.
  WhenModal(FF(), [&] {
    FF().FormatListComboBox.SetItemIndex(KindIndex("右寄せ出力"));
    FF().FormatListComboBoxChange(nullptr);
    FF().Button_Ok.Click();
  });
  X().ButtonRowSyukeiSetClick(nullptr);
  EXPECT_EQ(DM().RowFormatCode, "004/   /   /   /,");
  EXPECT_EQ(X().EditRowFormat.Text(), J("〔右寄せ出力〕"));

  // "解除" empties labels, records and both column edits.
  X().EditTitleFast.SetText("1");
  X().EditTitleEnd.SetText("2");
  X().ButtonCancelClick(nullptr);
  EXPECT_EQ(X().EditTitleFormat.Text(), "");
  EXPECT_EQ(DM().TitleFormatCode, "");
  EXPECT_EQ(X().EditTitleFast.Text(), "");
  EXPECT_EQ(X().EditTitleEnd.Text(), "");
  X().ButtonRowSyukeiClearClick(nullptr);
  EXPECT_EQ(X().EditRowFormat.Text(), "");
  EXPECT_EQ(DM().RowFormatCode, "");
}

TEST_F(FormatDialog, ParameterControlsFollowTheKind) {
  // The dialog is not opened in this test, so the list and the context an opening would leave are
  // set by hand. KindIndex searches this very list and would give -1 while it is empty.
  FF().FormatListComboBox.Items.Clear();
  for (const FormatKind* k : FormatKindsOfContext("ExcelSettingForm")) FF().FormatListComboBox.Items.Add(k->listName);
  DM().ExcelState.FormatContext = "ExcelSettingForm";
  struct Case {
    const char* kind;
    bool param1, param1Enabled, param2, patterns, colour;
    const char* label1;
  };
  // Zero padding shows its first parameter but locks it, so only the count can be typed. Currency
  // display has no edit, yet the first label still names its pattern list.
  const Case cases[] = {
      {"ゼロパディング", true, false, true, false, false, "パディング文字"},
      {"フォントサイズ", true, true, false, false, false, "フォントサイズ"},
      {"通貨表示", false, false, false, true, false, "通貨表示"},
      {"グループ合計", false, false, true, false, true, ""},
      {"中央出力", false, false, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    FF().FormatListComboBox.SetItemIndex(KindIndex(c.kind));
    FF().FormatListComboBoxChange(nullptr);
    EXPECT_EQ(FF().Param1.Visible(), c.param1);
    EXPECT_EQ(FF().Param1.Enabled(), c.param1Enabled);
    EXPECT_EQ(FF().Param2.Visible(), c.param2);
    EXPECT_EQ(FF().PaternComboBox.Visible(), c.patterns);
    EXPECT_EQ(FF().Edit_Color.Visible(), c.colour);
    EXPECT_EQ(FF().ColorButton.Visible(), c.colour);
    EXPECT_EQ(FF().LabelParam1.Caption(), J(c.label1));
  }
  FF().FormatListComboBox.SetItemIndex(KindIndex("通貨表示"));
  FF().FormatListComboBoxChange(nullptr);
  EXPECT_EQ(FF().PaternComboBox.Items.Count(), 16);
  EXPECT_EQ(FF().PaternComboBox.ItemIndex(), 0);
  // The group colour sample shows the shared colour of group-sum rows.
  FF().FormatListComboBox.SetItemIndex(KindIndex("グループ合計"));
  FF().FormatListComboBoxChange(nullptr);
  // 36 is the group-sum colour ExcelDialogs puts in the data module; the sample must follow that
  // shared value, converted from index to colour.
  EXPECT_EQ(FF().Edit_Color.Color(), TDataModule_Quarrymind::ExcelColorIndexToColor(36));
}

// The dialog as the program makes it at start-up (its create handler run), opened for the
// first time from each of its three places: the first kind of the context's list is chosen
// and shown, and the dialog stands centred on the screen.
TEST_F(FormatDialog, TheFirstOpeningShowsTheFirstKindCentredOnTheScreen) {
  struct Case {
    const char* context;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"ExcelSettingForm", [this] { X().StringGrid_ExcelSet_ColDblClick(nullptr); }},
      {"ExcelSettingForm_Title", [this] { X().ButtonTitleFormatClick(nullptr); }},
      {"ExcelSettingForm_RowSyukei", [this] { X().ButtonRowSyukeiSetClick(nullptr); }},
  };
  // Placed off centre on purpose: a dialog centred on this window would have its middle near (390,
  // 280), so it could be told from one centred on the screen.
  X().SetBounds(40, 30, 700, 500);
  X().Show();
  const TBounds screen = ScreenWorkArea();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    // A new dialog for each case, because a first opening is what is tested; one used before could
    // still hold an earlier choice.
    TExcelFormatForm fresh(nullptr);
    fresh.DoCreate();  // as Application->CreateForm does
    // The openers reach the dialog through the global pointer, so it has to point at the new one
    // before the opening call.
    ExcelFormatForm = &fresh;
    // -1 would mean that no entry is chosen, so -2 marks an action that never ran.
    int index = -2;
    AnsiString shown;
    QRect frame;
    WhenModal(fresh, [&] {
      index = fresh.FormatListComboBox.ItemIndex();
      shown = fresh.FormatListComboBox.Text();
      // Taken while the dialog is on the screen, and with its window frame, since the centring is
      // judged on the whole window.
      frame = fresh.Window()->frameGeometry();
      fresh.Button_Cancel.Click();
    });
    c.open();
    // Put back before the new dialog is destroyed at the end of this pass, otherwise the global
    // would point at a dead object.
    ExcelFormatForm = &FF();
    EXPECT_TRUE(Shown());
    EXPECT_EQ(index, 0);
    EXPECT_EQ(shown, FormatKindsOfContext(c.context).front()->listName);
    // One pixel is allowed for rounding. On a screen 1920 wide a frame 300 wide at x 810 ends at
    // 1109, so its centre is 959 while the screen's half is 960.
    EXPECT_LE(std::abs(frame.center().x() - (screen.left + screen.width / 2)), 1) << frame.x();
    EXPECT_LE(std::abs(frame.center().y() - (screen.top + screen.height / 2)), 1) << frame.y();
  }
  X().Hide();
}

// ---- the format list editor

class FormatListEditor : public ExcelDialogsTest {
 protected:
  void SetUp() override {
    ExcelDialogsTest::SetUp();
    Prepare("SELECT a, b FROM t");
    // Three parallel lists, but only group items have a key: the centring item has none, so
    // "A******," belongs to record 103 and "B******," to record 104.
    X().ExcelGridRows.SetCell(kItemLabels, 1, J("〔中央出力〕〔グループ合計〕〔グループ平均〕"));
    X().ExcelGridRows.SetCell(kItemFormats, 1, "002/   /   /   /,103/ 36/   /   /,104/ 40/   /   /,");
    X().ExcelGridRows.SetCell(kItemGroupKeys, 1, "A******,B******,");
    // The editor works on the row named in this field, so it is set here and not through the
    // grid's selection. The group count of 2 matches the two keys above.
    DM().ExcelState.ExcelGridRow = 1;
    DM().ExcelState.ExcelGroupCount = 2;
  }
};

TEST_F(FormatListEditor, FillsOneRowPerItemAndWritesTheEditedListBack) {
  struct Seen {
    int rows;
    AnsiString no3, label2, record3, key2, key3;
  } seen{};
  WhenModal(FE(), [&] {
    const SettingGrid& g = FE().FormatRows;
    // A snapshot before any edit. Columns 0 to 3 are number, label, record and key; four rows are
    // the heading and three items. Key A stands on row 2 because the centring item on row 1 has no
    // key.
    seen = {g.RowCount(), g.Cell(0, 3), g.Cell(1, 2), g.Cell(2, 3), g.Cell(3, 2), g.Cell(3, 3)};
    // Delete the first, then drag the last above the first; numbers stay 1, 2.
    FE().FormatEditRow = 1;
    // Deletes the row FormatEditRow names. Group sum moves up to row 1 and group average to row 2.
    FE().N1Click(nullptr);
    // A drag is replayed in two steps: the rows change places first, then the grid's event is
    // raised by hand. The numbers are checked afterwards, so they have to follow the new places
    // and not travel with the rows.
    FE().FormatRows.MoveRow(2, 1);
    FE().AnalyzeFormatGrid.OnRowMoved(&FE(), 2, 1);
    FE().Button_Ok.Click();
  });
  X().N5Click(nullptr);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(seen.rows, 4);
  EXPECT_EQ(seen.no3, "   3");
  EXPECT_EQ(seen.label2, J("〔グループ合計〕"));
  EXPECT_EQ(seen.record3, "104/ 40/   /   /,");
  EXPECT_EQ(seen.key2, "A******,");
  EXPECT_EQ(seen.key3, "B******,");
  EXPECT_EQ(FE().FormatRows.Cell(0, 1), "   1");
  EXPECT_EQ(FE().FormatRows.Cell(0, 2), "   2");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemLabels, 1), J("〔グループ平均〕〔グループ合計〕"));
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemFormats, 1), "104/ 40/   /   /,103/ 36/   /   /,");
  // The keys moved with their items: average with B now comes before sum with A, in the same order
  // as labels and records.
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemGroupKeys, 1), "B******,A******,");
  EXPECT_EQ(DM().ExcelState.ExcelGroupCount, 2);  // a centring item went
}

TEST_F(FormatListEditor, DeletingAGroupItemCountsDownAndCancelKeepsTheList) {
  WhenModal(FE(), [&] {
    // Row 2 is the group sum, an item with a key, so deleting it takes the count from 2 to 1.
    FE().FormatEditRow = 2;
    FE().N1Click(nullptr);
    FE().Button_Cancel.Click();
  });
  X().N5Click(nullptr);
  EXPECT_EQ(DM().ExcelState.ExcelGroupCount, 1);  // a running figure: it falls at the deletion
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemFormats, 1), "002/   /   /   /,103/ 36/   /   /,104/ 40/   /   /,");

  // Deleting the only item leaves one empty row; "決定" leaves the item without formats.
  X().ExcelGridRows.SetCell(kItemLabels, 2, J("〔中央出力〕"));
  X().ExcelGridRows.SetCell(kItemFormats, 2, "002/   /   /   /,");
  DM().ExcelState.ExcelGridRow = 2;
  int rows = 0;
  WhenModal(FE(), [&] {
    FE().FormatEditRow = 1;
    FE().N1Click(nullptr);
    rows = FE().FormatRows.RowCount();
    FE().Button_Ok.Click();
  });
  X().N5Click(nullptr);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemLabels, 2), "");
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemFormats, 2), "");

  // An item without labels, and an empty title format, open nothing.
  WhenModal(FE(), [] {});
  X().N5Click(nullptr);
  X().MenuItem3Click(nullptr);
  // No modal loop has run the queued action yet. It is run here, while the dialog it refers to
  // still exists, and finds the form not modal.
  QApplication::processEvents();
  EXPECT_FALSE(Shown());
}

TEST_F(FormatListEditor, TheTitleAndSummaryListsAreEditedInPlace) {
  // Labels and records belong together by position alone: deleting row 1 takes the first of each
  // and leaves 〔太字〕 with the 004 record.
  X().EditTitleFormat.SetText(J("〔中央出力〕〔太字〕"));
  DM().TitleFormatCode = "002/   /   /   /,004/   /   /   /,";
  WhenModal(FE(), [&] {
    FE().FormatEditRow = 1;
    FE().N1Click(nullptr);
    FE().Button_Ok.Click();
  });
  X().MenuItem3Click(nullptr);
  EXPECT_EQ(DM().ExcelState.FormatContext, "ExcelSettingForm_Title");
  EXPECT_EQ(X().EditTitleFormat.Text(), J("〔太字〕"));
  EXPECT_EQ(DM().TitleFormatCode, "004/   /   /   /,");
  X().EditRowFormat.SetText(J("〔中央出力〕"));
  DM().RowFormatCode = "002/   /   /   /,";
  WhenModal(FE(), [&] {
    FE().FormatEditRow = 1;
    FE().N1Click(nullptr);
    FE().Button_Ok.Click();
  });
  X().MenuItem1Click(nullptr);
  EXPECT_EQ(X().EditRowFormat.Text(), "");
  EXPECT_EQ(DM().RowFormatCode, "");
}

// ---- the colour picker

TEST_F(ExcelDialogsTest, ColourPickerStoresTheChoiceWhereItsContextSays) {
  // The target points at the data module's own value, so each case sets the starting colour and
  // reads the result in the same place the picker writes to.
  struct Case {
    const char* what;
    std::function<void()> open;
    int start;
    int pick;        // swatch index clicked, 0 for none
    bool ok, dbl;
    int* target;
    int expected;
  };
  // Index 20 lies in the range 17 to 32 that has no swatch; confirming at once must still leave it
  // at 20. Cancel likewise leaves 15, although yellow was clicked.
  const Case cases[] = {
      {"item row, Ok at once", [this] { X().Button_TitleRow_ColorClick(nullptr); }, 15, 0, true, false,
       &DM().TitleBackColorIndex, 15},
      {"item row, yellow then Cancel", [this] { X().Button_TitleRow_ColorClick(nullptr); }, 15, 6, false, false,
       &DM().TitleBackColorIndex, 15},
      {"item row, double click on 41", [this] { X().Button_TitleRow_ColorClick(nullptr); }, 15, 41, false, true,
       &DM().TitleBackColorIndex, 41},
      {"font, red patch double clicked", [this] { X().Button_TitleFont_ColorClickClick(nullptr); }, 1, 3, false,
       true, &DM().TitleFontColorIndex, 3},
      {"group sum, 20 has no swatch", [this] { DM().GpSumColor = 20; FF().ColorButtonClick(nullptr); }, 20, 0, true,
       false, &DM().GpSumColor, 20},
  };
  // The last case opens the picker from the format dialog's colour button, so that dialog needs
  // its kinds listed and the group sum chosen beforehand.
  FF().FormatListComboBox.Items.Clear();
  for (const FormatKind* k : FormatKindsOfContext("ExcelSettingForm")) FF().FormatListComboBox.Items.Add(k->listName);
  FF().FormatListComboBox.SetItemIndex(KindIndex("グループ合計"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *c.target = c.start;
    int framed = -2;
    WhenModal(CF(), [&] {
      // Read before any click, because a click moves the frame to another swatch.
      framed = CF().ChosenSwatch();
      if (c.pick) {
        // Swatch k is patch 3 + 2k and the patch just before it is its frame. Colour index 3 is
        // swatch 16, so patch 35 is clicked and patch 34 must take the frame colour.
        const int patch = 3 + 2 * TColorForm::SwatchOf(c.pick);
        if (c.dbl) CF().PanelDblClick(patch);
        else CF().PanelMouseDown(patch);
        EXPECT_EQ(CF().PanelColor(patch - 1), 83u | (130u << 8) | (208u << 16));
      }
      // A double click has already confirmed and closed the dialog; the button is pressed only
      // when it is still open, or those cases would end with Cancel.
      if (CF().ModalResult() == mrNone) (c.ok ? CF().Button_Ok : CF().Button_Cancel).Click();
    });
    c.open();
    EXPECT_TRUE(Shown());
    EXPECT_EQ(framed, TColorForm::SwatchOf(c.start));
    EXPECT_EQ(*c.target, c.expected);
  }
  // The samples follow: the item-name row's background, its font alone, the group row.
  EXPECT_EQ(X().Edit_TitleRow_Color.Color(), TDataModule_Quarrymind::ExcelColorIndexToColor(41));
  // 41 and 3 are what the third and fourth cases left, so the order of the cases matters for both
  // samples.
  EXPECT_EQ(X().Edit_TitleRow_Color.FontColor(), TDataModule_Quarrymind::ExcelColorIndexToColor(3));
}

TEST(ColourSwatches, FortyIndexesInEightColumns) {
  // A set drops repeated values, so a colour index offered twice would not count towards the 40.
  std::set<int> seen;
  for (int k = 0; k < TColorForm::kSwatchCount; ++k) seen.insert(TColorForm::SwatchIndex(k));
  EXPECT_EQ(seen.size(), 40u);
  for (int i = 17; i <= 32; ++i) EXPECT_EQ(seen.count(i), 0u) << i;
  EXPECT_EQ(TColorForm::SwatchOf(15), 31);  // last of row 3
  // Positions count from 0 in rows of eight: 16 is 2 * 8 + 0, the first of row 2, as 31 is 3 * 8 +
  // 7.
  EXPECT_EQ(TColorForm::SwatchOf(3), 16);
}

// ---- the pivot field dialog

TEST_F(ExcelDialogsTest, PivotFieldDialogWritesRoleFunctionAndCode) {
  Prepare("SELECT a, b, c FROM t");
  struct Case {
    int row;
    int role, function;
    int switchTo;  // another role chosen before "決定", -1 none
    AnsiString roleLabel, functionLabel, code;
  };
  // The code is PF with the role's index and PS with the function's: role 3 and function 8 give
  // "PF3/PS8/". In the second case the function survives the switch from role 3 to role 1. The
  // third empties the row the first one filled, since role 0 stores nothing.
  const Case cases[] = {
      {1, 3, 8, -1, J("〔データフィールド〕"), J("〔標本標準偏差〕"), "PF3/PS8/   /   /,"},
      {2, 3, 1, 1, J("〔行フィールド〕"), J("〔合計〕"), "PF1/PS1/   /   /,"},
      {1, 0, 0, -1, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    X().PivotGridRows.SetRow(c.row);
    X().PivotGridRows.SetCol(3);
    WhenModal(PF(), [&] {
      // The role comes before the function, because the role's change handler governs the function
      // list, which is disabled for role 0.
      PF().SelFieldKindListComboBox.SetItemIndex(c.role);
      PF().SelFieldKindListComboBoxChange(nullptr);
      PF().SyukeiListComboBox.SetItemIndex(c.function);
      if (c.switchTo >= 0) {
        PF().SelFieldKindListComboBox.SetItemIndex(c.switchTo);
        PF().SelFieldKindListComboBoxChange(nullptr);
      }
      PF().Button_Ok.Click();
    });
    X().StringGrid_PivotSet_ColDblClick(nullptr);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(DM().ExcelState.PivotGridRow, c.row);
    EXPECT_EQ(X().PivotGridRows.Cell(kPivotRoleLabel, c.row), c.roleLabel);
    EXPECT_EQ(X().PivotGridRows.Cell(kPivotFunctionLabel, c.row), c.functionLabel);
    EXPECT_EQ(X().PivotGridRows.Cell(kPivotCode, c.row), c.code);
  }
  // It opens with the last choices, not the row's; Cancel writes nothing.
  X().PivotGridRows.SetRow(2);
  int role = -1;
  WhenModal(PF(), [&] {
    role = PF().SelFieldKindListComboBox.ItemIndex();
    PF().Button_Cancel.Click();
  });
  X().StringGrid_PivotSet_ColDblClick(nullptr);
  // Row 2 holds role 1, so the 0 can only be left from the case confirmed last.
  EXPECT_EQ(role, 0);
  EXPECT_EQ(X().PivotGridRows.Cell(kPivotCode, 2), "PF1/PS1/   /   /,");
  EXPECT_FALSE(PF().SyukeiListComboBox.Enabled());
}

// ---- the workbook password dialog

TEST_F(ExcelDialogsTest, PasswordDialogChecksTheOldAndTheNewTwice) {
  struct Case {
    const char* what;
    AnsiString current, old, fresh, again;
    const char* message;  // the first refusal, nullptr when accepted at once
    AnsiString after;     // the settings window's edit afterwards
  };
  // Old passwords are compared exactly, blanks and case included. The limit counts characters, not
  // bytes: the fifteen kana take 30 bytes and pass, while sixteen letters are refused. The sixteen
  // are typed alike in both edits, so only the length can be the reason.
  const Case cases[] = {
      {"none set, all empty", "", "", "", "", nullptr, ""},
      {"none set, a new one", "", "", "pw1", "pw1", nullptr, "pw1"},
      {"set, removed", "pw1", "pw1", "", "", nullptr, ""},
      {"old with a trailing blank", "pw1", "pw1 ", "x", "x", "設定されていたパスワードが異なります。確認してください。", "pw1"},
      {"case matters", "pw1", "PW1", "x", "x", "設定されていたパスワードが異なります。確認してください。", "pw1"},
      {"confirmation differs", "", "", "abc", "abd", "設定したパスワードと確認用パスワードが異なります。確認してください。", ""},
      {"sixteen characters", "", "", "abcdefghijklmnop", "abcdefghijklmnop", "パスワードは15文字以内で設定してください。", ""},
      {"fifteen double-byte characters", "", "", J("あいうえおかきくけこさしすせそ"), J("あいうえおかきくけこさしすせそ"),
       nullptr, J("あいうえおかきくけこさしすせそ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    X().EditReadPassWord.SetText(c.current);
    DialogScript script;
    if (c.message) script.Press(DialogButton::Ok);
    bool cleared = false, oldEnabled = false, masked = false, open = false;
    WhenModal(PW(), [&] {
      // One dialog serves all the cases, so what was typed in the last one must be gone at the
      // next opening. This is read before the edits are filled below.
      cleared = PW().EditOldPassWord.Text().empty() && PW().EditNewPassWord.Text().empty() &&
                PW().EditKakuninPassWord.Text().empty();
      oldEnabled = PW().EditOldPassWord.Enabled();
      masked = PW().EditNewPassWord.PasswordChar() == '*' && PW().EditKakuninPassWord.PasswordChar() == '*';
      PW().EditOldPassWord.SetText(c.old);
      PW().EditNewPassWord.SetText(c.fresh);
      PW().EditKakuninPassWord.SetText(c.again);
      PW().Button_Ok.Click();
      open = PW().ModalResult() == mrNone;
    });
    X().Button5Click(nullptr);
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(masked);
    // The old password can be typed only when there is one to check.
    EXPECT_EQ(oldEnabled, !c.current.empty());
    EXPECT_EQ(open, c.message != nullptr);
    if (c.message) {
      ASSERT_EQ(script.Seen().size(), 1u);
      EXPECT_EQ(script.Seen()[0].text, J(c.message));
      EXPECT_EQ(script.Seen()[0].icon, qm::ui::DialogIcon::Warning);
    }
    EXPECT_EQ(X().EditReadPassWord.Text(), c.after);
    EXPECT_EQ(PW().LabelTitle.Caption(), J("出力ファイル読み込みパスワード設定"));
  }
  // Closed by its close box after an earlier change: the edit stays.
  X().EditWritePassWord.SetText("w");
  WhenModal(PW(), [&] { PW().Close(); });
  X().Button7Click(nullptr);
  // The case before was accepted; had its result remained, closing the dialog would have counted
  // as a change. With 2 the write password stays "w".
  EXPECT_EQ(PW().ResultCode, 2);
  EXPECT_EQ(X().EditWritePassWord.Text(), "w");
  EXPECT_EQ(PW().LabelTitle.Caption(), J("出力ファイル書き込みパスワード設定"));
  // The template password: its own title and place.
  WhenModal(PW(), [&] {
    PW().EditNewPassWord.SetText("t");
    PW().EditKakuninPassWord.SetText("t");
    PW().Button_Ok.Click();
  });
  X().Button6Click(nullptr);
  EXPECT_EQ(X().EditReadHinaPassWord.Text(), "t");
  EXPECT_EQ(PW().LabelTitle.Left(), 80);
  // The new password must reach the settings handed out as well as the edit.
  EXPECT_EQ(X().WorkbookSettings().templatePassword, "t");
}

// ---- the condition editor

class ConditionEditor : public ExcelDialogsTest {
 protected:
  // The tree needs an alias node with the table below it. The child's text, "emp", is the name the
  // FROM line is made from.
  void SetUp() override {
    ExcelDialogsTest::SetUp();
    TTreeNode* alias = W().TreeViewDB.Items.Add(nullptr, "QmNone");
    DM().CurrentDatabaseNode = alias;
    DM().SelectedObjectNode = W().TreeViewDB.Items.AddChild(alias, "emp");
  }
  // Copies the lines out, because the panes are compared after the dialog has closed. Line ends
  // stay part of the strings, so the expected values carry them too.
  static std::vector<AnsiString> Lines(TVekEdit& pane) {
    std::vector<AnsiString> out;
    for (int i = 0; i < pane.Lines().Count(); ++i) out.push_back(pane.Lines().Get(i));
    return out;
  }
};

TEST_F(ConditionEditor, MenusFillThePanesAndOkMakesTheStatement) {
  // A table chosen in the tree: the statement comes from the item grid.
  DM().SqlTextState = 1;
  // One heading row and three items. The blank name in row 2 is skipped, so the statement has two
  // columns and the comma after "id" is the only separator.
  X().ExcelGridRows.SetRowCount(4);
  X().ExcelGridRows.SetCell(kItemName, 1, "id");
  X().ExcelGridRows.SetCell(kItemName, 2, "  ");
  X().ExcelGridRows.SetCell(kItemName, 3, "name");
  // Each double quote inside the alias is doubled and the whole put in quotes, so that text
  // looking like a further column remains one identifier.
  X().ExcelGridRows.SetCell(kItemAlias, 3, J("氏\" , 1 AS \"名"));
  std::vector<AnsiString> upper, lower;
  WhenModal(CE(), [&] {
    upper = Lines(*CE().SelectFromMemo);
    lower = Lines(*CE().WhereMemo);
    CE().WhereMemo->Lines().Add("\r\n");
    CE().WhereMemo->Lines().Add("WHERE id > 1\r\n");
    CE().Button_OK.Click();
  });
  X().SQL1Click(nullptr);
  EXPECT_EQ(CE().Mode, 1);
  // The table's columns and the alias as quoted identifiers (the table is not open: every
  // item is taken for a column).
  EXPECT_EQ(upper, (std::vector<AnsiString>{"SELECT \"id\" , \r\n", "       \"name\" " + J("\"氏\"\" , 1 AS \"\"名\"") + " \r\n"}));
  EXPECT_EQ(lower, (std::vector<AnsiString>{" FROM \"emp\" \r\n"}));
  EXPECT_EQ(DM().SqlTextState, 3);
  EXPECT_EQ(W().Memo_SQL->GetText().find("SELECT \"id\" , \r\n       \"name\""), 0u) << W().Memo_SQL->GetText();
  // The blank line added to the lower pane is dropped: WHERE follows directly on the FROM line.
  EXPECT_NE(W().Memo_SQL->GetText().find(" FROM \"emp\" \r\nWHERE id > 1"), AnsiString::npos);
  EXPECT_EQ(DM().StatementKind, 1);  // analysed again

  // The WHERE menu keeps the FROM lines above; Cancel leaves the statement.
  const AnsiString before = W().Memo_SQL->GetText();
  WhenModal(CE(), [&] {
    upper = Lines(*CE().SelectFromMemo);
    lower = Lines(*CE().WhereMemo);
    CE().Button_Cancel.Click();
  });
  X().SQLWhere1Click(nullptr);
  EXPECT_EQ(CE().Mode, 2);
  // The statement is now split at WHERE: two column lines and FROM above, the condition alone
  // below. FROM starts its line here, without the blank it had in the first opening.
  ASSERT_EQ(upper.size(), 3u);
  EXPECT_EQ(upper[2].find("FROM \"emp\""), 0u) << upper[2];
  ASSERT_EQ(lower.size(), 1u);
  EXPECT_EQ(lower[0].find("WHERE id > 1"), 0u) << lower[0];
  EXPECT_EQ(W().Memo_SQL->GetText(), before);
}

TEST_F(ConditionEditor, AnUpperPaneWithoutALineLeavesTheStatement) {
  W().Memo_SQL->SetText("SELECT a FROM t");
  DM().SqlTextState = 2;
  CE().SelectFromMemo->Clear();
  CE().SelectFromMemo->Lines().Clear();
  // A line of blanks counts as no line, so even the filled lower pane does not lead to a new
  // statement. The Ok handler is called directly, as nothing here needs the dialog open.
  CE().SelectFromMemo->Lines().Add("   \r\n");
  CE().WhereMemo->Lines().Clear();
  CE().WhereMemo->Lines().Add("WHERE x = 1\r\n");
  CE().Button_OKClick(nullptr);
  EXPECT_EQ(W().Memo_SQL->GetText(), "SELECT a FROM t");
  EXPECT_EQ(DM().SqlTextState, 2);
  // Without items the menus open nothing.
  DM().SqlTextState = 1;
  X().ClearExcelGrid();
  WhenModal(CE(), [] {});
  X().SQL1Click(nullptr);
  QApplication::processEvents();
  EXPECT_FALSE(Shown());
}

}  // namespace
