#pragma once
// TVekEditModel: everything of the editor control but the widget: the line store,
// the published properties with their ranges, and the state the control's parts
// share (caret, selection, geometry, font metrics, scrolling, undo, find).
// Plain C++; text is measured through IVekTextMetrics.
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "editor/VekCanvas.h"
#include "editor/VekClipboard.h"
#include "editor/VekKeys.h"
#include "editor/VekStrings.h"
#include "editor/VekTextMetrics.h"
#include "editor/VekTypes.h"

// What the model tells the widget that shows it. Every method has a quiet default.
class IVekEditHost {
 public:
  virtual ~IVekEditHost() = default;
  virtual void RepaintAllRequested() {}
  virtual void Changed() {}                 // OnChange
  virtual void SelectionChanged() {}        // OnSelectionChange
  virtual void InsertModeChanged(bool) {}   // OnChangeInsMode
  virtual bool HasReconvertHandler() const { return false; }
  virtual void ReconvertRequested() {}      // OnIMEReConvert
  virtual void DragCursorChanged(int) {}    // 1 move, 2 copy
};

// Scroll requests (the desktop's scroll-bar codes).
enum TVekScrollCode {
  SB_LINEUP = 0,
  SB_LINELEFT = 0,
  SB_LINEDOWN = 1,
  SB_LINERIGHT = 1,
  SB_PAGEUP = 2,
  SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3,
  SB_PAGERIGHT = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};

enum class TVekMouseButton { Left, Right, Middle };

class TVekEditModel {
 public:
  explicit TVekEditModel(const IVekTextMetrics& metrics);
  TVekEditModel(const TVekEditModel&) = delete;
  TVekEditModel& operator=(const TVekEditModel&) = delete;

  TVekStrings& Lines() { return lines_; }
  const TVekStrings& Lines() const { return lines_; }
  const IVekTextMetrics& Metrics() const { return *metrics_; }
  void SetMetrics(const IVekTextMetrics& metrics) { metrics_ = &metrics; }

