/*
 * Drives the real edit widget through Qt events, the clipboard and painting, then compares its
 * text, scroll position and pixels with what the model says. Send delivers an event at once,
 * KeyPress and Mouse build on it, and At turns a text position into a viewport point through the
 * model's geometry. Tests that need size and focus start from ShownEdit. The error and
 * lost-character boxes are static, so a test that installs one sets it back to nullptr before its
 * captured locals go away.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>

#include "FakeMetrics.h"
#include "editor/VekEdit.h"

namespace {

// An empty variable counts as unset and falls back to the build folder. The folder is created
// here, since saving an image does not create one.
QString ScreensDir() {
  const char* env = std::getenv("QM_SCREENS_DIR");
  QString dir = env && *env ? QString::fromUtf8(env) : QStringLiteral(QM_BINARY_DIR "/screens");
  QDir().mkpath(dir);
  return dir;
}

// Mixes double-byte text, half-width katakana, a full-width space, a line starting with the
// default quote mark, a TAB and a URL. The last line has no break, so the text makes six lines.
AnsiString SampleText() {
  return Sj("SELECT 社員番号, 氏名 AS ﾌﾘｶﾞﾅ\r\n"
            "  FROM 社員\r\n"
            " WHERE 部署 = '営業'　-- 全角空白\r\n"
            "> 引用行\r\n"
            "\t-- http://example.jp/doc ｶﾀｶﾅ\r\n"
            "ORDER BY 1");
}

}  // namespace

TEST(VekEdit, PaneShowsJapaneseTextWithLineNumbers) {
  QWidget host;
  host.resize(560, 220);
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* edit = new TVekEdit(&host);
  layout->addWidget(edit);
  edit->SetShowLineNumber(true);
  edit->SetShowUnderLine(true);
  edit->SetHorzScrollBar(true);
  edit->SetTabCount(4);
  int paints = 0;
  edit->OnPaint = [&](TVekEdit*) { ++paints; };
  int userDraws = 0;
  edit->OnUserDraw = [&](TVekEdit* sender, int c1, int, int x1, int) {
    ++userDraws;
    EXPECT_EQ(1, c1);
    EXPECT_EQ(sender->TextLeft(), x1);
    sender->Canvas().Pen.Color = clGray;
    sender->Canvas().MoveTo(x1, 3);
    sender->Canvas().LineTo(x1 + 40, 3);
  };
  host.show();
  edit->RecreateView();
  edit->SetText(SampleText());
  // Runs the pending paint events; the paint counters below are read after it.
  QApplication::processEvents();

  EXPECT_EQ(6, edit->Lines().Count());
  EXPECT_EQ(SampleText(), edit->GetText());
  EXPECT_GT(edit->LineHeight(), 0);
  // Counts whole rows below the top margin; a partly shown row at the bottom is left out.
  EXPECT_EQ((edit->viewport()->height() - edit->TopMargin()) / edit->LineHeight(), edit->VisibleLines());
  EXPECT_GE(edit->VisibleLines(), 6);
  EXPECT_GT(edit->GutterWidth(), 7);
  EXPECT_EQ(edit->LeftMargin() + edit->GutterWidth(), edit->TextLeft());
  EXPECT_TRUE(edit->verticalScrollBar()->isVisible());
  EXPECT_GT(userDraws, 0);
  EXPECT_GT(paints, 0);

  // The view font shows Japanese: a double-byte character is twice a single-byte one.
  const IVekTextMetrics& m = edit->Model().Metrics();
  EXPECT_EQ(2 * m.TextWidth("a"), m.TextWidth(Sj("表")));
  // Half-width katakana is one byte in CP932, so it must fill one cell for byte columns and pixels
  // to agree.
  EXPECT_EQ(m.TextWidth("a"), m.TextWidth(Sj("ｶ")));

  QImage shot = edit->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  const QString path = ScreensDir() + "/editor_pane.png";
  EXPECT_TRUE(shot.save(path)) << path.toStdString();
  // Not a blank picture: text pixels differ from the background.
  const QRgb bg = shot.pixel(shot.width() - 30, shot.height() - 5);
  // The scan starts at the text's left edge, so gutter numbers do not count, and stops 20 pixels
  // short of the right edge, the side of the vertical scroll bar.
  int differing = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = edit->TextLeft(); x < shot.width() - 20; ++x)
      if (shot.pixel(x, y) != bg) ++differing;
  EXPECT_GT(differing, 500);
}

TEST(VekEdit, UnderscoresAreDrawnAtTheViewSizes) {
  // Dark pixels in the lower half of the second cell of "a?b".
  auto inkUnder = [](int height, const char* text) {
    // A new widget for each call, so no font or text carries over from the height before.
    TVekEdit edit;
    edit.resize(300, 80);
    TVekFont font;
    font.SetHeight(height);
    edit.SetFont(font);
    edit.RecreateView();
    edit.SetText(text);
    edit.UpdateView();
    const QImage image = edit.viewport()->grab().toImage();
    const TVekEditModel& m = edit.Model();
    int ink = 0;
    for (int y = m.TopMargin() + m.LineHeight / 2; y < m.TopMargin() + m.LineHeight; ++y)
      for (int x = m.TextLeft + m.CharWidth; x < m.TextLeft + 2 * m.CharWidth; ++x)
        if (qGray(image.pixel(x, y)) < 128) ++ink;
    return ink;
  };
  for (int height : {13, 16, 19, 24}) {
    SCOPED_TRACE(height);
    // The control case: neither the space nor its neighbours put dark pixels in the cell, so any
    // ink found with "a_b" comes from the underscore.
    EXPECT_EQ(0, inkUnder(height, "a b"));
    EXPECT_GT(inkUnder(height, "a_b"), 0);
  }
}

TEST(VekEdit, HostsFillLinesDirectlyThenUpdateTheView) {
  TVekEdit edit;
  edit.resize(300, 120);
  // Writing to the lines directly goes round SetText, so UpdateView has to follow before the
  // scroll range and positions are used.
  edit.Lines().Clear();
  for (int i = 0; i < 200; ++i) edit.Lines().Add("row\r\n");
  edit.UpdateView();  // the last line gets no NUL NUL from the host; the view still works
  EXPECT_EQ(200, edit.Lines().Count());
  EXPECT_GT(edit.verticalScrollBar()->maximum(), 0);
  // Moves the view from the scroll bar's side: the bar's maximum must land on the model's last
  // allowed top line.
  edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
  EXPECT_EQ(edit.Model().MaxTopLine, edit.TopLine());

  edit.Lines().Clear();
  edit.UpdateView();
  ASSERT_EQ(1, edit.Lines().Count());
  EXPECT_EQ(AnsiString(2, '\0'), edit.Lines().Get(0));
  EXPECT_EQ(0, edit.TopLine());

  // A pane squeezed to nothing neither divides by zero nor loops.
  edit.resize(0, 0);
  edit.SetText("a\r\nb");
  EXPECT_EQ(0, edit.VisibleLines());
  // Forces a paint while there are no visible rows.
  edit.grab();
}

TEST(VekEdit, ResetEventsReportNotModified) {
  TVekEdit edit;
  int modify = 0, redo = 0;
  // SetText and Clear each fire both events once, with false, which makes two of each.
  edit.OnChangeModify = [&](TVekEdit*, bool modified) {
    EXPECT_FALSE(modified);
    ++modify;
  };
  edit.OnChangeRedoMode = [&](TVekEdit*, bool enabled) {
    EXPECT_FALSE(enabled);
    ++redo;
  };
  edit.SetText("x");
  edit.Clear();
  EXPECT_EQ(2, modify);
  EXPECT_EQ(2, redo);
  EXPECT_EQ("", edit.GetText());
}

namespace {

// Takes ownership of the event, which must come from new: sendEvent delivers it at once and does
// not delete it, unlike postEvent. The effects can be checked as soon as this returns.
void Send(QWidget* w, QEvent* e) {
  QApplication::sendEvent(w, e);
  delete e;
}

// Keys go to the edit itself, whereas mouse events go to its viewport. The text is passed
// separately from the key code, as the widget may use either.
void KeyPress(TVekEdit& edit, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Send(&edit, new QKeyEvent(QEvent::KeyPress, key, mods, text));
  Send(&edit, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
}

// The column is a zero-based byte index. The small offsets put the point inside the cell and row
// instead of on their border. Note that ColumnX takes the line first.
QPoint At(TVekEdit& edit, int col, int line) {
  return QPoint(edit.Model().ColumnX(line, col) + 1, edit.Model().LineTop(line) + 2);
}

// Follows Qt's rules for a left-button drag: a move names no button but reports the left one as
// held, and a release names the left one but reports none held. A move sent here is therefore
// always part of a drag.
void Mouse(TVekEdit& edit, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  Send(edit.viewport(),
       new QMouseEvent(type, QPointF(p), QPointF(edit.viewport()->mapToGlobal(p)), button, buttons, mods));
}

// The modifiers go with the release alone, so Control is seen at the drop and not when the drag
// begins.
void DragMouse(TVekEdit& edit, QPoint from, QPoint to, Qt::KeyboardModifiers releaseMods = Qt::NoModifier) {
  Mouse(edit, QEvent::MouseButtonPress, from);
  Mouse(edit, QEvent::MouseMove, to);
  Mouse(edit, QEvent::MouseButtonRelease, to, releaseMods);
}

// Holds an edit that is shown and focused. Processing the events here lets the show and resize
// take effect before a test asks for pixel positions.
struct ShownEdit {
  ShownEdit() {
    edit.resize(480, 300);
    edit.show();
    edit.setFocus();
    QApplication::processEvents();
  }
  TVekEdit edit;
};

}  // namespace

TEST(VekEdit, TypesKeysAndTheInputMethodsCommittedText) {
  ShownEdit s;
  TVekEdit& edit = s.edit;
  std::vector<std::string> events;
  // The two events carry different things: key down gives a key code, 65 for the A key, and key
  // press the character, 97 for "a".
  edit.OnKeyDown = [&](TVekEdit*, unsigned short& key, unsigned) { events.push_back("down " + std::to_string(key)); };
  edit.OnKeyPress = [&](TVekEdit*, char& key) { events.push_back("press " + std::to_string(static_cast<int>(key))); };
  int changes = 0;
  edit.OnChange = [&](TVekEdit*) { ++changes; };
  KeyPress(edit, Qt::Key_A, "a");
  KeyPress(edit, Qt::Key_B, "B", Qt::ShiftModifier);
  KeyPress(edit, Qt::Key_Return, "\r");
  KeyPress(edit, Qt::Key_Escape, "\x1b");
  EXPECT_EQ("aB\r\n", edit.GetText());
  EXPECT_EQ((std::vector<std::string>{"down 65", "press 97", "down 66", "press 66", "down 13", "press 13", "down 27",
                                      "press 27"}),
            events);

  int composing = 0, composed = 0;
  edit.OnIMEChanging = [&](TVekEdit*) { ++composing; };
  edit.OnIMEChanged = [&](TVekEdit*) { ++composed; };
  {
    QInputMethodEvent preedit(QString::fromUtf8("にほん"), {});
    QApplication::sendEvent(&edit, &preedit);
  }
  EXPECT_EQ(QString::fromUtf8("にほん"), edit.PreeditText());
  EXPECT_EQ("aB\r\n", edit.GetText()) << "the text being composed is not in the lines";
  edit.grab();  // drawn at the caret without trouble
  {
    // The commit event has an empty preedit string, so the same event inserts the text and ends
    // the composition.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("日本"));
    QApplication::sendEvent(&edit, &commit);
  }
  EXPECT_EQ("aB\r\n" + Sj("日本"), edit.GetText());
  EXPECT_TRUE(edit.PreeditText().isEmpty());
  EXPECT_EQ(1, composing);
  EXPECT_EQ(1, composed);
  // "a", "B", Return and the whole committed string make one change each. Escape fires both key
  // events but changes nothing, and neither does composing.
  EXPECT_EQ(4, changes);

  // The input method places its window at the caret, in the view font.
  const QRect caret = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  // The caret position is relative to the viewport but the query answers in widget coordinates,
  // hence the added offset.
  EXPECT_EQ(edit.GetCaretX() + edit.viewport()->x(), caret.x());
  EXPECT_EQ(edit.Model().CharHeight, caret.height());
  EXPECT_EQ(edit.Model().Metrics().Height(), QFontMetrics(edit.inputMethodQuery(Qt::ImFont).value<QFont>()).height());

  // Tab types a TAB while WantTabs is on; Shift+Tab arrives as Backtab.
  KeyPress(edit, Qt::Key_Tab, "\t");
  // This event has no text, so the second TAB in the result comes from the key code.
  KeyPress(edit, Qt::Key_Backtab, QString(), Qt::ShiftModifier);
  EXPECT_EQ("aB\r\n" + Sj("日本") + "\t\t", edit.GetText());
}

TEST(VekEdit, MouseSelectsAndDragsText) {
  ShownEdit s;
  TVekEdit& edit = s.edit;
  edit.SetText("hello world\r\nsecond line");
  // A marker that must still be there at the end, which shows that dragging text does not go
  // through the clipboard.
  QGuiApplication::clipboard()->setText("before");
  DragMouse(edit, At(edit, 0, 0), At(edit, 5, 0));
  ASSERT_TRUE(edit.HasSelection());
  EXPECT_EQ("hello", edit.GetSelectedText());
  // Move "hello" to the end of the second line, then copy "second" back to the start.
  DragMouse(edit, At(edit, 2, 0), At(edit, 11, 1));
  // Column 11 is the end of "second line". The press at column 2 fell inside the selected "hello",
  // so the drag moved it instead of starting a new selection.
  EXPECT_EQ(" world\r\nsecond linehello", edit.GetText());
  // Column 0 lies outside the moved word, which now starts at column 11, so this drag selects.
  DragMouse(edit, At(edit, 0, 1), At(edit, 6, 1));
  ASSERT_EQ("second", edit.GetSelectedText());
  DragMouse(edit, At(edit, 3, 1), At(edit, 0, 0), Qt::ControlModifier);
  // Control at the drop makes a copy, so "second" also stays where it was.
  EXPECT_EQ("second world\r\nsecond linehello", edit.GetText());
  EXPECT_EQ(QStringLiteral("before"), QGuiApplication::clipboard()->text());
}

TEST(VekEdit, GutterClickSelectsALineAndClipboardKeysUseTheDesktopClipboard) {
  ShownEdit s;
  TVekEdit& edit = s.edit;
  edit.SetShowLineNumber(true);
  edit.RecreateView();
  edit.SetText("one\r\ntwo\r\nthree");
  // An x of 2 is inside the line number gutter. The selection made there takes in the line's
  // break, so pasting over it replaces the whole line.
  Mouse(edit, QEvent::MouseButtonPress, QPoint(2, edit.Model().LineTop(1) + 2));
  Mouse(edit, QEvent::MouseButtonRelease, QPoint(2, edit.Model().LineTop(1) + 2));
  EXPECT_EQ("two\r\n", edit.GetSelectedText());
  // The control character that comes with the key must act as a command and not be typed.
  KeyPress(edit, Qt::Key_C, "\x03", Qt::ControlModifier);
  EXPECT_EQ(QStringLiteral("two\r\n"), QGuiApplication::clipboard()->text());
  // Pasting turns the bare LF into CR LF and the accented letter, which CP932 lacks, into "?".
  // With "two" and its break replaced, "three" follows directly on "y?".
  QGuiApplication::clipboard()->setText(QString::fromUtf8("x\ny\u00E9"));
  KeyPress(edit, Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ("one\r\nx\r\ny?three", edit.GetText());
}

TEST(VekEdit, PastesAndInputMethodTextsSayHowManyCharactersCp932CouldNotHold) {
  ShownEdit s;
  TVekEdit& edit = s.edit;
  std::vector<size_t> told;
  TVekEdit::SetLostCharactersBox([&](size_t n) { told.push_back(n); });
  // The emoji is two UTF-16 units but counts as one lost character; with the broken bar, also
  // missing from CP932, that makes 2.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("a😀b¦c"));
  KeyPress(edit, Qt::Key_V, "\x16", Qt::ControlModifier);
  QGuiApplication::clipboard()->setText(QString::fromUtf8("日本"));
  KeyPress(edit, Qt::Key_V, "\x16", Qt::ControlModifier);  // nothing lost: nothing said
  QInputMethodEvent ime;
  ime.setCommitString(QString::fromUtf8("𠮷野"));
  QCoreApplication::sendEvent(&edit, &ime);
  // The box is shared by all edits and its lambda refers to a local vector, so it must be removed
  // before this test returns.
  TVekEdit::SetLostCharactersBox(nullptr);
  EXPECT_EQ("a?b?c" + Sj("日本") + "?" + Sj("野"), edit.GetText());
  EXPECT_EQ((std::vector<size_t>{2, 1}), told);
}

TEST(VekEdit, WheelAndScrollBarScrollTheView) {
  ShownEdit s;
  TVekEdit& edit = s.edit;
  AnsiString text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\r\n";
  edit.SetText(text);
  // Qt reports a usual wheel notch as 120, and one notch moves the view by the default scroll step
  // of two lines.
  auto wheel = [&](int delta) {
    QWheelEvent e(QPointF(50, 50), QPointF(edit.viewport()->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit.viewport(), &e);
  };
  wheel(-120);
  EXPECT_EQ(2, edit.TopLine());
  // Smaller turns add up: 40 and 40 make 80 and move nothing, and the third reaches 120 and
  // scrolls two lines. Dropping the remainder would leave a fine-grained wheel dead.
  wheel(-40);
  wheel(-40);
  EXPECT_EQ(2, edit.TopLine());
  wheel(-40);
  EXPECT_EQ(4, edit.TopLine());
  EXPECT_EQ(4, edit.verticalScrollBar()->value());
  // A page is the number of visible rows. The view and the bar must agree whichever of them
  // started the move.
  edit.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(4 + edit.VisibleLines(), edit.TopLine());
  EXPECT_EQ(edit.TopLine(), edit.verticalScrollBar()->value());
  KeyPress(edit, Qt::Key_End, QString(), Qt::ControlModifier);
  EXPECT_EQ(edit.Model().MaxTopLine, edit.TopLine());
  // The text ends with a break, so 300 rows make 301 lines and the caret ends on the empty line at
  // index 300.
  EXPECT_EQ(edit.Lines().Count() - 1, edit.CaretLine());
}

TEST(VekEdit, KeyEventTextOfTwoByteCharactersIsTyped) {
  ShownEdit s;
  TVekEdit& edit = s.edit;
  int changes = 0;
  edit.OnChange = [&](TVekEdit*) { ++changes; };
  // Compose keys and layout symbols bring their character in the key event.
  for (const char* typed : {"あ", "°", "§", "ab"}) KeyPress(edit, Qt::Key_unknown, QString::fromUtf8(typed));
  EXPECT_EQ(Sj("あ°§ab"), edit.GetText());
  // Counted in bytes: three double-byte characters and two single-byte ones, 3 * 2 + 2 = 8.
  EXPECT_EQ(8, edit.CaretCol());
  // One change for each key event, not for each character: "ab" arrives in a single event.
  EXPECT_EQ(4, changes);
  // A character the text cannot hold is refused, not typed as "?".
  KeyPress(edit, Qt::Key_unknown, QString::fromUtf8("é"));
  KeyPress(edit, Qt::Key_unknown, QString::fromUtf8("😀"));
  EXPECT_EQ(Sj("あ°§ab"), edit.GetText());
  // A refused character leaves the text alone and fires no change event either.
  EXPECT_EQ(4, changes);
  edit.SetReadOnly(true);
  KeyPress(edit, Qt::Key_unknown, QString::fromUtf8("あ"));
  EXPECT_EQ(Sj("あ°§ab"), edit.GetText());
}

namespace {
// Acts as a desktop clipboard that cannot be written to: SetText reports failure by returning
// false.
struct RefusingClipboard : IVekClipboard {
  bool HasText() const override { return false; }
  AnsiString GetText() const override { return {}; }
  bool SetText(const AnsiString&) override { return false; }
};
}  // namespace

TEST(VekEdit, InternalFailuresGoToTheInstalledBoxAndStderr) {
  TVekEdit edit;
  RefusingClipboard refusing;
  edit.Model().SetClipboard(&refusing);
  edit.SetText("keep me");
  std::vector<AnsiString> shown;
  TVekEdit::SetErrorBox([&](const AnsiString& code) { shown.push_back(code); });
  edit.SelectAll();
  // Capturing lasts until GetCapturedStderr, so just the output of the cut is compared below.
  testing::internal::CaptureStderr();
  edit.CutToClipboard();
  const std::string err = testing::internal::GetCapturedStderr();
  TVekEdit::SetErrorBox(nullptr);
  EXPECT_EQ(std::vector<AnsiString>{"Error:OC003"}, shown);
  EXPECT_EQ("Error:OC003\n", err);
  // The cut must delete the selection after the clipboard has accepted the text, never before;
  // otherwise a failed copy would lose it.
  EXPECT_EQ("keep me", edit.GetText());
  // The clipboard object was declared after the edit and is destroyed first, so the model must let
  // go of it here.
  edit.Model().SetClipboard(nullptr);
}

namespace {
// Records the rectangles the viewport is asked to paint.
struct PaintSpy : QObject {
  // Returning false passes the event on, so the viewport still paints while its region is
  // recorded.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
  // Grows with every paint and is never reset, so it describes a single step just for the first
  // key typed after the spy is installed.
  QRegion region;
};
}  // namespace

TEST(VekEdit, PartialRepaintsLeaveTheScreenAsAFullPaintWouldDrawIt) {
  ShownEdit s;
  TVekEdit& edit = s.edit;
  edit.SetShowLineNumber(true);
  edit.SetShowUnderLine(true);
  edit.RecreateView();
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + " http://example.jp/" + std::to_string(i) + "\r\n";
  edit.SetText(Sj(text.c_str()));
  edit.SetCaretPosition(4, 3, 0);
  QApplication::processEvents();
  PaintSpy spy;
  edit.viewport()->installEventFilter(&spy);
  // Compares the pixels on the screen, built up by partial repaints, with a fresh full drawing of
  // the same state. A region that was not invalidated shows up as a difference, and the label says
  // after which step.
  auto screenMatches = [&](const char* what) {
    // Pending repaints must reach the screen before it is grabbed, or the old picture would be
    // compared.
    QApplication::processEvents();
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(edit.winId()).toImage();
    const QImage fresh = edit.grab().toImage();
    // Both pictures are cut to the viewport, so the frame and scroll bars play no part.
    const QImage viewShown = shown.copy(QRect(edit.viewport()->mapTo(&edit, QPoint(0, 0)), edit.viewport()->size()));
    const QImage viewFresh = fresh.copy(QRect(edit.viewport()->mapTo(&edit, QPoint(0, 0)), edit.viewport()->size()));
    // Both are brought to one pixel format, so the comparison is about colours and not about how
    // each grab stores them.
    EXPECT_EQ(viewFresh.convertToFormat(QImage::Format_RGB32), viewShown.convertToFormat(QImage::Format_RGB32))
        << what;

  };
  KeyPress(edit, Qt::Key_X, "x");
  QApplication::processEvents();
  const QRect band(0, edit.Model().LineTop(3), edit.viewport()->width(), edit.LineHeight());
  EXPECT_FALSE(spy.region.isEmpty());
  // Two pixels of slack above and below the row; a repaint that reached further into the
  // neighbouring lines would fail.
  EXPECT_TRUE(band.adjusted(0, -2, 0, 2).contains(spy.region.boundingRect()))
      << "typing repaints the caret line only";
  screenMatches("typed");
  // The selection now runs over a line end, so the "y" typed next joins two lines and shifts the
  // rows below.
  KeyPress(edit, Qt::Key_Right, QString(), Qt::ShiftModifier);
  KeyPress(edit, Qt::Key_Down, QString(), Qt::ShiftModifier);
  screenMatches("selected");
  KeyPress(edit, Qt::Key_Y, "y");
  screenMatches("selection replaced");
  KeyPress(edit, Qt::Key_Return, "\r");
  screenMatches("line split");
  // The first Backspace removes the break just typed and the second the "y" before it, so both a
  // row shift and a change within one row are covered.
  KeyPress(edit, Qt::Key_Backspace, "\x08");
  KeyPress(edit, Qt::Key_Backspace, "\x08");
  screenMatches("joined again");
  Send(edit.viewport(), new QWheelEvent(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton,
                                        Qt::NoModifier, Qt::NoScrollPhase, false));
  screenMatches("scrolled");
  KeyPress(edit, Qt::Key_PageUp);
  screenMatches("page up");
  for (int i = 0; i < 20; ++i) KeyPress(edit, Qt::Key_Down, QString(), Qt::ShiftModifier);
  screenMatches("selected while scrolling");
  // A positive delta scrolls up, so selected rows that had left the top have to be drawn again
  // with their highlight.
  Send(edit.viewport(), new QWheelEvent(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton,
                                        Qt::NoModifier, Qt::NoScrollPhase, false));
  screenMatches("scrolled back over the selection");
  // The text ends with a break, so "z" goes on the empty last line, the one closed by NUL bytes
  // instead of CR LF.
  KeyPress(edit, Qt::Key_End, QString(), Qt::ControlModifier);
  KeyPress(edit, Qt::Key_Z, "z");
  screenMatches("typed at the end");
}
