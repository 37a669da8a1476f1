/*
 * Gives Qt widgets the interface of the class library's controls. A control reads and writes its
 * state through its widget, with ToQ and FromQ converting the text on the way. What the user does
 * comes in as a Qt signal or through an event filter and goes on to the control's handler by way
 * of Fire or Dispatch. Setters called from code differ: text edits and memos run OnChange through
 * Qt's own textChanged, check boxes and radio buttons call OnClick themselves, and combo boxes and
 * list boxes run no handler on a selection.
 */
#include "platform/ui/StdCtrls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/QtText.h"

using qm::ui::FromQ;
using qm::ui::ToQ;

namespace {

// Calls fn for events of one type on the watched widget.
class EventHook : public QObject {
 public:
  // The watched widget becomes the parent, so Qt deletes the hook together with it; that is why
  // callers create hooks with new and keep no pointer.
  EventHook(QObject* watched, QEvent::Type type, std::function<void(QEvent*)> fn)
      : QObject(watched), type_(type), fn_(std::move(fn)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    // A filter runs before the widget handles the event: a key handler reading Text() still sees
    // the text without that key. Returning false afterwards lets the widget process the event as
    // usual.
    if (e->type() == type_) fn_(e);
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void(QEvent*)> fn_;
};

// Turns $BBGGRR into "#rrggbb": 0x00FF8000 has red 00, green 80 and blue ff and gives "#0080ff".
// The top byte is ignored.
QString ColorCss(TColor c) {
  return QString("#%1%2%3").arg(c & 0xFF, 2, 16, QChar('0')).arg((c >> 8) & 0xFF, 2, 16, QChar('0')).arg((c >> 16) & 0xFF, 2, 16, QChar('0'));
}

}  // namespace

// ---- TPanel

namespace {

class PanelEvents : public QObject {
 public:
  PanelEvents(QObject* watched, TPanel* panel) : QObject(watched), panel_(panel) { watched->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::FocusIn: qm::ui::Fire(panel_->OnEnter, panel_); break;
      case QEvent::FocusOut: qm::ui::Fire(panel_->OnExit, panel_); break;
      case QEvent::MouseButtonDblClick:
        // Without a handler the double click takes the normal way through Qt; with one, returning
        // true ends it here, so neither the frame nor a parent widget gets it.
        if (!panel_->OnDblClick) break;
        qm::ui::Fire(panel_->OnDblClick, panel_);
        return true;
      default: break;
    }
    return false;
  }

 private:
  TPanel* panel_;
};

}  // namespace

TPanel::TPanel(TComponent* owner) : TWinControl(owner, qm::ui::NewWidget<QFrame>()) {
  auto* f = static_cast<QFrame*>(Widget());
  f->setFrameShape(QFrame::StyledPanel);
  f->resize(185, 41);
  new EventHook(f, QEvent::Resize, [this](QEvent*) { qm::ui::Fire(OnResize, this); });
  new PanelEvents(f, this);
  WatchMouse();
}

// A top byte of 0xFF marks a system colour, whose low byte is an index rather than red: 0xFF000005
// takes the palette's Base, other indexes take Window. A plain 0x000000FF is pure red. The system
// colours come from a fresh QPalette(), so a colour set earlier on this panel has no influence.
void TPanel::SetColor(TColor c) {
  QWidget* w = Widget();
  QPalette p = w->palette();
  const bool system = (c >> 24) == 0xFF;
  p.setColor(QPalette::Window, !system            ? QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)
                               : (c & 0xFF) == 5 ? QPalette().color(QPalette::Base)  // clWindow
                                                 : QPalette().color(QPalette::Window));
  w->setPalette(p);
  // Without this, a panel inside another widget would not paint its own background and the new
  // colour could stay invisible.
  w->setAutoFillBackground(true);
}

