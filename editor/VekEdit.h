#pragma once
// TVekEdit: the multi-line Shift-JIS editor control. A thin Qt widget over
// TVekEditModel: it measures text, renders the model's paint plan, draws the
// caret and maps its scroll bars onto the model's scroll state.
//
// Properties are read as Name() and written as SetName(v); the control's events
// are public members (OnPaint, OnUserDraw, ...). Hosts may fill Lines() directly
// and then call UpdateView().
#include <QAbstractScrollArea>
#include <QMenu>
#include <QPointer>
#include <QRegion>
#include <memory>

#include "editor/VekEditModel.h"
#include "editor/VekPaintPlan.h"
#include "editor/VekQtTextMetrics.h"
#include "editor/VekTypes.h"


class QTimer;

// Key and mouse events of the control (the class library's inherited ones).
// Key codes are vek::vk… codes, Shift the vek::ss… bits.
using TVekKeyEvent = std::function<void(TVekEdit* Sender, unsigned short& Key, unsigned Shift)>;
using TVekKeyPressEvent = std::function<void(TVekEdit* Sender, char& Key)>;
using TVekMouseEvent = std::function<void(TVekEdit* Sender, TVekMouseButton Button, unsigned Shift, int X, int Y)>;
using TVekMouseMoveEvent = std::function<void(TVekEdit* Sender, unsigned Shift, int X, int Y)>;

// The Qt key of an event as a vek::vk… code (0 when the editor has no code for it).
unsigned short VekKeyFromQt(int qtKey);

class TVekEdit : public QAbstractScrollArea, public TVekEditEvents, private IVekEditHost {
 public:
  explicit TVekEdit(QWidget* parent = nullptr);
  ~TVekEdit() override;

  // Shows the control's internal failures ("Error:OC001" and the like) in a plain
  // message box; the program installs it once. The stderr line is written anyway.
  static void SetErrorBox(std::function<void(const AnsiString& codeText)> show);
  // Tells the user how many characters of a paste or an input-method text CP932 could
  // not hold (they went in as "?"); the program installs it once. Without it: a beep.
  static void SetLostCharactersBox(std::function<void(size_t count)> show);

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
  void Undo() { Run([&] { model_.Undo(); }); }
  void Redo() { Run([&] { model_.Redo(); }); }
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
  void SetWordWrap(bool v) {
    SyncSize();
    Run([&] { model_.SetWordWrap(v); });
  }
  int Column() const { return model_.Column(); }
  void SetColumn(int v) {
    SyncSize();
    Run([&] { model_.SetColumn(v); });
  }

  // Editing, selection and clipboard.
  void SetSelText(const AnsiString& text) { Run([&] { model_.SetSelText(text); }); }
  void CutToClipboard() { Run([&] { model_.CutToClipboard(); }); }
  void CopyToClipboard() { Run([&] { model_.CopyToClipboard(); }); }
  void PasteFromClipboard() { Run([&] { model_.PasteFromClipboard(); }); }
  void ClearSelection() { Run([&] { model_.ClearSelection(); }); }
  bool HasSelection() const { return model_.HasSelection(); }
  void SelectAll() { Run([&] { model_.SelectAll(); }); }
  AnsiString GetSelectedText();
  bool SetCaretPosition(int col, int line, int mode);
  // Find and replace; the host's OnFind does the matching.
  void SetSearchText(const AnsiString& text) { Run([&] { model_.SetSearchText(text); }); }
  void FindNext() {
    SyncSize();
    Run([&] { model_.FindNext(); });
  }
  void FindPrev() {
    SyncSize();
    Run([&] { model_.FindPrev(); });
  }
  void ReplaceAll(const AnsiString& findText, const AnsiString& replaceText, bool confirm, bool wholeText) {
    SyncSize();
    Run([&] { model_.ReplaceAll(findText, replaceText, confirm, wholeText); });
  }
  void MarkFound(TColor color) { Run([&] { model_.MarkFound(color); }); }
  void ResetSearch() { Run([&] { model_.ResetSearch(); }); }
  const TSearchParam& SearchParam() const { return model_.SearchParam; }
  int CaretCol() const { return model_.CaretCol; }
  int CaretLine() const { return model_.CaretLine; }
  bool InsertMode() const { return model_.InsertMode; }
  // The input method's text being composed, drawn at the caret (not part of Lines).
  const QString& PreeditText() const { return preedit_; }
  // Popped up by a right click; null for none.
  void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
  QMenu* PopupMenu() const { return popupMenu_; }

  TVekKeyEvent OnKeyDown;
  TVekKeyEvent OnKeyUp;
  TVekKeyPressEvent OnKeyPress;
  TVekNotifyEvent OnDblclick;
  TVekMouseEvent OnMouseDown;
  TVekMouseEvent OnMouseUp;
  TVekMouseMoveEvent OnMouseMove;

  // Caret rectangle and view font for the input method.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // Repaint requests: the rectangles of lines first..last, or everything.
  void RepaintLines(VekLine first, VekLine last);
  void RepaintAll();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  // IVekEditHost
  void RepaintAllRequested() override { repaintAll_ = true; }
  void Changed() override;
  void SelectionChanged() override;
  void InsertModeChanged(bool insertMode) override;
  bool HasReconvertHandler() const override { return static_cast<bool>(OnIMEReConvert); }
  void ReconvertRequested() override;
  void DragCursorChanged(int cursor) override;

  // Runs a model operation, then brings scroll bars, cursor and screen up to date.
  template <class F>
  void Run(F&& f) {
    f();
    AfterModelCall();
  }
  void AfterModelCall();
  void SetModifiers(Qt::KeyboardModifiers mods);
  void OnScrollAction(bool vertical, int action);
  void EdgeTick();
  QRect CaretRect() const;

  void ApplyFont();
  void SyncSize();
  void ApplyFrame();
  void SyncScrollBars();
  void RaiseUserDraw();
  void RaiseResetEvents();

  // Builds the view's paint plan and asks Qt to repaint only where it differs from
  // the plan on screen (and where the caret was and is).
  void RefreshScreen();
  QRect CaretRectInView() const;

  QFont viewFont_;
  TVekQtTextMetrics metrics_;
  TVekPaintPlan plan_;  // what the screen shows
  bool planValid_ = false;
  VekLine planTopLine_ = 0;
  QRect caretShown_;
  QRegion canvasDirty_;
  TVekEditModel model_;
  bool syncing_ = false;
  bool paintNotifyQueued_ = false;
  bool repaintAll_ = false;
  QString preedit_;
  QPointer<QMenu> popupMenu_;
  QTimer* edgeTimer_ = nullptr;
  std::unique_ptr<IVekClipboard> clipboard_;
  size_t lostCharacters_ = 0;  // of the text that came in since the last model call
};
