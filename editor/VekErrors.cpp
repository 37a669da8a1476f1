#include "editor/VekErrors.h"

#include <cstdio>

namespace {
TVekErrorReporter& Reporter() {
  static TVekErrorReporter r;
  return r;
}
}  // namespace

void SetVekErrorReporter(TVekErrorReporter reporter) { Reporter() = std::move(reporter); }

void ReportVekError(const AnsiString& codeText) {
  std::fprintf(stderr, "%s\n", qm::rtl::Cp932ToUtf8(codeText).c_str());
  // A copy: the box may install another reporter while it is shown.
  const TVekErrorReporter show = Reporter();
  if (show) show(codeText);
}
