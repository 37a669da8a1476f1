/*
 * Ties an editor model to a Qt scroll area: Qt events become model calls, and the model's state
 * becomes scroll bar positions and painted pixels. RefreshScreen builds a plan of paint
 * operations, compares it line by line with the one on screen and updates what differs; paintEvent
 * then draws the stored plan, so plan_, planTopLine_ and caretShown_ must stay in step with the
 * viewport. SyncScrollBars raises syncing_ so that moving the bars does not come back as a scroll
 * request. Characters lost in reading the clipboard or in committed input-method text are counted
 * in lostCharacters_ and reported by AfterModelCall.
 */
#include "editor/VekEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <map>

#include "editor/VekErrors.h"
#include "editor/VekFontChooser.h"
#include "editor/VekPainter.h"
#include "editor/VekRenderer.h"

namespace {

TColor FromQColor(const QColor& c) {
  // Red takes the lowest byte, then green, then blue: red 255, green 128, blue 0 gives 0x0080FF.
  return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) | (static_cast<TColor>(c.blue()) << 16);
}

// System colours from the desktop palette where Qt has a role for them.
void InstallPaletteColors() {
  // The flag is shared by all editors, so the resolver is installed once. It reads the palette on
  // each call, so a later palette change is picked up without installing again.
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetSystemColorResolver([](int index) -> TColor {
    const QPalette pal = QApplication::palette();
    switch (index) {
      case 5: return FromQColor(pal.color(QPalette::Base));
      case 8: return FromQColor(pal.color(QPalette::Text));
      case 13: return FromQColor(pal.color(QPalette::Highlight));
      case 14: return FromQColor(pal.color(QPalette::HighlightedText));
      case 15: return FromQColor(pal.color(QPalette::Button));
      default: return ClassicSystemColor(index);
    }
  });
}

// Returns its argument unchanged, so that the call fits into the constructor's initializer list
// and the colours are in place before model_ is constructed.
const IVekTextMetrics& InstallAndPass(const IVekTextMetrics& m) {
  InstallPaletteColors();
  return m;
}

// The desktop clipboard proper (never the X primary selection).
class TVekQtClipboard : public IVekClipboard {
 public:
  // lost is a borrowed counter that has to outlive this object; GetText hands it to the
  // conversion, which adds to it.
  explicit TVekQtClipboard(size_t* lost) : lost_(lost) {}
  bool HasText() const override {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return d && d->hasText();
  }
  AnsiString GetText() const override {
    const QString t = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    // The view points into t's own buffer, so t has to live until the conversion has returned.
    return ClipboardTextToCp932(std::u16string_view(reinterpret_cast<const char16_t*>(t.utf16()),
                                                    static_cast<size_t>(t.size())),
                                lost_);
  }
  bool SetText(const AnsiString& cp932) override {
    const std::u16string u = Cp932ToClipboardText(cp932);
    QGuiApplication::clipboard()->setText(QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size())),
                                          QClipboard::Clipboard);
    return true;
  }

 private:
  size_t* lost_;
};

// One handler for the whole process, not one per editor. It is empty until SetLostCharactersBox
// fills it, and AfterModelCall beeps in that case.
std::function<void(size_t)>& LostCharactersBox() {
  static std::function<void(size_t)> box;
  return box;
}

TVekMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return TVekMouseButton::Right;
    case Qt::MiddleButton: return TVekMouseButton::Middle;
    default: return TVekMouseButton::Left;
  }
}

unsigned ShiftBits(Qt::KeyboardModifiers m) {
  unsigned s = 0;
  if (m & Qt::ShiftModifier) s |= vek::ssShift;
  if (m & Qt::AltModifier) s |= vek::ssAlt;
  if (m & Qt::ControlModifier) s |= vek::ssCtrl;
  return s;
}

}  // namespace

