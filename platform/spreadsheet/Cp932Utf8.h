#pragma once
// CP932 to UTF-8 by table, for the package writers (one lookup per character).
#include <string>
#include <string_view>

namespace qm::spreadsheet {

// Appends cp932 as UTF-8; undecodable bytes become "?".
void AppendUtf8(std::string& out, std::string_view cp932);
// The same, escaped for XML text or attribute values. Control characters that XML
// cannot hold are written as the spreadsheet's _xHHHH_ escapes.
void AppendXmlText(std::string& out, std::string_view cp932);
// Characters, double-byte ones counting 2 (display width).
int DisplayWidth(std::string_view cp932);
int CharCount(std::string_view cp932);

}  // namespace qm::spreadsheet
