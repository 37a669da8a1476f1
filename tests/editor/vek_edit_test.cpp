#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>

#include "FakeMetrics.h"
#include "editor/VekEdit.h"

namespace {

QString ScreensDir() {
  const char* env = std::getenv("QM_SCREENS_DIR");
  QString dir = env && *env ? QString::fromUtf8(env) : QStringLiteral(QM_BINARY_DIR "/screens");
  QDir().mkpath(dir);
  return dir;
}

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
  QApplication::processEvents();

  EXPECT_EQ(6, edit->Lines().Count());
  EXPECT_EQ(SampleText(), edit->GetText());
  EXPECT_GT(edit->LineHeight(), 0);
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
  EXPECT_EQ(m.TextWidth("a"), m.TextWidth(Sj("ｶ")));

  QImage shot = edit->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  const QString path = ScreensDir() + "/editor_pane.png";
  EXPECT_TRUE(shot.save(path)) << path.toStdString();
  // Not a blank picture: text pixels differ from the background.
  const QRgb bg = shot.pixel(shot.width() - 30, shot.height() - 5);
  int differing = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = edit->TextLeft(); x < shot.width() - 20; ++x)
      if (shot.pixel(x, y) != bg) ++differing;
  EXPECT_GT(differing, 500);
}

TEST(VekEdit, HostsFillLinesDirectlyThenUpdateTheView) {
  TVekEdit edit;
  edit.resize(300, 120);
  edit.Lines().Clear();
  for (int i = 0; i < 200; ++i) edit.Lines().Add("row\r\n");
  edit.UpdateView();  // the last line gets no NUL NUL from the host; the view still works
  EXPECT_EQ(200, edit.Lines().Count());
  EXPECT_GT(edit.verticalScrollBar()->maximum(), 0);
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
  edit.grab();
}

TEST(VekEdit, ResetEventsReportNotModified) {
  TVekEdit edit;
  int modify = 0, redo = 0;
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