// Letters, digits and function keys are consecutive in Qt, so an offset is enough: Key_C gives 'A'
// + 2 = 'C', Key_F5 gives vkF1 + 4. A key with no counterpart gives 0, and keyPressEvent still
// passes that 0 on.
unsigned short VekKeyFromQt(int k) {
  using namespace vek;
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<unsigned short>('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<unsigned short>('0' + (k - Qt::Key_0));
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<unsigned short>(vkF1 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Backspace: return vkBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vkReturn;
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_Space: return vkSpace;
    case Qt::Key_PageUp: return vkPrior;
    case Qt::Key_PageDown: return vkNext;
    case Qt::Key_End: return vkEnd;
    case Qt::Key_Home: return vkHome;
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    case Qt::Key_Insert: return vkInsert;
    case Qt::Key_Delete: return vkDelete;
    case Qt::Key_Shift: return vkShift;
    case Qt::Key_Control: return vkControl;
    case Qt::Key_Alt: return vkMenu;
    case Qt::Key_Henkan: return vkConvert;
    // Qt names a key by the symbol it yields, so the shifted symbol has to lead to the same code
    // as the plain one.
    case Qt::Key_Comma:
    case Qt::Key_Less: return vkOemComma;
    case Qt::Key_Period:
    case Qt::Key_Greater: return vkOemPeriod;
    default: return 0;
  }
}

// metrics_ is built from viewFont_, and model_ from metrics_. Members are constructed in the order
// the class declares them, so that order must stay font, metrics, model.
TVekEdit::TVekEdit(QWidget* parent)
    : QAbstractScrollArea(parent),
      viewFont_(ChooseViewFont(TVekFont{})),
      metrics_(viewFont_),
      model_(InstallAndPass(metrics_)) {
  model_.SetEvents(this, this);
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  model_.SystemVScrollWidth = bar;
  model_.SystemHScrollHeight = bar;
  // The width is 0 without a bar, because SyncSize subtracts it from the widget's width.
  model_.VScrollBarWidth = model_.VertScrollBar() ? bar : 0;
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  // Qt no longer erases the background before paintEvent, so the paint plan itself has to cover
  // every pixel of the region being updated.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  ApplyFrame();
  // The vertical bar stays visible even when the text fits.
  setVerticalScrollBarPolicy(model_.VertScrollBar() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(model_.HorzScrollBar() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  resize(185, 89);
  // The initializer list could only choose a font from a default TVekFont. Now that the model
  // exists, its own font takes over, before the view is created and sized.
  ApplyFont();
  model_.CreateView();
  model_.ResizeView(viewport()->width(), viewport()->height());
  SyncScrollBars();
  model_.SetHost(this);
  clipboard_ = std::make_unique<TVekQtClipboard>(&lostCharacters_);
  model_.SetClipboard(clipboard_.get());
  setAttribute(Qt::WA_InputMethodEnabled);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { OnScrollAction(true, a); });
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { OnScrollAction(false, a); });
  // The timer runs for the editor's whole life, 25 times a second; EdgeTick returns at once while
  // no edge scrolling is under way.
  edgeTimer_ = new QTimer(this);
  edgeTimer_->setTimerType(Qt::PreciseTimer);
  edgeTimer_->setInterval(40);
  connect(edgeTimer_, &QTimer::timeout, this, [this] { EdgeTick(); });
  edgeTimer_->start();
}

void TVekEdit::SetErrorBox(std::function<void(const AnsiString& codeText)> show) {
  SetVekErrorReporter(std::move(show));
}

void TVekEdit::SetLostCharactersBox(std::function<void(size_t count)> show) { LostCharactersBox() = std::move(show); }

// The model was given plain pointers to this widget and to clipboard_. Both are withdrawn while
// all members still exist, so that member destruction cannot reach them through the model.
TVekEdit::~TVekEdit() {
  model_.SetHost(nullptr);
  model_.SetClipboard(nullptr);
}

// The same font goes to metrics_ and to viewFont_, with which paintEvent draws, so measured and
// drawn widths agree. Call it again whenever the model's font changes.
void TVekEdit::ApplyFont() {
  viewFont_ = ChooseViewFont(model_.Font());
  metrics_.SetFont(viewFont_);
}

void TVekEdit::ApplyFrame() {
  if (model_.BorderStyle() == TBorderStyle::bsSingle)
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  else
    setFrameStyle(QFrame::NoFrame);
}

// A hidden widget hears of its size only when shown; the model is told at once.
void TVekEdit::SyncSize() {
  QSize vs = viewport()->size();
  if (!isVisible()) {
    // The viewport is laid out only when shown: derive its size from the widget's.
    const QRect cr = contentsRect();
    // A contents rectangle of 185 by 89 with a 17-pixel vertical bar and no horizontal one gives
    // 168 by 89. The lower limit of 0 covers a widget smaller than its bars.
    vs = QSize(std::max(0, cr.width() - model_.VScrollBarWidth), std::max(0, cr.height() - model_.HScrollBarHeight));
  }
  // An unchanged size is not passed on, so callers can use SyncSize freely before each model call.
  if (vs.width() != model_.ClientWidth() || vs.height() != model_.ClientHeight())
    model_.ResizeView(vs.width(), vs.height());
}

void TVekEdit::SetText(const AnsiString& text) {
  // The size comes first, so that the model receives the text with its current view size even if
  // the widget has not been shown yet.
  SyncSize();
  model_.SetText(text);
  RaiseResetEvents();
  SyncScrollBars();
  RepaintAll();
}

void TVekEdit::Clear() {
  SyncSize();
  model_.Clear();
  RaiseResetEvents();
  SyncScrollBars();
  RepaintAll();
}

// Reports false for both states without comparing them with earlier ones, so a handler may hear
// the same value twice.
void TVekEdit::RaiseResetEvents() {
  if (OnChangeModify) OnChangeModify(this, false);
  if (OnChangeRedoMode) OnChangeRedoMode(this, false);
}

void TVekEdit::UpdateView() {
  SyncSize();
  model_.UpdateView();
  SyncScrollBars();
  RepaintAll();
}

// Rebuilds the view while keeping the caret. Frame and bar policies are set before ResizeView
// because they change the viewport size it reads, and the font before CreateView.
void TVekEdit::RecreateView() {
  model_.SelActive = model_.SelectAllActive = false;
  ApplyFrame();
  setVerticalScrollBarPolicy(model_.VertScrollBar() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(model_.HorzScrollBar() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  ApplyFont();
  model_.CreateView();
  model_.ResizeView(viewport()->width(), viewport()->height());
  // The selection ends and the previous caret position collapse onto the caret, so nothing refers
  // to a place in the old view.
  model_.SelAnchorCol = model_.SelEndCol = model_.PrevCaretCol = model_.CaretCol;
  model_.SelAnchorLine = model_.SelEndLine = model_.PrevCaretLine = model_.CaretLine;
  model_.UpdateView();
  SyncScrollBars();
  RepaintAll();
}

void TVekEdit::SetLineSpace(int v) {
  model_.SetLineSpace(v);
  model_.UpdateView();
  SyncScrollBars();
}

void TVekEdit::SetColor(TColor c) {
  model_.SetColor(c);
  RepaintAll();
}

void TVekEdit::SetBorderStyle(TBorderStyle v) {
  // False from the model means the style is the one already set, and the costly rebuild is
  // skipped.
  if (!model_.SetBorderStyle(v)) return;
  RecreateView();
}

void TVekEdit::SetHorzScrollBar(bool v) {
  if (!model_.SetHorzScrollBar(v)) return;
  setHorizontalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  SyncScrollBars();
}

void TVekEdit::SetVertScrollBar(bool v) {
  if (!model_.SetVertScrollBar(v)) return;
  setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  SyncScrollBars();
}

void TVekEdit::SyncScrollBars() {
  // setRange and setValue can move a bar and so call scrollContentsBy. While the flag is up that
  // method returns at once, instead of sending the model's own position back to it as a thumb
  // drag.
  syncing_ = true;
  QScrollBar* v = verticalScrollBar();
  v->setRange(0, model_.VScrollMax);
  // The bar counts in units of VScrollUnit lines. 30 visible lines with a unit of 1 make a page of
  // 30; with a unit of 50 the division gives 0, which is raised to 1 so that paging still moves.
  v->setPageStep(std::max(1, model_.VisibleLines / model_.VScrollUnit));
  v->setSingleStep(1);
  v->setValue(model_.VScrollPos);
  v->setEnabled(model_.VScrollEnabled);
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, model_.HScrollMax);
  // A sideways page is a third of the text width: 600 pixels with a unit of 1 give 200.
  h->setPageStep(std::max(1, model_.TextWidth / 3 / model_.HScrollUnit));
  h->setSingleStep(std::max(1, model_.HScrollStep / model_.HScrollUnit));
  h->setValue(model_.HScrollPos);
  h->setEnabled(model_.HScrollEnabled);
  syncing_ = false;
}

void TVekEdit::scrollContentsBy(int, int) {
  if (syncing_) return;
  // A bar moved by code (not by its own actions) scrolls like dragging its thumb.
  const int v = verticalScrollBar()->value(), h = horizontalScrollBar()->value();
  // Both positions were read before this point, since a resync during the first scroll would
  // overwrite the second bar's value with the model's old one.
  Run([&] {
    if (v != model_.VScrollPos) model_.VScroll(SB_THUMBTRACK, v);
    if (h != model_.HScrollPos) model_.HScroll(SB_THUMBTRACK, h);
  });
}

void TVekEdit::OnScrollAction(bool vertical, int action) {
  QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
  // Any action without a case below, including the end of a drag, reaches the model as the end of
  // scrolling.
  int code = SB_ENDSCROLL;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    // Only the vertical bar has codes for jumping to an end. On the horizontal one the jump
    // becomes an end of scrolling, and the bar is put back to the model's position afterwards.
    case QAbstractSlider::SliderToMinimum: code = vertical ? SB_TOP : SB_ENDSCROLL; break;
    case QAbstractSlider::SliderToMaximum: code = vertical ? SB_BOTTOM : SB_ENDSCROLL; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: break;
  }
  // While actionTriggered is being emitted, sliderPosition already holds the requested place but
  // value() still holds the old one.
  const int pos = bar->sliderPosition();
  // The signal carries no modifier keys, so their present state is asked for.
  SetModifiers(QGuiApplication::queryKeyboardModifiers());
  Run([&] {
    if (vertical)
      model_.VScroll(code, pos);
    else
      model_.HScroll(code, pos);
  });
  // The model decides where the bar stands.
  bar->setSliderPosition(vertical ? model_.VScrollPos : model_.HScrollPos);
}

// Brings the widget in line with the model after a call: bars, mouse pointer, pixels, input-method
// position, and last the report of lost characters.
void TVekEdit::AfterModelCall() {
  SyncScrollBars();
  viewport()->setCursor(!model_.DragPending ? Qt::IBeamCursor
                        : model_.DragCursor == 2 ? Qt::DragCopyCursor
                                                 : Qt::DragMoveCursor);
  // The full path also measures the sideways range again and raises OnUserDraw; RefreshScreen
  // alone only compares paint plans.
  if (repaintAll_) {
    repaintAll_ = false;
    RepaintAll();
  } else {
    RefreshScreen();
  }
  updateMicroFocus();
  if (lostCharacters_ > 0) {
    const size_t n = lostCharacters_;
    // Zeroed before the handler runs: a handler that opens a dialog lets events in, and a nested
    // call here would otherwise report the same characters again.
    lostCharacters_ = 0;
    if (LostCharactersBox()) LostCharactersBox()(n);
    else QApplication::beep();
  }
}

void TVekEdit::SetModifiers(Qt::KeyboardModifiers mods) {
  model_.ShiftDown = mods & Qt::ShiftModifier;
  model_.CtrlDown = mods & Qt::ControlModifier;
}

void TVekEdit::Changed() {
  if (OnChange) OnChange(this);
}

void TVekEdit::SelectionChanged() {
  if (OnSelectionChange) OnSelectionChange(this);
}

void TVekEdit::InsertModeChanged(bool insertMode) {
  if (OnChangeInsMode) OnChangeInsMode(this, insertMode);
}

void TVekEdit::ReconvertRequested() {
  if (OnIMEReConvert) OnIMEReConvert(this);
}

void TVekEdit::DragCursorChanged(int) {
  viewport()->setCursor(model_.DragCursor == 2 ? Qt::DragCopyCursor : Qt::DragMoveCursor);
}

AnsiString TVekEdit::GetSelectedText() {
  const VekCol col = model_.CaretCol;
  const VekLine line = model_.CaretLine;
  const bool all = model_.SelectAllActive;
  AnsiString text = model_.GetSelectedText();
  // With everything selected, the caret is put back after the model's call, so that reading the
  // text does not move it.
  if (all) {
    model_.CaretCol = col;
    model_.CaretLine = line;
  }
  return text;
}

bool TVekEdit::SetCaretPosition(int col, int line, int mode) {
  SyncSize();
  bool scrolled = false;
  Run([&] { scrolled = model_.SetCaretPosition(col, line, mode); });
  return scrolled;
}

// Direction 0 means that no edge scrolling is wanted. A timer event brings no modifiers, so they
// are queried for the model.
void TVekEdit::EdgeTick() {
  if (model_.EdgeScrollDir == 0) return;
  SetModifiers(QGuiApplication::queryKeyboardModifiers());
  Run([&] { model_.EdgeTimerTick(); });
}

bool TVekEdit::event(QEvent* e) {
  // Tab and Shift+Tab (Backtab) are typed into the text while WantTabs is on.
  if (e->type() == QEvent::KeyPress && model_.WantTabs()) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      // The base class would use Tab to move the focus to another widget, so the key is handled
      // before it gets there.
      keyPressEvent(k);
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

// One Qt event plays two roles: first the key itself (OnKeyDown, then the model's KeyDown), then
// the character it produces (TypeChar, then OnKeyPress). OnKeyDown comes before the Alt test, so
// it hears Alt combinations too.
void TVekEdit::keyPressEvent(QKeyEvent* e) {
  SetModifiers(e->modifiers());
  // Qt reports Shift+Tab as a key of its own, so Shift is added by hand here and in the model's
  // state.
  const unsigned shift = ShiftBits(e->modifiers()) | (e->key() == Qt::Key_Backtab ? vek::ssShift : 0);
  if (e->key() == Qt::Key_Backtab) model_.ShiftDown = true;
  unsigned short key = VekKeyFromQt(e->key());
  if (OnKeyDown) OnKeyDown(this, key, shift);
  if (shift & vek::ssAlt) {
    // Alt combinations belong to the window (menu access keys).
    e->ignore();
    return;
  }
  Run([&] { model_.KeyDown(key, e->key() == Qt::Key_Henkan); });
  // The character of the key, then OnKeyPress, as the character message would bring it.
  char ch = 0;
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: ch = '\r'; break;
    case Qt::Key_Escape: ch = 27; break;
    case Qt::Key_Backspace: ch = 8; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: ch = '\t'; break;
    default: {
      const QString t = e->text();
      if (t.isEmpty()) break;
      const std::string utf8 = t.toStdString();
      // Ctrl with a letter can yield a control character as text. It is not printable, so it
      // neither beeps nor gets typed as a string.
      const bool printable = std::any_of(t.begin(), t.end(), [](QChar c) { return c.isPrint(); });
      if (!qm::rtl::Cp932CanHold(utf8)) {
        // A character the text cannot hold is refused, never typed as "?".
        if (printable && !model_.ReadOnly() && !model_.CtrlDown) QApplication::beep();
        break;
      }
      const AnsiString b = qm::rtl::Utf8ToCp932(utf8);
      // "a" is one byte and goes on to TypeChar and OnKeyPress below. A double-byte "あ" goes to
      // TypeText instead; ch stays 0, so OnKeyPress is not raised for it.
      if (b.size() == 1) {
        ch = b[0];
      } else if (printable) {
        // Several characters or a double-byte one (compose keys, layout symbols):
        // typed as a committed string would be.
        Run([&] { model_.TypeText(b); });
      }
      break;
    }
  }
  if (ch != 0) {
    // The cast keeps bytes above 0x7F positive: half-width "ｱ" is 0xB1, which a signed char would
    // pass as -79 instead of 177.
    Run([&] { model_.TypeChar(static_cast<unsigned char>(ch)); });
    if (OnKeyPress) OnKeyPress(this, ch);
  }
  e->accept();
}

void TVekEdit::keyReleaseEvent(QKeyEvent* e) {
  // Releases of auto-repeat keep the scroll acceleration going.
  if (e->isAutoRepeat()) return;
  SetModifiers(e->modifiers());
  // Letting go of Ctrl turns a pending copy drag back into a move. The argument is assigned before
  // the call, so DragCursorChanged already reads the new value from the model.
  if (model_.DragPending && e->key() == Qt::Key_Control && model_.DragCursor != 1)
    DragCursorChanged(model_.DragCursor = 1);
  model_.KeyUp();
  unsigned short key = VekKeyFromQt(e->key());
  if (OnKeyUp) OnKeyUp(this, key, ShiftBits(e->modifiers()));
  e->accept();
}

// Handles start, commit and end in that order, since one event can carry several of them. A first
// preedit starts the composition; a later event with a commit string and no preedit inserts the
// text and then ends it.
void TVekEdit::inputMethodEvent(QInputMethodEvent* e) {
  const bool composing = !e->preeditString().isEmpty();
  if (composing && !model_.Composing) {
    model_.ImeStartComposition();
    if (OnIMEChanging) OnIMEChanging(this);
  }
  const QString commit = e->commitString();
  if (!commit.isEmpty()) {
    // Characters that cannot be converted add to lostCharacters_, the counter the clipboard also
    // uses.
    const AnsiString text = qm::rtl::Utf16ToCp932(
        std::u16string_view(reinterpret_cast<const char16_t*>(commit.utf16()), static_cast<size_t>(commit.size())),
        &lostCharacters_);
    Run([&] { model_.ImeCommit(text); });
  }
  // Text still being composed is kept here for paintEvent to draw; it is not put into the model.
  preedit_ = e->preeditString();
  if (!composing && model_.Composing) {
    model_.ImeEndComposition();
    if (OnIMEChanged) OnIMEChanged(this);
  }
  viewport()->update();
  updateMicroFocus();
  e->accept();
}

// The caret in widget coordinates, hence the viewport's offset; CaretRectInView gives it in
// viewport coordinates. A caret scrolled off to the left is placed at x = -5, where its 2 pixels
// stay outside the viewport.
QRect TVekEdit::CaretRect() const {
  const int x = model_.CaretPixelX < 0 ? -5 : model_.CaretPixelX + model_.TextLeft;
  const int y = model_.CaretPixelY + model_.TopMargin();
  const QPoint off = viewport()->geometry().topLeft();
  return QRect(x + off.x(), y + off.y(), 2, model_.CharHeight);
}

QVariant TVekEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: return CaretRect();
    case Qt::ImFont: return viewFont_;
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: return 0;
    // The input method is shown no document text, which fits the cursor position of 0 reported
    // above.
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection: return QString();
    case Qt::ImHints: return static_cast<int>(Qt::ImhMultiLine);
    default: return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void TVekEdit::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  SetModifiers(e->modifiers());
  const TVekMouseButton b = ButtonOf(e->button());
  if (b == TVekMouseButton::Left) setFocus(Qt::MouseFocusReason);
  SyncSize();
  Run([&] { model_.MouseDown(b, p.x(), p.y()); });
  // popup returns without waiting for a choice, so OnMouseDown still follows directly. The model
  // has handled the click by the time the menu opens.
  if (b == TVekMouseButton::Right && popupMenu_) popupMenu_->popup(e->globalPosition().toPoint());
  if (OnMouseDown) OnMouseDown(this, b, ShiftBits(e->modifiers()), p.x(), p.y());
  e->accept();
}

