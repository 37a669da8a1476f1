/*
 * Turns the bytes of an .xlsx workbook, held in memory, into a WorkbookData. ReadPackage opens the
 * zip as a Package and hands it to a Reader, whose Run follows the relationship parts from the
 * package root to the workbook, its strings and styles, and then its worksheets. Strings and
 * styles must be loaded before a sheet, because cells refer to them by position through strings_
 * and xfs_. A broken package, malformed XML or a missing sheet part ends the read with
 * ESheetError, while content that the model has no place for is mostly dropped with a warning in
 * the book.
 */
#include "platform/spreadsheet/xlsx/Reader.h"

#include <minizip/unzip.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/Cp932Utf8.h"
#include "platform/spreadsheet/Formula.h"
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Palette.h"

namespace qm::spreadsheet {

namespace {

// The zip read from memory through minizip's file functions.
struct MemoryFile {
  // Borrowed: the string has to outlive the zip handle that reads through it.
  const std::string* data;
  uLong pos = 0;
};

// The stream handed back is the opaque pointer itself, so there is one MemoryFile and one read
// position per package. Path and mode play no part.
voidpf OpenMem(voidpf opaque, const char*, int) { return opaque; }
uLong ReadMem(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<MemoryFile*>(stream);
  // A short count at the end of the data is how minizip learns that nothing is left.
  uLong left = f->pos < f->data->size() ? static_cast<uLong>(f->data->size() - f->pos) : 0;
  uLong n = size < left ? size : left;
  std::memcpy(buf, f->data->data() + f->pos, n);
  f->pos += n;
  return n;
}
// Returns zero bytes written, because the package is only ever read.
uLong WriteMem(voidpf, voidpf, const void*, uLong) { return 0; }
long TellMem(voidpf, voidpf stream) { return static_cast<long>(static_cast<MemoryFile*>(stream)->pos); }
long SeekMem(voidpf, voidpf stream, uLong offset, int origin) {
  auto* f = static_cast<MemoryFile*>(stream);
  // An origin that is neither SET nor CUR counts from the end of the data.
  uLong base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? f->pos : f->data->size();
  uLong to = base + offset;
  // A target equal to the size is allowed, as it is the end of the file. One beyond it fails and
  // leaves pos where it was.
  if (to > f->data->size()) return -1;
  f->pos = to;
  return 0;
}
// Nothing to release: the stream belongs to the Package, not to minizip.
int CloseMem(voidpf, voidpf) { return 0; }
int ErrorMem(voidpf, voidpf) { return 0; }

// Owns the open zip handle and keeps the running total of inflated bytes. Copying is deleted
// because minizip holds a pointer to file_ inside this object, and because two copies would both
// close zip_.
class Package {
 public:
  static constexpr unsigned long long kMaxPartBytes = 32ull << 20;      // the XML of one part
  static constexpr unsigned long long kMaxPackageBytes = 128ull << 20;  // of all parts read
  static constexpr unsigned long long kMaxRatio = 100;                  // inflated : compressed
  static constexpr unsigned long long kRatioFloor = 1ull << 20;         // below this any ratio passes