  // ---- properties (defaults and ranges of the control) ----
  int TopMargin() const { return topMargin_; }
  void SetTopMargin(int v);  // 0..30
  int LeftMargin() const { return leftMargin_; }
  void SetLeftMargin(int v);  // 0..30
  int ScrollStep() const { return scrollStep_; }
  void SetScrollStep(int v) { scrollStep_ = static_cast<uint8_t>(v); }
  bool CurSetMode() const { return curSetMode_; }
  void SetCurSetMode(bool v);
  TColor SelColor() const { return selColor_; }
  void SetSelColor(TColor c) { selColor_ = ColorToRGB(c); }
  TColor CREOFcolor() const { return creofColor_; }
  void SetCREOFcolor(TColor c) { creofColor_ = ColorToRGB(c); }
  int TabCount() const { return tabCount_; }
  void SetTabCount(int v);  // 1..8
  bool ShowEOF() const { return showEOF_; }
  void SetShowEOF(bool v) { showEOF_ = v; }
  bool ShowCR() const { return showCR_; }
  void SetShowCR(bool v) { showCR_ = v; }
  bool ShowDblSpace() const { return showDblSpace_; }
  void SetShowDblSpace(bool v) { showDblSpace_ = v; }
  int UndoBuf() const { return undoBuf_; }
  void SetUndoBuf(int v) { undoBuf_ = v; }
  int LineSpace() const { return lineSpace_; }
  void SetLineSpace(int v);  // 0..100; recomputes LineHeight, VisibleLines, BottomPad
  bool ShowUnderLine() const { return showUnderLine_; }
  void SetShowUnderLine(bool v) { showUnderLine_ = v; }
  bool AutoIndent() const { return autoIndent_; }
  void SetAutoIndent(bool v) { autoIndent_ = v; }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  bool SetBorderStyle(TBorderStyle v);  // true when changed
  TColor Color() const { return color_; }
  void SetColor(TColor c) { color_ = ColorToRGB(c); }
  const TVekFont& Font() const { return font_; }
  void SetFont(const TVekFont& f);  // colour normalised to RGB; measured at RecreateView
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  bool HorzScrollBar() const { return horzScrollBar_; }
  bool SetHorzScrollBar(bool v);  // true when changed
  bool VertScrollBar() const { return vertScrollBar_; }
  bool SetVertScrollBar(bool v);  // true when changed
  bool WordWrap() const { return wordWrap_; }
  bool SetWordWrap(bool v);  // switches the store between logical and display lines; true when changed
  bool AutoWrap() const { return autoWrap_; }
  void SetAutoWrap(bool v) { autoWrap_ = v; }
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool v) { wantTabs_ = v; }
  int Column() const { return column_; }
  bool SetColumn(int v);  // at least 10, the text re-wrapped; true when changed
  const AnsiString& Inyostr() const { return inyostr_; }
  void SetInyostr(const AnsiString& v) { inyostr_ = v; }
  bool ColorPrintF() const { return colorPrintF_; }
  void SetColorPrintF(bool v) { colorPrintF_ = v; }
  TColor URLColor() const { return urlColor_; }
  void SetURLColor(TColor c) { urlColor_ = ColorToRGB(c); }
  TColor InyoColor() const { return inyoColor_; }
  void SetInyoColor(TColor c) { inyoColor_ = ColorToRGB(c); }
  TColor UlineColor() const { return ulineColor_; }
  void SetUlineColor(TColor c) { ulineColor_ = ColorToRGB(c); }
  const AnsiString& Version() const { return version_; }
  void SetVersion(const AnsiString& v) { version_ = v; }
  bool ShowLineNumber() const { return showLineNumber_; }
  void SetShowLineNumber(bool v) { showLineNumber_ = v; }
  int LineNoColumn() const { return lineNoColumn_; }
  void SetLineNoColumn(int v);  // 1..5
  bool SingleByteMode() const { return singleByteMode_; }
  void SetSingleByteMode(bool v) { singleByteMode_ = v; }

  // ---- life cycle and geometry ----
  // Window creation: font metrics, both scroll positions 0, the gutter.
  void CreateView();
  void MeasureFont();
  void CalcGutter();
  // New client size (the text area without scroll bars).
  void ResizeView(int clientWidth, int clientHeight);
  // Caret, view, selection, undo and redo back to the start.
  void ResetState();
  // After Lines was written directly: the store holds at least its one NUL NUL
  // line, caret, anchor, end and top line lie inside the text, ranges are updated.
  // True when TextLeft changed.
  bool UpdateView();
  // The editor's whole text (without the final NUL NUL) and its replacement.
  AnsiString GetText() const { return lines_.GetText(); }
  void SetText(const AnsiString& text);
  void Clear();

  // Vertical limits and the gutter's width for the line count; true when TextLeft changed.
  bool UpdateVertRange();
  void UpdateHorzRange();
  // CaretPixelX from CaretCol and ScrollX; CaretPixelY from CaretLine and TopLine.
  void PlaceCaret();

  // ---- measuring ----
  AnsiString ExpandTabs(const AnsiString& text) const;
  int TextPixelWidth(const AnsiString& expanded) const { return metrics_->TextWidth(expanded); }
  // x of byte column c of line l in client coordinates.
  int ColumnX(VekLine l, VekCol c) const;
  int LineTop(VekLine l) const { return TopMargin() + (l - TopLine) * LineHeight; }
  int BandRight() const { return TextLeft + TextWidth; }
  VekLine FirstVisibleLine() const { return TopLine; }
  VekLine LastVisibleLine() const;  // below FirstVisibleLine when nothing fits
  // Rectangle of the bands of lines first..last, for a repaint request.
  TVekRect LinesRect(VekLine first, VekLine last) const;
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  // Quote colouring: the first character of text is one of Inyostr's characters.
  bool IsQuoteLine(const AnsiString& text) const;

  // Link colouring carries three flags from piece to piece; their values at the start
  // of display lines already scanned, kept while no earlier line changes.
  struct TLinkScanStates {
    std::map<VekLine, uint8_t> At;
  };
  TLinkScanStates& LinkScanStates() const;

  // ---- host side ----
  void SetHost(IVekEditHost* host) { host_ = host ? host : &quietHost_; }
  // The clipboard; null puts back the model's own in-memory one.
  void SetClipboard(IVekClipboard* clipboard) { clipboard_ = clipboard ? clipboard : &memoryClipboard_; }
  IVekClipboard& Clipboard() { return *clipboard_; }
  // Modifier keys as the last input event (or the timer's look at the keyboard) saw them.
  bool ShiftDown = false, CtrlDown = false;
  // The control's events the model raises itself (modified, redo, find); Sender is
  // passed to them. Null puts back the model's own set.
  void SetEvents(TVekEditEvents* events, TVekEdit* sender);
  TVekEditEvents& Events() { return *events_; }
  // Sees every recorded change first, with display positions.
  std::function<void(const TUndoRecord&)> UndoRecorder;

  // ---- undo and redo ----
  // Column -1: the start of the selection. False when the text exceeds UndoBuf.
  bool AddUndo(uint8_t kind, VekCol col, VekLine line, const AnsiString& text);
  void Undo();
  void Redo();
  void ClearUndo();
  void ClearRedo();
  void MoveHistoryEntry(uint8_t newKind, bool undoing);
  void ApplyHistoryEntry(std::deque<TUndoRecord>& list, bool undoing);
  int DragCursor = 1;

  // ---- word wrap (display lines) ----
  void SetWrapMode(bool on, bool repaint);
  // The pieces of every line of Lines (logical lines) appended to target.
  void WrapAllLines(std::vector<AnsiString>& target) const;
  // Pieces of one logical line; local: the terminator never counts and stays whole on
  // the last piece, and the width limit is TextWidth alone.
  void CutLogicalLine(const AnsiString& text, bool local, std::vector<AnsiString>& pieces) const;
  // The same cut as the lengths of the pieces.
  void CutLengths(const AnsiString& text, bool local, std::vector<uint32_t>& lengths) const;
  // Joins the pieces from first to the one ending the logical line; returns its index.
  VekLine GetLogicalLine(VekLine first, AnsiString& text) const;
  void LogicalToDisplay(VekCol& col, VekLine& line) const;
  void DisplayToLogical(VekCol& col, VekLine& line) const;
  void RewrapLines(int repaintX, VekLine first, bool repaint, bool repaintToBottom, VekLine last);
  // Length of the piece of text that starts at start (0: the rest is the last piece).
  size_t CutPiece(const AnsiString& text, size_t start, size_t bodyEnd, bool local) const;

  // ---- editing and selection ----
  void InsertAtCaret(const AnsiString& text, bool repaint);
  // False when there was nothing to delete.
  bool DeleteSelection(bool repaint);
  AnsiString GetSelectedText();
  bool GetSelectionBounds(VekCol& firstCol, VekLine& firstLine, VekLine& lastLine, VekCol& lastCol) const;
  bool HasSelection() const { return SelActive || SelectAllActive; }
  void SelectAll();
  void SetSelText(const AnsiString& text);
  void CutToClipboard();
  // False when nothing was copied (no selection, or the clipboard refused it).
  bool CopyToClipboard();
  void PasteFromClipboard();
  void ClearSelection();
  bool SetCaretPosition(VekCol col, VekLine line, int mode);
  bool MoveCaret(VekCol col, VekLine line, int mode, bool collapse);
  bool ScrollToCaret(int x, VekLine line, int mode, int margin);
  bool PutTextOnClipboard(const AnsiString& text);
  void ExtendSelection(VekCol col, VekLine line);
  void CancelSelection();
  // The next find starts at the caret; the hit mark goes.
  void ResetSearch();
  // Text between two positions (the later column may reach past the terminator).
  AnsiString TextRange(VekCol col1, VekLine line1, VekCol col2, VekLine line2) const;
  // Byte offset of a position in the whole text, and back (on a character boundary).
  long long OffsetOf(VekCol col, VekLine line) const;
  void PositionOf(long long offset, VekCol& col, VekLine& line) const;

  // ---- find and replace (the host's OnFind does the matching) ----
  void SetSearchText(const AnsiString& text);
  void FindNext();
  void FindPrev();
  // Over the whole text, or over the lines of the selection.
  void ReplaceAll(const AnsiString& findText, const AnsiString& replaceText, bool confirm, bool wholeText);
  // Paints the current hit on colour c with text colour c xor $FFFFFF.
  void MarkFound(TColor color);
  // Replaces the text between two positions (the end may run on into later lines).
  void ReplaceRange(const AnsiString& text, VekCol col1, VekLine line1, VekCol col2, VekLine line2, bool repaint);

  // ---- caret, scrolling and mouse ----
  VekCol ColumnFromX(const AnsiString& text, int px);
  void CaretFromPoint(int x, int y);
  void CaretMoveLines(int n);
  void AfterCaretMove();
  void CaretLineStep(int dir);
  int VScroll(int code, int thumbPos = 0);
  int HScroll(int code, int thumbPos = 0);
  // Wheel delta in 1/8 degrees (120 a notch); parts of a notch add up.
  void MouseWheel(int delta);
  void MouseDown(TVekMouseButton button, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(TVekMouseButton button, int x, int y);
  void DblClick() { DblClickPending = true; }
  void TrackMouse(int x, int y);
  bool InsideSelection(VekCol col, VekLine line) const;
  void DoEndDrag();
  void CancelDrag();
  void EdgeTimerTick();
  void KeyUp() { ScrollRepeat = 0; }

  // ---- keyboard and input method ----
  void KeyDown(unsigned short key, bool convertHeld = false);
  void RunCommand(TVekCommand command);
  // A typed character (the desktop's character message): $20-$7E and $A0-$DF are inserted.
  void TypeChar(unsigned char code);
  // The text of one key event: its double-byte characters and the bytes TypeChar takes.
  void TypeText(const AnsiString& text);
  void ImeStartComposition() { Composing = true; }
  void ImeEndComposition() { Composing = false; }
  void ImeCommit(const AnsiString& text);
  void RequestReconvert();
  void InsertTyped(const AnsiString& text);
  void CaretRight(bool byWord);
  void CaretLeft(bool byWord);
  void CaretLineStart();
  void CaretLineEnd();
  void CaretTextStart();
  void CaretTextEnd();
  void InsertNewLine();
  void InsertTab();
  void DeleteChar() { DeleteCharAt(3); }
  void DeleteCharLeft();
  void DeleteWordRight();
  void DeleteWordLeft();
  // End of the run of like characters from the caret, forwards or backwards.
  VekCol WordRunEnd(bool forwards) const;

  // ---- Shift-JIS boundaries of a line (the one place caret columns are snapped) ----
  int CharLenAt(const AnsiString& line, VekCol col) const;
  VekCol PrevCharCol(const AnsiString& line, VekCol col) const;
  VekCol SnapToChar(const AnsiString& line, VekCol col) const;
  // Length of a line without its terminator.
  static int BodyLen(const AnsiString& line);
  int PrefixWidth(const AnsiString& line, VekCol col) const;

  // ---- shared state ----
  // Caret
  VekCol CaretCol = 0;
  VekLine CaretLine = 0;
  int CaretPixelX = 0, CaretPixelY = 0;
  VekCol GoalCol = 0;
  int GoalPixelX = 0;
  int GoalPixelCol = -1;  // column GoalPixelX was measured for
  bool InsertMode = true;
  // Selection
  VekCol SelAnchorCol = 0, SelEndCol = 0;
  VekLine SelAnchorLine = 0, SelEndLine = 0;
  bool SelActive = false, SelectAllActive = false;
  VekCol PrevCaretCol = 0;
  VekLine PrevCaretLine = 0;
  struct {
    VekCol Col = 0;
    VekLine Line = 0;
    int PixelX = 0;
  } NotifiedPosition;
  // Geometry
  int TextLeft = 10;
  int GutterWidth = 0;
  int GutterBase = 10;
  int TextWidth = 1, TextHeight = 0;
  int VisibleLines = 0;
  int BottomPad = 0;
  int HScrollStep = 1;
  int CaretHPad = 10;
  TVekRect TextRect, LinesRectangle;
  // Font
  int CharWidth = 1, CharHeight = 1;
  int LineHeight = 1;
  int DigitWidth = 1;
  uint8_t CrMarkTop = 0, CrMarkBottom = 0;
  int WideSpaceWidth = 0, WideSpaceHeight = 0;
  int MaxCols = 1;
  // Scrolling
  VekLine TopLine = 0;
  int ScrollX = 0;
  VekLine MaxTopLine = 0;
  int WidestLine = 0;
  int VScrollUnit = 1, HScrollUnit = 1;
  int VScrollMax = 0, VScrollPos = 0;  // bar range 0..VScrollMax in units
  int HScrollMax = 1, HScrollPos = 0;
  bool VScrollEnabled = false, HScrollEnabled = false;
  int LastVScroll = 0, VScrollRequest = 0;
  bool FollowScroll = true;
  int ScrollRepeat = 0;
  int VScrollBarWidth = 0, HScrollBarHeight = 0;
  int SystemVScrollWidth = 17, SystemHScrollHeight = 17;  // the style's bar sizes
  // Mouse
  bool MouseSelecting = false, DragPending = false, DblClickPending = false;
  int EdgeScrollDir = 0;
  VekCol DragOriginCol = 0;
  VekLine DragOriginLine = 0;
  // Keyboard
  bool InKeyDown = false, InVScroll = false, Composing = false;
  // Undo
  std::deque<TUndoRecord> UndoList;  // newest first
  std::deque<TRedoRecord> RedoList;
  int UndoBytes = 0;
  bool Modified = false, RedoEnabled = false, HistoryLost = false, SuppressUndo = false;
  // Find
  TSearchParam SearchParam;
  THitMark HitMark;
  // Host drawing of the top margin, replayed at paint time.
  TVekCanvas Canvas;

 private:
  void RequestRepaintAll() { host_->RepaintAllRequested(); }
  void SetModified(bool on);
  void PlaceCaretAtEntry(const TUndoRecord& e);
  void InsertBeforeCaret(const TUndoRecord& e);
  void NotifySelection();
  void DeleteCharAt(uint8_t undoKind);
  // A caret at the end of a piece stands at the start of the next one for editing.
  void NormalizeCaretForEdit();
  bool RecutAroundCaret(VekLine& newCaretLine, VekCol& newCaretCol);
  void FinishRewrap(VekLine newCaretLine, VekCol newCaretCol, bool repaint);
  void CollapseOntoCaret();
  void ScrollRightWhile();
  void ApplyLineSpace();
  void UpdateRects();
  void EnsureNotEmpty();
  void ValidateLogicalAnchor() const;
  struct {
    VekLine Display = 0;
    int Logical = 0;
    VekLine Piece = -1;
    int PieceOffset = 0;
  } mutable logicalAnchor_;
  bool deferRecut_ = false;
  mutable TLinkScanStates linkStates_;
  // Find steps.
  AnsiString JoinSearchLines();
  // RestText := the joined text of CurLine from column Offset on.
  void LoadRestText();
  bool CallFind(int& x, int& len, bool keepX);
  bool SearchForward(bool replace);
  void SearchBackward(bool continuing);
  void RemoveHitMark();
  void CutRestAt(int col);
  void ClampPositions();

  IVekEditHost quietHost_;
  TVekEditEvents ownEvents_;
  TVekEditEvents* events_ = &ownEvents_;
  TVekEdit* sender_ = nullptr;
  IVekEditHost* host_ = &quietHost_;
  TVekMemoryClipboard memoryClipboard_;
  IVekClipboard* clipboard_ = &memoryClipboard_;
  int wheelRest_ = 0;
  bool noExtend_ = false;  // Backspace moves the caret without extending a selection
  const IVekTextMetrics* metrics_;
  TVekStrings lines_;
  int clientWidth_ = 185, clientHeight_ = 89;

  int topMargin_ = 4;
  int leftMargin_ = 10;
  uint8_t scrollStep_ = 2;
  bool curSetMode_ = true;
  TColor selColor_ = 0x000000;
  TColor creofColor_ = 0x808000;
  int tabCount_ = 6;
  bool showEOF_ = true, showCR_ = true, showDblSpace_ = true;
  int undoBuf_ = 0xF8000;
  int lineSpace_ = 0;
  bool showUnderLine_ = false, autoIndent_ = false;
  TBorderStyle borderStyle_ = TBorderStyle::bsNone;
  TColor color_ = 0xFFFFFF;
  TVekFont font_;
  bool readOnly_ = false;
  bool horzScrollBar_ = false, vertScrollBar_ = true;
  bool wordWrap_ = true, autoWrap_ = false, wantTabs_ = true;
  int column_ = 72;
  AnsiString inyostr_ = ">";
  bool colorPrintF_ = true;
  TColor urlColor_ = 0xFF0000, inyoColor_ = 0x808080, ulineColor_ = 0x000000;
  AnsiString version_ = "TVekEdit Ver1.18Beta";
  bool showLineNumber_ = false;
  int lineNoColumn_ = 5;
  bool singleByteMode_ = false;
};