void TVekEdit::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  SetModifiers(e->modifiers());
  if (OnMouseMove) OnMouseMove(this, ShiftBits(e->modifiers()), p.x(), p.y());
  // The handler hears each move that arrives, but the model only those made while a selection is
  // being dragged.
  if (!model_.MouseSelecting) return;
  Run([&] { model_.MouseMove(p.x(), p.y()); });
}

void TVekEdit::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  SetModifiers(e->modifiers());
  const TVekMouseButton b = ButtonOf(e->button());
  // On release the handler comes before the model, the reverse of mousePressEvent, so it still
  // sees the state from before the release.
  if (OnMouseUp) OnMouseUp(this, b, ShiftBits(e->modifiers()), p.x(), p.y());
  Run([&] { model_.MouseUp(b, p.x(), p.y()); });
}

void TVekEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt reports the second press as this event: the double click, then the ignored press.
  if (OnDblclick) OnDblclick(this);
  model_.DblClick();
  const QPoint p = e->position().toPoint();
  Run([&] { model_.MouseDown(ButtonOf(e->button()), p.x(), p.y()); });
  e->accept();
}

void TVekEdit::wheelEvent(QWheelEvent* e) {
  SetModifiers(e->modifiers());
  // angleDelta counts eighths of a degree: one notch of an ordinary wheel is 120 or -120.
  Run([&] { model_.MouseWheel(e->angleDelta().y()); });
  e->accept();
}

