#pragma once
// Key codes of the editor's key handling and of OnKeyDown (the desktop's virtual
// key codes), the shift-state bits of the key events, and the key table.
#include <cstdint>

namespace vek {
constexpr unsigned short vkBack = 0x08, vkTab = 0x09, vkReturn = 0x0D, vkShift = 0x10, vkControl = 0x11,
                         vkMenu = 0x12, vkConvert = 0x1C, vkEscape = 0x1B, vkSpace = 0x20, vkPrior = 0x21,
                         vkNext = 0x22, vkEnd = 0x23, vkHome = 0x24, vkLeft = 0x25, vkUp = 0x26, vkRight = 0x27,
                         vkDown = 0x28, vkInsert = 0x2D, vkDelete = 0x2E, vkF1 = 0x70, vkOemComma = 0xBC,
                         vkOemPeriod = 0xBE;
// Letters and digits are their capital ASCII codes ('A', '0').

// Shift-state bits of OnKeyDown and OnKeyUp.
constexpr unsigned ssShift = 1, ssAlt = 2, ssCtrl = 4;
}  // namespace vek

// What a key does in the editor.
enum class TVekCommand {
  None,
  DeleteWordLeft,
  CaretTextEnd,
  CaretTextStart,
  CaretWordLeft,
  CaretWordRight,
  Copy,
  DeleteWordRight,
  SelectAll,
  Paste,
  Cut,
  Undo,
  CaretLineStart,
  CaretLineEnd,
  DeleteCharLeft,
  CaretLeft,
  CaretRight,
  ToggleInsertMode,
  DeleteChar,
  InsertTab,
  InsertNewLine,
  Escape,
  PageUp,
  PageDown,
  LineUp,
  LineDown,
};

// The key table: a key with Ctrl, with Shift alone, with neither, then the keys
// that act whatever the modifiers. A key gives at most one command.
TVekCommand VekKeyCommand(unsigned short key, bool shift, bool ctrl);
