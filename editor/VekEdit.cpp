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
#include <QStyleOptionSlider>
#include <QTimer>
#include <algorithm>
#include <map>
#include <optional>

#include "editor/VekErrors.h"
#include "editor/VekFontChooser.h"
#include "editor/VekPainter.h"
#include "editor/VekRenderer.h"

namespace {

TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) | (static_cast<TColor>(c.blue()) << 16);
}

// System colours from the desktop palette where Qt has a role for them.
void InstallPaletteColors() {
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

const IVekTextMetrics& InstallAndPass(const IVekTextMetrics& m) {
  InstallPaletteColors();
  return m;
}

// The desktop clipboard proper (never the X primary selection).
class TVekQtClipboard : public IVekClipboard {
 public:
  explicit TVekQtClipboard(size_t* lost) : lost_(lost) {}
  bool HasText() const override {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return d && d->hasText();
  }
  AnsiString GetText() const override {
    const QString t = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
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

// A scroll bar that is drawn again only when it would look different: a text of
// many lines changes the range by a line or two at a time, which moves no pixel.
class TVekScrollBar : public QScrollBar {
 public:
  explicit TVekScrollBar(Qt::Orientation o) : QScrollBar(o) {}

 protected:
  void sliderChange(SliderChange change) override {
    if (change != SliderOrientationChange && shown_ && Look() == *shown_) return;
    QScrollBar::sliderChange(change);
  }
  void paintEvent(QPaintEvent* e) override {
    QScrollBar::paintEvent(e);
    shown_ = Look();
  }

 private:
  struct TLook {
    QRect Slider, Rect;
    QStyle::State State;
    QStyle::SubControls Active;
    bool AtMin = false, AtMax = false;
    bool operator==(const TLook& o) const {
      return Slider == o.Slider && Rect == o.Rect && State == o.State && Active == o.Active && AtMin == o.AtMin &&
             AtMax == o.AtMax;
    }
  };
  TLook Look() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
            opt.rect,
            opt.state,
            opt.activeSubControls,
            opt.sliderValue == opt.minimum,
            opt.sliderValue == opt.maximum};
  }
  std::optional<TLook> shown_;
};

}  // namespace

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
    case Qt::Key_Comma:
    case Qt::Key_Less: return vkOemComma;
    case Qt::Key_Period:
    case Qt::Key_Greater: return vkOemPeriod;
    default: return 0;
  }
}

