#include "platform/spreadsheet/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/AnsiString.h"
#include "platform/spreadsheet/Cp932Utf8.h"
#include "platform/spreadsheet/TypedInput.h"

namespace qm::spreadsheet {

namespace {

enum class Tok { Literal, Zero, Hash, Quest, Point, Comma, Percent, Exp, At, Date, Elapsed, General };

struct Token {
  Tok kind;
  std::string text;  // Literal: the text; Date/Elapsed: the code in lower case ("yyyy", "am/pm"); Exp: "e+"/"e-"
};

using Section = std::vector<Token>;

bool IsLead(char c) { return rtl::IsLeadByte(static_cast<unsigned char>(c)); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Splits at ";" outside quotes and brackets.
std::vector<std::string> SplitSections(const std::string& f) {
  std::vector<std::string> out(1);
  bool quote = false, bracket = false;
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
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

bool StartsNoCase(const std::string& s, size_t i, const char* word) {
  for (size_t k = 0; word[k]; ++k)
    if (i + k >= s.size() || Lower(s[i + k]) != Lower(word[k])) return false;
  return true;
}

Section Tokenize(const std::string& s) {
  Section out;
  auto literal = [&](const std::string& t) {
    if (!out.empty() && out.back().kind == Tok::Literal) out.back().text += t;
    else out.push_back({Tok::Literal, t});
  };
  bool hasDate = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    char l = Lower(c);
    if (IsLead(c) && i + 1 < s.size()) {
      literal(s.substr(i, 2));
      ++i;
    } else if (c == '"') {
      size_t e = s.find('"', i + 1);
      if (e == std::string::npos) e = s.size();
      literal(s.substr(i + 1, e - i - 1));
      i = e;
    } else if (c == '_') {
      literal(" ");
      if (i + 1 < s.size()) i += IsLead(s[i + 1]) ? 2 : 1;
    } else if (c == '*') {
      if (i + 1 < s.size()) i += IsLead(s[i + 1]) ? 2 : 1;
    } else if (c == '[') {
      size_t e = s.find(']', i);
      if (e == std::string::npos) e = s.size();
      std::string in = s.substr(i + 1, e - i - 1);
      std::string low;
      for (char ch : in) low += Lower(ch);
      if (!in.empty() && in[0] == '$') {
        size_t dash = in.find('-');
        literal(in.substr(1, dash == std::string::npos ? std::string::npos : dash - 1));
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
const Era kEras[] = {{2019, 5, 1, "令和", 'R'}, {1989, 1, 8, "平成", 'H'}, {1926, 12, 25, "昭和", 'S'},
                     {1912, 7, 30, "大正", 'T'}, {1868, 1, 1, "明治", 'M'}};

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
  double unit = fraction ? 86400.0 * std::pow(10, fracDigits) : 86400.0;
  double ticks = std::round(v * unit);
  double days = std::floor(ticks / unit);
  double rest = ticks - days * unit;
  double perSec = unit / 86400.0;
  long secs = static_cast<long>(rest / perSec);
  long sub = static_cast<long>(rest - secs * perSec);
  int y, mo, d;
  SerialDate(days, y, mo, d);
  int h = static_cast<int>(secs / 3600), mi = static_cast<int>(secs / 60 % 60), s = static_cast<int>(secs % 60);
  static const char* kMon[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
  static const char* kDay[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* kJpDay[] = {"日", "月", "火", "水", "木", "金", "土"};
  int wd = static_cast<int>(std::fmod(days + 6, 7));  // serial 1 (1899-12-31) was a Sunday
  if (wd < 0) wd += 7;
  const Era* era = &kEras[4];
  for (const Era& e : kEras) {
    if (DateSerial(e.y, e.m, e.d) <= days) {
      era = &e;
      break;
    }
  }
  std::string out;
  for (const Token& t : sec) {
    const std::string& c = t.text;
    switch (t.kind) {
      case Tok::Literal: out += t.text; break;
      case Tok::Zero: out += '0'; break;
      case Tok::Point: out += '.'; break;
      case Tok::Elapsed: {
        double totalSecs = days * 86400 + secs;
        long n = c[0] == 'h' ? static_cast<long>(totalSecs / 3600) : c[0] == 'm' ? static_cast<long>(totalSecs / 60)
                                                                                  : static_cast<long>(totalSecs);
        std::string num = std::to_string(n);
        while (num.size() < c.size()) num.insert(num.begin(), '0');
        out += num;
        break;
      }
      case Tok::Date:
        if (c[0] == 'y') out += c.size() <= 2 ? TwoDigits(y % 100) : std::to_string(y);
        else if (c == "m") out += std::to_string(mo);
        else if (c == "mm") out += TwoDigits(mo);
        else if (c == "mmm") out += std::string(kMon[mo - 1], 3);
        else if (c == "mmmmm") out += kMon[mo - 1][0];
        else if (c[0] == 'm') out += kMon[mo - 1];
        else if (c == "d") out += std::to_string(d);
        else if (c == "dd") out += TwoDigits(d);
        else if (c == "ddd") out += std::string(kDay[wd], 3);
        else if (c[0] == 'd') out += kDay[wd];
        else if (c[0] == 'h') {
          int hh = ampm ? (h % 12 == 0 ? 12 : h % 12) : h;
          out += c.size() == 1 ? std::to_string(hh) : TwoDigits(hh);
        } else if (c == "n") out += std::to_string(mi);
        else if (c == "nn") out += TwoDigits(mi);
        else if (c[0] == 's') out += c.size() == 1 ? std::to_string(s) : TwoDigits(s);
        else if (c[0] == '.') {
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
          int ey = y - era->y + 1;
          out += c.size() >= 2 ? TwoDigits(ey) : std::to_string(ey);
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
  if (keep < 0) {
    digits.assign(1, '0');
    exp10 = 0;
  } else if (keep < static_cast<int>(digits.size())) {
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

std::string RenderNumber(const Section& sec, double v, bool minus) {
  size_t point = sec.size(), exp = sec.size();
  for (size_t i = 0; i < sec.size(); ++i) {
    if (sec[i].kind == Tok::Point && point == sec.size()) point = i;
    if (sec[i].kind == Tok::Exp && exp == sec.size()) exp = i;
  }
  size_t intEnd = std::min(point, exp);
  bool grouping = false;
  int intPh = 0, zeros = 0, lastPh = -1, firstPh = -1, trailingCommas = 0, decimals = 0, percents = 0;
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
        trailingCommas = 0;
      } else if (k == Tok::Comma) {
        if (firstPh >= 0) ++trailingCommas;
      }
    } else if (i > point && i < exp && ph) {
      ++decimals;
    }
  }
  // A comma between placeholders groups thousands; commas after the last one scale.
  for (int i = firstPh; i >= 0 && i < lastPh; ++i)
    if (sec[i].kind == Tok::Comma) grouping = true;
  for (int i = 0; i < percents; ++i) v *= 100;
  for (int i = 0; i < trailingCommas; ++i) v /= 1000;
  int exponent = 0;
  if (exp < sec.size() && v != 0) {
    int lead = std::max(1, intPh);
    exponent = static_cast<int>(std::floor(std::log10(v))) - (lead - 1);
    v /= std::pow(10, exponent);
  }
  std::string num = Fixed(v, decimals);
  if (exp < sec.size() && std::atof(num.c_str()) >= std::pow(10, std::max(1, intPh))) {
    // Rounding carried the mantissa to the next power of ten.
    v /= 10;
    ++exponent;
    num = Fixed(v, decimals);
  }
  std::string ip = num.substr(0, num.find('.'));
  std::string fp = num.find('.') == std::string::npos ? "" : num.substr(num.find('.') + 1);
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
      else if (t.kind == Tok::At) continue;
      else if (!put && (t.kind == Tok::Zero || t.kind == Tok::Hash || t.kind == Tok::Quest)) {
        out += shown;
        put = true;
      }
    }
    if (!put) out += shown;
  } else {
    int k = intPh;  // placeholders left to fill, counted from the right
    int n = static_cast<int>(ip.size());
    for (size_t i = 0; i < intEnd; ++i) {
      const Token& t = sec[i];
      if (t.kind == Tok::Literal) {
        out += t.text;
      } else if (t.kind == Tok::Percent) {
        out += '%';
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

}  // namespace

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
  int intDigits = a >= 1 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 1;
  int decimals = std::max(0, 10 - intDigits);
  std::string s = v < 0 ? "-" : "";
  s += Fixed(a, decimals);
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
    if (secs.size() >= 4) return RenderText(secs[3], v.text);
    if (secs.size() == 1 && HasAt(secs[0])) return RenderText(secs[0], v.text);
    return v.text;
  }
  double x = v.number;
  const Section* sec = &secs[0];
  bool autoMinus = false;
  if (secs.size() == 1 || (secs.size() >= 2 && HasAt(secs[1]))) {
    autoMinus = x < 0;
  } else if (x < 0) {
    sec = &secs[1];
  } else if (x == 0 && secs.size() >= 3) {
    sec = &secs[2];
  }
  if (HasAt(*sec) && !SectionIsDate(*sec)) return GeneralNumber(x);
  if (HasGeneral(*sec)) {
    std::string out;
    for (const Token& t : *sec) {
      if (t.kind == Tok::Literal) out += t.text;
      else if (t.kind == Tok::General) out += GeneralNumber(autoMinus ? x : std::fabs(x));
    }
    return out;
  }
  if (SectionIsDate(*sec)) return RenderDate(*sec, x);
  return RenderNumber(*sec, std::fabs(x), autoMinus);
}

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
      if (e == std::string::npos) e = f.size() - 1;
      AppendUtf8(out, f.substr(i, e - i + 1));
      i = e;
      continue;
    }
    if (c == '_' || c == '*') {  // the next character belongs to the code
      out += c;
      if (i + 1 < f.size()) {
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
  if (era && out.find("[$-") == std::string::npos) out.insert(0, "[$-411]");
  return out;
}

}  // namespace qm::spreadsheet
