/*
 * Converts CP932 text for Qt and measures it, with the widths kept in two tables.
 */
#include "editor/VekQtTextMetrics.h"

QString VekToQString(const AnsiString& cp932) {
  std::u16string u = qm::rtl::Cp932ToUtf16(cp932);
  for (char16_t& c : u)
    if (c < 0x20) c = u' ';
  return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

int TVekQtTextMetrics::TextWidth(const AnsiString& text) const {
  if (text.empty()) return 0;
  constexpr size_t kLongest = 4096, kMostEntries = 1 << 15;
  // Very long texts are measured afresh on each call, so they take no room in the tables.
  if (text.size() > kLongest) return fm_.horizontalAdvance(VekToQString(text));
  const auto it = widths_.find(text);
  if (it != widths_.end()) return it->second;
  // A full table becomes the old one; widths still asked for are taken over from it.
  if (widths_.size() >= kMostEntries) {
    oldWidths_.swap(widths_);
    widths_.clear();
  }
  const auto was = oldWidths_.find(text);
  const int w = was != oldWidths_.end() ? was->second : fm_.horizontalAdvance(VekToQString(text));
  // The old table keeps its entry too, until the next swap drops that table.
  widths_.emplace(text, w);
  return w;
}
