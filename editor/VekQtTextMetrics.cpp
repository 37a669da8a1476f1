#include "editor/VekQtTextMetrics.h"

QString VekToQString(const AnsiString& cp932) {
  std::u16string u = qm::rtl::Cp932ToUtf16(cp932);
  for (char16_t& c : u)
    if (c < 0x20) c = u' ';
  return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

int TVekQtTextMetrics::TextWidth(const AnsiString& text) const {
  if (text.empty()) return 0;
  constexpr size_t kLongest = 4096, kMostEntries = 1 << 16;
  if (text.size() > kLongest) return fm_.horizontalAdvance(VekToQString(text));
  const auto it = widths_.find(text);
  if (it != widths_.end()) return it->second;
  if (widths_.size() >= kMostEntries) widths_.clear();
  const int w = fm_.horizontalAdvance(VekToQString(text));
  widths_.emplace(text, w);
  return w;
}
