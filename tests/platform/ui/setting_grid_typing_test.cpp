// Typing into a settings grid's cells through the view, as the keyboard and the input
// method deliver it: every key lands in the cell, the first one too.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/SettingGridView.h"

namespace {

AnsiString J(const char* utf8) { return qm::rtl::Utf8ToCp932(utf8); }

// One step of what the user does: a key (with its text), an input method commit, or a
// click on a cell.
struct Step {
  enum Kind { Key, Commit, Click } kind;
  int key = 0;
  QString text;
  int col = 0, row = 0;
};
Step K(int key, const QString& text = {}) { return {Step::Key, key, text}; }
Step C(const QString& text) { return {Step::Commit, 0, text}; }
Step Click(int col, int row) { return {Step::Click, 0, {}, col, row}; }
std::vector<Step> Typed(const QString& s) {
  std::vector<Step> steps;
  for (QChar ch : s) steps.push_back(K(ch.isDigit() ? Qt::Key_0 + ch.digitValue() : Qt::Key_A + (ch.toUpper().unicode() - 'A'), ch));
  return steps;
}

class SettingGridTyping : public ::testing::Test {
 protected:
  SettingGridTyping() : model_(4, 4), grid_(nullptr, model_) {
    model_.SetRowCount(3);
    QTableView* v = grid_.View();
    v->resize(400, 200);
    v->show();
    v->activateWindow();
    v->setFocus();
    Wait([&] { return v->hasFocus(); });
  }
  ~SettingGridTyping() override { grid_.View()->hide(); }

  static void Wait(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Events go where the keyboard sends them: the focused widget (an open editor), else
  // the view.
  QWidget* Target() const {
    QWidget* f = QApplication::focusWidget();
    return f ? f : grid_.View();
  }
  void Run(const Step& s) {
    QTableView* v = grid_.View();
    if (s.kind == Step::Click) {
      const QPoint p = v->visualRect(v->model()->index(s.row, s.col)).center();
      QMouseEvent press(QEvent::MouseButtonPress, p, v->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, p, v->viewport()->mapToGlobal(p), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(v->viewport(), &press);
      QApplication::sendEvent(v->viewport(), &release);
    } else if (s.kind == Step::Commit) {
      QInputMethodEvent e;
      e.setCommitString(s.text);
      QApplication::sendEvent(Target(), &e);
    } else {
      QKeyEvent press(QEvent::KeyPress, s.key, Qt::NoModifier, s.text);
      QApplication::sendEvent(Target(), &press);
      QKeyEvent release(QEvent::KeyRelease, s.key, Qt::NoModifier, s.text);
      QApplication::sendEvent(Target(), &release);
    }
    QApplication::processEvents();
  }
  void Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) Run(s);
  }

  qm::ui::SettingGrid model_;
  TSettingGrid grid_;
};

TEST_F(SettingGridTyping, EveryKeyOfAnEditLandsInTheCell) {
  grid_.SetEditing(true);
  auto then = [](std::vector<Step> a, std::vector<Step> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int col, row;
    AnsiString text;  // the cell afterwards
  };
  const Step enter = K(Qt::Key_Return, "\r"), esc = K(Qt::Key_Escape, "\x1b");
  const Case cases[] = {
      {"a letter first", then(then({Click(1, 1)}, Typed("Name")), {enter}), 1, 1, "Name"},
      {"a digit first", then(then({Click(2, 2)}, Typed("12ab")), {enter}), 2, 2, "12ab"},
      {"a commit first", {Click(2, 1), C(QString::fromUtf8("名前")), K(Qt::Key_X, "x"), enter}, 2, 1, J("名前x")},
      {"a commit alone", {Click(3, 2), C(QString::fromUtf8("表")), enter}, 3, 2, J("表")},
      {"F2 then keys", then(then({Click(1, 1), K(Qt::Key_F2), K(Qt::Key_End)}, Typed("er")), {enter}), 1, 1, "older"},
      {"Escape keeps the cell", then(then({Click(2, 1)}, Typed("zz")), {esc}), 2, 1, "two"},
      {"from cell to cell", then(then(then(then({Click(1, 2)}, Typed("ab")), {enter, Click(3, 1)}), Typed("cd")), {enter}),
       3, 1, "cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int r = 1; r < 3; ++r)
      for (int col = 1; col < 4; ++col) model_.SetCell(col, r, "");
    model_.SetCell(1, 1, "old");
    model_.SetCell(2, 1, "two");
    Run(c.steps);
    EXPECT_EQ(model_.Cell(c.col, c.row), c.text);
    EXPECT_FALSE(qobject_cast<QLineEdit*>(QApplication::focusWidget())) << "the editor is still open";
  }
  EXPECT_EQ(model_.Cell(1, 2), "ab");  // the first cell of the last case kept its edit
}

// The key-down handler may switch editing on for the cell the key was pressed in: that
// key opens the editor and lands in it. A key the key-press handler drops opens nothing.
TEST_F(SettingGridTyping, TheKeyHandlersDecideForTheKeyTheyRunFor) {
  std::string pressed;
  grid_.OnKeyDown = [&](TObject*, unsigned short&, unsigned) { grid_.SetEditing(grid_.Col() != 3); };
  grid_.OnKeyPress = [&](TObject*, char& k) {
    pressed += k;
    if (k == '#') k = 0;
  };
  Run(Click(1, 1));
  Run(Typed("Ab"));
  Run(K(Qt::Key_Return, "\r"));
  EXPECT_EQ(model_.Cell(1, 1), "Ab");
  EXPECT_EQ(pressed, "Ab");  // each key once
  Run(Click(3, 2));
  Run(Typed("q"));
  EXPECT_EQ(model_.Cell(3, 2), "");
  EXPECT_FALSE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
  pressed.clear();
  Run(Click(2, 2));
  Run({K(Qt::Key_NumberSign, "#"), K(Qt::Key_X, "x"), K(Qt::Key_Return, "\r")});
  EXPECT_EQ(model_.Cell(2, 2), "x");
  EXPECT_EQ(pressed, "#x");
}

}  // namespace
