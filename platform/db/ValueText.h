#pragma once
// The text forms the row buffer keeps for values whose server text is not shown as it is:
// dates and times in the "yyyy/mm/dd hh:nn:ss" shape, and binary values as hex.
#include <string>
#include <string_view>

#include "platform/db/Driver.h"

namespace qm::db {

// "\x" and two lower-case hex digits a byte, as PostgreSQL writes bytea.
void AppendBinaryText(std::string_view bytes, std::string& out);
// The bytes of such a text (upper-case digits too); false when text is not in that form.
bool ParseBinaryText(std::string_view text, std::string& bytes);

// A server's date, time or timestamp text ("2024-01-02 03:04:05.5+09", "0044-03-15 BC",
// "-03:04:05") in our shape: "/" between the date's parts, a timestamp without a time
// given "00:00:00", a fraction of zeros dropped; any other fraction, a zone, an era and
// text that is no date ("infinity") are kept as the server wrote them.
void AppendDateTimeText(std::string_view server, TFieldType type, std::string& out);

// A floating value as an engine's client writes it. The digits are the fewest that read
// back as the value (single precision: as the float), except MariaDB's single precision,
// which its server writes at six significant digits.
enum class FloatStyle {
  kShortest,  // std::to_chars ("1e+05")
  kPostgres,  // float8out, float4out: "100000", "1e+15", "1e-05", "NaN", "-Infinity"
  kMariaDb,   // the server's text of a DOUBLE or FLOAT: "100000", "1e15", "0.00001", "-0" as "0"
};
void AppendFloatText(double value, bool single, FloatStyle style, std::string& out);

}  // namespace qm::db