  explicit Package(const std::string& bytes) : file_{&bytes} {
    zlib_filefunc_def io{};
    io.zopen_file = OpenMem;
    io.zread_file = ReadMem;
    io.zwrite_file = WriteMem;
    io.ztell_file = TellMem;
    io.zseek_file = SeekMem;
    io.zclose_file = CloseMem;
    io.zerror_file = ErrorMem;
    // From here on minizip reaches the bytes through this address, so file_ must stay in place
    // until unzClose.
    io.opaque = &file_;
    zip_ = unzOpen2(nullptr, &io);
    if (!zip_) throw ESheetError("not an .xlsx workbook (no zip package)");
  }
  ~Package() { unzClose(zip_); }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // Also makes the part the current entry of the zip, which Read depends on. The 1 asks for a
  // case-sensitive match.
  bool Has(const std::string& name) { return unzLocateFile(zip_, name.c_str(), 1) == UNZ_OK; }
  // The part's bytes; empty with found = false when there is none. A part that inflates
  // past kMaxPartBytes, or more than kMaxRatio times its compressed size, is refused while
  // it inflates, whatever its header claims.
  std::string Read(const std::string& name, bool* found = nullptr) {
    // Set to true only after the whole part was read, so a caller can tell a missing part from an
    // empty one.
    if (found) *found = false;
    if (!Has(name)) return {};
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK || unzOpenCurrentFile(zip_) != UNZ_OK)
      throw ESheetError("the part " + name + " cannot be read");
    // For example, 5,000 compressed bytes times 100 give 500,000, which is below the floor, so 1
    // MiB is allowed. 200,000 compressed bytes allow 20,000,000, and 1,000,000 would allow
    // 100,000,000 but are then held to the 32 MiB of kMaxPartBytes.
    const unsigned long long ratioLimit =
        std::max<unsigned long long>(kRatioFloor, static_cast<unsigned long long>(info.compressed_size) * kMaxRatio);
    const unsigned long long limit = std::min<unsigned long long>(kMaxPartBytes, ratioLimit);
    std::string out;
    // The size in the header is only a hint and is capped by limit, so a false claim cannot force
    // a huge allocation.
    out.reserve(static_cast<size_t>(std::min<unsigned long long>(info.uncompressed_size, limit)));
    char buf[1 << 15];
    int n;
    while ((n = unzReadCurrentFile(zip_, buf, sizeof buf)) > 0) {
      out.append(buf, n);
      // Checked after each chunk, so out overshoots a limit by no more than one buffer. inflated_
      // holds the parts finished earlier; this part is added to it only at the end.
      if (out.size() > limit || inflated_ + out.size() > kMaxPackageBytes) {
        unzCloseCurrentFile(zip_);
        // The ratio is blamed only when it was the tighter limit. Otherwise the message gives the
        // room that was left, and that subtraction cannot wrap because inflated_ never passes
        // kMaxPackageBytes.
        throw ESheetError(out.size() > ratioLimit && ratioLimit < kMaxPartBytes
                              ? "the part " + name + " inflates to more than " + std::to_string(kMaxRatio) +
                                    " times its size (a damaged or hostile file)"
                              : "the workbook is too large to be read: the part " + name + " inflates past " +
                                    std::to_string(std::min(kMaxPartBytes, kMaxPackageBytes - inflated_) >> 20) + " MB");
      }
    }
    unzCloseCurrentFile(zip_);
    // The loop ends with 0 at the end of the part and with a negative code when inflating failed.
    if (n < 0) throw ESheetError("the part " + name + " is damaged");
    // Counted per read, not per part: a part read twice is charged twice against kMaxPackageBytes.
    inflated_ += out.size();
    if (found) *found = true;
    return out;
  }
  // Walks the zip directory and so moves its current entry. Read locates its own part again, so
  // the two can be called in any order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int r = unzGoToFirstFile(zip_); r == UNZ_OK; r = unzGoToNextFile(zip_)) {
      char name[1024];
      unz_file_info info{};
      if (unzGetCurrentFileInfo(zip_, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK) names.push_back(name);
    }
    return names;
  }

 private:
  MemoryFile file_;
  unzFile zip_ = nullptr;
  unsigned long long inflated_ = 0;
};

// The element name without its namespace prefix: "x:row" gives "row". Writers choose prefixes
// freely, so lookups here compare local names only. The result points into the node's own name and
// lives no longer than that.
const char* Local(const pugi::xml_node& n) {
  const char* name = n.name();
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

// Without a match the result is a null node, which again has no children, attributes or text.
// Lookups can therefore be chained without checking each step.
pugi::xml_node Child(const pugi::xml_node& n, const char* local) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (std::strcmp(Local(c), local) == 0) return c;
  return {};
}

// Visits direct children in document order. A return inside fn ends the work on that one element,
// not the loop.
template <class Fn>
void Each(const pugi::xml_node& n, const char* local, Fn fn) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (std::strcmp(Local(c), local) == 0) fn(c);
}

// Matches by local name as well, so "id" finds "r:id". The result is never null: a missing
// attribute reads as "", the same as an empty one.
const char* Attr(const pugi::xml_node& n, const char* local) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    const char* colon = std::strchr(name, ':');
    if (std::strcmp(colon ? colon + 1 : name, local) == 0) return a.value();
  }
  return "";
}

// def applies only when the attribute is absent or empty; any text other than "1" or "true" is
// false.
bool Flag(const pugi::xml_node& n, const char* local, bool def = false) {
  std::string v = Attr(n, local);
  if (v.empty()) return def;
  return v == "1" || v == "true";
}

void Parse(pugi::xml_document& doc, const std::string& text, const std::string& part) {
  // parse_ws_pcdata_single keeps white space that is the sole content of an element, without which
  // a <t> holding one blank would become empty. The default options discard the XML declaration
  // and comments, so callers can take doc.first_child() as the root element.
  pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!r) throw ESheetError("the part " + part + " is not well-formed XML (" + r.description() + ")");
}

// The text of a string item: <t>, or the runs of rich text.
std::string ItemText(const pugi::xml_node& si) {
  pugi::xml_node t = Child(si, "t");
  if (t) return t.text().get();
  std::string out;
  // Only <r> children are joined, so phonetic readings, which sit in <rPh>, stay out of the text.
  Each(si, "r", [&](const pugi::xml_node& r) { out += Child(r, "t").text().get(); });
  return out;
}