void TPanel::SetBevelOuter(TBevelCut b) {
  auto* f = static_cast<QFrame*>(Widget());
  // bvRaised shares the StyledPanel shape that the constructor sets; bvLowered alone gets the
  // sunken frame.
  if (b == bvLowered) f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  else f->setFrameStyle(b == bvNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

// A QFrame starts with NoFocus, so until this is switched on neither a click nor Tab brings the
// focus here to run OnEnter and OnExit.
void TPanel::SetTabStop(bool v) { Widget()->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus); }

// ---- buttons

TButtonControl::TButtonControl(TComponent* owner, QAbstractButton* button) : TControl(owner, button) {
  // The button is also the connection's context object, so the connection ends with it. Click() is
  // virtual, so an override also runs for the user's clicks.
  QObject::connect(button, &QAbstractButton::clicked, button, [this] { qm::ui::Dispatch(this, [this] { Click(); }); });
}

QAbstractButton* TButtonControl::Button() const { return static_cast<QAbstractButton*>(Widget()); }
AnsiString TButtonControl::Caption() const { return FromQ(Button()->text()); }
void TButtonControl::SetCaption(const AnsiString& c) { Button()->setText(ToQ(c)); }

void TButtonControl::Click() {
  if (OnClick) OnClick(this);
  // Read after OnClick has run, so the handler can still decide: setting ModalResult to 0 there
  // leaves the form's result alone. The button therefore has to outlive its own handler.
  if (ModalResult != 0)
    if (TForm* f = ParentForm()) f->SetModalResult(ModalResult);
}

TButton::TButton(TComponent* owner) : TButtonControl(owner, qm::ui::NewWidget<QPushButton>()) { Widget()->resize(75, 25); }
void TButton::SetDefault(bool v) { static_cast<QPushButton*>(Widget())->setDefault(v); }

TSpeedButton::TSpeedButton(TComponent* owner) : TButtonControl(owner, qm::ui::NewWidget<QToolButton>()) {
  static_cast<QToolButton*>(Widget())->setAutoRaise(true);
  Widget()->resize(33, 33);
}

// ---- TLabel

TLabel::TLabel(TComponent* owner) : TControl(owner, qm::ui::NewWidget<QLabel>()) {}
void TLabel::ShowProgramIcon(int pixels) {
  const QIcon icon = QApplication::windowIcon().isNull() ? QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon)
                                                         : QApplication::windowIcon();
  static_cast<QLabel*>(Widget())->setPixmap(icon.pixmap(pixels, pixels));
}
AnsiString TLabel::Caption() const { return FromQ(static_cast<QLabel*>(Widget())->text()); }
// Setting text replaces a pixmap shown by ShowProgramIcon, and adjustSize then fits the label to
// the text, overriding a size given before.
void TLabel::SetCaption(const AnsiString& c) {
  auto* l = static_cast<QLabel*>(Widget());
  l->setText(ToQ(c));
  l->adjustSize();
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TControl(owner, qm::ui::NewWidget<QLineEdit>()) {
  QLineEdit* e = Line();
  e->resize(121, 21);
  QObject::connect(e, &QLineEdit::textChanged, e, [this] {
    QLineEdit* line = Line();
    // Byte limit of the ANSI control: drop what the user typed past it.
    if (maxLength_ > 0 && !settingText_) {
      AnsiString t = FromQ(line->text());
      if (static_cast<int>(t.size()) > maxLength_) {
        // Whole characters go from the end, wherever the user typed, until the bytes fit. With a
        // limit of 5, three two-byte characters (6 bytes) become two (4 bytes).
        QString q = line->text();
        while (!q.isEmpty() && static_cast<int>(FromQ(q).size()) > maxLength_) q.chop(1);
        // setText emits textChanged again from inside this handler; the flag makes that nested
        // call skip the limit check.
        settingText_ = true;
        line->setText(q);
        settingText_ = false;
      }
    }
    qm::ui::Fire(OnChange, this);
  });
  new EventHook(e, QEvent::FocusIn, [this](QEvent*) { qm::ui::Fire(OnEnter, this); });
  new EventHook(e, QEvent::FocusOut, [this](QEvent*) { qm::ui::Fire(OnExit, this); });
  new EventHook(e, QEvent::MouseButtonDblClick, [this](QEvent*) { qm::ui::Fire(OnDblClick, this); });
  new EventHook(e, QEvent::KeyPress, [this](QEvent* ev) {
    if (!OnKeyDown) return;
    auto* k = static_cast<QKeyEvent*>(ev);
    unsigned short key = 0;
    // Return and Escape are mapped by name because their low 16 bits (Qt values 0x01000004 and
    // 0x01000000) would give 4 and 0. A letter passes as its upper-case code: A is 65 with or
    // without Shift.
    switch (k->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: key = 13; break;
      case Qt::Key_Escape: key = 27; break;
      default: key = static_cast<unsigned short>(k->key() & 0xFFFF); break;
    }
    // A bit set: Shift 1, Alt 2, Ctrl 4, so Ctrl+Shift arrives as 5.
    unsigned shift = 0;
    if (k->modifiers() & Qt::ShiftModifier) shift |= 1;
    if (k->modifiers() & Qt::AltModifier) shift |= 2;
    if (k->modifiers() & Qt::ControlModifier) shift |= 4;
    qm::ui::Dispatch(this, [&] { OnKeyDown(this, key, shift); });
  });
}

QLineEdit* TEdit::Line() const { return static_cast<QLineEdit*>(Widget()); }
AnsiString TEdit::Text() const { return FromQ(Line()->text()); }
void TEdit::SetText(const AnsiString& t) {
  // Besides sparing OnChange, leaving early keeps the cursor, selection and undo history, which
  // QLineEdit::setText resets.
  if (Text() == t) return;
  settingText_ = true;
  Line()->setText(ToQ(t));
  settingText_ = false;
}
void TEdit::SetPasswordChar(char c) {
  passwordChar_ = c;
  Line()->setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal);
  // As a password edit of the system: typed through no input method.
  Line()->setAttribute(Qt::WA_InputMethodEnabled, c == 0);
}
void TEdit::SetNumbersOnly(bool v) {
  QLineEdit* line = Line();
  // setValidator does not delete the previous validator, so it would otherwise stay as a child of
  // the line edit. On the first call the pointer is null and delete does nothing. The pattern
  // accepts empty text, so the field can be cleared.
  delete line->validator();
  line->setValidator(v ? new QRegularExpressionValidator(QRegularExpression("[0-9]*"), line) : nullptr);
}
// A negative limit counts as 0, no limit. Text already in the edit is not shortened here; the
// limit applies at the next edit by the user.
void TEdit::SetMaxLength(int bytes) { maxLength_ = bytes < 0 ? 0 : bytes; }
bool TEdit::ReadOnly() const { return Line()->isReadOnly(); }
void TEdit::SetReadOnly(bool v) { Line()->setReadOnly(v); }
void TEdit::SetColor(TColor c) {
  // Keeps the value as given, system colours included, so Color() returns what was set and not the
  // resolved palette colour.
  color_ = c;
  QPalette p = Line()->palette();
  // A system colour: the style's own window colour.
  if ((c >> 24) == 0xFF) p.setColor(QPalette::Base, QPalette().color(QPalette::Base));
  else p.setColor(QPalette::Base, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  Line()->setPalette(p);
}
void TEdit::SetFontColor(TColor c) {
  fontColor_ = c;
  QPalette p = Line()->palette();
  p.setColor(QPalette::Text, QColor(ColorCss(c)));
  Line()->setPalette(p);
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TControl(owner, qm::ui::NewWidget<QCheckBox>()) {
  Widget()->resize(97, 17);
  // clicked is emitted for the user's clicks only, not for setChecked.
  QObject::connect(Box(), &QCheckBox::clicked, Box(), [this] { qm::ui::Fire(OnClick, this); });
}
QCheckBox* TCheckBox::Box() const { return static_cast<QCheckBox*>(Widget()); }
AnsiString TCheckBox::Caption() const { return FromQ(Box()->text()); }
void TCheckBox::SetCaption(const AnsiString& c) { Box()->setText(ToQ(c)); }
bool TCheckBox::Checked() const { return Box()->isChecked(); }
void TCheckBox::SetChecked(bool v) {
  if (Checked() == v) return;
  Box()->setChecked(v);
  // setChecked emits no clicked signal, so the handler is called here, after the box already shows
  // its new state.
  if (OnClick) OnClick(this);
}

// ---- TRadioButton

TRadioButton::TRadioButton(TComponent* owner) : TControl(owner, qm::ui::NewWidget<QRadioButton>()) {
  Widget()->resize(113, 17);
  QObject::connect(Box(), &QRadioButton::clicked, Box(), [this] { qm::ui::Fire(OnClick, this); });
}
QRadioButton* TRadioButton::Box() const { return static_cast<QRadioButton*>(Widget()); }
AnsiString TRadioButton::Caption() const { return FromQ(Box()->text()); }
void TRadioButton::SetCaption(const AnsiString& c) { Box()->setText(ToQ(c)); }
bool TRadioButton::Checked() const { return Box()->isChecked(); }
void TRadioButton::SetChecked(bool v) {
  if (Checked() == v) return;
  Box()->setChecked(v);
  // Qt unchecks the sibling buttons by itself, without going through their SetChecked, so their
  // OnClick does not run.
  if (v && OnClick) OnClick(this);
}

// ---- TComboBox

int TComboBoxItems::Count() const { return owner_->Combo()->count(); }
AnsiString TComboBoxItems::operator[](int i) const {
  if (i < 0 || i >= Count()) throw EStringListError("List index out of bounds (" + IntToStr(i) + ")");
  return FromQ(owner_->Combo()->itemText(i));
}
int TComboBoxItems::Add(const AnsiString& s) {
  // Blocks the combo's own signals, such as currentIndexChanged, for anything connected through
  // Combo(). Qt makes the first item added to an empty box current, so ItemIndex() can go from -1
  // to 0 here.
  QSignalBlocker block(owner_->Combo());
  owner_->Combo()->addItem(ToQ(s));
  return Count() - 1;
}
void TComboBoxItems::Delete(int i) {
  if (i < 0 || i >= Count()) throw EStringListError("List index out of bounds (" + IntToStr(i) + ")");
  QSignalBlocker block(owner_->Combo());
  owner_->Combo()->removeItem(i);
}
void TComboBoxItems::Clear() {
  QSignalBlocker block(owner_->Combo());
  owner_->Combo()->clear();
}
// Ignores case and returns the first match, unlike the list box's IndexOf, which compares exactly.
int TComboBoxItems::IndexOf(const AnsiString& s) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText((*this)[i], s)) return i;
  return -1;
}