void TVekEdit::RepaintLines(VekLine first, VekLine last) {
  const TVekRect r = model_.LinesRect(first, last);
  if (!r.IsEmpty()) viewport()->update(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

void TVekEdit::RepaintAll() {
  repaintAll_ = false;
  // A full repaint measures the lines now in view for the sideways range.
  model_.UpdateHorzRange();
  SyncScrollBars();
  RaiseUserDraw();
  RefreshScreen();
  // OnPaint follows the repaint, never from inside it.
  if (OnPaint && !paintNotifyQueued_) {
    // However many repaints happen before the event loop runs again, one OnPaint is queued for
    // them.
    paintNotifyQueued_ = true;
    QPointer<TVekEdit> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self) return;
      // Lowered before the handler is called, so that a repaint started inside it can queue the
      // next notification.
      self->paintNotifyQueued_ = false;
      if (self->OnPaint) self->OnPaint(self.data());
    });
  }
}

void TVekEdit::RaiseUserDraw() {
  const int lh = model_.LineHeight, w = viewport()->width();
  // The area of the old canvas drawing is marked before it is dropped, and that of the new one
  // further down, so that drawing which has disappeared is erased as well.
  for (const TPaintOp& op : model_.Canvas.Ops()) canvasDirty_ += PaintOpBounds(op, lh, w);
  model_.Canvas.ClearOps();
  if (!OnUserDraw) return;
  const int cw = std::max(1, model_.CharWidth);
  // First and last visible columns, rounded: with ScrollX 80, a character width of 8 and a
  // viewport of 640, the handler gets 10 and 90, unless the wrap column or MaxCols is smaller.
  const int c1 = std::max(1, static_cast<int>(std::lround(static_cast<double>(model_.ScrollX) / cw)));
  const int c2 = std::min(static_cast<int>(std::lround(static_cast<double>(w + model_.ScrollX) / cw)),
                          model_.WordWrap() ? model_.Column() : model_.MaxCols);
  OnUserDraw(this, c1, c2, model_.TextLeft, w);
  model_.Canvas.Prepare(model_.Color(), model_.CREOFcolor());
  for (const TPaintOp& op : model_.Canvas.Ops()) canvasDirty_ += PaintOpBounds(op, lh, w);
}

