#pragma once
// TVekEdit: the multi-line Shift-JIS editor control. A thin Qt widget over
// TVekEditModel: it measures text, renders the model's paint plan, draws the
// caret and maps its scroll bars onto the model's scroll state.
//
// Properties are read as Name() and written as SetName(v); the control's events
// are public members (OnPaint, OnUserDraw, ...). Hosts may fill Lines() directly
// and then call UpdateView().
#include <QAbstractScrollArea>
#include <memory>

#include "editor/VekEditModel.h"
#include "editor/VekQtTextMetrics.h"
#include "editor/VekTypes.h"

class TVekEdit : public QAbstractScrollArea, public TVekEditEvents {
 public:
  explicit TVekEdit(QWidget* parent = nullptr);
  ~TVekEdit() override;

  TVekStrings& Lines() { return model_.Lines(); }
  TVekEditModel& Model() { return model_; }
  const TVekEditModel& Model() const { return model_; }

  // Host operations.
  AnsiString GetText() const { return model_.GetText(); }
  void SetText(const AnsiString& text);
  void Clear();
  void UpdateView();
  // Applies Font, ShowLineNumber, LineNoColumn, LeftMargin, TopMargin and the
  // scroll-bar styles, keeping the caret and the top line.
  void RecreateView();
  int GetCaretX() const { return model_.CaretPixelX + model_.TextLeft; }
  // The canvas hosts draw on from OnUserDraw; it is replayed when the control paints.
  TVekCanvas& Canvas() { return model_.Canvas; }

  // Read-only geometry.
  int CharWidth() const { return model_.CharWidth; }
  int GutterWidth() const { return model_.GutterWidth; }
  int ScrollX() const { return model_.ScrollX; }
  int TextLeft() const { return model_.TextLeft; }
  int VisibleLines() const { return model_.VisibleLines; }
  int LineHeight() const { return model_.LineHeight; }
  int TopLine() const { return model_.TopLine; }

#define QM_VEK_PROPERTY(Type, Name)                      \
  Type Name() const { return model_.Name(); }            \
  void Set##Name(Type v) { model_.Set##Name(v); }
  QM_VEK_PROPERTY(int, TopMargin)
  QM_VEK_PROPERTY(int, LeftMargin)
  QM_VEK_PROPERTY(int, ScrollStep)
  QM_VEK_PROPERTY(bool, CurSetMode)
  QM_VEK_PROPERTY(TColor, SelColor)
  QM_VEK_PROPERTY(TColor, CREOFcolor)
  QM_VEK_PROPERTY(int, TabCount)
  QM_VEK_PROPERTY(bool, ShowEOF)
  QM_VEK_PROPERTY(bool, ShowCR)
  QM_VEK_PROPERTY(bool, ShowDblSpace)
  QM_VEK_PROPERTY(int, UndoBuf)
  QM_VEK_PROPERTY(bool, ShowUnderLine)
  QM_VEK_PROPERTY(bool, AutoIndent)
  QM_VEK_PROPERTY(bool, ReadOnly)
  QM_VEK_PROPERTY(bool, AutoWrap)
  QM_VEK_PROPERTY(bool, WantTabs)
  QM_VEK_PROPERTY(const AnsiString&, Inyostr)
  QM_VEK_PROPERTY(bool, ColorPrintF)
  QM_VEK_PROPERTY(TColor, URLColor)
  QM_VEK_PROPERTY(TColor, InyoColor)
  QM_VEK_PROPERTY(TColor, UlineColor)
  QM_VEK_PROPERTY(const AnsiString&, Version)
  QM_VEK_PROPERTY(bool, ShowLineNumber)
  QM_VEK_PROPERTY(int, LineNoColumn)
  QM_VEK_PROPERTY(bool, SingleByteMode)
  QM_VEK_PROPERTY(const TVekFont&, Font)
#undef QM_VEK_PROPERTY

  int LineSpace() const { return model_.LineSpace(); }
  void SetLineSpace(int v);
  TColor Color() const { return model_.Color(); }
  void SetColor(TColor c);
  TBorderStyle BorderStyle() const { return model_.BorderStyle(); }
  void SetBorderStyle(TBorderStyle v);
  bool HorzScrollBar() const { return model_.HorzScrollBar(); }
  void SetHorzScrollBar(bool v);
  bool VertScrollBar() const { return model_.VertScrollBar(); }
  void SetVertScrollBar(bool v);
  bool WordWrap() const { return model_.WordWrap(); }
  void SetWordWrap(bool v) { model_.SetWordWrap(v); }
  int Column() const { return model_.Column(); }
  void SetColumn(int v) { model_.SetColumn(v); }

  // Repaint requests: the rectangles of lines first..last, or everything.
  void RepaintLines(VekLine first, VekLine last);
  void RepaintAll();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void ApplyFont();
  void SyncSize();
  void ApplyFrame();
  void SyncScrollBars();
  void RaiseUserDraw();
  void RaiseResetEvents();

  QFont viewFont_;
  TVekQtTextMetrics metrics_;
  TVekEditModel model_;
  bool syncing_ = false;
  bool paintNotifyQueued_ = false;
};
