/*
 * Turns cell values into the text shown under a spreadsheet number format, and converts format
 * codes between the CP932 form the model keeps and the UTF-8 form files hold. FormatValue splits a
 * code at its semicolons, tokenizes the sections, picks one by the value's kind, sign or
 * condition, and passes it to the date, fraction, number or text renderer. Fractions and plain
 * numbers are rendered from the absolute value with the minus sign passed separately. A [DBNum]
 * style is applied to their finished text, while dates apply it field by field. The last parsed
 * format is kept per thread. NumFmtOfFile and FileCodeOf convert a code from a file and back.
 */
#include "platform/spreadsheet/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/AnsiString.h"
#include "platform/spreadsheet/Cp932Utf8.h"
#include "platform/spreadsheet/Model.h"
#include "platform/spreadsheet/TypedInput.h"

namespace qm::spreadsheet {

namespace {

// Digits 1 to 9 have no kind of their own and end up in Literal text, which is how a fixed
// denominator such as the 4 in "?/4" reaches RenderFraction.
enum class Tok { Literal, Zero, Hash, Quest, Point, Comma, Percent, Slash, Exp, At, Date, Elapsed, General };

struct Token {
  Tok kind;
  std::string text;  // Literal: the text; Date/Elapsed: the code in lower case ("yyyy", "am/pm"); Exp: "e+"/"e-"
};

// The tokens of a section, its condition ("[>=1000]") and its numeral style ([DBNum1] kanji,
// [DBNum2] formal kanji, [DBNum3] full-width digits).
struct Section : std::vector<Token> {
  // Set together with `limit`, and only when a number that parses to its end follows the operator;
  // otherwise the bracket is dropped and the section counts as having no condition.
  std::string op;  // "<", "<=", ">", ">=", "=", "<>"; empty: none written
  double limit = 0;
  // 0 means plain digits; 1 to 3 select the table in NumeralsOf. If a section has several [DBNum]
  // tags, the last one wins.
  int dbnum = 0;
};

bool IsLead(char c) { return rtl::IsLeadByte(static_cast<unsigned char>(c)); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Splits at ";" outside quotes and brackets.
std::vector<std::string> SplitSections(const std::string& f) {
  // Starts with one empty section, so the result is never empty and callers may read element 0
  // even for an empty code.
  std::vector<std::string> out(1);
  bool quote = false, bracket = false;
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    // Two-byte characters are copied whole, because in CP932 the second byte can have the value of
    // "[" or "]" and would otherwise switch the bracket state.
    if (IsLead(c) && i + 1 < f.size()) {
      out.back() += c;
      out.back() += f[++i];
      continue;
    }
    if (c == '"') quote = !quote;
    else if (!quote && c == '[') bracket = true;
    else if (!quote && c == ']') bracket = false;
    else if (!quote && !bracket && c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// Both sides are folded to lower case, and a word running past the end of `s` does not match, so
// callers need no length check of their own.
bool StartsNoCase(const std::string& s, size_t i, const char* word) {
  for (size_t k = 0; word[k]; ++k)
    if (i + k >= s.size() || Lower(s[i + k]) != Lower(word[k])) return false;
  return true;
}

// The order of the branches matters: "e+" and "e-" are tried before the date letters, and "am/pm",
// "a/p" and "general" before the single letters they contain. A character that no branch claims
// becomes literal text.
Section Tokenize(const std::string& s) {
  Section out;
  // Neighbouring literals merge into one token, so the two digits of "?/16" arrive as the single
  // text "16". The same merging joins a following unit to the denominator, which RenderFraction
  // separates again.
  auto literal = [&](const std::string& t) {
    if (!out.empty() && out.back().kind == Tok::Literal) out.back().text += t;
    else out.push_back({Tok::Literal, t});
  };
  // Remembers that a date or time code came earlier in the section, which decides whether ".0"
  // means fractions of a second or a decimal point.
  bool hasDate = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    char l = Lower(c);
    if (IsLead(c) && i + 1 < s.size()) {
      literal(s.substr(i, 2));
      ++i;
    } else if (c == '"') {
      size_t e = s.find('"', i + 1);
      // An unclosed quote takes the rest of the section as literal text.
      if (e == std::string::npos) e = s.size();
      literal(s.substr(i + 1, e - i - 1));
      i = e;
    } else if (c == '_') {
      // The padding as wide as the next character is shown as one plain space. That character is
      // skipped with both its bytes, or it would be read as a code.
      literal(" ");
      if (i + 1 < s.size()) i += IsLead(s[i + 1]) ? 2 : 1;
    } else if (c == '*') {
      // The fill character after "*" is skipped and nothing is drawn for it, as the result is text
      // without a column width.
      if (i + 1 < s.size()) i += IsLead(s[i + 1]) ? 2 : 1;
    } else if (c == '[') {
      size_t e = s.find(']', i);
      if (e == std::string::npos) e = s.size();
      std::string in = s.substr(i + 1, e - i - 1);
      std::string low;
      for (char ch : in) low += Lower(ch);
      // Only the symbol between "$" and the first "-" is shown: "[$X-411]" has its dash at index 2
      // of the inner text and gives "X", while "[$-411]" gives an empty literal.
      if (!in.empty() && in[0] == '$') {
        size_t dash = in.find('-');
        literal(in.substr(1, dash == std::string::npos ? std::string::npos : dash - 1));
      } else if (!in.empty() && (in[0] == '<' || in[0] == '>' || in[0] == '=')) {
        // For "[>=1000]", n is 2, so the operator is ">=" and strtod reads "1000". With no number
        // after the operator `end` stays null, and with trailing text it does not reach the
        // terminator; both leave the section without a condition.
        size_t n = in.find_first_not_of("<>=");
        char* end = nullptr;
        double limit = n == std::string::npos ? 0 : std::strtod(in.c_str() + n, &end);
        if (end && *end == '\0') {
          out.op = in.substr(0, n);
          out.limit = limit;
        }
      } else if (low.size() == 6 && low.compare(0, 5, "dbnum") == 0 && low[5] >= '1' && low[5] <= '3') {
        out.dbnum = low[5] - '0';
      } else if (!low.empty() && low.find_first_not_of(low[0]) == std::string::npos &&
                 (low[0] == 'h' || low[0] == 'm' || low[0] == 's')) {
        out.push_back({Tok::Elapsed, low});
        hasDate = true;
      }
      i = e;
    } else if (c == '0') out.push_back({Tok::Zero, {}});
    else if (c == '#') out.push_back({Tok::Hash, {}});
    else if (c == '?') out.push_back({Tok::Quest, {}});
    else if (c == '.') {
      // After a date or time code, "." with zeros is one token holding the point and the zeros, so
      // "ss.00" yields "ss" and ".00". RenderDate takes the number of places from its length.
      if (hasDate && i + 1 < s.size() && s[i + 1] == '0') {
        size_t e = i + 1;
        while (e < s.size() && s[e] == '0') ++e;
        out.push_back({Tok::Date, "." + s.substr(i + 1, e - i - 1)});
        i = e - 1;
      } else {
        out.push_back({Tok::Point, {}});
      }
    } else if (c == ',') out.push_back({Tok::Comma, {}});
    else if (c == '%') out.push_back({Tok::Percent, {}});
    else if (c == '/') out.push_back({Tok::Slash, {}});
    else if (c == '@') out.push_back({Tok::At, {}});
    else if (l == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      out.push_back({Tok::Exp, std::string("e") + s[i + 1]});
      ++i;
    } else if (StartsNoCase(s, i, "am/pm")) {
      out.push_back({Tok::Date, "am/pm"});
      i += 4;
      hasDate = true;
    } else if (StartsNoCase(s, i, "a/p")) {
      out.push_back({Tok::Date, "a/p"});
      i += 2;
      hasDate = true;
    } else if (StartsNoCase(s, i, "general")) {
      out.push_back({Tok::General, {}});
      i += 6;
    } else if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's' || l == 'g' || l == 'e' ||
               (l == 'a' && StartsNoCase(s, i, "aaa"))) {
      size_t e = i;
      while (e < s.size() && Lower(s[e]) == l) ++e;
      out.push_back({Tok::Date, std::string(e - i, l)});
      i = e - 1;
      hasDate = true;
    } else {
      literal(std::string(1, c));
    }
  }
  // "m" after an hour or before a second means minutes.
  for (size_t k = 0; k < out.size(); ++k) {
    if (out[k].kind != Tok::Date || out[k].text[0] != 'm' || out[k].text.size() > 2) continue;
    bool minute = false;
    for (size_t j = k; j-- > 0;) {
      if (out[j].kind == Tok::Date || out[j].kind == Tok::Elapsed) {
        minute = out[j].text[0] == 'h';
        break;
      }
    }
    for (size_t j = k + 1; j < out.size() && !minute; ++j) {
      if (out[j].kind == Tok::Date || out[j].kind == Tok::Elapsed) {
        minute = out[j].text[0] == 's';
        break;
      }
    }
    if (minute) out[k].text = out[k].text.size() == 1 ? "n" : "nn";
  }
  return out;
}

bool SectionIsDate(const Section& s) {
  for (const Token& t : s)
    if (t.kind == Tok::Date || t.kind == Tok::Elapsed) return true;
  return false;
}

std::string TwoDigits(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

struct Era {
  int y, m, d;
  const char* name;  // UTF-8
  char letter;
};
// Sorted from newest to oldest, because RenderDate takes the first era that began on or before the
// date. The last entry also serves dates earlier than all of these starts.
const Era kEras[] = {{2019, 5, 1, "令和", 'R'}, {1989, 1, 8, "平成", 'H'}, {1926, 12, 25, "昭和", 'S'},
                     {1912, 7, 30, "大正", 'T'}, {1868, 1, 1, "明治", 'M'}};

// Digits in the numerals of [DBNum1] (kanji), [DBNum2] (formal kanji) and [DBNum3]
// (full-width), CP932.
struct Numerals {
  std::string digits[10], units[3], groups[4], point, comma;
};

// The three tables are built once, on first use, and shared by reference afterwards. Any style
// other than 1 or 2 gets the full-width table, so callers deal with 0 themselves.
const Numerals& NumeralsOf(int dbnum) {
  static const auto make = [](const char* digits, const char* units, const char* groups, const char* point,
                              const char* comma) {
    Numerals n;
    auto split = [](const char* utf8, std::string* out, int count) {
      const AnsiString all = rtl::Utf8ToCp932(utf8);
      // Each character in these tables takes two bytes in CP932, so the i-th one starts at byte i
      // * 2. A one-byte character added to a table would shift the ones after it.
      for (int i = 0; i < count; ++i) out[i] = all.substr(i * 2, 2);
    };
    split(digits, n.digits, 10);
    if (*units) split(units, n.units, 3);
    if (*groups) split(groups, n.groups, 4);
    n.point = rtl::Utf8ToCp932(point);
    n.comma = rtl::Utf8ToCp932(comma);
    return n;
  };
  static const Numerals kKanji = make("〇一二三四五六七八九", "十百千", "万億兆京", "・", "");
  static const Numerals kFormal = make("〇壱弐参四伍六七八九", "拾百阡", "萬億兆京", "・", "");
  static const Numerals kWide = make("０１２３４５６７８９", "", "", "．", "，");
  return dbnum == 1 ? kKanji : dbnum == 2 ? kFormal : kWide;
}

// A digit string in the numerals of a [DBNum] style: full-width digit by digit for
// [DBNum3], else by place ("一千二百三十四", a 1 before 十 and 百 left out) or, where
// `byPlace` is false or the number is too long, digit by digit ("二〇〇四").
std::string InNumerals(const std::string& digits, int dbnum, bool byPlace) {
  const Numerals& n = NumeralsOf(dbnum);
  std::string out;
  // Four group names cover places up to 19, that is 20 digits; a longer number would index past
  // the end of `groups`.
  if (dbnum == 3 || !byPlace || digits.size() > 20) {
    for (char c : digits) out += n.digits[c - '0'];
    return out;
  }
  size_t nz = digits.find_first_not_of('0');
  // An all-zero string shows a single zero numeral, as the loop below writes nothing for zeros.
  if (nz == std::string::npos) return n.digits[0];
  const std::string d = digits.substr(nz);
  const int len = static_cast<int>(d.size());
  bool groupUsed = false;
  for (int i = 0; i < len; ++i) {
    const int place = len - 1 - i, digit = d[i] - '0';
    if (digit != 0) {
      groupUsed = true;
      const int unit = place % 4;
      if (!(digit == 1 && (unit == 1 || unit == 2))) out += n.digits[digit];
      if (unit > 0) out += n.units[unit - 1];
    }
    // A group name is written only if its four places held a digit other than zero. In 100000000
    // the 億 is written after the 1, and the empty 万 group that follows stays silent.
    if (place % 4 == 0 && place > 0 && groupUsed) {
      out += n.groups[place / 4 - 1];
      groupUsed = false;
    }
  }
  return out;
}

// The digits of a displayed number put into a [DBNum] style: runs of digits (with their
// thousands commas) by place, the decimals digit by digit after the style's point.
std::string ApplyNumerals(const std::string& text, int dbnum) {
  if (dbnum == 0) return text;
  const Numerals& n = NumeralsOf(dbnum);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (IsLead(text[i]) && i + 1 < text.size()) {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') {
      out += text[i++];
      continue;
    }
    std::string whole;
    size_t j = i;
    for (; j < text.size(); ++j) {
      if (text[j] >= '0' && text[j] <= '9') whole += text[j];
      else if (text[j] == ',' && dbnum == 3 && j + 1 < text.size() && text[j + 1] >= '0' && text[j + 1] <= '9')
        whole += ',';
      else if (!(text[j] == ',' && j + 1 < text.size() && text[j + 1] >= '0' && text[j + 1] <= '9'))
        break;
    }
    if (dbnum == 3) {
      for (char c : whole) out += c == ',' ? n.comma : n.digits[c - '0'];
    } else {
      out += InNumerals(whole, dbnum, true);
    }
    if (j + 1 < text.size() && text[j] == '.' && text[j + 1] >= '0' && text[j + 1] <= '9') {
      out += n.point;
      for (++j; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) out += n.digits[text[j] - '0'];
    }
    i = j;
  }
  return out;
}

// Splits the serial number into date and time fields once, then writes the tokens in order. Tokens
// with no case in the switch, such as "#" or "?", write nothing.
std::string RenderDate(const Section& sec, double v) {
  if (v < 0) return "########";
  bool fraction = false, ampm = false;
  int fracDigits = 0;
  for (const Token& t : sec) {
    if (t.kind == Tok::Date && t.text[0] == '.') {
      fraction = true;
      fracDigits = std::max<int>(fracDigits, static_cast<int>(t.text.size()) - 1);
    }
    if (t.kind == Tok::Date && (t.text == "am/pm" || t.text == "a/p")) ampm = true;
  }
  // Ticks per day at the finest unit shown. The value is rounded once, before it is split, so that
  // a carry reaches every field: 1.999999 without fractions is 172799.91 seconds, rounds to
  // 172800, and shows as day 2 at 00:00:00 rather than as second 60.
  double unit = fraction ? 86400.0 * std::pow(10, fracDigits) : 86400.0;
  double ticks = std::round(v * unit);
  double days = std::floor(ticks / unit);
  double rest = ticks - days * unit;
  double perSec = unit / 86400.0;
  long secs = static_cast<long>(rest / perSec);
  // The ticks left below a whole second; with two fraction digits these are hundredths.
  long sub = static_cast<long>(rest - secs * perSec);
  int y, mo, d;
  SerialDate(days, y, mo, d);
  int h = static_cast<int>(secs / 3600), mi = static_cast<int>(secs / 60 % 60), s = static_cast<int>(secs % 60);
  static const char* kMon[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
  static const char* kDay[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* kJpDay[] = {"日", "月", "火", "水", "木", "金", "土"};
  int wd = static_cast<int>(std::fmod(days + 6, 7));  // serial 1 (1900-01-01) is a Sunday in the 1900 system
  if (wd < 0) wd += 7;
  const Era* era = &kEras[4];
  for (const Era& e : kEras) {
    if (DateSerial(e.y, e.m, e.d) <= days) {
      era = &e;
      break;
    }
  }
  std::string out;
  // A number of the date in the section's numerals: the year digit by digit, others by place.
  auto put = [&](std::string digits, bool byPlace) {
    out += sec.dbnum ? InNumerals(digits, sec.dbnum, byPlace) : digits;
  };
  for (const Token& t : sec) {
    const std::string& c = t.text;
    switch (t.kind) {
      case Tok::Literal: out += t.text; break;
      case Tok::Zero: out += '0'; break;
      case Tok::Point: out += '.'; break;
      case Tok::Comma: out += ','; break;
      case Tok::Slash: out += '/'; break;
      case Tok::Percent: out += '%'; break;
      case Tok::Elapsed: {
        // Elapsed time counts from serial 0 and includes the whole days: 1.5 under "[h]" is 129600
        // seconds, hence 36. The length of the code is the minimum width, filled with zeros.
        double totalSecs = days * 86400 + secs;
        long n = c[0] == 'h' ? static_cast<long>(totalSecs / 3600) : c[0] == 'm' ? static_cast<long>(totalSecs / 60)
                                                                                  : static_cast<long>(totalSecs);
        std::string num = std::to_string(n);
        while (num.size() < c.size()) num.insert(num.begin(), '0');
        put(num, true);
        break;
      }
      case Tok::Date:
        // Runs of one or two "y" give the year's last two digits, longer runs the full year.
        if (c[0] == 'y') put(c.size() <= 2 ? TwoDigits(y % 100) : std::to_string(y), false);
        else if (c == "m") put(std::to_string(mo), true);
        else if (c == "mm") put(TwoDigits(mo), true);
        else if (c == "mmm") out += std::string(kMon[mo - 1], 3);
        else if (c == "mmmmm") out += kMon[mo - 1][0];
        else if (c[0] == 'm') out += kMon[mo - 1];
        else if (c == "d") put(std::to_string(d), true);
        else if (c == "dd") put(TwoDigits(d), true);
        else if (c == "ddd") out += std::string(kDay[wd], 3);
        else if (c[0] == 'd') out += kDay[wd];
        else if (c[0] == 'h') {
          // On the 12-hour clock both 0 and 12 show as 12, and 13 shows as 1. `ampm` was collected
          // beforehand because the marker usually stands after the hour.
          int hh = ampm ? (h % 12 == 0 ? 12 : h % 12) : h;
          put(c.size() == 1 ? std::to_string(hh) : TwoDigits(hh), true);
        } else if (c == "n") put(std::to_string(mi), true);
        else if (c == "nn") put(TwoDigits(mi), true);
        else if (c[0] == 's') put(c.size() == 1 ? std::to_string(s) : TwoDigits(s), true);
        else if (c[0] == '.') {
          // `sub` is padded to the longest fraction in the section, then cut to this token's own
          // length: 5 hundredths become "05", not "5".
          std::string frac = std::to_string(sub);
          while (static_cast<int>(frac.size()) < fracDigits) frac.insert(frac.begin(), '0');
          out += '.';
          out += frac.substr(0, c.size() - 1);
        } else if (c == "am/pm") out += h < 12 ? "AM" : "PM";
        else if (c == "a/p") out += h < 12 ? "A" : "P";
        else if (c[0] == 'g') {
          if (c.size() >= 3) out += rtl::Utf8ToCp932(era->name);
          else if (c.size() == 2) out += rtl::Utf8ToCp932(std::string(era->name, 3));
          else out += era->letter;
        } else if (c[0] == 'e') {
          // The year in which an era begins counts as 1: 2024 gives 2024 - 2019 + 1 = 6. The era
          // is chosen by day, so 30 April 2019 is still year 31 of the era before.
          int ey = y - era->y + 1;
          put(c.size() >= 2 ? TwoDigits(ey) : std::to_string(ey), true);
        } else if (c[0] == 'a') {
          out += rtl::Utf8ToCp932(kJpDay[wd]);
          if (c.size() >= 4) out += rtl::Utf8ToCp932("曜日");
        }
        break;
      default: break;
    }
  }
  return out;
}

// A comma follows each digit that has a multiple of three digits to its right, except the last:
// "1234567" becomes "1,234,567". Leading zeros are grouped like other digits.
std::string Group(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    if ((n - 1 - i) % 3 == 0 && i != n - 1) out += ',';
  }
  return out;
}

// v (not negative) with the given decimals, rounded half away from zero on its 15
// significant digits, as the spreadsheet shows numbers.
std::string Fixed(double v, int decimals) {
  char e[64];
  std::snprintf(e, sizeof e, "%.14e", v);
  std::string mant;
  for (const char* p = e; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mant += *p;
  int exp10 = std::atoi(std::strchr(e, 'e') + 1);
  // digits[i] has the weight 10^(exp10 - i); keep those down to 10^-decimals.
  int keep = exp10 + 1 + decimals;
  std::string digits = mant;
  // The first significant digit lies more than one place below the last decimal shown, so the
  // value cannot round up: 0.001 with one decimal gives "0.0".
  if (keep < 0) {
    digits.assign(1, '0');
    exp10 = 0;
  } else if (keep < static_cast<int>(digits.size())) {
    // `keep` may be 0 here, and then the first digit alone decides: 0.06 with one decimal loses
    // all its digits, rounds up and becomes 0.1, while 0.04 leaves `digits` empty and becomes 0.
    bool up = digits[keep] >= '5';
    digits.resize(keep);
    for (int i = keep - 1; up && i >= 0; --i) {
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        up = false;
      }
    }
    // The carry ran past the first digit, so the number grows by one place: 9.99 with one decimal
    // keeps "99", which turns into "00" and then "100" with exponent 1, shown as "10.0".
    if (up) {
      digits.insert(digits.begin(), '1');
      ++exp10;
    }
    if (digits.empty()) {
      digits.assign(1, '0');
      exp10 = 0;
    }
  }
  // Place the point.
  std::string ip, fp;
  for (int i = 0; i <= exp10; ++i) ip += i < static_cast<int>(digits.size()) ? digits[i] : '0';
  if (ip.empty()) ip.assign(1, '0');
  for (int k = 1; k <= decimals; ++k) {
    // The index is negative for decimals ahead of the first significant digit; these are zeros, as
    // is the first decimal of 0.05.
    int i = exp10 + k;
    fp += (i >= 0 && i < static_cast<int>(digits.size())) ? digits[i] : '0';
  }
  size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  if (decimals > 0) {
    ip += '.';
    ip += fp;
  }
  return ip;
}

// Works in three steps: count the placeholders and scaling marks, scale and round the value, then
// walk the tokens again and lay the digits into them. `v` must not be negative, as it goes to
// log10 and Fixed; `minus` alone decides the sign.
std::string RenderNumber(const Section& sec, double v, bool minus) {
  size_t point = sec.size(), exp = sec.size();
  for (size_t i = 0; i < sec.size(); ++i) {
    if (sec[i].kind == Tok::Point && point == sec.size()) point = i;
    if (sec[i].kind == Tok::Exp && exp == sec.size()) exp = i;
  }
  size_t intEnd = std::min(point, exp);
  bool grouping = false;
  int intPh = 0, zeros = 0, lastPh = -1, firstPh = -1, trailingCommas = 0, decimals = 0, percents = 0;
  int trailingDecimalCommas = 0;  // commas after the last decimal placeholder scale as well
  bool intHash = false;
  for (size_t i = 0; i < sec.size(); ++i) {
    Tok k = sec[i].kind;
    bool ph = k == Tok::Zero || k == Tok::Hash || k == Tok::Quest;
    if (k == Tok::Percent) ++percents;
    if (i < intEnd) {
      if (ph) {
        if (firstPh < 0) firstPh = static_cast<int>(i);
        lastPh = static_cast<int>(i);
        ++intPh;
        if (k == Tok::Zero) ++zeros;
        if (k == Tok::Hash) intHash = true;
        // Each placeholder clears the count, so only commas after the last one scale the value.
        // "#,##0," shows 1234567 as "1,235": the first comma groups, the last divides by 1000.
        trailingCommas = 0;
      } else if (k == Tok::Comma) {
        if (firstPh >= 0) ++trailingCommas;
      }
    } else if (i > point && i < exp) {
      if (ph) {
        ++decimals;
        trailingDecimalCommas = 0;
      } else if (k == Tok::Comma) {
        ++trailingDecimalCommas;
      }
    }
  }
  if (decimals > 0) trailingCommas += trailingDecimalCommas;
  // A comma between placeholders groups thousands; commas after the last one scale.
  for (int i = firstPh; i >= 0 && i < lastPh; ++i)
    if (sec[i].kind == Tok::Comma) grouping = true;
  // Percent signs count wherever they stand in the section, and each multiplies by 100. Scaling
  // comes before rounding, so the decimals apply to the number as shown.
  for (int i = 0; i < percents; ++i) v *= 100;
  for (int i = 0; i < trailingCommas; ++i) v /= 1000;
  // Engineering notation ("##0.0E+0"): with '#' among several integer places the exponent
  // is a multiple of their count.
  const int step = intPh > 1 && intHash ? intPh : 1;
  int exponent = 0;
  // Zero is left alone with exponent 0, because log10 has no finite value for it.
  if (exp < sec.size() && v != 0) {
    const int mag = static_cast<int>(std::floor(std::log10(v)));
    if (step > 1) {
      // Rounding down keeps the mantissa at 1 or more for small numbers too: 0.5 under "##0.0E+0"
      // has magnitude -1, exponent -3 and mantissa 500. 12345 has magnitude 4, exponent 3, and
      // shows as "12.3E+3".
      exponent = static_cast<int>(std::floor(static_cast<double>(mag) / step)) * step;
    } else {
      // Without that notation the mantissa fills all its integer places: 12345 gets exponent 4
      // under "0.00E+00" but 3 under "00.0E+0".
      exponent = mag - (std::max(1, intPh) - 1);
    }
    v /= std::pow(10, exponent);
  }
  std::string num = Fixed(v, decimals);
  // 9.999 under "0.00E+00" rounds to "10.00", which reaches the limit of 10 for one integer place.
  // It is divided once more and shown as "1.00E+01".
  if (exp < sec.size() && std::atof(num.c_str()) >= std::pow(10, std::max(1, intPh))) {
    // Rounding carried the mantissa to the next power of ten.
    v /= std::pow(10, step);
    exponent += step;
    num = Fixed(v, decimals);
  }
  std::string ip = num.substr(0, num.find('.'));
  std::string fp = num.find('.') == std::string::npos ? "" : num.substr(num.find('.') + 1);
  // A zero integer part counts as having no digits, so "#.00" shows 0.5 as ".50", while a "0"
  // placeholder supplies its own zero.
  if (ip == "0") ip.clear();
  std::string out = minus ? "-" : "";
  // Integer part.
  if (grouping || intPh == 0) {
    std::string digits = ip;
    while (static_cast<int>(digits.size()) < zeros) digits.insert(digits.begin(), '0');
    std::string shown = grouping ? Group(digits) : digits;
    bool put = false;
    for (size_t i = 0; i < intEnd; ++i) {
      const Token& t = sec[i];
      if (t.kind == Tok::Literal) out += t.text;
      else if (t.kind == Tok::Percent) out += '%';
      else if (t.kind == Tok::Slash) out += '/';
      else if (t.kind == Tok::At) continue;
      else if (!put && (t.kind == Tok::Zero || t.kind == Tok::Hash || t.kind == Tok::Quest)) {
        out += shown;
        put = true;
      }
    }
    if (!put && (decimals > 0 || exp < sec.size())) out += shown;  // ".00" shows 1.50; "small" no digits
  } else {
    // Digits are matched to placeholders from the right so that literals can stand between them:
    // 1234567 under "000-0000" shows "123-4567". Digits beyond the number of placeholders go in
    // front at the first one, so 12345 under "0-00" gives "123-45".
    int k = intPh;  // placeholders left to fill, counted from the right
    int n = static_cast<int>(ip.size());
    for (size_t i = 0; i < intEnd; ++i) {
      const Token& t = sec[i];
      if (t.kind == Tok::Literal) {
        out += t.text;
      } else if (t.kind == Tok::Percent) {
        out += '%';
      } else if (t.kind == Tok::Slash) {
        out += '/';
      } else if (t.kind == Tok::Zero || t.kind == Tok::Hash || t.kind == Tok::Quest) {
        --k;
        if (static_cast<int>(i) == firstPh && n > intPh) out += ip.substr(0, n - intPh);
        int idx = n - 1 - k;
        if (idx >= 0 && idx < n) out += ip[idx];
        else if (t.kind == Tok::Zero) out += '0';
        else if (t.kind == Tok::Quest) out += ' ';
      }
    }
  }
  // Fraction and exponent.
  size_t lastSig = fp.find_last_not_of('0');
  int ph = 0;
  for (size_t i = intEnd; i < sec.size(); ++i) {
    const Token& t = sec[i];
    if (i == exp) {
      out += 'E';
      if (exponent < 0) out += '-';
      else if (t.text == "e+") out += '+';
      // The zeros after the exponent mark set its minimum width: 4 under "E+00" shows as "04".
      // Past the mark only literals are still written, and the loop ends.
      int ez = 0;
      for (size_t j = exp + 1; j < sec.size(); ++j)
        if (sec[j].kind == Tok::Zero) ++ez;
      std::string e = std::to_string(std::abs(exponent));
      while (static_cast<int>(e.size()) < ez) e.insert(e.begin(), '0');
      out += e;
      for (size_t j = exp + 1; j < sec.size(); ++j)
        if (sec[j].kind == Tok::Literal) out += sec[j].text;
      break;
    }
    if (t.kind == Tok::Point) out += '.';
    else if (t.kind == Tok::Literal) out += t.text;
    else if (t.kind == Tok::Percent) out += '%';
    else if (t.kind == Tok::Slash) out += '/';
    else if (t.kind == Tok::Zero || t.kind == Tok::Hash || t.kind == Tok::Quest) {
      char dgt = ph < static_cast<int>(fp.size()) ? fp[ph] : '0';
      bool significant = lastSig != std::string::npos && ph <= static_cast<int>(lastSig);
      if (t.kind == Tok::Zero || significant) out += dgt;
      else if (t.kind == Tok::Quest) out += ' ';
      ++ph;
    }
  }
  return out;
}

bool IsPlaceholder(Tok k) { return k == Tok::Zero || k == Tok::Hash || k == Tok::Quest; }

// The slash of a fraction format ("# ?/?", "?/?", "# ?/4"): placeholders before it and
// placeholders or digits after it. npos when the section shows no fraction.
size_t FractionSlash(const Section& sec) {
  for (size_t i = 1; i + 1 < sec.size(); ++i) {
    if (sec[i].kind != Tok::Slash || !IsPlaceholder(sec[i - 1].kind)) continue;
    const Token& n = sec[i + 1];
    if (IsPlaceholder(n.kind) || (n.kind == Tok::Literal && n.text[0] >= '1' && n.text[0] <= '9')) return i;
  }
  return std::string::npos;
}

// Placeholders filled with a number's digits, right-aligned (`left` false) or left-aligned;
// places left over show '0' for "0", a space for "?", nothing for "#".
std::string Fill(const Section& sec, size_t from, size_t to, const std::string& digits, bool left) {
  std::vector<Tok> ph;
  for (size_t i = from; i < to; ++i)
    if (IsPlaceholder(sec[i].kind)) ph.push_back(sec[i].kind);
  auto pad = [](Tok k) { return k == Tok::Zero ? "0" : k == Tok::Quest ? " " : ""; };
  std::string out;
  const size_t n = ph.size();
  if (left) {
    out = digits;
    for (size_t i = digits.size(); i < n; ++i) out += pad(ph[i]);
  } else {
    for (size_t i = 0; i + digits.size() < n; ++i) out += pad(ph[i]);
    out += digits;
  }
  return out;
}

// A fraction format: the whole part (if the format has one), then the closest fraction with
// as many denominator digits as the format gives, or over its fixed denominator.
std::string RenderFraction(const Section& sec, size_t slash, double v, bool minus) {
  size_t numFrom = slash;
  while (numFrom > 0 && IsPlaceholder(sec[numFrom - 1].kind)) --numFrom;
  size_t wholeEnd = numFrom;  // the whole part's placeholders end before the literals
  while (wholeEnd > 0 && !IsPlaceholder(sec[wholeEnd - 1].kind)) --wholeEnd;
  size_t wholeFrom = wholeEnd;
  while (wholeFrom > 0 && IsPlaceholder(sec[wholeFrom - 1].kind)) --wholeFrom;
  const bool hasWhole = wholeEnd > 0;
  size_t denEnd = slash + 1;
  long fixedDen = 0;
  // In "# ?/4 "kg"" the literal is "4 kg", so " kg" is kept here and written after the
  // denominator.
  std::string denRest;  // what follows a fixed denominator's digits in its literal
  if (sec[denEnd].kind == Tok::Literal) {
    const std::string& t = sec[denEnd].text;
    size_t k = t.find_first_not_of("0123456789");
    fixedDen = std::atol(t.substr(0, k).c_str());
    if (k != std::string::npos) denRest = t.substr(k);
    ++denEnd;
  } else {
    while (denEnd < sec.size() && IsPlaceholder(sec[denEnd].kind)) ++denEnd;
  }
  double whole = hasWhole ? std::floor(v) : 0;
  const double frac = v - whole;
  long num = 0, den = 1;
  if (fixedDen > 0) {
    den = fixedDen;
    // A fixed denominator is not reduced: 0.5 over 4 shows as 2/4.
    num = std::lround(frac * den);
  } else {
    // The largest denominator with the given number of places: 9 for one, 99 for two.
    long maxDen = 1;
    for (size_t i = slash + 1; i < denEnd; ++i) maxDen *= 10;
    maxDen -= 1;
    // Larger than any possible error, which is at most one half, so the first denominator is
    // always accepted. The small margin below keeps the smaller denominator on a tie, giving 1/2
    // rather than 2/4.
    double best = 2;
    for (long d = 1; d <= maxDen; ++d) {
      const long n = std::lround(frac * d);
      const double err = std::fabs(frac - static_cast<double>(n) / d);
      if (err < best - 1e-12) {
        best = err;
        num = n;
        den = d;
      }
    }
  }
  // The fraction rounded up to a whole: 2.97 under "# ?/?" comes out closest to 1/1, so the whole
  // part becomes 3 and the fraction is blanked.
  if (hasWhole && num == den) {
    whole += 1;
    num = 0;
  }
  std::string out = minus ? "-" : "";
  for (size_t i = 0; i < wholeFrom; ++i)
    if (sec[i].kind == Tok::Literal) out += sec[i].text;
  if (hasWhole) {
    // A zero whole part has no digits when a fraction follows, so 0.5 under "# ?/?" shows no
    // leading 0.
    std::string digits = whole > 0 || num == 0 ? Fixed(whole, 0) : "";
    out += Fill(sec, wholeFrom, wholeEnd, digits == "0" && num != 0 ? "" : digits, false);
    for (size_t i = wholeEnd; i < numFrom; ++i)
      if (sec[i].kind == Tok::Literal) out += sec[i].text;
  }
  if (hasWhole && num == 0) {
    // A whole number: the fraction's places stay blank.
    for (size_t i = numFrom; i < denEnd; ++i)
      if (sec[i].kind == Tok::Quest || sec[i].kind == Tok::Slash) out += ' ';
  } else {
    out += Fill(sec, numFrom, slash, std::to_string(num), false);
    out += '/';
    out += fixedDen > 0 ? std::to_string(fixedDen) + denRest : Fill(sec, slash + 1, denEnd, std::to_string(den), true);
  }
  for (size_t i = denEnd; i < sec.size(); ++i)
    if (sec[i].kind == Tok::Literal) out += sec[i].text;
  return out;
}

std::string RenderText(const Section& sec, const std::string& text) {
  std::string out;
  for (const Token& t : sec) {
    if (t.kind == Tok::Literal) out += t.text;
    else if (t.kind == Tok::At) out += text;
  }
  return out;
}

bool HasAt(const Section& s) {
  for (const Token& t : s)
    if (t.kind == Tok::At) return true;
  return false;
}

bool HasGeneral(const Section& s) {
  for (const Token& t : s)
    if (t.kind == Tok::General) return true;
  return false;
}

// A section without a condition, or with an operator not listed here, matches nothing;
// ChooseByCondition tests for an empty operator before calling.
bool Matches(const Section& s, double x) {
  const std::string& op = s.op;
  if (op == "<") return x < s.limit;
  if (op == "<=" || op == "=<") return x <= s.limit;
  if (op == ">") return x > s.limit;
  if (op == ">=" || op == "=>") return x >= s.limit;
  if (op == "=") return x == s.limit;
  if (op == "<>") return x != s.limit;
  return false;
}

// A condition that only negative numbers meet.
bool NegativeOnly(const Section& s) {
  return (s.op == "<" && s.limit <= 0) || ((s.op == "<=" || s.op == "=<" || s.op == "=") && s.limit < 0);
}

// The number section a value shows in when sections carry conditions: the first whose
// condition holds (a second section without one takes what the first does not, or the
// negatives when a third follows), else the third; -1 when none applies.
int ChooseByCondition(const std::vector<Section>& secs, double x) {
  // At most three sections are for numbers. A last one among them with "@" is for text and is not
  // counted, unless it also holds date codes.
  size_t n = std::min<size_t>(secs.size(), 3);
  if (n >= 2 && HasAt(secs[n - 1]) && !SectionIsDate(secs[n - 1])) --n;
  if (secs[0].op.empty() ? (n >= 3 ? x > 0 : x >= 0) : Matches(secs[0], x)) return 0;
  if (n >= 2) {
    if (secs[1].op.empty() ? (n < 3 || secs[0].op.empty() || x < 0) : Matches(secs[1], x)) return 1;
  }
  if (n >= 3) return 2;
  // Reached when neither of two conditions holds, as for 50 under "[>100]0;[<0]0"; FormatValue
  // then shows the number in the general form.
  return -1;
}

}  // namespace

// An empty code, the Japanese name and "general" in any letter case all count as the general
// format.
bool IsGeneral(const AnsiString& f) {
  static const AnsiString kLocal = rtl::Utf8ToCp932("G/標準");
  if (f.empty() || f == kLocal) return true;
  if (f.size() != 7) return false;
  for (size_t i = 0; i < 7; ++i)
    if (Lower(f[i]) != "general"[i]) return false;
  return true;
}

AnsiString GeneralNumber(double v) {
  if (v == 0) return "0";
  double a = std::fabs(v);
  char buf[64];
  // Very large and very small numbers go to scientific form with up to six significant digits:
  // 1500000000000 prints as "1.50000E+12" and is trimmed to "1.5E+12". The exponent is rebuilt by
  // hand to have at least two digits, whatever width the C library gives it.
  if (a >= 1e11 || a < 1e-9) {
    std::snprintf(buf, sizeof buf, "%.5E", v);
    std::string s = buf;
    size_t e = s.find('E');
    std::string mant = s.substr(0, e), ex = s.substr(e + 1);
    while (mant.back() == '0') mant.pop_back();
    if (mant.back() == '.') mant.pop_back();
    int en = std::atoi(ex.c_str());
    std::string es = std::to_string(std::abs(en));
    if (es.size() < 2) es.insert(es.begin(), '0');
    return mant + "E" + (en < 0 ? "-" : "+") + es;
  }
  // Integer digits and decimals together come to ten, so 1/3 shows nine decimals and 1234.5 is
  // rounded to six. Numbers of eleven integer digits get no decimals.
  int intDigits = a >= 1 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 1;
  int decimals = std::max(0, 10 - intDigits);
  std::string s = v < 0 ? "-" : "";
  s += Fixed(a, decimals);
  // Zeros are trimmed only behind a point; without this test 10000000000 would lose zeros that
  // carry its size.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

bool IsDateFormat(const AnsiString& format) {
  if (IsGeneral(format)) return false;
  std::vector<std::string> secs = SplitSections(format);
  // Only the first section decides, so date codes in a later one do not make the format a date
  // format.
  return SectionIsDate(Tokenize(secs[0]));
}

AnsiString FormatValue(const AnsiString& format, const CellValue& v) {
  switch (v.kind) {
    case CellValue::Empty: return {};
    case CellValue::Boolean: return v.number != 0 ? "TRUE" : "FALSE";
    case CellValue::Error: return v.text;
    default: break;
  }
  if (IsGeneral(format)) return v.kind == CellValue::Text ? v.text : GeneralNumber(v.number);
  // Cells of a column share their format: keep the last one parsed.
  thread_local std::string lastFormat;
  thread_local std::vector<Section> lastSections;
  if (lastSections.empty() || lastFormat != format) {
    lastSections.clear();
    for (const std::string& r : SplitSections(format)) lastSections.push_back(Tokenize(r));
    lastFormat = format;
  }
  const std::vector<Section>& secs = lastSections;
  if (v.kind == CellValue::Text) {
    // Text uses the fourth section, or a single section that contains "@"; in other cases it is
    // shown unformatted.
    if (secs.size() >= 4) return RenderText(secs[3], v.text);
    if (secs.size() == 1 && HasAt(secs[0])) return RenderText(secs[0], v.text);
    return v.text;
  }
  double x = v.number;
  const Section* sec = &secs[0];
  bool autoMinus = false;
  // A condition on either of the first two sections replaces the usual choice by sign.
  if (!secs[0].op.empty() || (secs.size() >= 2 && !secs[1].op.empty())) {
    int index = ChooseByCondition(secs, x);
    if (index < 0) return GeneralNumber(x);
    sec = &secs[index];
    // The sign shows unless the section stands for negative numbers.
    autoMinus = x < 0 && !(index == 0 && NegativeOnly(secs[0])) &&
                !(index == 1 && (secs[1].op.empty() || NegativeOnly(secs[1])));
  } else if (secs.size() == 1 || (secs.size() >= 2 && HasAt(secs[1]))) {
    // With one section for numbers, a negative value gets its minus here. A second section writes
    // its own sign instead, so -5 under "0;(0)" shows "(5)".
    autoMinus = x < 0;
  } else if (x < 0) {
    sec = &secs[1];
  } else if (x == 0 && secs.size() >= 3) {
    sec = &secs[2];
  }
  // A number in a section meant for text is shown in the general form.
  if (HasAt(*sec) && !SectionIsDate(*sec)) return GeneralNumber(x);
  if (HasGeneral(*sec)) {
    std::string out;
    for (const Token& t : *sec) {
      if (t.kind == Tok::Literal) out += t.text;
      else if (t.kind == Tok::General) out += ApplyNumerals(GeneralNumber(autoMinus ? x : std::fabs(x)), sec->dbnum);
    }
    return out;
  }
  // Dates get the signed value, because RenderDate answers negatives with "########". They are
  // tested before fractions and return without ApplyNumerals, having applied the numerals
  // themselves.
  if (SectionIsDate(*sec)) return RenderDate(*sec, x);
  const size_t slash = FractionSlash(*sec);
  if (slash != std::string::npos) return ApplyNumerals(RenderFraction(*sec, slash, std::fabs(x), autoMinus), sec->dbnum);
  return ApplyNumerals(RenderNumber(*sec, std::fabs(x), autoMinus), sec->dbnum);
}

// Walks the CP932 code once, copying characters as UTF-8 and replacing what files write
// differently: colour names, the yen byte and the general format's name. Quoted text is copied
// without looking for codes.
std::string TranslateFormat(const AnsiString& format) {
  if (IsGeneral(format)) return "General";
  struct Colour {
    const char* jp;
    const char* en;
  };
  static const Colour kColours[] = {{"[黒]", "[Black]"}, {"[青]", "[Blue]"},  {"[水]", "[Cyan]"},
                                    {"[緑]", "[Green]"}, {"[紫]", "[Magenta]"}, {"[赤]", "[Red]"},
                                    {"[白]", "[White]"}, {"[黄]", "[Yellow]"}};
  std::string out;
  // `era` is set by any Japanese era or weekday code outside quotes and calls for the locale tag
  // added at the end.
  bool era = false, quote = false;
  const std::string& f = format;
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (IsLead(c) && i + 1 < f.size()) {
      AppendUtf8(out, f.substr(i, 2));
      ++i;
      continue;
    }
    if (c == '"') {
      quote = !quote;
      out += c;
      continue;
    }
    if (c == '\\') {  // the yen sign of the Japanese code page
      out += quote ? "\xC2\xA5" : "\"\xC2\xA5\"";
      // A minus after it escaped, as the spreadsheet writes its yen currency formats
      // ("¥"#,##0;"¥"\-#,##0).
      if (!quote && i + 1 < f.size() && f[i + 1] == '-') {
        out += "\\-";
        ++i;
      }
      continue;
    }
    if (quote) {
      AppendUtf8(out, std::string_view(&f[i], 1));
      continue;
    }
    if (c == '[') {
      bool done = false;
      for (const Colour& col : kColours) {
        const AnsiString jp = rtl::Utf8ToCp932(col.jp);
        if (f.compare(i, jp.size(), jp) == 0) {
          out += col.en;
          i += jp.size() - 1;
          done = true;
          break;
        }
      }
      if (done) continue;
      size_t e = f.find(']', i);
      // Without a closing bracket the rest of the code is copied as it stands.
      if (e == std::string::npos) e = f.size() - 1;
      AppendUtf8(out, f.substr(i, e - i + 1));
      i = e;
      continue;
    }
    if (c == '_' || c == '*') {  // the next character belongs to the code
      out += c;
      if (i + 1 < f.size()) {
        // Copied here so that a quote, a bracket or an era letter after "_" or "*" is not taken
        // for a code.
        size_t n = IsLead(f[i + 1]) ? 2 : 1;
        AppendUtf8(out, f.substr(i + 1, n));
        i += n;
      }
      continue;
    }
    char l = Lower(c);
    if (l == 'g' || (l == 'e' && !(i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-'))) ||
        (l == 'a' && StartsNoCase(f, i, "aaa"))) {
      if (!StartsNoCase(f, i, "general")) era = true;
    }
    if (StartsNoCase(f, i, "general")) {
      // Copied in one piece, or the next pass would see its "e" and take it for an era year.
      out += f.substr(i, 7);
      i += 6;
      continue;
    }
    if (StartsNoCase(f, i, "am/pm")) {
      out += f.substr(i, 5);
      i += 4;
      continue;
    }
    AppendUtf8(out, std::string_view(&f[i], 1));
  }
  // "ggge" becomes "[$-411]ggge". A code that already has a locale tag without a currency symbol
  // keeps it, and no second one is added.
  if (era && out.find("[$-") == std::string::npos) out.insert(0, "[$-411]");
  return out;
}

namespace {

// A format code as files hold it (English form, "\" escaping the next character) in the
// model's form, where the byte 0x5C is the yen sign: escapes become quoted text.
std::string FormatFromFile(const std::string& code) {
  std::string out;
  bool quote = false;
  for (size_t i = 0; i < code.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(code[i]);
    if (c == '"') quote = !quote;
    if (!quote && c == '\\' && i + 1 < code.size()) {
      // The length of the escaped UTF-8 character is read from its first byte, so that the whole
      // character goes inside the quotes: "\-" becomes a quoted minus.
      size_t n = 1;
      unsigned char d = static_cast<unsigned char>(code[i + 1]);
      if (d >= 0xF0) n = 4;
      else if (d >= 0xE0) n = 3;
      else if (d >= 0xC0) n = 2;
      std::string ch = code.substr(i + 1, n);
      if (ch == "\xC2\xA5") {
        out += '\\';
      } else if (ch != "\"") {  // an escaped quote has no form here and is left out
        out += '"';
        out += ch;
        out += '"';
      }
      i += n;
      continue;
    }
    // The two UTF-8 bytes of the yen sign become the single byte 0x5C, inside quotes as well as
    // outside. This has to happen before NumFmtOfFile converts the result to CP932.
    if (code.compare(i, 2, "\xC2\xA5") == 0) {  // the yen sign
      out += '\\';
      ++i;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

// The yen byte 0x5C inside a locale or currency tag ("[$\-411]" in the model's CP932
// form) is the yen sign there too; the translation copies tags byte for byte.
std::string CurrencyTagsWithYen(std::string code) {
  bool quote = false;
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '"') quote = !quote;
    if (quote || code.compare(i, 2, "[$") != 0) continue;
    for (i += 2; i < code.size() && code[i] != ']'; ++i)
      if (code[i] == '\\') {
        code.replace(i, 1, "\xC2\xA5");
        // The replacement is one byte longer than what it replaced, so the index moves over the
        // second byte.
        ++i;
      }
  }
  return code;
}

}  // namespace

NumFmtData NumFmtOfFile(const std::string& code) {
  // A code CP932 cannot hold ("€") goes back to the file as it came.
  return NumFmtData(rtl::Utf8ToCp932(FormatFromFile(code)), Cp932Holds(code) ? std::string() : code);
}

std::string FileCodeOf(const NumFmtData& f) { return f.fileCode.empty() ? CurrencyTagsWithYen(TranslateFormat(f.code)) : f.fileCode; }

}  // namespace qm::spreadsheet