TComboBox::TComboBox(TComponent* owner) : TControl(owner, qm::ui::NewWidget<QComboBox>()) {
  Widget()->resize(145, 21);
  // activated is emitted for the user's choices only.
  QObject::connect(Combo(), &QComboBox::activated, Combo(), [this] { qm::ui::Fire(OnChange, this); });
}
QComboBox* TComboBox::Combo() const { return static_cast<QComboBox*>(Widget()); }
int TComboBox::ItemIndex() const { return Combo()->currentIndex(); }
void TComboBox::SetItemIndex(int i) {
  QSignalBlocker block(Combo());
  // With 3 items, 0 to 2 select; 3 or -2 clears the choice just as -1 does.
  Combo()->setCurrentIndex(i < -1 || i >= Combo()->count() ? -1 : i);
}
AnsiString TComboBox::Text() const { return FromQ(Combo()->currentText()); }
// An editable box takes any text and keeps its current index. Otherwise the text must match an
// item exactly, case included; findText gives -1 when none does, which clears the choice.
void TComboBox::SetText(const AnsiString& t) {
  QSignalBlocker block(Combo());
  int i = Combo()->findText(ToQ(t));
  if (Combo()->isEditable()) Combo()->setEditText(ToQ(t));
  else Combo()->setCurrentIndex(i);
}
void TComboBox::SetStyle(TComboBoxStyle s) {
  Combo()->setEditable(s == csDropDown);
  QLineEdit* line = Combo()->lineEdit();
  // Qt creates the line edit when the box becomes editable and deletes it when it stops being so.
  // The property marks a line already connected, so repeating csDropDown does not run OnChange
  // twice per keystroke, while a newly created line gets its own connection.
  if (!line || line->property("qmChangeHooked").toBool()) return;
  line->setProperty("qmChangeHooked", true);
  QObject::connect(line, &QLineEdit::textEdited, line, [this] { qm::ui::Fire(OnChange, this); });
}