TVekEdit::TVekEdit(QWidget* parent)
    : QAbstractScrollArea(parent),
      viewFont_(ChooseViewFont(TVekFont{})),
      metrics_(viewFont_),
      model_(InstallAndPass(metrics_)) {
  model_.SetEvents(this, this);
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  model_.SystemVScrollWidth = bar;
  model_.SystemHScrollHeight = bar;
  model_.VScrollBarWidth = model_.VertScrollBar() ? bar : 0;
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  ApplyFrame();
  // The vertical bar stays visible even when the text fits.
  setVerticalScrollBarPolicy(model_.VertScrollBar() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(model_.HorzScrollBar() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBar(new TVekScrollBar(Qt::Vertical));
  setHorizontalScrollBar(new TVekScrollBar(Qt::Horizontal));
  resize(185, 89);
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

TVekEdit::~TVekEdit() {
  model_.SetHost(nullptr);
  model_.SetClipboard(nullptr);
}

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
    vs = QSize(std::max(0, cr.width() - model_.VScrollBarWidth), std::max(0, cr.height() - model_.HScrollBarHeight));
  }
  if (vs.width() != model_.ClientWidth() || vs.height() != model_.ClientHeight())
    model_.ResizeView(vs.width(), vs.height());
}

void TVekEdit::SetText(const AnsiString& text) {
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

void TVekEdit::RecreateView() {
  model_.SelActive = model_.SelectAllActive = false;
  ApplyFrame();
  setVerticalScrollBarPolicy(model_.VertScrollBar() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(model_.HorzScrollBar() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  ApplyFont();
  model_.CreateView();
  model_.ResizeView(viewport()->width(), viewport()->height());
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
  syncing_ = true;
  QScrollBar* v = verticalScrollBar();
  v->setRange(0, model_.VScrollMax);
  v->setPageStep(std::max(1, model_.VisibleLines / model_.VScrollUnit));
  v->setSingleStep(1);
  v->setValue(model_.VScrollPos);
  v->setEnabled(model_.VScrollEnabled);
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, model_.HScrollMax);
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
  Run([&] {
    if (v != model_.VScrollPos) model_.VScroll(SB_THUMBTRACK, v);
    if (h != model_.HScrollPos) model_.HScroll(SB_THUMBTRACK, h);
  });
}

void TVekEdit::OnScrollAction(bool vertical, int action) {
  QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
  int code = SB_ENDSCROLL;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderToMinimum: code = vertical ? SB_TOP : SB_ENDSCROLL; break;
    case QAbstractSlider::SliderToMaximum: code = vertical ? SB_BOTTOM : SB_ENDSCROLL; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: break;
  }
  const int pos = bar->sliderPosition();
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

void TVekEdit::AfterModelCall() {
  SyncScrollBars();
  viewport()->setCursor(!model_.DragPending ? Qt::IBeamCursor
                        : model_.DragCursor == 2 ? Qt::DragCopyCursor
                                                 : Qt::DragMoveCursor);
  if (repaintAll_) {
    repaintAll_ = false;
    RepaintAll();
  } else {
    RefreshScreen();
  }
  updateMicroFocus();
  if (lostCharacters_ > 0) {
    const size_t n = lostCharacters_;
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
      keyPressEvent(k);
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

void TVekEdit::keyPressEvent(QKeyEvent* e) {
  SetModifiers(e->modifiers());
  const unsigned shift = ShiftBits(e->modifiers()) | (e->key() == Qt::Key_Backtab ? vek::ssShift : 0);
  if (e->key() == Qt::Key_Backtab) model_.ShiftDown = true;
  unsigned short key = VekKeyFromQt(e->key());
  if (OnKeyDown) OnKeyDown(this, key, shift);
  if (shift & vek::ssAlt) {
    // Alt combinations belong to the window (menu access keys).
    e->ignore();
    return;
  }
  // The key, then its character, as the key and character messages would bring
  // them; the screen is brought up to date once, before OnKeyPress.
  model_.KeyDown(key, e->key() == Qt::Key_Henkan);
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
      const bool printable = std::any_of(t.begin(), t.end(), [](QChar c) { return c.isPrint(); });
      if (!qm::rtl::Cp932CanHold(utf8)) {
        // A character the text cannot hold is refused, never typed as "?".
        if (printable && !model_.ReadOnly() && !model_.CtrlDown) QApplication::beep();
        break;
      }
      const AnsiString b = qm::rtl::Utf8ToCp932(utf8);
      if (b.size() == 1) {
        ch = b[0];
      } else if (printable) {
        // Several characters or a double-byte one (compose keys, layout symbols):
        // typed as a committed string would be.
        model_.TypeText(b);
      }
      break;
    }
  }
  if (ch != 0) model_.TypeChar(static_cast<unsigned char>(ch));
  AfterModelCall();
  if (ch != 0 && OnKeyPress) OnKeyPress(this, ch);
  e->accept();
}

void TVekEdit::keyReleaseEvent(QKeyEvent* e) {
  // Releases of auto-repeat keep the scroll acceleration going.
  if (e->isAutoRepeat()) return;
  SetModifiers(e->modifiers());
  if (model_.DragPending && e->key() == Qt::Key_Control && model_.DragCursor != 1)
    DragCursorChanged(model_.DragCursor = 1);
  model_.KeyUp();
  unsigned short key = VekKeyFromQt(e->key());
  if (OnKeyUp) OnKeyUp(this, key, ShiftBits(e->modifiers()));
  e->accept();
}

void TVekEdit::inputMethodEvent(QInputMethodEvent* e) {
  const bool composing = !e->preeditString().isEmpty();
  if (composing && !model_.Composing) {
    model_.ImeStartComposition();
    if (OnIMEChanging) OnIMEChanging(this);
  }
  const QString commit = e->commitString();
  if (!commit.isEmpty()) {
    const AnsiString text = qm::rtl::Utf16ToCp932(
        std::u16string_view(reinterpret_cast<const char16_t*>(commit.utf16()), static_cast<size_t>(commit.size())),
        &lostCharacters_);
    Run([&] { model_.ImeCommit(text); });
  }
  preedit_ = e->preeditString();
  if (!composing && model_.Composing) {
    model_.ImeEndComposition();
    if (OnIMEChanged) OnIMEChanged(this);
  }
  viewport()->update();
  updateMicroFocus();
  e->accept();
}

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
  if (b == TVekMouseButton::Right && popupMenu_) popupMenu_->popup(e->globalPosition().toPoint());
  if (OnMouseDown) OnMouseDown(this, b, ShiftBits(e->modifiers()), p.x(), p.y());
  e->accept();
}

void TVekEdit::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  SetModifiers(e->modifiers());
  if (OnMouseMove) OnMouseMove(this, ShiftBits(e->modifiers()), p.x(), p.y());
  if (!model_.MouseSelecting) return;
  Run([&] { model_.MouseMove(p.x(), p.y()); });
}

void TVekEdit::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  SetModifiers(e->modifiers());
  const TVekMouseButton b = ButtonOf(e->button());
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
    paintNotifyQueued_ = true;
    QPointer<TVekEdit> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self) return;
      self->paintNotifyQueued_ = false;
      if (self->OnPaint) self->OnPaint(self.data());
    });
  }
}

