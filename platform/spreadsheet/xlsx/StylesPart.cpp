// xl/styles.xml: number formats, fonts, fills, borders and the cell formats.
#include <cstdio>

#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Palette.h"
#include "platform/spreadsheet/xlsx/Parts.h"

namespace qm::spreadsheet::xlsx {

namespace {

// Formats of ours above the built-in ids; "@" is the built-in text format 49.
constexpr uint32_t kFirstCustomId = 164;

// Where the palette has no colour for the index, the automatic one is written instead.
void WriteColor(XmlWriter& w, const char* element, int colorIndex) {
  uint32_t rgb;
  if (PaletteColor(colorIndex, rgb)) {
    char hex[16];
    // The file wants eight hex digits, alpha first; FF is opaque, so 0x00FF00 becomes FF00FF00.
    std::snprintf(hex, sizeof hex, "FF%06X", rgb);
    w.Raw("<").Raw(element).Raw(" rgb=\"").Raw(hex).Raw("\"/>");
  } else {
    w.Raw("<").Raw(element).Raw(" indexed=\"64\"/>");  // automatic
  }
}

// Item 0 is the default format with file id 0 and needs no entry; "@" is built in. The first pass
// only counts, because the count attribute precedes the entries and an empty list is left out.
void WriteNumFmts(XmlWriter& w, const Styles& st) {
  int custom = 0;
  for (size_t i = 1; i < st.numFmts.items.size(); ++i)
    if (st.numFmts.items[i] != "@") ++custom;
  if (custom == 0) return;
  w.Raw("<numFmts count=\"").Int(custom).Raw("\">");
  for (size_t i = 1; i < st.numFmts.items.size(); ++i) {
    if (st.numFmts.items[i] == "@") continue;
    const NumFmtData& f = st.numFmts.items[i];
    const std::string code = FileCodeOf(f);
    // The code goes out through Raw, so it is escaped here. Quotes matter most, as they enclose
    // literals in format codes: 0"kg" becomes 0&quot;kg&quot;.
    std::string esc;
    for (char c : code) {
      if (c == '"') esc += "&quot;";
      else if (c == '&') esc += "&amp;";
      else if (c == '<') esc += "&lt;";
      else if (c == '>') esc += "&gt;";
      else esc += c;
    }
    // Ids follow the item index and may have gaps: with "@" as item 2, items 1 and 3 get 164 and
    // 166.
    w.Raw("<numFmt numFmtId=\"").Int(NumFmtFileId(st, static_cast<uint32_t>(i))).Raw("\" formatCode=\"").Raw(esc).Raw("\"/>");
  }
  w.Raw("</numFmts>");
}

// The loop variable is unsigned because a plain char may be signed, and the comparison with 0x80
// would then never hold.
bool NonAscii(const AnsiString& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return true;
  return false;
}

void WriteFonts(XmlWriter& w, const Styles& st) {
  w.Raw("<fonts count=\"").Int(static_cast<long long>(st.fonts.items.size())).Raw("\">");
  for (const FontData& f : st.fonts.items) {
    w.Raw("<font>");
    if (f.bold) w.Raw("<b/>");
    if (f.italic) w.Raw("<i/>");
    w.Raw("<sz val=\"").Number(f.size).Raw("\"/>");
    // With -4105 no color element is written, which leaves the colour to the reader.
    if (f.colorIndex != -4105) WriteColor(w, "color", f.colorIndex);
    w.Raw("<name val=\"").Text(f.name).Raw("\"/>");
    // A name with bytes beyond ASCII is taken as Japanese; charset 128 is Shift-JIS.
    if (NonAscii(f.name)) w.Raw("<family val=\"3\"/><charset val=\"128\"/>");
    else w.Raw("<family val=\"2\"/>");
    w.Raw("</font>");
  }
  w.Raw("</fonts>");
}

// Maps the model's pattern values to the names in the file; an unlisted value becomes "none", and
// WriteFills then writes no colours.
const char* PatternName(int pattern) {
  switch (pattern) {
    case 1: return "solid";
    case -4124: return "lightGray";
    case -4125: return "mediumGray";
    case -4126: return "darkGray";
    case 17: return "gray125";
    case 18: return "gray0625";
    default: return "none";
  }
}

// Model item 0 is covered by file fill 0, and the extra gray125 shifts the others by one. Three
// items give a count of 4: the two fixed fills, then items 1 and 2 as fills 2 and 3. WriteCellXfs
// applies the same shift.
void WriteFills(XmlWriter& w, const Styles& st) {
  // Fills 0 and 1 are none and gray125 by convention; ours follow from 2.
  w.Raw("<fills count=\"").Int(static_cast<long long>(st.fills.items.size() + 1)).Raw("\">");
  w.Raw("<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>");
  for (size_t i = 1; i < st.fills.items.size(); ++i) {
    const FillData& f = st.fills.items[i];
    const char* name = PatternName(f.pattern);
    w.Raw("<fill><patternFill patternType=\"").Raw(name).Raw("\">");
    // The std::string makes this compare the characters rather than the pointers.
    if (std::string(name) != "none") {
      WriteColor(w, "fgColor", f.colorIndex);
      w.Raw("<bgColor indexed=\"64\"/>");
    }
    w.Raw("</patternFill></fill>");
  }
  w.Raw("</fills>");
}

// Joins line style and weight into the single style name the file uses. nullptr means no line, and
// WriteBorders also relies on that to see whether a diagonal exists.
const char* LineName(const EdgeData& e) {
  const bool medium = e.weight == -4138 || e.weight == 4;
  switch (e.lineStyle) {
    case 1:
      if (e.weight == 1) return "hair";
      if (e.weight == -4138) return "medium";
      if (e.weight == 4) return "thick";
      return "thin";
    // Dashed lines have only a normal and a medium name in the file, so the weight for thick also
    // gives medium.
    case -4115: return medium ? "mediumDashed" : "dashed";
    case -4118: return e.weight == 1 ? "hair" : "dotted";
    case -4119: return "double";
    case 4: return medium ? "mediumDashDot" : "dashDot";
    case 5: return medium ? "mediumDashDotDot" : "dashDotDot";
    case 13: return "slantDashDot";
    default: return nullptr;
  }
}

// An edge without a line still gets an empty element.
void WriteEdge(XmlWriter& w, const char* element, const EdgeData& e) {
  const char* name = LineName(e);
  if (!name) {
    w.Raw("<").Raw(element).Raw("/>");
    return;
  }
  w.Raw("<").Raw(element).Raw(" style=\"").Raw(name).Raw("\">");
  WriteColor(w, "color", e.colorIndex);
  w.Raw("</").Raw(element).Raw(">");
}

void WriteBorders(XmlWriter& w, const Styles& st) {
  w.Raw("<borders count=\"").Int(static_cast<long long>(st.borders.items.size())).Raw("\">");
  for (const BorderData& b : st.borders.items) {
    bool down = LineName(b.diagDown) != nullptr, up = LineName(b.diagUp) != nullptr;
    w.Raw("<border");
    if (up) w.Raw(" diagonalUp=\"1\"");
    if (down) w.Raw(" diagonalDown=\"1\"");
    w.Raw(">");
    WriteEdge(w, "left", b.left);
    WriteEdge(w, "right", b.right);
    WriteEdge(w, "top", b.top);
    WriteEdge(w, "bottom", b.bottom);
    // The file has one diagonal element for both directions, with flags on the border saying which
    // are drawn. If both are, the style and colour of diagDown serve for the two; if neither is,
    // diagUp has no line and the element stays empty.
    WriteEdge(w, "diagonal", down ? b.diagDown : b.diagUp);
    w.Raw("</border>");
  }
  w.Raw("</borders>");
}

// nullptr leaves the attribute out, so the reader's default alignment applies; VerticalName does
// the same.
const char* HorizontalName(int v) {
  switch (v) {
    case -4131: return "left";
    case -4108: return "center";
    case -4152: return "right";
    case 5: return "fill";
    case -4130: return "justify";
    case 7: return "centerContinuous";
    case -4117: return "distributed";
    default: return nullptr;
  }
}

const char* VerticalName(int v) {
  switch (v) {
    case -4160: return "top";
    case -4108: return "center";
    case -4130: return "justify";
    case -4117: return "distributed";
    default: return nullptr;
  }
}

// The position in this list is the style number that cells, rows and columns write as they hold
// it, so no item may be skipped or reordered.
void WriteCellXfs(XmlWriter& w, const Styles& st) {
  w.Raw("<cellXfs count=\"").Int(static_cast<long long>(st.xfs.items.size())).Raw("\">");
  for (const XfData& x : st.xfs.items) {
    // Same shift as in WriteFills: 0 stays 0, 1 becomes 2.
    uint32_t fill = x.fill == 0 ? 0 : x.fill + 1;
    w.Raw("<xf numFmtId=\"").Int(NumFmtFileId(st, x.numFmt)).Raw("\" fontId=\"").Int(x.font);
    w.Raw("\" fillId=\"").Int(fill).Raw("\" borderId=\"").Int(x.border).Raw("\" xfId=\"0\"");
    if (x.numFmt) w.Raw(" applyNumberFormat=\"1\"");
    if (x.font) w.Raw(" applyFont=\"1\"");
    if (fill) w.Raw(" applyFill=\"1\"");
    if (x.border) w.Raw(" applyBorder=\"1\"");
    const char* h = HorizontalName(x.hAlign);
    const char* v = VerticalName(x.vAlign);
    // The alignment child is written only when it would carry an attribute; otherwise the xf
    // closes itself.
    if (h || v || x.wrap || x.shrink) {
      w.Raw(" applyAlignment=\"1\"><alignment");
      if (h) w.Raw(" horizontal=\"").Raw(h).Raw("\"");
      if (v) w.Raw(" vertical=\"").Raw(v).Raw("\"");
      if (x.wrap) w.Raw(" wrapText=\"1\"");
      if (x.shrink) w.Raw(" shrinkToFit=\"1\"");
      w.Raw("/></xf>");
    } else {
      w.Raw("/>");
    }
    w.Check();
  }
  w.Raw("</cellXfs>");
}

}  // namespace

// Both the numFmts list and the cell formats take their ids from here, which keeps them in step.
// `numFmt` must be a valid index into the items: 0 gives 0, and a custom item 1 gives 164.
uint32_t NumFmtFileId(const Styles& st, uint32_t numFmt) {
  if (numFmt == 0) return 0;
  if (st.numFmts.items[numFmt] == "@") return 49;
  return kFirstCustomId + numFmt - 1;
}

// The schema fixes the order of these sections. Cell formats refer to fonts, fills and borders by
// position, so the lists must be written whole and in model order.
void WriteStyles(ZipWriter& zip, const Styles& st) {
  XmlWriter w(zip, "xl/styles.xml");
  w.Raw("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
  WriteNumFmts(w, st);
  WriteFonts(w, st);
  WriteFills(w, st);
  WriteBorders(w, st);
  // The one base format that the xfId="0" of each cell format, and the Normal style below, refer
  // to.
  w.Raw("<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>");
  WriteCellXfs(w, st);
  w.Raw("<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>");
  w.Raw("<dxfs count=\"0\"/><tableStyles count=\"0\"/>");
  w.Raw("</styleSheet>");
  w.Finish();
}

}  // namespace qm::spreadsheet::xlsx