// ---- TMemo

void TMemo::SetScrollBars(TScrollStyle s) {
  SetScrollBarShow(s, sbAlways);
  // The enum values work as bits, horizontal 1 and vertical 2. For ssVertical, 3 & ~2 leaves 1, so
  // the horizontal bar is hidden; for ssBoth nothing is left and this call changes nothing.
  SetScrollBarShow(static_cast<TScrollStyle>(ssBoth & ~s), sbNever);
}

void TMemo::SetScrollBarShow(TScrollStyle bars, TScrollBarShow show) {
  const Qt::ScrollBarPolicy policy = show == sbAlways   ? Qt::ScrollBarAlwaysOn
                                     : show == sbNever ? Qt::ScrollBarAlwaysOff
                                                       : Qt::ScrollBarAsNeeded;
  if (bars == ssVertical || bars == ssBoth) Edit()->setVerticalScrollBarPolicy(policy);
  if (bars == ssHorizontal || bars == ssBoth) Edit()->setHorizontalScrollBarPolicy(policy);
}

void TMemo::SetWordWrap(bool wrap) {
  Edit()->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

TMemo::TMemo(TComponent* owner) : TControl(owner, qm::ui::NewWidget<QPlainTextEdit>()) {
  Widget()->resize(185, 89);
  QObject::connect(Edit(), &QPlainTextEdit::textChanged, Edit(), [this] { qm::ui::Fire(OnChange, this); });
}
QPlainTextEdit* TMemo::Edit() const { return static_cast<QPlainTextEdit*>(Widget()); }
AnsiString TMemo::Text() const { return FromQ(Edit()->toPlainText()); }
void TMemo::SetText(const AnsiString& t) {
  // setPlainText emits textChanged even for equal text and resets cursor and undo history, hence
  // the comparison first.
  if (Text() != t) Edit()->setPlainText(ToQ(t));
}
bool TMemo::ReadOnly() const { return Edit()->isReadOnly(); }
void TMemo::SetReadOnly(bool v) { Edit()->setReadOnly(v); }
void TMemo::SetAlignRight(bool right) {
  // Starts from the present option so that its other settings, such as the wrap mode, survive the
  // change of alignment.
  QTextOption o = Edit()->document()->defaultTextOption();
  o.setAlignment(right ? Qt::AlignRight : Qt::AlignLeft);
  Edit()->document()->setDefaultTextOption(o);
}

// ---- TListBox

int TListBoxItems::Count() const { return owner_->List()->count(); }
AnsiString TListBoxItems::operator[](int i) const {
  // Has to come before item(i), which returns null for a row outside the list.
  if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + IntToStr(i) + ")");
  return FromQ(owner_->List()->item(i)->text());
}
int TListBoxItems::Add(const AnsiString& s) {
  owner_->List()->addItem(ToQ(s));
  return Count() - 1;
}
void TListBoxItems::Clear() { owner_->List()->clear(); }
int TListBoxItems::IndexOf(const AnsiString& s) const {
  for (int i = 0; i < Count(); ++i)
    if ((*this)[i] == s) return i;
  return -1;
}