namespace {

// The operations of one display line: those of the text area, and its number.
struct LineOps {
  // The pointers lead into the operations of the old and the new plan, so neither plan may change
  // while the lines are being compared.
  std::vector<const TPaintOp*> text, number;
};
using PlanLines = std::map<VekLine, std::pair<LineOps, LineOps>>;  // was, now

// The order counts: the same operations in another order can look different where they overlap.
bool SameOps(const std::vector<const TPaintOp*>& a, const std::vector<const TPaintOp*>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(*a[i] == *b[i])) return false;
  return true;
}

// The same drawing dy pixels lower: every y of b is the y of a plus dy.
bool SameOpsMoved(const std::vector<const TPaintOp*>& a, const std::vector<const TPaintOp*>& b, int dy) {
  if (a.size() != b.size()) return false;
  auto moved = [dy](TVekRect r) {
    // An empty rectangle stays as it is, so that an unset one still equals its counterpart.
    if (!r.IsEmpty()) r.Top += dy, r.Bottom += dy;
    return r;
  };
  for (size_t i = 0; i < a.size(); ++i) {
    TPaintOp m = *a[i];
    // The line index is taken from b, because a drawing that moved to another line should still
    // match.
    m.Line = b[i]->Line;
    m.Rect = moved(m.Rect);
    m.Clip = moved(m.Clip);
    if (m.Kind == TPaintOpKind::Text || m.Kind == TPaintOpKind::Line) m.Y += dy;
    if (m.Kind == TPaintOpKind::Line) m.Y2 += dy;
    for (TVekPoint& pt : m.Points) pt.Y += dy;
    if (!(m == *b[i])) return false;
  }
  return true;
}

