#include "editor/VekEdit.h"

#include <QApplication>
#include <QFrame>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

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

}  // namespace

TVekEdit::TVekEdit(QWidget* parent)
    : QAbstractScrollArea(parent),
      viewFont_(ChooseViewFont(TVekFont{})),
      metrics_(viewFont_),
      model_(InstallAndPass(metrics_)) {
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
  resize(185, 89);
  ApplyFont();
  model_.CreateView();
  model_.ResizeView(viewport()->width(), viewport()->height());
  SyncScrollBars();
}

TVekEdit::~TVekEdit() = default;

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
  model_.TopLine = std::clamp(verticalScrollBar()->value() * model_.VScrollUnit, 0, model_.MaxTopLine);
  model_.ScrollX = std::max(0, horizontalScrollBar()->value() * model_.HScrollUnit);
  model_.UpdateView();
  SyncScrollBars();
  RepaintAll();
}

void TVekEdit::RepaintLines(VekLine first, VekLine last) {
  const TVekRect r = model_.LinesRect(first, last);
  if (!r.IsEmpty()) viewport()->update(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

void TVekEdit::RepaintAll() {
  RaiseUserDraw();
  viewport()->update();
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
  model_.Canvas.ClearOps();
  if (!OnUserDraw) return;
  const int w = viewport()->width();
  const int cw = std::max(1, model_.CharWidth);
  const int c1 = std::max(1, static_cast<int>(std::lround(static_cast<double>(model_.ScrollX) / cw)));
  const int c2 = std::min(static_cast<int>(std::lround(static_cast<double>(w + model_.ScrollX) / cw)),
                          model_.WordWrap() ? model_.Column() : model_.MaxCols);
  OnUserDraw(this, c1, c2, model_.TextLeft, w);
  model_.Canvas.Prepare(model_.Color(), model_.CREOFcolor());
}

void TVekEdit::paintEvent(QPaintEvent*) {
  TVekPaintPlan plan;
  TVekPainter(model_, plan).PaintAll();
  QPainter p(viewport());
  RenderPaintOps(p, plan.Ops, viewFont_, metrics_.Ascent());
  RenderPaintOps(p, model_.Canvas.Ops(), viewFont_, metrics_.Ascent());
  if (hasFocus() && model_.CaretLine >= model_.TopLine && model_.CaretLine <= model_.LastVisibleLine()) {
    const int x = model_.CaretPixelX < 0 ? -5 : model_.CaretPixelX + model_.TextLeft;
    const int y = model_.CaretPixelY + model_.TopMargin();
    p.fillRect(QRect(x, y, 2, model_.CharHeight), VekToQColor(model_.Font().Color));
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