// _xHHHH_ escapes back to their characters.
std::string Unescape(const std::string& s) {
  if (s.find("_x") == std::string::npos) return s;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // All seven characters of the escape have to be there; a shorter tail is copied as it stands.
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
      unsigned v = 0;
      bool hex = true;
      for (int k = 2; k < 6; ++k) {
        char c = s[i + k];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= c - '0';
        else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
        else hex = false;
      }
      // Only ASCII codes are turned back: "_x000D_" becomes a carriage return, while "_x3042_"
      // stays literal. The 6 added here and the loop's own step pass the seven characters. An
      // escaped underscore works out too: in "_x005F_x000D_" the first seven give "_", and the
      // remaining "x000D_" is copied, leaving the literal "_x000D_".
      if (hex && v < 0x80) {
        out += static_cast<char>(v);
        i += 6;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Carries the state of one read: the translation from positions in the file to ids in the book,
// and whether a conversion lost characters. Meant for a single Run, since both lists are only
// appended to.
class Reader {
 public:
  Reader(Package& pkg, WorkbookData& book) : pkg_(pkg), book_(book) {}
  void Run();

 private:
  // Converts to code page 932 and remembers a loss. A "?" in the result is the cheap first test;
  // Cp932CanHold then tells a real question mark from a replaced character. Run turns the flag
  // into one warning at its end.
  AnsiString Cp(const std::string& utf8) {
    AnsiString s = rtl::Utf8ToCp932(utf8);
    if (!lostCharacters_ && s.find('?') != std::string::npos && !rtl::Cp932CanHold(utf8)) lostCharacters_ = true;
    return s;
  }
  // Each distinct text is kept once, so callers may warn per cell or per font without flooding the
  // list.
  void Warn(const std::string& w) {
    for (const AnsiString& e : book_.warnings)
      if (e == w) return;
    book_.warnings.push_back(w);
  }
  std::map<std::string, std::string> Relationships(const std::string& part);
  void ReadStrings(const std::string& path);
  void ReadStyles(const std::string& path);
  int ColorIndex(const pugi::xml_node& color, int automatic);
  void ReadSheet(const std::string& path, SheetData& s);

  Package& pkg_;
  WorkbookData& book_;
  // Position in the shared string part -> id in book_.strings.
  std::vector<uint32_t> strings_;
  std::vector<uint32_t> xfs_;  // file xf -> our xf
  bool lostCharacters_ = false;
};

// Keeps the trailing slash, so a name can be appended directly: "xl/workbook.xml" gives "xl/", and
// a part at the root gives "".
std::string Folder(const std::string& part) {
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// Makes a relationship target into a zip entry name. From "xl/worksheets/sheet1.xml" the target
// "../media/a.png" gives "xl/media/a.png". A leading slash means the package root and is cut off,
// because entry names have none. A ".." above the root is ignored.
std::string Resolve(const std::string& base, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::vector<std::string> parts;
  std::stringstream ss(Folder(base) + target);
  std::string p;
  while (std::getline(ss, p, '/')) {
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!p.empty() && p != ".") {
      parts.push_back(p);
    }
  }
  std::string out;
  for (const std::string& q : parts) out += (out.empty() ? "" : "/") + q;
  return out;
}

// Maps relationship ids to part names. The relationships of "xl/workbook.xml" are in
// "xl/_rels/workbook.xml.rels"; when that part is absent the map is empty. If an id occurs twice,
// the later one wins.
std::map<std::string, std::string> Reader::Relationships(const std::string& part) {
  std::map<std::string, std::string> rels;
  std::string relsPath = Folder(part) + "_rels/" + part.substr(Folder(part).size()) + ".rels";
  bool found;
  std::string text = pkg_.Read(relsPath, &found);
  if (!found) return rels;
  pugi::xml_document doc;
  Parse(doc, text, relsPath);
  Each(doc.first_child(), "Relationship", [&](const pugi::xml_node& r) {
    // An external target lies outside the package and has no part to read.
    if (std::string(Attr(r, "TargetMode")) == "External") return;
    rels[Attr(r, "Id")] = Resolve(part, Attr(r, "Target"));
  });
  return rels;
}

void Reader::ReadStrings(const std::string& path) {
  bool found;
  std::string text = pkg_.Read(path, &found);
  if (!found) return;
  pugi::xml_document doc;
  Parse(doc, text, path);
  // Every <si> adds an entry, even an empty one, because cells refer to strings by position and a
  // skipped item would shift all that follow.
  Each(doc.first_child(), "si", [&](const pugi::xml_node& si) { strings_.push_back(book_.strings.Intern(Unescape(ItemText(si)))); });
}

// A file colour as a palette index: the nearest of the 56 colours for rgb and theme colours.
int Reader::ColorIndex(const pugi::xml_node& color, int automatic) {
  // automatic is the caller's value for a colour that is absent, automatic or out of range.
  if (!color || Flag(color, "auto")) return automatic;
  uint32_t rgb = 0;
  std::string indexed = Attr(color, "indexed"), hex = Attr(color, "rgb"), theme = Attr(color, "theme");
  if (!indexed.empty()) {
    int n = std::atoi(indexed.c_str());
    // File indexes 8 to 63 map to palette 1 to 56, and 0 to 7 repeat the first eight: 10 gives 3,
    // and so does 2. Higher indexes fall back to automatic.
    if (n >= 8 && n <= 63) return n - 7;
    if (n >= 0 && n < 8) return n + 1;
    return automatic;
  }
  if (hex.size() >= 6) {
    // The last six digits are the colour; a leading alpha pair is ignored, so "FFC00000" reads as
    // C00000.
    rgb = static_cast<uint32_t>(std::strtoul(hex.substr(hex.size() - 6).c_str(), nullptr, 16));
  } else if (!theme.empty()) {
    // The default Office theme: light 1, dark 1, light 2, dark 2, accents 1 to 6.
    static const uint32_t kTheme[] = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD,
                                      0xC0504D, 0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646};
    // The table is fixed; the workbook's own theme part is not consulted.
    int t = std::atoi(theme.c_str());
    if (t < 0 || t > 9) return automatic;
    rgb = kTheme[t];
    if (!std::string(Attr(color, "tint")).empty()) Warn("theme colour tints were approximated by palette colours");
  } else {
    return automatic;
  }
  // The smallest squared distance in red, green and blue wins. bestD starts at -1 so that the
  // first colour is always taken, and the strict comparison leaves ties with the lower index.
  int best = 1;
  long bestD = -1;
  for (int i = 1; i <= 56; ++i) {
    uint32_t p;
    PaletteColor(i, p);
    long dr = static_cast<long>((p >> 16) & 255) - static_cast<long>((rgb >> 16) & 255);
    long dg = static_cast<long>((p >> 8) & 255) - static_cast<long>((rgb >> 8) & 255);
    long db = static_cast<long>(p & 255) - static_cast<long>(rgb & 255);
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// Formats that a file uses by id without defining them. The result is null for an id not listed,
// and ReadStyles then leaves the default number format in place.
const char* BuiltinFormat(int id) {
  switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?""?/?""?";
    case 14: return "yyyy/m/d";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy/m/d h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    // The Japanese locale's own built-in formats.
    case 27: case 36: case 50: case 57: return "[$-411]ge.m.d";
    case 28: case 29: case 54: case 58: return "[$-411]ggge\"年\"m\"月\"d\"日\"";
    case 30: return "m/d/yy";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 32: return "h\"時\"mm\"分\"";
    case 33: return "h\"時\"mm\"分\"ss\"秒\"";
    case 34: case 51: case 53: return "yyyy\"年\"m\"月\"";
    case 35: case 52: case 55: case 56: return "m\"月\"d\"日\"";
    default: return nullptr;
  }
}

// Anything not listed, including "general" and a missing attribute, gives 1.
int16_t Horizontal(const std::string& v) {
  if (v == "left") return -4131;
  if (v == "center") return -4108;
  if (v == "right") return -4152;
  if (v == "fill") return 5;
  if (v == "justify") return -4130;
  if (v == "centerContinuous") return 7;
  if (v == "distributed") return -4117;
  return 1;
}

// "bottom", a missing attribute and unknown words share the last value.
int16_t Vertical(const std::string& v) {
  if (v == "top") return -4160;
  if (v == "center") return -4108;
  if (v == "justify") return -4130;
  if (v == "distributed") return -4117;
  return -4107;
}

// ColorIndex is a private member, so this free function receives it as a member pointer from
// ReadStyles, which has access. A missing edge, or one without a style, returns the default
// EdgeData.
EdgeData Edge(Reader& r, const pugi::xml_node& e, int (Reader::*color)(const pugi::xml_node&, int)) {
  EdgeData d;
  std::string style = Attr(e, "style");
  if (!e || style.empty() || style == "none") return d;
  struct Map {
    const char* name;
    int16_t line, weight;
  } maps[] = {{"thin", 1, 2},          {"medium", 1, -4138},      {"thick", 1, 4},          {"hair", 1, 1},
              {"dashed", -4115, 2},    {"mediumDashed", -4115, -4138}, {"dotted", -4118, 2}, {"double", -4119, 4},
              {"dashDot", 4, 2},       {"mediumDashDot", 4, -4138}, {"dashDotDot", 5, 2},    {"mediumDashDotDot", 5, -4138},
              {"slantDashDot", 13, -4138}};
  // A style not in the table stays a plain line with the default weight instead of vanishing.
  d.lineStyle = 1;
  for (const Map& m : maps)
    if (style == m.name) {
      d.lineStyle = m.line;
      d.weight = m.weight;
    }
  d.colorIndex = static_cast<int16_t>((r.*color)(Child(e, "color"), -4105));
  return d;
}

// An absent pattern type means no fill, while a named pattern outside this list is shown as solid.
int PatternOf(const std::string& p) {
  if (p == "solid") return 1;
  if (p == "lightGray") return -4124;
  if (p == "mediumGray") return -4125;
  if (p == "darkGray") return -4126;
  if (p == "gray125") return 17;
  if (p == "gray0625") return 18;
  if (p.empty() || p == "none") return -4142;
  return 1;
}

// Rebuilds the file's style tables as interned entries of book_.styles. Number formats, fonts,
// fills and borders come first, because the cell formats at the end name them by id or position.
void Reader::ReadStyles(const std::string& path) {
  bool found;
  std::string text = pkg_.Read(path, &found);
  if (!found) return;
  pugi::xml_document doc;
  Parse(doc, text, path);
  pugi::xml_node root = doc.first_child();
  Styles& st = book_.styles;
  std::map<int, uint32_t> numFmts;
  Each(Child(root, "numFmts"), "numFmt", [&](const pugi::xml_node& n) {
    numFmts[std::atoi(Attr(n, "numFmtId"))] = st.numFmts.Intern(NumFmtOfFile(Attr(n, "formatCode")));
  });
  // Position in the file -> our id. Each element has to push exactly one entry, also when its
  // content is dropped, or later positions would point to the wrong style.
  std::vector<uint32_t> fonts, fills, borders;
  Each(Child(root, "fonts"), "font", [&](const pugi::xml_node& f) {
    FontData d = DefaultFont();
    if (pugi::xml_node n = Child(f, "name")) d.name = Cp(Attr(n, "val"));
    if (pugi::xml_node n = Child(f, "sz")) d.size = std::atof(Attr(n, "val"));
    // Written as a negation so that NaN fails as well; a missing size, read as 0, also ends up as
    // 11.
    if (!(d.size >= 1 && d.size <= 409)) d.size = 11;
    // The bare element <b/> means bold, hence the default of true; <b val="0"/> switches it off.
    d.bold = Child(f, "b") && Flag(Child(f, "b"), "val", true);
    d.italic = Child(f, "i") && Flag(Child(f, "i"), "val", true);
    d.colorIndex = ColorIndex(Child(f, "color"), -4105);
    if (Child(f, "u") || Child(f, "strike")) Warn("underlined and struck-through fonts were dropped");
    fonts.push_back(st.fonts.Intern(d));
  });
  Each(Child(root, "fills"), "fill", [&](const pugi::xml_node& f) {
    pugi::xml_node p = Child(f, "patternFill");
    FillData d;
    if (!p) {
      if (Child(f, "gradientFill")) Warn("gradient fills were dropped");
      fills.push_back(0);
      return;
    }
    d.pattern = PatternOf(Attr(p, "patternType"));
    // Only position 1 is treated this way: files carry a gray125 fill there by convention. The
    // same pattern further down the list is kept.
    if (d.pattern == 17 && fills.size() == 1) {  // the conventional second fill
      fills.push_back(0);
      return;
    }
    d.colorIndex = d.pattern == -4142 ? -4142 : ColorIndex(Child(p, "fgColor"), -4105);
    fills.push_back(st.fills.Intern(d));
  });
  Each(Child(root, "borders"), "border", [&](const pugi::xml_node& b) {
    BorderData d;
    d.left = Edge(*this, Child(b, "left"), &Reader::ColorIndex);
    d.right = Edge(*this, Child(b, "right"), &Reader::ColorIndex);
    d.top = Edge(*this, Child(b, "top"), &Reader::ColorIndex);
    d.bottom = Edge(*this, Child(b, "bottom"), &Reader::ColorIndex);
    // The file has one diagonal style and two flags for its direction, so both diagonals may
    // receive the same edge.
    EdgeData diag = Edge(*this, Child(b, "diagonal"), &Reader::ColorIndex);
    if (Flag(b, "diagonalDown")) d.diagDown = diag;
    if (Flag(b, "diagonalUp")) d.diagUp = diag;
    borders.push_back(st.borders.Intern(d));
  });
  // A negative id turns into a huge size_t and falls to 0 like any other id out of range. A
  // missing id reads as 0 and takes the first entry.
  auto pick = [](const std::vector<uint32_t>& v, const char* id) {
    size_t i = static_cast<size_t>(std::atoi(id));
    return i < v.size() ? v[i] : 0u;
  };
  Each(Child(root, "cellXfs"), "xf", [&](const pugi::xml_node& x) {
    XfData d;
    int fmt = std::atoi(Attr(x, "numFmtId"));
    // The file's own definitions take precedence over the built-in formats of the same id.
    auto it = numFmts.find(fmt);
    if (it != numFmts.end()) d.numFmt = it->second;
    else if (const char* b = BuiltinFormat(fmt)) d.numFmt = std::strcmp(b, "General") == 0 ? 0 : st.numFmts.Intern(Cp(b));
    d.font = pick(fonts, Attr(x, "fontId"));
    d.fill = pick(fills, Attr(x, "fillId"));
    d.border = pick(borders, Attr(x, "borderId"));
    if (pugi::xml_node a = Child(x, "alignment")) {
      d.hAlign = Horizontal(Attr(a, "horizontal"));
      d.vAlign = Vertical(Attr(a, "vertical"));
      d.wrap = Flag(a, "wrapText");
      d.shrink = Flag(a, "shrinkToFit");
      if (!std::string(Attr(a, "textRotation")).empty() || !std::string(Attr(a, "indent")).empty())
        Warn("text rotation and indents were dropped");
    }
    // Pushed for each <xf>, duplicates included, since a cell's style number is a position in this
    // list.
    xfs_.push_back(st.xfs.Intern(d));
  });
}

void Reader::ReadSheet(const std::string& path, SheetData& s) {
  bool found;
  std::string text = pkg_.Read(path, &found);
  if (!found) throw ESheetError("the sheet part " + path + " is missing");
  pugi::xml_document doc;
  Parse(doc, text, path);
  pugi::xml_node root = doc.first_child();
  // Without an id the result is our xf 0, whereas "0" is looked up and gives whatever the file's
  // first format became. Ids out of range also give 0.
  auto xf = [&](const char* id) {
    if (!*id) return 0u;
    size_t i = static_cast<size_t>(std::atoi(id));
    return i < xfs_.size() ? xfs_[i] : 0u;
  };
  Each(Child(root, "cols"), "col", [&](const pugi::xml_node& c) {
    // One <col> can span a long range, so its end is cut to kMaxCols before the loop stores a
    // style for each column.
    int lo = std::atoi(Attr(c, "min")), hi = std::min(std::atoi(Attr(c, "max")), kMaxCols);
    double w = std::atof(Attr(c, "width"));
    // File width to characters, rounded to two places: 10 gives (70 - 5) / 7 = 9.29. Very small
    // widths would turn negative and are held at 0.
    double chars = w > 0 ? std::max(0.0, std::round(((w * 7 - 5) / 7) * 100) / 100) : 0;
    for (int k = std::max(lo, 1); k <= hi; ++k) {
      // -1 marks a hidden column and wins over a width. A column with neither a width nor
      // customWidth gets no entry.
      if (Flag(c, "hidden")) s.colWidths[k] = -1;
      else if (Flag(c, "customWidth") || w > 0) s.colWidths[k] = chars;
      s.colStyles[k] = xf(Attr(c, "style"));
    }
  });
  pugi::xml_node data = Child(root, "sheetData");
  int r = 0;
  bool overflow = false;
  Each(data, "row", [&](const pugi::xml_node& rowNode) {
    std::string rn = Attr(rowNode, "r");
    // A row without a number follows the one before it: after r="5" comes 6. Columns are counted
    // the same way below.
    r = rn.empty() ? r + 1 : std::atoi(rn.c_str());
    if (r < 1 || r > kMaxRows) {
      overflow = true;
      return;
    }
    Row& row = s.RowAt(r);
    // A height without customHeight is ignored.
    if (Flag(rowNode, "customHeight") && *Attr(rowNode, "ht")) {
      row.customHeight = true;
      row.height = static_cast<float>(std::atof(Attr(rowNode, "ht")));
    }
    if (Flag(rowNode, "customFormat")) {
      row.customStyle = true;
      row.style = xf(Attr(rowNode, "s"));
    }
    int c = 0;
    Each(rowNode, "c", [&](const pugi::xml_node& cn) {
      std::string ref = Attr(cn, "r");
      Area a;
      // Only the column is taken from the reference; the row is that of the enclosing <row>.
      if (!ref.empty() && ParseArea(ref, a)) c = a.c1;
      else ++c;
      if (c < 1 || c > kMaxCols) {
        overflow = true;
        return;
      }
      // The cell is created before its content is known, so an empty cell still keeps its style.
      Cell& cell = s.At(r, c);
      cell.style = xf(Attr(cn, "s"));
      std::string t = Attr(cn, "t");
      pugi::xml_node v = Child(cn, "v"), f = Child(cn, "f");
      std::string value = v.text().get();
      if (f && !std::string(f.text().get()).empty()) {
        ParsedFormula pf;
        std::string ftext = f.text().get();
        // Only a plain formula that ParseFormula accepts is stored, and the early return then
        // leaves its cached value unread. Shared and array formulas, and those it refuses, go on
        // below with the cached value.
        if (std::string(Attr(f, "t")) != "shared" && std::string(Attr(f, "t")) != "array" && ParseFormula(ftext, pf)) {
          s.formulas.push_back(FormulaData{ftext});
          cell.kind = CellKind::Formula;
          cell.v.index = static_cast<uint32_t>(s.formulas.size() - 1);
          return;
        }
      }
      if (f) Warn("formulas other than SUM and AVERAGE were kept as their values");
      if (t == "s") {
        // An index that is negative or past the list leaves the cell without content.
        size_t i = static_cast<size_t>(std::atol(value.c_str()));
        if (!value.empty() && i < strings_.size()) {
          cell.kind = CellKind::Text;
          cell.v.index = strings_[i];
        }
      } else if (t == "inlineStr" || t == "str") {
        // "str" keeps its text in <v>, as the result of a formula does; "inlineStr" has a string
        // item of its own in <is>.
        std::string txt = t == "str" ? value : ItemText(Child(cn, "is"));
        if (!txt.empty()) {
          cell.kind = CellKind::Text;
          cell.v.index = book_.strings.Intern(Unescape(txt));
        }
      } else if (t == "b") {
        if (!value.empty()) {
          cell.kind = CellKind::Boolean;
          cell.v.index = value == "1" || value == "true";
        }
      } else if (t == "e") {
        // Only the fact of an error is kept, not which one it was.
        cell.kind = CellKind::Error;
      } else if (!value.empty()) {
        char* end = nullptr;
        double d = std::strtod(value.c_str(), &end);
        // The whole text has to be a finite number: "12abc" or "inf" leaves the cell without
        // content.
        if (end && *end == '\0' && std::isfinite(d)) {
          cell.kind = CellKind::Number;
          cell.v.number = d;
        }
      }
    });
  });
  // Raised once after the loop. The text spells out the limits, so a change to kMaxRows or
  // kMaxCols has to be carried into it.
  if (overflow) Warn("cells beyond row 1048576 or column 256 were dropped");
  Each(Child(root, "mergeCells"), "mergeCell", [&](const pugi::xml_node& m) {
    Area a;
    if (ParseArea(Attr(m, "ref"), a)) s.merges.push_back(a);
  });
  Each(Child(root, "rowBreaks"), "brk", [&](const pugi::xml_node& b) {
    // The file names the row above the break, the model the first row below it: id 20 gives 21.
    // Results under 2 have no row above them and are skipped, as are duplicates.
    int row = std::atoi(Attr(b, "id")) + 1;
    if (row >= 2 && row <= kMaxRows && std::find(s.rowBreaks.begin(), s.rowBreaks.end(), row) == s.rowBreaks.end())
      s.rowBreaks.push_back(row);
  });
  std::sort(s.rowBreaks.begin(), s.rowBreaks.end());
  if (pugi::xml_node view = Child(Child(root, "sheetViews"), "sheetView")) {
    pugi::xml_node pane = Child(view, "pane");
    Area a;
    // Accepts every state that begins with "frozen", so "frozenSplit" too, but not a plain split.
    // The stored cell is the first that scrolls: "B3" gives row 3 and column 2.
    if (pane && std::string(Attr(pane, "state")).rfind("frozen", 0) == 0 && ParseArea(Attr(pane, "topLeftCell"), a)) {
      s.frozenRow = a.r1;
      s.frozenCol = a.c1;
    }
  }
  // Print settings, kept as the file wrote them; a printer's own settings part is not.
  auto keep = [&](const char* local, std::string& into) {
    pugi::xml_node n = Child(root, local);
    if (!n) return;
    n.set_name(local);
    for (pugi::xml_attribute a = n.first_attribute(); a;) {
      // Fetched first, because removing an attribute ends its link to the next one.
      pugi::xml_attribute next = a.next_attribute();
      // Removes prefixed attributes, among them the r:id that ties pageSetup to the printer's
      // settings part.
      if (std::strchr(a.name(), ':')) n.remove_attribute(a);
      a = next;
    }
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) c.set_name(Local(c));
    std::ostringstream out;
    n.print(out, "", pugi::format_raw);
    into = out.str();
  };
  keep("printOptions", s.page.printOptions);
  keep("pageMargins", s.page.pageMargins);
  keep("pageSetup", s.page.pageSetup);
  keep("headerFooter", s.page.headerFooter);
  s.page.fitToPage = Flag(Child(Child(root, "sheetPr"), "pageSetUpPr"), "fitToPage");
  for (const char* part : {"drawing", "legacyDrawing", "picture", "oleObjects", "controls"})
    if (Child(root, part)) Warn("drawings, charts, pictures and controls were dropped");
  for (const char* part : {"conditionalFormatting", "dataValidations", "hyperlinks", "tableParts", "autoFilter",
                           "sheetProtection", "colBreaks"})
    if (Child(root, part)) Warn(std::string("sheet features the model does not keep were dropped (") + part + ")");
}

void Reader::Run() {
  std::string bookPath;
  {
    bool found;
    std::string text = pkg_.Read("_rels/.rels", &found);
    if (!found) throw ESheetError("not an .xlsx workbook (no _rels/.rels)");
    pugi::xml_document doc;
    Parse(doc, text, "_rels/.rels");
    Each(doc.first_child(), "Relationship", [&](const pugi::xml_node& r) {
      std::string type = Attr(r, "Type");
      // Compares only the end of the type, since the address before it differs between the
      // variants of the format.
      if (type.size() >= 15 && type.compare(type.size() - 15, 15, "/officeDocument") == 0) bookPath = Resolve("", Attr(r, "Target"));
    });
  }
  if (bookPath.empty()) throw ESheetError("not an .xlsx workbook (no workbook part)");
  bool found;
  std::string text = pkg_.Read(bookPath, &found);
  if (!found) throw ESheetError("the workbook part " + bookPath + " is missing");
  pugi::xml_document doc;
  Parse(doc, text, bookPath);
  pugi::xml_node wb = doc.first_child();
  std::map<std::string, std::string> rels = Relationships(bookPath);
  for (const std::string& name : pkg_.Names())
    if (name.find("vbaProject") != std::string::npos) Warn("macros were dropped");
  // Strings and styles first: sheets refer to them.
  {
    // Read again because Relationships keeps ids and targets but not the types needed here.
    std::string relsPath = Folder(bookPath) + "_rels/" + bookPath.substr(Folder(bookPath).size()) + ".rels";
    pugi::xml_document r;
    Parse(r, pkg_.Read(relsPath), relsPath);
    Each(r.first_child(), "Relationship", [&](const pugi::xml_node& rel) {
      std::string type = Attr(rel, "Type");
      std::string target = Resolve(bookPath, Attr(rel, "Target"));
      if (type.size() >= 13 && type.compare(type.size() - 13, 13, "sharedStrings") == 0) ReadStrings(target);
      if (type.size() >= 6 && type.compare(type.size() - 6, 6, "styles") == 0) ReadStyles(target);
    });
  }
  // Runs parallel to the file's sheet list, with null for a dropped sheet, because localSheetId
  // counts those too. For a worksheet, a chart sheet and a worksheet, id 2 is sheets[2] but
  // book_.sheets[1]. The raw pointers stay valid because book_.sheets shares ownership.
  std::vector<SheetData*> sheets;
  Each(Child(wb, "sheets"), "sheet", [&](const pugi::xml_node& sh) {
    auto it = rels.find(Attr(sh, "id"));
    if (it == rels.end()) throw ESheetError(std::string("the sheet \"") + Attr(sh, "name") + "\" has no part");
    // The kind of sheet is judged by the folder of its part.
    if (it->second.find("worksheets/") == std::string::npos) {
      Warn("chart sheets and dialog sheets were dropped");
      sheets.push_back(nullptr);
      return;
    }
    if (std::string(Attr(sh, "state")) == "hidden" || std::string(Attr(sh, "state")) == "veryHidden")
      Warn("hidden sheets are shown");
    auto s = std::make_shared<SheetData>();
    s->book = &book_;
    // Converted without Cp, so a lossy name raises no warning; unicodeName keeps the full name
    // instead.
    s->name = rtl::Utf8ToCp932(Attr(sh, "name"));
    if (!Cp932Holds(Attr(sh, "name"))) s->unicodeName = Attr(sh, "name");
    ReadSheet(it->second, *s);
    sheets.push_back(s.get());
    book_.sheets.push_back(s);
  });
  if (book_.sheets.empty()) throw ESheetError("the workbook has no worksheet");
  Each(Child(wb, "definedNames"), "definedName", [&](const pugi::xml_node& n) {
    if (std::string(Attr(n, "name")) != "_xlnm.Print_Area") return;
    size_t idx = static_cast<size_t>(std::atoi(Attr(n, "localSheetId")));
    if (idx >= sheets.size() || !sheets[idx]) return;
    std::string ref = n.text().get();
    size_t bang = ref.rfind('!');
    std::string area = bang == std::string::npos ? ref : ref.substr(bang + 1);
    if (area.find(',') != std::string::npos) {
      Warn("print areas of several ranges keep their first range");
      area = area.substr(0, area.find(','));
    }
    Area a;
    if (ParseArea(area, a)) {
      sheets[idx]->page.hasPrintArea = true;
      sheets[idx]->page.printArea = a;
    }
  });
  if (pugi::xml_node view = Child(Child(wb, "bookViews"), "workbookView")) {
    int tab = std::atoi(Attr(view, "activeTab"));
    if (tab >= 0 && tab < static_cast<int>(book_.sheets.size())) book_.activeSheet = tab;
  }
  // Has to come last, as fonts and formats converted on the way set the flag.
  if (lostCharacters_) Warn("characters that Japanese text (code page 932) cannot hold became \"?\"");
}

}  // namespace

// zipBytes is only borrowed and must stay unchanged during the call. When an ESheetError is
// thrown, into may already be partly filled, so a caller should discard it.
void ReadPackage(const std::string& zipBytes, WorkbookData& into) {
  Package pkg(zipBytes);
  Reader(pkg, into).Run();
}

}  // namespace qm::spreadsheet