QRegion Bounds(const std::vector<const TPaintOp*>& ops, int lineHeight, int width) {
  QRegion r;
  for (const TPaintOp* op : ops) r += PaintOpBounds(*op, lineHeight, width);
  return r;
}

}  // namespace

// Gives an empty rectangle when the caret's line is out of view, which makes paintEvent draw no
// caret.
QRect TVekEdit::CaretRectInView() const {
  if (model_.CaretLine < model_.TopLine || model_.CaretLine > model_.LastVisibleLine()) return {};
  const int x = model_.CaretPixelX < 0 ? -5 : model_.CaretPixelX + model_.TextLeft;
  return QRect(x, model_.CaretPixelY + model_.TopMargin(), 2, model_.CharHeight);
}

void TVekEdit::RefreshScreen() {
  TVekPaintPlan next;
  TVekPainter(model_, next).PaintAll();
  const QRect all = viewport()->rect();
  const int lh = model_.LineHeight, w = all.width();
  QRegion dirty;
  if (!planValid_) {
    dirty = all;
  } else {
    PlanLines lines;
    // Old operations go to first and new ones to second. Line numbers are kept apart from text,
    // because after an insertion the text merely moves while the number beside it may change.
    for (const TPaintOp& op : plan_.Ops)
      (op.Role == TPaintRole::LineNumber ? lines[op.Line].first.number : lines[op.Line].first.text).push_back(&op);
    for (const TPaintOp& op : next.Ops)
      (op.Role == TPaintRole::LineNumber ? lines[op.Line].second.number : lines[op.Line].second.text).push_back(&op);
    // Lines that only moved up or down (a line inserted or removed above them, a
    // scroll) are moved on the screen as they are instead of being drawn again.
    auto top = [&](VekLine l, VekLine topLine) { return model_.TopMargin() + (l - topLine) * lh; };
    std::map<int, int> votes;
    std::map<VekLine, int> movedBy;
    const bool sameTop = planTopLine_ == model_.TopLine;
    for (const auto& [l, ops] : lines) {
      // Operations with a negative Line take no part in the search for moved lines; the last loop
      // still compares them in place.
      if (l < 0 || ops.second.text.empty()) continue;
      if (sameTop && SameOps(ops.first.text, ops.second.text)) continue;  // unchanged where it was
      // The line itself matches after a scroll, the one before it after an insertion above, the
      // one after it after a removal.
      for (const VekLine from : {l, l - 1, l + 1}) {
        const auto it = lines.find(from);
        if (it == lines.end() || it->second.first.text.empty()) continue;
        const int dy = top(l, model_.TopLine) - top(from, planTopLine_);
        if (dy != 0 && SameOpsMoved(it->second.first.text, ops.second.text, dy)) {
          movedBy[l] = dy;
          ++votes[dy];
          break;
        }
      }
    }
    // The distance shared by the most lines wins, since the viewport is scrolled once. In a tie
    // the smallest dy stays, because the map is sorted and the test is strict.
    int shift = 0, most = 0;
    for (const auto& [dy, n] : votes)
      if (n > most) shift = dy, most = n;
    QRect moved;
    // Fewer than four lines are not worth a scroll; the same test further down then has them drawn
    // again.
    if (most >= 4) {
      // The rectangle is gathered where the lines stood before, hence the new top minus shift. It
      // starts at TextLeft, so the gutter is not scrolled along.
      for (const auto& [l, dy] : movedBy)
        if (dy == shift) moved |= QRect(model_.TextLeft, top(l, model_.TopLine) - shift, w - model_.TextLeft, lh);
      // Qt moves pixels within the rectangle only: it spans both places.
      viewport()->scroll(0, shift, (moved | moved.translated(0, shift)) & all);
    }
    const QRegion movedTo = QRegion(moved.translated(0, shift));
    for (const auto& [l, ops] : lines) {
      const bool shifted = most >= 4 && movedBy.count(l) && movedBy[l] == shift;
      if (!shifted && !SameOps(ops.first.text, ops.second.text)) {
        // Old and new bounds are both marked, so that pixels the line no longer draws are erased.
        dirty += Bounds(ops.first.text, lh, w);
        dirty += Bounds(ops.second.text, lh, w);
      } else if (shifted) {
        // What the line drew outside the moved pixels (the caret underline in the gutter).
        dirty += Bounds(ops.first.text, lh, w).translated(0, shift) - movedTo;
        dirty += Bounds(ops.first.text, lh, w) - movedTo;
      }
      if (most >= 4 && l >= 0) {
        // Pixels a line drew into a neighbour's band travel with that band.
        const QRect oldBand(0, top(l, planTopLine_), w, lh), newBand(0, top(l, model_.TopLine), w, lh);
        for (const TPaintOp* op : ops.first.text) {
          const QRect b = PaintOpBounds(*op, lh, w);
          // Such pixels were left at the old place and possibly copied by the scroll, so both
          // places are drawn again.
          if (!oldBand.contains(b)) dirty += QRegion(b) + QRegion(b.translated(0, shift));
        }
        for (const TPaintOp* op : ops.second.text) {
          const QRect b = PaintOpBounds(*op, lh, w);
          if (!newBand.contains(b)) dirty += b;
        }
      }
      // Numbers were not scrolled, so they are compared where they stand, whatever happened to the
      // text.
      if (!SameOps(ops.first.number, ops.second.number)) {
        dirty += Bounds(ops.first.number, lh, w);
        dirty += Bounds(ops.second.number, lh, w);
      }
    }
  }
  plan_ = std::move(next);
  planTopLine_ = model_.TopLine;
  planValid_ = true;
  const QRect caret = CaretRectInView();
  // The caret is drawn by paintEvent and is not part of the plan, so its old and new places are
  // marked separately.
  if (caret != caretShown_) {
    dirty += caretShown_;
    dirty += caret;
    caretShown_ = caret;
  }
  dirty += canvasDirty_;
  canvasDirty_ = QRegion();
  // update only schedules the painting; paintEvent runs later and draws from plan_.
  if (!dirty.isEmpty()) viewport()->update(dirty & all);
}