void TVekEdit::RaiseUserDraw() {
  const int lh = model_.LineHeight, w = viewport()->width();
  for (const TPaintOp& op : model_.Canvas.Ops()) canvasDirty_ += PaintOpBounds(op, lh, w);
  model_.Canvas.ClearOps();
  if (!OnUserDraw) return;
  const int cw = std::max(1, model_.CharWidth);
  const int c1 = std::max(1, static_cast<int>(std::lround(static_cast<double>(model_.ScrollX) / cw)));
  const int c2 = std::min(static_cast<int>(std::lround(static_cast<double>(w + model_.ScrollX) / cw)),
                          model_.WordWrap() ? model_.Column() : model_.MaxCols);
  OnUserDraw(this, c1, c2, model_.TextLeft, w);
  model_.Canvas.Prepare(model_.Color(), model_.CREOFcolor());
  for (const TPaintOp& op : model_.Canvas.Ops()) canvasDirty_ += PaintOpBounds(op, lh, w);
}

namespace {

// Operations of one plan, as pointers into it.
struct OpsSpan {
  const TPaintOp* const* First = nullptr;
  size_t Count = 0;
  bool empty() const { return Count == 0; }
  const TPaintOp& operator[](size_t i) const { return *First[i]; }
};
// The operations of one display line: those of the text area, and its number.
struct LineOps {
  OpsSpan text, number;
};
struct PlanLine {
  VekLine Line = 0;
  LineOps was, now;
  bool Moved = false;  // by Dy pixels, from where it or a neighbour was
  int Dy = 0;
};

// A plan's operations by display line, the text area's before the number's, each in
// painting order.
void ByLine(const std::vector<TPaintOp>& ops, std::vector<const TPaintOp*>& out) {
  out.clear();
  out.reserve(ops.size());
  for (const TPaintOp& op : ops) out.push_back(&op);
  std::stable_sort(out.begin(), out.end(), [](const TPaintOp* a, const TPaintOp* b) {
    if (a->Line != b->Line) return a->Line < b->Line;
    return (a->Role == TPaintRole::LineNumber ? 1 : 0) < (b->Role == TPaintRole::LineNumber ? 1 : 0);
  });
}

// The lines of both plans in order, each with its operations in either.
std::vector<PlanLine> PairLines(const std::vector<const TPaintOp*>& was, const std::vector<const TPaintOp*>& now) {
  std::vector<PlanLine> lines;
  auto take = [](const std::vector<const TPaintOp*>& v, size_t& k, VekLine l, LineOps& into) {
    const size_t start = k;
    while (k < v.size() && v[k]->Line == l && v[k]->Role != TPaintRole::LineNumber) ++k;
    into.text = {v.data() + start, k - start};
    const size_t mid = k;
    while (k < v.size() && v[k]->Line == l) ++k;
    into.number = {v.data() + mid, k - mid};
  };
  size_t i = 0, j = 0;
  while (i < was.size() || j < now.size()) {
    const VekLine l = i == was.size()   ? now[j]->Line
                      : j == now.size() ? was[i]->Line
                                        : std::min(was[i]->Line, now[j]->Line);
    PlanLine pl;
    pl.Line = l;
    take(was, i, l, pl.was);
    take(now, j, l, pl.now);
    lines.push_back(pl);
  }
  return lines;
}

bool SameOps(const OpsSpan& a, const OpsSpan& b) {
  if (a.Count != b.Count) return false;
  for (size_t i = 0; i < a.Count; ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

// b draws what a draws, dy pixels lower: every field of TPaintOp but the display
// line is the same, the y's of b being those of a plus dy.
bool SameOpMoved(const TPaintOp& a, const TPaintOp& b, int dy) {
  auto moved = [dy](TVekRect r) {
    if (!r.IsEmpty()) r.Top += dy, r.Bottom += dy;
    return r;
  };
  const int y = a.Kind == TPaintOpKind::Text || a.Kind == TPaintOpKind::Line ? dy : 0;
  const int y2 = a.Kind == TPaintOpKind::Line ? dy : 0;
  if (a.Kind != b.Kind || a.Role != b.Role || a.X != b.X || a.Y + y != b.Y || a.X2 != b.X2 || a.Y2 + y2 != b.Y2 ||
      a.Color != b.Color || a.Underline != b.Underline || a.PenWidth != b.PenWidth || a.Xor != b.Xor ||
      a.FontSize != b.FontSize || !(moved(a.Rect) == b.Rect) || !(moved(a.Clip) == b.Clip) ||
      a.Points.size() != b.Points.size() || a.Text != b.Text || a.FontName != b.FontName)
    return false;
  for (size_t i = 0; i < a.Points.size(); ++i)
    if (a.Points[i].X != b.Points[i].X || a.Points[i].Y + dy != b.Points[i].Y) return false;
  return true;
}

bool SameOpsMoved(const OpsSpan& a, const OpsSpan& b, int dy) {
  if (a.Count != b.Count) return false;
  for (size_t i = 0; i < a.Count; ++i)
    if (!SameOpMoved(a[i], b[i], dy)) return false;
  return true;
}

QRegion Bounds(const OpsSpan& ops, int lineHeight, int width) {
  QRegion r;
  for (size_t i = 0; i < ops.Count; ++i) r += PaintOpBounds(ops[i], lineHeight, width);
  return r;
}

}  // namespace

QRect TVekEdit::CaretRectInView() const {
  if (model_.CaretLine < model_.TopLine || model_.CaretLine > model_.LastVisibleLine()) return {};
  const int x = model_.CaretPixelX < 0 ? -5 : model_.CaretPixelX + model_.TextLeft;
  return QRect(x, model_.CaretPixelY + model_.TopMargin(), 2, model_.CharHeight);
}

void TVekEdit::RefreshScreen() {
  // The new plan is built in the spare one, whose room is kept from refresh to refresh.
  TVekPaintPlan& next = sparePlan_;
  next.Ops.clear();
  TVekPainter(model_, next).PaintAll();
  const QRect all = viewport()->rect();
  const int lh = model_.LineHeight, w = all.width();
  QRegion dirty;
  if (!planValid_) {
    dirty = all;
  } else {
    std::vector<const TPaintOp*> wasOps, nowOps;
    ByLine(plan_.Ops, wasOps);
    ByLine(next.Ops, nowOps);
    std::vector<PlanLine> lines = PairLines(wasOps, nowOps);
    auto find = [&](VekLine l) -> const PlanLine* {
      const auto it = std::lower_bound(lines.begin(), lines.end(), l,
                                       [](const PlanLine& p, VekLine v) { return p.Line < v; });
      return it != lines.end() && it->Line == l ? &*it : nullptr;
    };
    // Lines that only moved up or down (a line inserted or removed above them, a
    // scroll) are moved on the screen as they are instead of being drawn again.
    auto top = [&](VekLine l, VekLine topLine) { return model_.TopMargin() + (l - topLine) * lh; };
    std::map<int, int> votes;
    const bool sameTop = planTopLine_ == model_.TopLine;
    for (PlanLine& pl : lines) {
      if (pl.Line < 0 || pl.now.text.empty()) continue;
      if (sameTop && SameOps(pl.was.text, pl.now.text)) continue;  // unchanged where it was
      for (const VekLine from : {pl.Line, pl.Line - 1, pl.Line + 1}) {
        const PlanLine* src = find(from);
        if (!src || src->was.text.empty()) continue;
        const int dy = top(pl.Line, model_.TopLine) - top(from, planTopLine_);
        if (dy != 0 && SameOpsMoved(src->was.text, pl.now.text, dy)) {
          pl.Moved = true;
          pl.Dy = dy;
          ++votes[dy];
          break;
        }
      }
    }
    int shift = 0, most = 0;
    for (const auto& [dy, n] : votes)
      if (n > most) shift = dy, most = n;
    QRect moved;
    if (most >= 4) {
      for (const PlanLine& pl : lines)
        if (pl.Moved && pl.Dy == shift)
          moved |= QRect(model_.TextLeft, top(pl.Line, model_.TopLine) - shift, w - model_.TextLeft, lh);
      // Qt moves pixels within the rectangle only: it spans both places.
      viewport()->scroll(0, shift, (moved | moved.translated(0, shift)) & all);
    }
    const QRegion movedTo = QRegion(moved.translated(0, shift));
    for (const PlanLine& pl : lines) {
      const bool shifted = most >= 4 && pl.Moved && pl.Dy == shift;
      if (!shifted && !SameOps(pl.was.text, pl.now.text)) {
        dirty += Bounds(pl.was.text, lh, w);
        dirty += Bounds(pl.now.text, lh, w);
      } else if (shifted) {
        // What the line drew outside the moved pixels (the caret underline in the gutter).
        dirty += Bounds(pl.was.text, lh, w).translated(0, shift) - movedTo;
        dirty += Bounds(pl.was.text, lh, w) - movedTo;
      }
      if (most >= 4 && pl.Line >= 0) {
        // Pixels a line drew into a neighbour's band travel with that band.
        const QRect oldBand(0, top(pl.Line, planTopLine_), w, lh), newBand(0, top(pl.Line, model_.TopLine), w, lh);
        for (size_t i = 0; i < pl.was.text.Count; ++i) {
          const QRect b = PaintOpBounds(pl.was.text[i], lh, w);
          if (!oldBand.contains(b)) dirty += QRegion(b) + QRegion(b.translated(0, shift));
        }
        for (size_t i = 0; i < pl.now.text.Count; ++i) {
          const QRect b = PaintOpBounds(pl.now.text[i], lh, w);
          if (!newBand.contains(b)) dirty += b;
        }
      }
      if (!SameOps(pl.was.number, pl.now.number)) {
        dirty += Bounds(pl.was.number, lh, w);
        dirty += Bounds(pl.now.number, lh, w);
      }
    }
  }
  plan_.Ops.swap(next.Ops);
  planTopLine_ = model_.TopLine;
  planValid_ = true;
  const QRect caret = CaretRectInView();
  if (caret != caretShown_) {
    dirty += caretShown_;
    dirty += caret;
    caretShown_ = caret;
  }
  dirty += canvasDirty_;
  canvasDirty_ = QRegion();
  if (!dirty.isEmpty()) viewport()->update(dirty & all);
}

void TVekEdit::paintEvent(QPaintEvent* e) {
  // A repaint of everything (shown, exposed, resized) paints the model as it is now;
  // one that RefreshScreen asked for paints the plan it compared.
  const QRect all = viewport()->rect();
  const QRegion region = e->region();
  if (!planValid_ || (QRegion(all) - region).isEmpty()) {
    plan_.Ops.clear();
    TVekPainter(model_, plan_).PaintAll();
    planTopLine_ = model_.TopLine;
    planValid_ = true;
    caretShown_ = CaretRectInView();
  }
  QPainter p(viewport());
  // Rectangle by rectangle: a clip of one rectangle fills and draws text on the fast
  // path, a clip of several goes span by span.
  for (const QRect& r : region) {
    const QRegion part(r);
    p.setClipRect(r);
    RenderPaintOps(p, plan_.Ops, viewFont_, metrics_.Ascent(), &part, model_.LineHeight, all.width());
  }
  p.setClipping(false);
  RenderPaintOps(p, model_.Canvas.Ops(), viewFont_, metrics_.Ascent());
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
    p.drawText(x, y + metrics_.Ascent(), preedit_);
  }
}

void TVekEdit::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  model_.ResizeView(viewport()->width(), viewport()->height());
  model_.PlaceCaret();
  SyncScrollBars();
  RepaintAll();
}

void TVekEdit::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  viewport()->update();
}

void TVekEdit::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  viewport()->update();
}