TListBox::TListBox(TComponent* owner) : TControl(owner, qm::ui::NewWidget<QListWidget>()) {
  Widget()->resize(121, 97);
  QObject::connect(List(), &QListWidget::itemClicked, List(), [this] { qm::ui::Fire(OnClick, this); });
  QObject::connect(List(), &QListWidget::itemDoubleClicked, List(), [this] { qm::ui::Fire(OnDblClick, this); });
  new EventHook(List(), QEvent::KeyPress, [this](QEvent* ev) {
    if (!OnKeyDown) return;
    auto* k = static_cast<QKeyEvent*>(ev);
    unsigned short key = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter ? 13
                         : k->key() == Qt::Key_Escape                          ? 27
                                                                               : static_cast<unsigned short>(k->key() & 0xFFFF);
    // The shift state is passed as 0 whatever modifiers are held, unlike in TEdit.
    qm::ui::Dispatch(this, [&] { OnKeyDown(this, key, 0); });
  });
}
QListWidget* TListBox::List() const { return static_cast<QListWidget*>(Widget()); }
int TListBox::ItemIndex() const { return List()->currentRow(); }
// An index outside the list clears the choice. OnClick does not run, since itemClicked comes from
// the mouse and not from setCurrentRow.
void TListBox::SetItemIndex(int i) { List()->setCurrentRow(i < 0 || i >= Items.Count() ? -1 : i); }
void TListBox::SetItemHeight(int h) {
  itemHeight_ = h;
  // Replaces the list's whole style sheet, so further rules for this widget belong in the same
  // string.
  List()->setStyleSheet(QString("QListWidget::item { height: %1px; }").arg(h));
}
void TListBox::SetFontName(const AnsiString& face) {
  // Changes the family on a copy of the current font, so size and weight stay.
  QFont f = List()->font();
  f.setFamily(ToQ(face));
  List()->setFont(f);
}

// ---- TStatusBar

TStatusBar::TStatusBar(TComponent* owner) : TControl(owner, qm::ui::NewWidget<QStatusBar>()) {}
void TStatusBar::SetSimpleText(const AnsiString& t) {
  // Kept apart from the widget because a QStatusBar message is temporary and may be cleared by Qt;
  // SimpleText() still returns the last text set, which WindowsWaitForStatement relies on to
  // restore it.
  text_ = t;
  static_cast<QStatusBar*>(Widget())->showMessage(ToQ(t));
}
