#pragma once
// Small value types of the editor control: colours, fonts, rectangles, records.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/AnsiString.h"

// Colour value $BBGGRR; a value whose high byte is $FF names a system colour
// (the low byte is its index).
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;

// Resolves system colours to RGB; other values keep their low three bytes.
TColor ColorToRGB(TColor c);
// The table system colours resolve through (index -> RGB); the widget installs the
// desktop's palette, the default is the classic one.
using TSystemColorResolver = std::function<TColor(int index)>;
void SetSystemColorResolver(TSystemColorResolver resolver);
// The classic desktop's system colours.
TColor ClassicSystemColor(int index);

// Positions in the editor: display-line index into Lines and 0-based byte column.
using VekLine = int;
using VekCol = int;

struct TVekRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TVekRect&, const TVekRect&) = default;
};

struct TVekPoint {
  int X = 0, Y = 0;
  friend bool operator==(const TVekPoint&, const TVekPoint&) = default;
};

// Font description: face, size in points, colour. Height is the pixel height of the
// class library (negative: character height at 96 dots per inch).
struct TVekFont {
  AnsiString Name = "FixedSys";
  int Size = 14;
  TColor Color = clBlack;
  int Height() const { return -(Size * 96 + 36) / 72; }
  void SetHeight(int h) { Size = ((h < 0 ? -h : h) * 72 + 48) / 96; }
  friend bool operator==(const TVekFont&, const TVekFont&) = default;
};

enum class TBorderStyle { bsNone, bsSingle };

struct TUndoRecord {
  uint8_t Kind = 0;  // 0 insert, 1 deleted selection, 2 Backspace, 3 Delete, 5 overwritten
  int Col = 0;
  int Line = 0;
  AnsiString Text;
};
using TRedoRecord = TUndoRecord;

// Find state kept in the control. Columns and lines are display positions.
struct TSearchParam {
  AnsiString FindText;
  int CurLine = 0;     // line being searched
  int LastLine = 0;    // last line of the range
  int LineLength = 0;  // length of CurLine's line (of the part before the caret in a new backward search)
  int Offset = 0;      // column of CurLine's line at which RestText begins
  AnsiString RestText;
  bool ForwardMode = false;
  bool NewSearch = true;
  AnsiString ReplaceText;
  bool NotFound = false;
  bool Confirm = false;
  bool Aborted = false;
  int HitLength = 0;  // 0: no hit
  int HitCol = 0;
  int HitLine = 0;
  int HitCount = 0;
};

// The hit as it is painted (Length 0: not painted).
struct THitMark {
  int Col = 0, Line = 0, Length = 0;
  TColor Color = 0;
  friend bool operator==(const THitMark&, const THitMark&) = default;
};

class TVekEdit;

using TVekNotifyEvent = std::function<void(TVekEdit* Sender)>;
using TASeikeiEvent = std::function<void(TVekEdit* Sender, bool DeleteF)>;
using TUserDrawEvent = std::function<void(TVekEdit* Sender, int c1, int c2, int x1, int x2)>;
using TChangeinsEvent = std::function<void(TVekEdit* Sender, bool insmode)>;
using TChangeRedoEvent = std::function<void(TVekEdit* Sender, bool RedoEnable)>;
using TChangemodifyEvent = std::function<void(TVekEdit* Sender, bool modified)>;
using TFindEvent = std::function<void(TVekEdit* Sender, const AnsiString& Str, const AnsiString& findchr, int index,
                                      int& x, int& len)>;
using TFindHitEvent = std::function<void(TVekEdit* Sender, const AnsiString& findchr, int x, int y, int len, int Count)>;
using TFindNoHitEvent = std::function<void(TVekEdit* Sender, const AnsiString& findchr)>;
using TFindChangeEvent =
    std::function<void(TVekEdit* Sender, const AnsiString& findchr, const AnsiString& Changechr, int x, int y, int len,
                       int Count, bool& ChangeF, bool& kakuninF, bool& AbortF)>;
using TFindChangeEndEvent =
    std::function<void(TVekEdit* Sender, const AnsiString& findchr, const AnsiString& ChangeStr, int Count)>;

// The control's own events (the widget's inherited ones are Qt's).
struct TVekEditEvents {
  TASeikeiEvent OnAseikei;  // never raised
  TVekNotifyEvent OnChange;
  TVekNotifyEvent OnPaint;
  TUserDrawEvent OnUserDraw;
  TVekNotifyEvent OnSelectionChange;
  TChangeinsEvent OnChangeInsMode;
  TChangeRedoEvent OnChangeRedoMode;
  TChangemodifyEvent OnChangeModify;
  TFindEvent OnFind;
  TFindHitEvent OnFindHit;
  TFindNoHitEvent OnFindNoHit;
  TFindChangeEvent OnFindChange;
  TFindChangeEndEvent OnFindChangeEnd;
  TVekNotifyEvent OnIMEChanging;
  TVekNotifyEvent OnIMEChanged;
  TVekNotifyEvent OnIMEReConvert;
};
