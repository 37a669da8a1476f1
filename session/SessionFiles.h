#pragma once
// Helpers of the session-file writer and reader that need no window.
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "platform/rtl/AnsiString.h"

class TVekStrings;

namespace qm::session {

// The making time of the next save; NewMakeDate unless a test fixes it.
std::function<AnsiString()>& MakeDateClock();

// The logical lines of a pane's line store (word-wrap pieces joined), each without its
// terminator and trailing blanks and control characters.
std::vector<AnsiString> LogicalLines(const TVekStrings& store);

// Writes the lines, each ended by CR LF, atomically into a new owner-only file.
void SaveTextLines(const AnsiString& path, const std::vector<AnsiString>& lines);

// The setting keys of the format section in file order.
constexpr int kSettingKeyCount = 67;
const std::array<const char*, kSettingKeyCount>& SettingKeys();

// The name of the first field whose value holds CR or LF, or empty.
AnsiString FieldWithLineBreak(const std::vector<std::pair<AnsiString, AnsiString>>& fields);

}  // namespace qm::session
