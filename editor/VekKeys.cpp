/*
 * Turns a virtual key code and the state of Shift and Ctrl into one editing command, or None. It
 * keeps no state and carries nothing out; KeyDown hands the result to RunCommand. The Ctrl keys
 * and the plain keys have a table each, and a key found in neither falls through to a third one.
 */
#include "editor/VekKeys.h"

using namespace vek;

TVekCommand VekKeyCommand(unsigned short key, bool shift, bool ctrl) {
  if (ctrl) {
    switch (key) {
      case vkBack: return TVekCommand::DeleteWordLeft;
      case vkEnd: return TVekCommand::CaretTextEnd;
      case vkHome: return TVekCommand::CaretTextStart;
      case vkLeft: return TVekCommand::CaretWordLeft;
      case vkRight: return TVekCommand::CaretWordRight;
      case vkInsert:
      case 'C': return TVekCommand::Copy;
      case vkDelete: return TVekCommand::DeleteWordRight;
      case 'A': return TVekCommand::SelectAll;
      case 'V': return TVekCommand::Paste;
      case 'X': return TVekCommand::Cut;
      case 'Z': return TVekCommand::Undo;
      case vkOemComma: return TVekCommand::CaretLineStart;
      case vkOemPeriod: return TVekCommand::CaretLineEnd;
      default: break;
    }
  } else {
    switch (key) {
      case vkBack: return TVekCommand::DeleteCharLeft;
      case vkEnd: return TVekCommand::CaretLineEnd;
      case vkHome: return TVekCommand::CaretLineStart;
      case vkLeft: return TVekCommand::CaretLeft;
      case vkRight: return TVekCommand::CaretRight;
      // Shift is looked at only for Insert and Delete. With Ctrl held, the branch above has
      // already decided both keys.
      case vkInsert: return shift ? TVekCommand::Paste : TVekCommand::ToggleInsertMode;
      case vkDelete: return shift ? TVekCommand::Cut : TVekCommand::DeleteChar;
      default: break;
    }
  }
  // Reached with or without Ctrl, so Ctrl+Tab gives the same command as Tab.
  switch (key) {
    case vkTab: return TVekCommand::InsertTab;
    case vkReturn: return TVekCommand::InsertNewLine;
    case vkEscape: return TVekCommand::Escape;
    case vkPrior: return TVekCommand::PageUp;
    case vkNext: return TVekCommand::PageDown;
    case vkUp: return TVekCommand::LineUp;
    case vkDown: return TVekCommand::LineDown;
    default: return TVekCommand::None;
  }
}
