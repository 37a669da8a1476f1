#pragma once
// Format items and pivot field codes: 17-byte records kept end to end in a format list,
// each travelling with its label "〔name〕" in a separate label text. Every length and
// position here counts CP932 bytes.
#include <optional>
#include <vector>

#include "platform/rtl/AnsiString.h"

namespace qm::excel {

constexpr int kRecordLength = 17;
constexpr int kParamWidth = 3;

// One kind of format item: its code, its entry in the kind list and its label.
struct FormatKind {
  const char* code;      // "001" ... "203"
  AnsiString listName;   // entry of the kind list
  AnsiString label;      // "〔...〕"
};

// Every kind, in the order the item grid's table context lists them (20 kinds).
const std::vector<FormatKind>& AllFormatKinds();
// The kind of a code, or nullptr.
const FormatKind* FormatKindOfCode(const AnsiString& code);
// The kinds an editing context offers, in list order: "ExcelSettingForm" 20,
// "ExcelSettingForm_Title" and "ExcelSettingForm_RowSyukei" 14, "ExcelSettingForm_Kotei"
// and "ExcelSettingForm_Kakucho" 13, any other context none.
std::vector<const FormatKind*> FormatKindsOfContext(const AnsiString& context);

// Builders. A record is code "/" p1 "/" p2 "/" p3 "/,"; each parameter is three bytes.
// p1 and p2 must be exactly three bytes; nullopt otherwise.
std::optional<AnsiString> BuildFormatItemCode(const AnsiString& code, const AnsiString& p1 = "   ",
                                              const AnsiString& p2 = "   ");
// 001: padding character (one byte, then two blanks) and count, left-aligned. A count
// that is blank, not all digits, or longer than three bytes is refused.
std::optional<AnsiString> ZeroPaddingCode(const AnsiString& padChar, const AnsiString& count);
// 005: the size as typed (trimmed), right-aligned; refused when blank or longer than three bytes.
std::optional<AnsiString> FontSizeCode(const AnsiString& size);
// 007-011: the pattern key (index from 0, -1 for no entry) right-aligned.
std::optional<AnsiString> PatternCode(const AnsiString& code, int patternKey);
// 103 / 104: the group row's colour index right-aligned.
std::optional<AnsiString> GroupCode(const AnsiString& code, int colorIndex);
// A kind without parameters: code + three blank parameters.
AnsiString PlainCode(const AnsiString& code);

// Right-aligned (blanks in front) and left-aligned (blanks after) to width bytes.
AnsiString PadLeftToWidth(const AnsiString& text, int width = kParamWidth);
AnsiString PadRightToWidth(const AnsiString& text, int width = kParamWidth);
// "  3", " 12", " -1".
AnsiString PatternKeyText(int key);

// Readers.
int FormatRecordCount(const AnsiString& list);                  // whole records only
AnsiString FormatRecordAt(const AnsiString& list, int n);       // record n from 1; empty past the end
std::vector<AnsiString> FormatRecords(const AnsiString& list);  // every whole record
AnsiString RecordCode(const AnsiString& record);                // its first three bytes
AnsiString RecordParam(const AnsiString& record, int n);        // parameter n (1-3), as stored
bool IsGroupRecord(const AnsiString& record);                   // code "103" or "104"
int GroupRecordCount(const AnsiString& list);
// Label n (from 1) of a label text, up to and including its n-th "〕"; empty past the end.
AnsiString FormatLabelAt(const AnsiString& labels, int n);
std::vector<AnsiString> FormatLabels(const AnsiString& labels);
// Group key n (from 1) of a row's key text, including its "******,"; empty past the end.
extern const char* const kGroupKeySeparator;  // "******,"
AnsiString GroupKeyAt(const AnsiString& keys, int n);

// Pattern lists of the codes 007-011 (index = pattern key), and the title over each list.
const std::vector<AnsiString>& PatternList(const AnsiString& code);
AnsiString PatternListTitle(const AnsiString& code);

// Pivot field codes: role "PF1"-"PF4" + "/" + function "PS0"-"PSB" + "/   /   /,".
struct PivotRole {
  const char* code;  // empty for "対象外(クリア)"
  AnsiString listName;
  AnsiString label;  // empty for the clearing entry
};
struct PivotFunction {
  const char* code;
  AnsiString listName;
  AnsiString label;
  int spreadsheetConstant;  // 0: none given (PS0)
};
// Entries of the role list (index 0 clears) and of the function list (index = PS digit).
const std::vector<PivotRole>& PivotRoles();
const std::vector<PivotFunction>& PivotFunctions();
AnsiString PivotFieldCode(const AnsiString& role, const AnsiString& function);
// A role from its list index 1-4 and a function from its index 0-11; empty past the lists.
AnsiString PivotFieldCodeOf(int roleIndex, int functionIndex);
AnsiString PivotRoleOf(const AnsiString& record);      // "PF1" ...; empty when not a pivot record
AnsiString PivotFunctionOf(const AnsiString& record);  // "PS0" ...
const PivotRole* PivotRoleOfCode(const AnsiString& role);
const PivotFunction* PivotFunctionOfCode(const AnsiString& function);

}  // namespace qm::excel
