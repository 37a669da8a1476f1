/*
 * Drives TFindDialog and TReplaceDialog through their Qt widgets and their Press methods. Execute
 * copies FindText, ReplaceText and Options into the controls when the window is not yet showing;
 * an action button copies the controls back, sets its action flag and then raises OnFind or
 * OnReplace, while cancelling discards what was typed. Before a window is shown, the Press methods
 * work from the fields alone. Part, Type and SendKey reach the widgets by object name or by event,
 * and Events counts what the dialogs raise.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <stdexcept>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/FindDialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/QtText.h"

using qm::ui::ToQ;

namespace {

// Matches object name and class together, so a widget of another type is reported as missing.
// After the recorded failure it returns null, which a caller must test if it is to go on.
template <class W>
W* Part(const TFindDialog& d, const char* name) {
  W* w = d.Window() ? d.Window()->findChild<W*>(name) : nullptr;
  if (!w) ADD_FAILURE() << "no widget " << name;
  return w;
}

// setText replaces the whole content and emits textChanged but, unlike real typing, not
// textEdited.
void Type(const TFindDialog& d, const char* edit, const char* utf8) {
  Part<QLineEdit>(d, edit)->setText(QString::fromUtf8(utf8));
}

// Delivered at once and straight to w, whichever widget has the focus; there is no matching
// release event.
void SendKey(QWidget* w, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// Counts the events of the dialogs it watches. The handlers keep this, so an Events must stay
// where it is while a dialog can still raise them; one object may watch several dialogs and then
// adds their counts up.
struct Events {
  int finds = 0, replaces = 0, closes = 0;
  void Watch(TFindDialog& d) {
    d.OnFind = [this](TObject*) { ++finds; };
    d.OnClose = [this](TObject*) { ++closes; };
  }
  void Watch(TReplaceDialog& d) {
    // The cast picks the TFindDialog overload; passing d itself would call this function again
    // without end.
    Watch(static_cast<TFindDialog&>(d));
    d.OnReplace = [this](TObject*) { ++replaces; };
  }
};

}  // namespace

TEST(FindDialog, ExecuteShowsModelessWithFieldsInControls) {
  // Expected state of each control: checked, shown, enabled. frHideWholeWord without frWholeWord
  // gives false, false, true for the whole word box, so hiding does not disable.
  struct Case {
    const char* name;
    TFindOptions options;
    bool wholeWordChecked, wholeWordShown, wholeWordEnabled;
    bool matchCaseChecked, matchCaseShown, matchCaseEnabled;
    bool down, directionShown, directionEnabled;
  };
  const Case cases[] = {
      {"as the program sets it", frDown | frHideWholeWord, false, false, true, false, true, true, true, true, true},
      {"checked and upwards", frWholeWord | frMatchCase, true, true, true, true, true, true, false, true, true},
      {"hidden", frDown | frHideMatchCase | frHideUpDown, false, true, true, false, false, true, true, false, true},
      {"disabled keeps the state", frMatchCase | frWholeWord | frDisableMatchCase | frDisableWholeWord | frDisableUpDown,
       true, true, false, true, true, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFindDialog d(nullptr);
    d.FindText = SJ("社員マスタ");
    d.Options = c.options;
    EXPECT_FALSE(d.Visible());
    ASSERT_TRUE(d.Execute());
    EXPECT_TRUE(d.Visible());
    QWidget* w = d.Window();
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("検索"));
    EXPECT_EQ(Part<QLineEdit>(d, "FindEdit")->text(), QString::fromUtf8("社員マスタ"));
    // Asked directly because Part would record a failure for a widget that is meant to be absent.
    EXPECT_EQ(w->findChild<QLineEdit*>("ReplaceEdit"), nullptr);
    auto* wholeWord = Part<QCheckBox>(d, "WholeWordBox");
    EXPECT_EQ(wholeWord->isChecked(), c.wholeWordChecked);
    EXPECT_EQ(wholeWord->isVisible(), c.wholeWordShown);
    EXPECT_EQ(wholeWord->isEnabled(), c.wholeWordEnabled);
    auto* matchCase = Part<QCheckBox>(d, "MatchCaseBox");
    EXPECT_EQ(matchCase->isChecked(), c.matchCaseChecked);
    EXPECT_EQ(matchCase->isVisible(), c.matchCaseShown);
    EXPECT_EQ(matchCase->isEnabled(), c.matchCaseEnabled);
    EXPECT_EQ(Part<QRadioButton>(d, "DownButton")->isChecked(), c.down);
    EXPECT_EQ(Part<QRadioButton>(d, "UpButton")->isChecked(), !c.down);
    EXPECT_EQ(Part<QGroupBox>(d, "DirectionBox")->isVisible(), c.directionShown);
    EXPECT_EQ(Part<QGroupBox>(d, "DirectionBox")->isEnabled(), c.directionEnabled);
    EXPECT_TRUE(Part<QPushButton>(d, "FindNextButton")->isEnabled());

    // Shown again: what the user typed stays, the fields are not pushed back.
    Type(d, "FindEdit", "部署");
    d.FindText = SJ("別の文字列");
    EXPECT_TRUE(d.Execute());
    EXPECT_EQ(Part<QLineEdit>(d, "FindEdit")->text(), QString::fromUtf8("部署"));
    d.CloseDialog();
    EXPECT_FALSE(d.Visible());
  }
}

TEST(FindDialog, CaptionsAreTheJapaneseDialogs) {
  TFindDialog find(nullptr);
  find.FindText = "x";
  find.Execute();
  TReplaceDialog replace(nullptr);
  replace.FindText = "x";
  replace.Execute();
  struct Case {
    const TFindDialog* dialog;
    const char* widget;
    const char* caption;
  };
  const Case cases[] = {
      {&find, "FindNextButton", "次を検索(&F)"},       {&find, "CancelButton", "キャンセル"},
      {&find, "WholeWordBox", "単語単位で探す(&W)"},  {&find, "MatchCaseBox", "大文字と小文字を区別する(&C)"},
      {&find, "UpButton", "上へ(&U)"},                 {&find, "DownButton", "下へ(&D)"},
      {&replace, "ReplaceButton", "置換して次に(&R)"}, {&replace, "ReplaceAllButton", "すべて置換(&A)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget);
    // QAbstractButton is the common base of the push buttons, check boxes and radio buttons in the
    // table.
    auto* w = Part<QAbstractButton>(*c.dialog, c.widget);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->text(), QString::fromUtf8(c.caption));
  }
  EXPECT_EQ(Part<QGroupBox>(find, "DirectionBox")->title(), QString::fromUtf8("方向"));
  EXPECT_EQ(replace.Window()->windowTitle(), QString::fromUtf8("置換"));
  EXPECT_EQ(replace.Window()->findChild<QGroupBox*>("DirectionBox"), nullptr);
  QStringList labels;
  for (auto* l : replace.Window()->findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains(QString::fromUtf8("検索する文字列(&N):")));
  EXPECT_TRUE(labels.contains(QString::fromUtf8("置換後の文字列(&P):")));
}

TEST(FindDialog, FindNextGivesTheTypedTextAndChoices) {
  enum How { Click, Press, Enter, NotShown };
  struct Case {
    const char* name;
    How how;
    const char* typed;  // nullptr: not shown, FindText set to expect
    bool up, matchCase, wholeWord;
  };
  const Case cases[] = {
      {"clicked, downwards", Click, "SELECT 社員", false, false, false},
      {"clicked, upwards with match case", Click, "ｶﾅ表", true, true, false},  // half-width katakana: single bytes
      {"pressed, whole word", Press, "emp_no", false, false, true},
      {"Enter presses the default button", Enter, "表", true, false, false},
      {"not shown: the fields are the controls", NotShown, "部署コード", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFindDialog d(nullptr);
    Events ev;
    ev.Watch(d);
    AnsiString seenText;
    TFindOptions seenOptions = 0;
    // Replaces the handler Watch installed, so it counts for itself. Text and options are copied
    // inside the event because the fields must be up to date by the time it is raised, not after
    // it.
    d.OnFind = [&](TObject* sender) {
      ++ev.finds;
      EXPECT_EQ(sender, &d);
      seenText = d.FindText;
      seenOptions = d.Options;
    };
    // The two replace flags are left over on purpose; Find Next has to clear them. frHideWholeWord
    // must survive.
    d.Options = frDown | frHideWholeWord | frReplace | frReplaceAll;
    if (c.how == NotShown) {
      // With no window the fields are the input. They hold code page 932, while the widgets take
      // Unicode, hence the conversion here and in the comparison below.
      d.FindText = qm::rtl::Utf8ToCp932(c.typed);
      // The casts give both arms of each conditional the same unsigned type.
      d.Options = (c.up ? 0u : unsigned(frDown)) | (c.matchCase ? unsigned(frMatchCase) : 0u) | frHideWholeWord;
      d.PressFindNext();
      EXPECT_FALSE(d.Visible());
    } else {
      ASSERT_TRUE(d.Execute());
      Type(d, "FindEdit", c.typed);
      if (c.up) Part<QRadioButton>(d, "UpButton")->click();
      Part<QCheckBox>(d, "MatchCaseBox")->setChecked(c.matchCase);
      // The box is hidden by frHideWholeWord, yet its check mark still ends up as frWholeWord in
      // the options.
      Part<QCheckBox>(d, "WholeWordBox")->setChecked(c.wholeWord);
      if (c.how == Click) Part<QPushButton>(d, "FindNextButton")->click();
      else if (c.how == Enter) SendKey(d.Window(), Qt::Key_Return);
      else d.PressFindNext();
      EXPECT_TRUE(d.Visible());  // Find Next leaves the window open
    }
    // Exactly one event per action; a Return that both clicked the button and searched by itself
    // would give 2.
    EXPECT_EQ(ev.finds, 1);
    EXPECT_EQ(ev.closes, 0);
    EXPECT_EQ(seenText, qm::rtl::Utf8ToCp932(c.typed));
    EXPECT_TRUE(seenOptions & frFindNext);
    EXPECT_FALSE(seenOptions & (frReplace | frReplaceAll));
    EXPECT_EQ(bool(seenOptions & frDown), !c.up);
    EXPECT_EQ(bool(seenOptions & frMatchCase), c.matchCase);
    EXPECT_EQ(bool(seenOptions & frWholeWord), c.wholeWord);
    EXPECT_TRUE(seenOptions & frHideWholeWord);
  }
}

TEST(ReplaceDialog, ButtonsSetTheirFlagExclusively) {
  enum Which { FindNext, Replace, ReplaceAll };
  // before holds the options ahead of the action; afterwards the bits of set must be on and the
  // bits of cleared off. In the row "always searches down", frReplace alone becomes frFindNext
  // with frDown added.
  struct Case {
    const char* name;
    Which which;
    bool click;
    TFindOptions before;
    bool raisesFind;
    TFindOptions set, cleared;
  };
  const TFindOptions actions = frFindNext | frReplace | frReplaceAll;
  const Case cases[] = {
      {"Replace clicked", Replace, true, frDown | frReplaceAll | frFindNext, false, frReplace, frReplaceAll | frFindNext},
      {"Replace All clicked", ReplaceAll, true, frDown | frReplace, false, frReplaceAll, frReplace | frFindNext},
      {"Replace pressed after Replace All", Replace, false, frDown | frReplaceAll, false, frReplace, frReplaceAll},
      {"Replace All pressed", ReplaceAll, false, frDown, false, frReplaceAll, frReplace | frFindNext},
      {"Find Next clears both", FindNext, true, frDown | frReplace | frReplaceAll, true, frFindNext, frReplace | frReplaceAll},
      {"always searches down", FindNext, false, frReplace, true, frFindNext | frDown, frReplace | frReplaceAll},
      {"down kept on replace", Replace, false, 0, false, frReplace | frDown, frReplaceAll | frFindNext},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TReplaceDialog d(nullptr);
    Events ev;
    ev.Watch(d);
    d.FindText = SJ("旧名");
    d.ReplaceText = SJ("未使用");
    d.Options = c.before | frHideWholeWord;
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(Part<QLineEdit>(d, "ReplaceEdit")->text(), QString::fromUtf8("未使用"));
    Type(d, "ReplaceEdit", "新名");
    Part<QCheckBox>(d, "MatchCaseBox")->setChecked(true);
    const char* button = c.which == FindNext ? "FindNextButton" : c.which == Replace ? "ReplaceButton" : "ReplaceAllButton";
    if (c.click) Part<QPushButton>(d, button)->click();
    else if (c.which == FindNext) d.PressFindNext();
    else if (c.which == Replace) d.PressReplace();
    else d.PressReplaceAll();
    EXPECT_EQ(ev.finds, c.raisesFind ? 1 : 0);
    EXPECT_EQ(ev.replaces, c.raisesFind ? 0 : 1);
    EXPECT_EQ(d.Options & c.set, c.set);
    EXPECT_EQ(d.Options & c.cleared, 0u);
    // Catches an action flag that the row does not list: in "Replace pressed after Replace All",
    // cleared names frReplaceAll alone, and this line still demands that frFindNext is off.
    EXPECT_EQ(d.Options & actions & ~c.set, 0u);
    EXPECT_TRUE(d.Options & frMatchCase);
    EXPECT_TRUE(d.Options & frHideWholeWord);
    EXPECT_EQ(d.FindText, SJ("旧名"));
    EXPECT_EQ(d.ReplaceText, SJ("新名"));
    EXPECT_TRUE(d.Visible());  // the replace dialog stays open
  }
}

TEST(FindDialogs, CancelClosesWithoutFinding) {
  enum How { CancelClick, PressCancel, Escape, TitleBar, CloseDialog };
  const std::pair<How, const char*> ways[] = {
      {CancelClick, "Cancel clicked"}, {PressCancel, "PressCancel"}, {Escape, "Esc"},
      {TitleBar, "title bar"},         {CloseDialog, "CloseDialog"},
  };
  for (bool replace : {false, true}) {
    for (auto [how, name] : ways) {
      SCOPED_TRACE(std::string(name) + (replace ? " (replace)" : " (find)"));
      TReplaceDialog replaceDialog(nullptr);
      TFindDialog findDialog(nullptr);
      TFindDialog& d = replace ? replaceDialog : findDialog;
      Events ev;
      // Watch is chosen by static type. Called with d, it would take the TFindDialog overload and
      // leave OnReplace uncounted.
      if (replace) ev.Watch(replaceDialog);
      else ev.Watch(findDialog);
      d.FindText = SJ("検索語");
      d.Options = frDown;
      ASSERT_TRUE(d.Execute());
      // Half-typed text that must reach neither FindText nor the next opening.
      Type(d, "FindEdit", "入力途中");
      switch (how) {
        case CancelClick: Part<QPushButton>(d, "CancelButton")->click(); break;
        case PressCancel: d.PressCancel(); break;
        case Escape: SendKey(d.Window(), Qt::Key_Escape); break;
        case TitleBar: d.Window()->close(); break;
        case CloseDialog: d.CloseDialog(); break;
      }
      EXPECT_FALSE(d.Visible());
      EXPECT_EQ(ev.closes, 1);
      EXPECT_EQ(ev.finds, 0);
      EXPECT_EQ(ev.replaces, 0);
      EXPECT_EQ(d.FindText, SJ("検索語"));
      EXPECT_EQ(d.Options, unsigned(frDown));
      d.PressCancel();  // nothing left to close
      EXPECT_EQ(ev.closes, 1);
      // Opened again from the fields.
      ASSERT_TRUE(d.Execute());
      // Unlike a second Execute on a visible window, opening after a close loads the fields again,
      // so the half-typed text is gone.
      EXPECT_EQ(Part<QLineEdit>(d, "FindEdit")->text(), QString::fromUtf8("検索語"));
    }
  }
}

TEST(FindDialogs, EmptyFindTextDisablesTheButtons) {
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "not shown");
    TFindDialog find(nullptr);
    TReplaceDialog replace(nullptr);
    Events ev;
    ev.Watch(find);
    ev.Watch(replace);
    // FindText stays empty; a replacement text alone must not enable the action buttons.
    replace.ReplaceText = "b";
    if (shown) {
      find.Execute();
      replace.Execute();
      EXPECT_FALSE(Part<QPushButton>(find, "FindNextButton")->isEnabled());
      for (const char* b : {"FindNextButton", "ReplaceButton", "ReplaceAllButton"})
        EXPECT_FALSE(Part<QPushButton>(replace, b)->isEnabled()) << b;
      EXPECT_TRUE(Part<QPushButton>(find, "CancelButton")->isEnabled());
      // The default button is disabled, so Return must not search either.
      SendKey(find.Window(), Qt::Key_Return);
    }
    // The Press methods do not go through a click, so they have to refuse an empty search text
    // themselves.
    find.PressFindNext();
    replace.PressFindNext();
    replace.PressReplace();
    replace.PressReplaceAll();
    EXPECT_EQ(ev.finds, 0);
    EXPECT_EQ(ev.replaces, 0);
    // frDown is the default; a refused action must not leave its flag behind.
    EXPECT_EQ(find.Options, unsigned(frDown));
    EXPECT_EQ(replace.Options, unsigned(frDown));
    EXPECT_EQ(find.Visible(), shown);

    if (shown) {
      // Typing enables them, clearing disables them again.
      Type(replace, "FindEdit", "a");
      for (const char* b : {"FindNextButton", "ReplaceButton", "ReplaceAllButton"})
        EXPECT_TRUE(Part<QPushButton>(replace, b)->isEnabled()) << b;
      Type(replace, "FindEdit", "");
      // The edit is what counts while the window shows: cleared text blocks the action, and the
      // letter typed afterwards lets one through.
      replace.PressReplaceAll();
      EXPECT_EQ(ev.replaces, 0);
      Type(replace, "FindEdit", "a");
      replace.PressReplaceAll();
      EXPECT_EQ(ev.replaces, 1);
    } else {
      // Without a window FindText takes the place of the edit.
      replace.FindText = "a";
      replace.PressReplaceAll();
      EXPECT_EQ(ev.replaces, 1);
    }
  }
}

TEST(FindDialogs, HandlerExceptionsFromButtonsReachTheApplication) {
  std::vector<std::string> routed;
  // Application is global and this handler refers to the local routed, so it has to be reset
  // before the test ends.
  Application->OnException = [&](TObject* sender, const std::exception& e) {
    routed.push_back(std::string(e.what()) + (sender ? ":sender" : ""));
  };
  TReplaceDialog d(nullptr);
  d.FindText = "a";
  d.OnFind = [](TObject*) { throw EConvertError("find"); };
  d.OnReplace = [](TObject*) { throw std::runtime_error("replace"); };
  d.Execute();
  // The click runs the handler inside a Qt signal, and Qt does not support exceptions passing
  // through its signal delivery, so they have to be handed to Application instead.
  Part<QPushButton>(d, "FindNextButton")->click();
  Part<QPushButton>(d, "ReplaceAllButton")->click();
  Application->OnException = nullptr;
  // One entry per click, in click order; the suffix shows that a non-null sender was passed along.
  EXPECT_EQ(routed, (std::vector<std::string>{"find:sender", "replace:sender"}));
  EXPECT_TRUE(d.Visible());
  // Called from code, the exception reaches the caller.
  EXPECT_THROW(d.PressFindNext(), EConvertError);
}
