#pragma once
// Number formats: the text a value shows under a format, and the format as the package
// stores it. Formats arrive in the Japanese forms ("[赤]", the yen byte 0x5C, era codes).
#include <string>

#include "platform/rtl/AnsiString.h"
#include "platform/spreadsheet/Spreadsheet.h"

namespace qm::spreadsheet {

// The displayed text (CP932) of a value under a format ("General" or empty for General).
AnsiString FormatValue(const AnsiString& format, const CellValue& v);
// The General form of a number: at most 11 characters, exponent form when larger.
AnsiString GeneralNumber(double v);
// True when the format shows dates or times.
bool IsDateFormat(const AnsiString& format);
// The format in the package's English form, UTF-8: colour names in English, the yen byte
// as "¥", an era-dated format with the Japanese locale ([$-411]).
std::string TranslateFormat(const AnsiString& format);
// "G/標準" and empty read as General.
bool IsGeneral(const AnsiString& format);

struct NumFmtData;
// A format code as files hold it (UTF-8, English form) in the model's form, and back:
// a code CP932 cannot hold keeps the file's text exactly.
NumFmtData NumFmtOfFile(const std::string& code);
std::string FileCodeOf(const NumFmtData& f);

}  // namespace qm::spreadsheet
