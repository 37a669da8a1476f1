#pragma once
// CP932 <-> UTF-8 by table (one lookup per character). The model holds cell texts as
// UTF-8; the program's own texts arrive as CP932 and are converted where they enter.
#include <string>
#include <string_view>

#include "platform/rtl/AnsiString.h"

namespace qm::spreadsheet {

// Appends cp932 as UTF-8; undecodable bytes become "?".
void AppendUtf8(std::string& out, std::string_view cp932);
// The same, escaped for XML text or attribute values. Control characters that XML
// cannot hold are written as the spreadsheet's _xHHHH_ escapes.
void AppendXmlText(std::string& out, std::string_view cp932);
// UTF-8 escaped for XML in the same way; bad UTF-8 sequences become U+FFFD.
void AppendXmlUtf8(std::string& out, std::string_view utf8);
std::string ToUtf8(std::string_view cp932);
// utf8 with every bad sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view utf8);
// UTF-8 to CP932; characters it cannot hold become "?", counted in *lost when given.
AnsiString ToCp932(std::string_view utf8, size_t* lost = nullptr);
// True when every character of utf8 comes back unchanged through CP932.
bool Cp932Holds(std::string_view utf8);
// Characters, double-byte ones counting 2 (display width).
int DisplayWidth(std::string_view cp932);
int CharCount(std::string_view cp932);

}  // namespace qm::spreadsheet