void TVekEdit::paintEvent(QPaintEvent* e) {
  // A repaint of everything (shown, exposed, resized) paints the model as it is now;
  // one that RefreshScreen asked for paints the plan it compared.
  const QRect all = viewport()->rect();
  if (!planValid_ || e->rect().contains(all)) {
    plan_.Ops.clear();
    TVekPainter(model_, plan_).PaintAll();
    planTopLine_ = model_.TopLine;
    planValid_ = true;
    caretShown_ = CaretRectInView();
  }
  QPainter p(viewport());
  const QRegion region = e->region();
  RenderPaintOps(p, plan_.Ops, viewFont_, metrics_.Ascent(), &region, model_.LineHeight, all.width());
  // Drawn after the lines, so the user's canvas lies on top of them.
  RenderPaintOps(p, model_.Canvas.Ops(), viewFont_, metrics_.Ascent());
  // This uses the rectangle RefreshScreen recorded, since that is the one it will mark for erasing
  // when the caret moves.
  if (hasFocus() && !caretShown_.isEmpty()) p.fillRect(caretShown_, VekToQColor(model_.Font().Color));
  if (!preedit_.isEmpty()) {
    // The text being composed stands at the caret, over the lines, underlined.
    const int x = std::max(model_.TextLeft, model_.CaretPixelX + model_.TextLeft);
    const int y = model_.CaretPixelY + model_.TopMargin();
    QFont f = viewFont_;
    f.setUnderline(true);
    const QFontMetrics fm(f);
    const QRect box(x, y, fm.horizontalAdvance(preedit_) + 2, model_.CharHeight);
    p.fillRect(box, VekToQColor(model_.Color()));
    p.setFont(f);
    p.setPen(VekToQColor(model_.Font().Color));
    // drawText takes the baseline, not the top, hence the added ascent.
    p.drawText(x, y + metrics_.Ascent(), preedit_);
  }
}

void TVekEdit::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  model_.ResizeView(viewport()->width(), viewport()->height());
  // The caret is placed anew because its pixel position may have changed with the view size.
  model_.PlaceCaret();
  SyncScrollBars();
  RepaintAll();
}

void TVekEdit::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  // The caret shows only with focus, so gaining focus needs a repaint, and so does losing it.
  viewport()->update();
}

void TVekEdit::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  viewport()->update();
}
