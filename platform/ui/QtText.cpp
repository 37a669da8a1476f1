/*
 * Converts between CP932 bytes and QString by way of UTF-16, passing lengths along so that
 * embedded zero characters do not end the text.
 */
#include "platform/ui/QtText.h"

namespace qm::ui {

QString ToQ(const AnsiString& cp932) {
  std::u16string u = qm::rtl::Cp932ToUtf16(cp932);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

AnsiString FromQ(const QString& s) {
  return qm::rtl::Utf16ToCp932(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
}

}  // namespace qm::ui
